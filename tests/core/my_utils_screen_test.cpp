/*
 * Exercises the MyUtils helpers for random picks, camera projection, angles, flashes, raycasts,
 * slow motion and timestamps, plus the StringModifer cuts. Tests whose helpers take no engine
 * argument still construct an engine::Engine first, because the helpers reach the random
 * generator, scene and clock through it. Flash tests start an effect, advance it with a counted
 * number of e.Step calls, then read the material, alpha or scale. The camera tests share a fixture
 * with one tilted camera and compare results with values worked out from that camera's own
 * projection. LogCapture objects are created just before the calls whose errors are counted.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "core/my_utils.h"
#include "engine/camera.h"
#include "engine/collider2d.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/material.h"
#include "engine/renderer.h"
#include "engine/ui.h"
#include "run/game_manager.h"
#include "stage/camera_controller.h"

namespace {

using engine::Camera;
using engine::Quaternion;
using engine::Vector3;
using game::MyUtils;
using game::Vector2Int;

constexpr float kDt = 1.f / 60.f;

// Compares axis by axis with an absolute tolerance, so a failure names the axis that is off. The
// default leaves room for float rounding through rotation and projection. Failures are reported at
// these lines, not at the caller's.
void ExpectNear(Vector3 actual, Vector3 expected, float tol = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

// --- Random choice ---

TEST(MyUtilsRandomTest, WeightedChoiceNeverPicksWeightZero) {
  engine::Engine e;
  const std::vector<int> weights{0, 0, 5};
  auto w = [](const int& x) { return x; };
  // The result is a pointer into the caller's vector, so identity is compared, not value. Fifty
  // draws make it unlikely that a zero-weight item slips through by luck.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(MyUtils::RandomByWeight(weights, w), &weights[2]);
  // The temporary vectors live until the end of the statement; that is enough here because the
  // result is only compared with null. Code that keeps the pointer must keep the vector alive too.
  EXPECT_EQ(MyUtils::RandomByWeight(std::vector<int>{0, 0}, w), nullptr);
  EXPECT_EQ(MyUtils::RandomByWeight(std::vector<int>{}, w), nullptr);
  EXPECT_EQ(MyUtils::RandomByWeight(std::vector<int>{-3, 2}, w), nullptr);  // sum below 1
}

TEST(MyUtilsRandomTest, WeightedChoiceFollowsTheRunningSum) {
  engine::Engine e;
  const std::vector<int> weights{1, 3};
  int counts[2] = {0, 0};
  // Subtracting the address of the first item turns the returned pointer into an index, 0 or 1.
  for (int i = 0; i < 4000; ++i) ++counts[MyUtils::RandomByWeight(weights, [](const int& x) { return x; }) - &weights[0]];
  // The expected share is 3 / (1 + 3) = 0.75. Over 4000 draws the standard deviation is about
  // 0.007, so 0.03 allows more than four of them.
  EXPECT_NEAR(counts[1] / 4000.0, 0.75, 0.03);
}

TEST(MyUtilsRandomTest, ShuffleOfOneItemDrawsNoNumberAndShufflesKeepTheItems) {
  engine::Engine e;
  std::vector<int> one{7};
  // This is a copy of the generator, so drawing from it later leaves the shared one alone. If the
  // shuffle used a number, the copies taken before and after it would give different next values.
  engine::Random before = MyUtils::rng();
  MyUtils::Shuffle(one);
  EXPECT_EQ(one, std::vector<int>{7});
  engine::Random after = MyUtils::rng();
  EXPECT_EQ(before.Range(0, 1 << 30), after.Range(0, 1 << 30));

  std::vector<int> many{1, 2, 3, 4, 5, 6, 7, 8};
  MyUtils::Shuffle(many);
  // A shuffle may return any order, even the original one, so the test sorts a copy and checks
  // just that no item was lost or doubled.
  std::vector<int> sorted = many;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(MyUtilsRandomTest, AreaCoordsKeepTheirDistanceUntilTheGridRunsOut) {
  // Forty seeds vary the first pick between the centre, edges and corners of the grid.
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    engine::EngineOptions options;
    options.randomSeed = seed;
    engine::Engine e(std::move(options));
    auto cells = MyUtils::FindAreaCoords(2, {3, 3}, {1, 1});
    ASSERT_EQ(cells.size(), 2u);
    // Two cells are too close when they differ by at most 1 on both axes. A first pick at (0,0)
    // rules out the four cells with x and y up to 1 and leaves five, so the second pick can keep
    // its distance.
    const bool near = std::abs(cells[0].x - cells[1].x) <= 1 && std::abs(cells[0].y - cells[1].y) <= 1;
    // Only a pick at the centre empties the 3×3 grid, and then anything may follow.
    if (!(cells[0] == Vector2Int{1, 1})) {
      EXPECT_FALSE(near) << seed;
    }
  }
  engine::Engine e;
  EXPECT_TRUE(MyUtils::FindAreaCoords(0, {3, 3}, {1, 1}).empty());
  // A one-cell grid refills after every pick.
  auto same = MyUtils::FindAreaCoords(3, {1, 1}, {0, 0});
  EXPECT_EQ(same, (std::vector<Vector2Int>{{0, 0}, {0, 0}, {0, 0}}));
  // Distances below 0 remove nothing, not even the pick.
  auto cells = MyUtils::FindAreaCoords(4, {2, 1}, {-1, -1});
  // Four picks come out of two cells, so repeats must be allowed here.
  EXPECT_EQ(cells.size(), 4u);
  // The capture starts here so that the count below covers just the request on a grid of width 0,
  // which has no cell to give.
  engine::LogCapture log;
  EXPECT_TRUE(MyUtils::FindAreaCoords(2, {0, 4}, {0, 0}).empty());
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
}

// --- Cameras and the play plane ---

struct MyUtilsCameraTest : ::testing::Test {
  engine::Engine e;
  Camera* cam = nullptr;

  void SetUp() override {
    engine::GameObject* go = e.CreateGameObject("Main");
    go->SetTag("MainCamera");
    // The offset, tilted pose keeps view rays off the world axes. With a straight camera, a
    // formula that confused depth with distance could still pass.
    go->transform().SetPosition({1, 2, -15});
    go->transform().SetRotation(Quaternion::Euler(-10, 5, 0));
    cam = go->AddComponent<Camera>();
  }

  // Extends the ray from the camera c through p until it meets the plane at z. With c = (0,0,-10),
  // p = (1,0,-8) and z = 0 the factor is 10 / 2 = 5, giving (5,0,0). It divides by p.z - c.z, so
  // it cannot serve for a ray parallel to the plane.
  static Vector3 Lock(Vector3 c, Vector3 p, float z) { return c + (p - c) * ((z - c.z) / (p.z - c.z)); }
};

TEST_F(MyUtilsCameraTest, LockingToZFollowsItsFormula) {
  const Vector3 c = cam->transform().position();
  for (float z : {0.f, 3.f, -4.f}) {
    const Vector3 vp{0.3f, 0.8f, 42};  // the viewport's own z is ignored
    // Depth 1 in the expected value is arbitrary: another positive depth lies on the same view ray
    // and gives the same crossing.
    ExpectNear(MyUtils::ViewportToWorldPointLockZ(*cam, vp, z), Lock(c, cam->ViewportToWorldPoint({0.3f, 0.8f, 1}), z));
    const Vector3 sp{100, 1500, 9};
    ExpectNear(MyUtils::ScreenToWorldPointLockZ(*cam, sp, z), Lock(c, cam->ScreenToWorldPoint(sp), z));
  }
  // A point moved along its view ray onto the plane.
  const Vector3 pos{4, -3, 6};
  // The camera is at z = -15 and the point at z = 6, so the point moves back to 15/21 of its
  // distance. The two checks below belong together: one proves it is on the plane, the other that
  // it stayed on its ray.
  const Vector3 onPlane = MyUtils::WorldPointToWorldPointLockZ(*cam, pos, 0);
  EXPECT_NEAR(onPlane.z, 0, 1e-4f);
  ExpectNear((onPlane - c).normalized(), (pos - c).normalized());
}

TEST_F(MyUtilsCameraTest, ARayParallelToThePlaneGivesThePointItself) {
  cam->transform().SetRotation(Quaternion::Euler(0, 90, 0));  // looks along +x
  const Vector3 p = cam->ViewportToWorldPoint({0.5f, 0.5f, 1});
  // The ray has almost no z component, so the lock formula would divide by zero or by a rounding
  // remainder. The fallback is the viewport point at depth 1, although the argument's own z is 0.
  const Vector3 r = MyUtils::ViewportToWorldPointLockZ(*cam, {0.5f, 0.5f, 0}, 0);
  ExpectNear(r, p);
  EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z));
}

TEST_F(MyUtilsCameraTest, DirectionsOnScreenAndOnThePlane) {
  // With no rotation the screen axes match world x and y, so the expected directions can be
  // written by hand.
  cam->transform().SetRotation(Quaternion::identity());
  cam->transform().SetPosition({0, 0, -10});
  ExpectNear(MyUtils::GetCorrectedDir(*cam, {2, 1, 0}, {1, 0, 0}), {1, 0, 0});
  ExpectNear(MyUtils::GetCorrectedDir(*cam, {2, 1, 0}, {0, -1, 0}), {0, -1, 0});
  // The input has length 3 and the result length 1: the length of the world direction is not
  // carried over.
  ExpectNear(MyUtils::GetScreenDir(*cam, {2, 1, 0}, {0, 3, 0}), {0, 1, 0});
  ExpectNear(MyUtils::GetFacingDir({5, 0, 0}), {0, 0, 1});
  // The expected value is the offset from the camera at (0,0,-10) with x left out: (0, 10 - 0, 0 +
  // 10), or about (0, 0.707, 0.707) once normalised.
  ExpectNear(MyUtils::GetFacingDir({5, 10, 0}), Vector3{0, 10, 10}.normalized());
}

TEST_F(MyUtilsCameraTest, FovCornersAtADistance) {
  const float d = 8;
  // The order of the corners is part of the contract, as they carry no label beyond their index.
  // The fixture's tilt stays on, so measuring the distance along world z would give other points.
  auto corners = MyUtils::GetCameraFovPositionByDistance(*cam, d);
  ASSERT_EQ(corners.size(), 4u);
  // Each corner is the view's corner at that depth: left-top, right-top,
  // left-bottom, right-bottom.
  ExpectNear(corners[0], cam->ViewportToWorldPoint({0, 1, d}));
  ExpectNear(corners[1], cam->ViewportToWorldPoint({1, 1, d}));
  ExpectNear(corners[2], cam->ViewportToWorldPoint({0, 0, d}));
  ExpectNear(corners[3], cam->ViewportToWorldPoint({1, 0, d}));
}

TEST_F(MyUtilsCameraTest, UiPositionsLandOnThePlayPlaneUnderTheUiCamera) {
  engine::GameObject* uiGo = e.CreateGameObject("UiCamera");
  uiGo->transform().SetPosition({0, 0, -100});
  Camera* ui = uiGo->AddComponent<Camera>();
  ui->orthographic = true;
  // Without a controller there is no UI camera: the position stays.
  ExpectNear(MyUtils::GetPositionUI({1, 1, 0}), {1, 1, 0});
  // The controller is created after the check above, which needs a scene without one.
  auto* ctrl = e.CreateGameObject("Ctrl")->AddComponent<game::SimpleCameraController>();
  ctrl->cameraUI = ui;
  const Vector3 p{2, 3, 0};
  // The route has two steps: the UI camera turns the world point into a viewport position, then
  // the main camera casts that position onto the plane z = 0. No camera is passed in, yet the
  // expected value is built from cam.
  ExpectNear(MyUtils::GetPositionUI(p), MyUtils::ViewportToWorldPointLockZ(*cam, ui->WorldToViewportPoint(p), 0));
  const Vector3 q{2, 3, 4};
  // This variant leaves the UI camera out and slides the point along the main camera's own ray,
  // from z = 4 to z = 0.
  ExpectNear(MyUtils::GetPositionUIMainCamera(q), MyUtils::WorldPointToWorldPointLockZ(*cam, q, 0));
}

TEST(MyUtilsForwardTest, ConversionsWithoutAControllerAreZeroAndAnError) {
  engine::Engine e;
  engine::LogCapture log;
  ExpectNear(MyUtils::WorldPointToFixedViewport({1, 2, 3}), {0, 0, 0});
  ExpectNear(MyUtils::MaxViewportToWorldPoint({0.5f, 0.5f, 0}, 0), {0, 0, 0});
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 2u);
}

// --- Angles ---

TEST(MyUtilsAngleTest, SignedAngles) {
  // Counterclockwise from the first vector to the second is positive, so swapping the arguments
  // flips the sign. Opposite vectors give +180.
  EXPECT_NEAR(MyUtils::SignedAngle(Vector3{1, 0, 0}, Vector3{0, 1, 0}), 90, 1e-4f);
  EXPECT_NEAR(MyUtils::SignedAngle(Vector3{0, 1, 0}, Vector3{1, 0, 0}), -90, 1e-4f);
  EXPECT_NEAR(MyUtils::SignedAngle(Vector3{1, 0, 0}, Vector3{-1, 0, 0}), 180, 1e-4f);
  // A zero vector has no direction; the result must be exactly 0 rather than NaN from dividing by
  // its length.
  EXPECT_EQ(MyUtils::SignedAngle(Vector3{0, 0, 0}, Vector3{1, 0, 0}), 0);
  EXPECT_NEAR(MyUtils::SignedAngle(Quaternion::Euler(0, 0, 30), Quaternion::Euler(0, 0, -20)), -50, 1e-3f);
}

TEST(MyUtilsAngleTest, NormalisingAndQuadrants) {
  // The first result lies in [0, 360) and the second in [-180, 180), which is why 180 becomes -180
  // there. The tiny negative input guards the upper bound: -1e-10 + 360 rounds to 360 in float,
  // which is outside the range and has to come out as 0.
  struct {
    float in, normalized, ex;
  } norms[] = {{-90, 270, -90}, {360, 0, 0}, {180, 180, -180}, {725, 5, 5}, {-360, 0, 0}, {-1e-10f, 0, 0}};
  for (auto& c : norms) {
    EXPECT_FLOAT_EQ(MyUtils::GetNormalizedAngle(c.in), c.normalized) << c.in;
    EXPECT_FLOAT_EQ(MyUtils::GetNormalizedAngleEx(c.in), c.ex) << c.in;
  }
  // A boundary angle belongs to the quadrant it closes: 90 is in 1, 180 in 2 and 270 in 3. Angles
  // are wrapped first, so -90 counts as 270 and 360 as 0.
  struct {
    float angle;
    int quadrant;
  } quads[] = {{0, 1}, {90, 1}, {91, 2}, {-90, 3}, {180, 2}, {270, 3}, {359, 4}, {360, 1}};
  for (auto& c : quads) EXPECT_EQ(MyUtils::GetAngleQuadrant(c.angle), c.quadrant) << c.angle;
  // The angle is reduced to its acute angle from the x axis, which is then mirrored into the
  // wanted quadrant. For 200 that is 20, and quadrant 4 gives 360 - 20 = 340; 150 reduces to 30,
  // and quadrant 3 gives 180 + 30 = 210.
  struct {
    float angle;
    int quadrant;
    float out;
  } converts[] = {{30, 2, 150}, {30, 3, 210}, {30, 4, 330}, {150, 3, 210}, {200, 4, 340}, {45, 1, 45}, {300, 1, 60}};
  for (auto& c : converts)
    EXPECT_FLOAT_EQ(MyUtils::ConvertAngleQuadrant(c.angle, c.quadrant), c.out) << c.angle << " to " << c.quadrant;
}

// --- Flashes ---

TEST(MyUtilsFlashTest, FlashMatHoldsTheFillForItsDurationThenDropsIt) {
  engine::Engine e;
  engine::Material mat("Sprites/Fill");
  MyUtils::FlashMat(mat, 0.2f);
  EXPECT_EQ(mat.GetFloat("_FillPhase"), 1);
  for (int i = 0; i < 11; ++i) e.Step(kDt);  // 0.183 s
  EXPECT_EQ(mat.GetFloat("_FillPhase"), 1);
  // Thirteen frames make 0.217 s, past the 0.2 s duration. Frame 12 falls right on the limit,
  // where rounding decides, so it is not checked.
  for (int i = 0; i < 2; ++i) e.Step(kDt);
  EXPECT_EQ(mat.GetFloat("_FillPhase"), 0);
}

TEST(MyUtilsFlashTest, FlashMatExEasesToZeroAfterItsDelayInScaledTime) {
  engine::Engine e;
  engine::Material a("Sprites/Fill"), b("Sprites/Fill");
  // The null entry must be skipped without stopping the flash of the materials around it. The
  // delay of 0.5 s is part of the total of 1 s, which leaves 0.5 s for the fade.
  MyUtils::FlashMatEx(std::vector<engine::Material*>{&a, nullptr, &b}, 1, 0.8f, 0.5f, engine::Ease::Linear);
  EXPECT_FLOAT_EQ(a.GetFloat("_FillPhase"), 0.8f);
  EXPECT_FLOAT_EQ(b.GetFloat("_FillPhase"), 0.8f);
  e.time().timeScale = 0;  // paused: the flash waits
  // These 60 frames last as long as the whole flash, so one running on unscaled time would have
  // finished by now.
  for (int i = 0; i < 60; ++i) e.Step(kDt);
  EXPECT_FLOAT_EQ(a.GetFloat("_FillPhase"), 0.8f);
  e.time().timeScale = 1;
  for (int i = 0; i < 45; ++i) e.Step(kDt);  // 0.75 s: halfway through the fade
  EXPECT_NEAR(a.GetFloat("_FillPhase"), 0.4f, 0.02f);
  EXPECT_NEAR(b.GetFloat("_FillPhase"), 0.4f, 0.02f);
  // The total is now 65 unpaused frames, 1.083 s, just past the end.
  for (int i = 0; i < 20; ++i) e.Step(kDt);
  EXPECT_EQ(a.GetFloat("_FillPhase"), 0);
  EXPECT_EQ(b.GetFloat("_FillPhase"), 0);
}

TEST(MyUtilsFlashTest, FlashingAnObjectFlashesEachRenderersOwnMaterialBelowIt) {
  engine::Engine e;
  engine::Material shared("Sprites/Fill");
  engine::GameObject* root = e.CreateGameObject("Enemy");
  engine::GameObject* child = e.CreateGameObject("Body");
  // The flash is started on the root alone, so the child can take part only through this parent
  // link.
  child->transform().SetParent(&root->transform());
  auto* a = root->AddComponent<engine::SpriteRenderer>();
  auto* b = child->AddComponent<engine::LineRenderer>();
  a->sharedMaterial = &shared;
  b->sharedMaterial = &shared;
  MyUtils::FlashMat(*root, 0.5f);
  // Each renderer must have received a material of its own. Writing to the shared one would light
  // up whatever else is drawn with it.
  ASSERT_NE(a->sharedMaterial.get(), &shared);
  ASSERT_NE(b->sharedMaterial.get(), &shared);
  ASSERT_NE(a->sharedMaterial.get(), b->sharedMaterial.get());
  EXPECT_EQ(a->DrawFloat("_FillPhase", -1), 1);
  EXPECT_EQ(b->DrawFloat("_FillPhase", -1), 1);
  for (int i = 0; i < 15; ++i) e.Step(kDt);  // 0.25 s of an out-quad fall: 1 - (1 - (1 - 0.5)^2) = 0.25
  EXPECT_NEAR(a->DrawFloat("_FillPhase", -1), 0.25f, 0.02f);
  EXPECT_NEAR(b->DrawFloat("_FillPhase", -1), 0.25f, 0.02f);
  // Frame 31 is at 0.517 s, past the 0.5 s duration.
  for (int i = 0; i < 16; ++i) e.Step(kDt);
  EXPECT_EQ(a->DrawFloat("_FillPhase", -1), 0);
  EXPECT_EQ(shared.GetFloat("_FillPhase"), 0);  // the shared material was never touched
  // GetFloat also returns 0 for a property that was never set, so this check is the one that rules
  // out a write followed by a reset.
  EXPECT_FALSE(shared.HasFloat("_FillPhase"));

  std::vector<engine::Renderer*> none{nullptr};
  // A list with nothing to flash, whether it holds just null or is empty, yields a tween of zero
  // length rather than a failure.
  EXPECT_EQ(MyUtils::FlashMatEx(none, 1, 1, 0, engine::Ease::Linear).Duration(), 0);
  EXPECT_EQ(MyUtils::FlashMatEx(std::vector<engine::Renderer*>{}, 1, 1, 0, engine::Ease::Linear).Duration(), 0);
}

TEST(MyUtilsFlashTest, ImageFlashesGoThroughTheImagesMaterial) {
  engine::Engine e;
  engine::Material mat("UI/Fill");
  auto* image = e.CreateGameObject("Icon")->AddComponent<engine::Image>();
  // Unlike the renderers above, an image gets no copy: the flash writes to the assigned material
  // itself.
  image->material = &mat;

  MyUtils::FlashMat(*image, 0.4f);  // 1, easing out-quad to 0 over the whole time
  EXPECT_EQ(mat.GetFloat("_FillPhase"), 1);
  for (int i = 0; i < 12; ++i) e.Step(kDt);  // 0.2 s: 0.25 left
  EXPECT_NEAR(mat.GetFloat("_FillPhase"), 0.25f, 0.02f);
  for (int i = 0; i < 13; ++i) e.Step(kDt);
  EXPECT_EQ(mat.GetFloat("_FillPhase"), 0);

  MyUtils::FlashMatEx(*image, 1, 0.6f);  // holds 0.6 for 0.5 s, then eases to 0
  for (int i = 0; i < 29; ++i) e.Step(kDt);
  EXPECT_FLOAT_EQ(mat.GetFloat("_FillPhase"), 0.6f);
  for (int i = 0; i < 16; ++i) e.Step(kDt);  // 0.25 s into the fall
  // Halfway through the 0.5 s fall an out-quad leaves (1 - 0.5)^2 = 0.25 of the start value, so
  // 0.6 becomes 0.15.
  EXPECT_NEAR(mat.GetFloat("_FillPhase"), 0.15f, 0.02f);
  for (int i = 0; i < 20; ++i) e.Step(kDt);
  EXPECT_EQ(mat.GetFloat("_FillPhase"), 0);

  engine::LogCapture log;
  image->material = nullptr;
  // Without a material each call returns an empty handle and logs one error naming the object.
  EXPECT_FALSE(MyUtils::FlashMat(*image, 0.4f));
  EXPECT_FALSE(MyUtils::FlashMatEx(*image, 0.4f, 1));
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 2u);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "\"Icon\" has no material"));
}

TEST(MyUtilsPhysicsTest, RaycastHitsWhatTheMaskLets) {
  engine::Engine e;
  engine::GameObject* box = e.CreateGameObject("Box");
  box->transform().SetPosition({5, 0, 0});
  box->SetLayer(3);
  box->AddComponent<engine::BoxCollider2D>();
  engine::RaycastHit2D hit = MyUtils::Raycast({0, 0}, {1, 0}, 10, engine::LayerMask::Layer(3));
  ASSERT_TRUE(hit);
  // The box is centred at x = 5 and its near side is half a unit closer, so the ray meets it at
  // 4.5.
  EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
  EXPECT_FALSE(MyUtils::Raycast({0, 0}, {1, 0}, 10, engine::LayerMask::Layer(2)));
  // The layer matches this time, but a ray of length 4 ends before the box at 4.5.
  EXPECT_FALSE(MyUtils::Raycast({0, 0}, {1, 0}, 4, engine::LayerMask::Layer(3), engine::Color::green(), true));
}

// --- Slow motion, time, texts ---

TEST(MyUtilsSlowDownTest, IgnoredWhileSlowedOrPausedOrOutsideARun) {
  engine::Engine e;
  MyUtils::SlowDown(0.5f, 1);  // no run: nothing
  EXPECT_EQ(e.time().timeScale, 1);
  auto* gm = e.CreateGameObject("GameManager")->AddComponent<game::GameManager>();
  // The scale is set by hand, not by SlowDown, so the helpers must judge by the current time scale
  // and not by a record of their own calls.
  e.time().timeScale = 0.3f;
  MyUtils::SlowDown(0.5f, 1);
  MyUtils::SlowDownEx(0.5f, 1);
  EXPECT_FLOAT_EQ(e.time().timeScale, 0.3f);
  // Back at 1, the next SlowDown is accepted; without this reset it would be ignored like the two
  // above.
  MyUtils::ResetTimeScale();
  EXPECT_EQ(e.time().timeScale, 1);
  MyUtils::SlowDown(0.5f, 1);
  EXPECT_FLOAT_EQ(e.time().timeScale, 0.5f);
  MyUtils::SlowDownEx(0.1f, 1);  // never deepens a running slow motion
  EXPECT_FLOAT_EQ(e.time().timeScale, 0.5f);
  gm->Pause();
  MyUtils::SlowDown(0.5f, 1);
  // Had the call been accepted, the scale would be 0.5 and the paused game would run again.
  EXPECT_EQ(e.time().timeScale, 0);
}

TEST(MyUtilsTimeTest, TimestampTruncatesToWholeSeconds) {
  using namespace std::chrono;
  // Rounding to the nearest second would give 2 here.
  EXPECT_EQ(MyUtils::GetTimestamp(system_clock::time_point(milliseconds(1999))), 1);
  EXPECT_EQ(MyUtils::GetTimestamp(system_clock::time_point(milliseconds(0))), 0);
  EXPECT_EQ(MyUtils::GetTimestamp(system_clock::time_point(milliseconds(1700000000123))), 1700000000);
  EXPECT_GT(MyUtils::GetTimestamp(), 1700000000);
}

TEST(StringModiferTest, BetweenAndBefore) {
  // The cut runs from the first opening mark to the last closing mark, so an inner "]" stays in
  // the result.
  EXPECT_EQ(game::StringModifer::GetBetween("a[b]c]", "[", "]"), "b]c");
  EXPECT_EQ(game::StringModifer::GetBetween("Enemy_Boss(Clone)", "_", "("), "Boss");
  // A mark that is not found, or a closing mark before the opening one as in the next case, gives
  // an empty string. Callers cannot tell this from marks with nothing between them.
  EXPECT_EQ(game::StringModifer::GetBetween("abc", "x", "c"), "");
  EXPECT_EQ(game::StringModifer::GetBetween("a]b[", "[", "]"), "");
  // The last separator counts, so earlier ones are kept.
  EXPECT_EQ(game::StringModifer::GetBefore("a.b.c", "."), "a.b");
  EXPECT_EQ(game::StringModifer::GetBefore("abc", "."), "");
}

}  // namespace

namespace {

TEST(MyUtilsUiFlashTest, CanvasGroupFlashFadesInUnscaledTime) {
  engine::Engine e;
  auto* group = e.CreateGameObject("Hurt")->AddComponent<engine::CanvasGroup>();
  group->alpha = 0;
  e.time().timeScale = 0;  // paused: the flash still plays
  // The delay comes on top of the fade here, unlike in FlashMatEx: alpha holds 1 for 0.5 s, then
  // falls for 1 s. At 1.0 s it is therefore 0.5, and it reaches 0 at 1.5 s.
  game::MyUtils::FlashCanvasGroup(*group, 1.0f, 0.5f);
  EXPECT_FLOAT_EQ(group->alpha, 1);
  for (int i = 0; i < 5; ++i) e.Step(0.1f);  // 0.5 s: the delay
  EXPECT_NEAR(group->alpha, 1, 1e-5);
  for (int i = 0; i < 5; ++i) e.Step(0.1f);
  EXPECT_NEAR(group->alpha, 0.5f, 1e-4);
  for (int i = 0; i < 6; ++i) e.Step(0.1f);
  EXPECT_FLOAT_EQ(group->alpha, 0);
}

TEST(MyUtilsUiFlashTest, HighlightMasksShowScaleFadeAndHideAtTheEnd) {
  engine::Engine e;
  std::vector<engine::Image*> masks;
  for (int i = 0; i < 2; ++i) {
    engine::GameObject* go = e.CreateGameObject("Mask" + std::to_string(i));
    // The masks start hidden, oversized and faint, so the checks can tell that the call itself
    // resets scale and alpha.
    go->SetActive(false);
    go->transform().SetLocalScale({3, 3, 1});
    auto* image = go->AddComponent<engine::Image>();
    image->color.a = 0.2f;
    masks.push_back(image);
  }
  game::MyUtils::HighlightMasks(masks, 0.2f, 0.5f, 2.0f, "", false);
  // Scale and alpha are reset at once, while the object stays hidden until the 0.2 s delay has
  // passed.
  EXPECT_EQ(masks[0]->transform().localScale(), engine::Vector3(1, 1, 1));
  EXPECT_FLOAT_EQ(masks[0]->color.a, 1);
  e.Step(0.1f);
  EXPECT_FALSE(masks[0]->gameObject().activeSelf()) << "shown only at the delay";
  for (int i = 0; i < 2; ++i) e.Step(0.1f);
  EXPECT_TRUE(masks[0]->gameObject().activeSelf());
  EXPECT_TRUE(masks[1]->gameObject().activeSelf());
  for (int i = 0; i < 3; ++i) e.Step(0.1f);  // 0.6 s: halfway through the scale
  EXPECT_GT(masks[1]->transform().localScale().x, 1.f);
  EXPECT_LT(masks[1]->color.a, 1.f);
  for (int i = 0; i < 4; ++i) e.Step(0.1f);  // past 0.7 s: complete
  EXPECT_FALSE(masks[0]->gameObject().activeSelf());
  EXPECT_FALSE(masks[1]->gameObject().activeSelf());
  // The final scale is left in place after hiding; the reset at the start of the next call is what
  // brings it back to 1.
  EXPECT_FLOAT_EQ(masks[1]->transform().localScale().x, 2.f);
}

}  // namespace
