/*
 * Drives a camera controller inside a small live scene and checks where it puts the cameras, what
 * it tells the stage and how it converts between world and viewport points. The fixture builds a
 * fresh scene for each test; a test then places objects or calls the controller, advances whole
 * frames and reads the outcome from transforms, the stage's ratio or an effect's material. Effects
 * that must show at once are checked before the next frame, while placement, drift, shakes and
 * waves need frames to play out. Expected numbers rest on a base distance of 17, a sideways
 * allowance of 1.5 and a 1080 by 1920 screen.
 */
#include "stage/camera_controller.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>

#include "combat/player_controller.h"
#include "core/my_utils.h"
#include "engine/engine.h"
#include "engine/material.h"
#include "run/game_manager.h"
#include "stage/bg_ctrl.h"
#include "stage/shock_wave.h"
#include "support/camera_rig.h"

namespace {

using engine::Camera;
using engine::Quaternion;
using engine::Vector3;
using game::SimpleCameraController;

// Step counts turn into time through this: 30 steps are half a second, so a count must outlast the
// duration of the zoom, shake or wave it waits for.
constexpr float kDt = 1.f / 60.f;

// The tolerance is absolute and applies to each axis on its own. A failure is reported at these
// lines, not at the caller's, so look at the values to tell which check broke.
void ExpectNear(Vector3 actual, Vector3 expected, float tol = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

// A level's camera set-up: the rig with the main camera (and its controller)
// under it, the utility camera, the stage, the run and its player.
struct CameraControllerTest : ::testing::Test {
  engine::Engine e;
  // Capturing starts with the fixture, before SetUp creates the controller, so messages logged at
  // creation can still be found.
  engine::LogCapture log;
  engine::GameObject* rig = nullptr;
  engine::GameObject* mainObject = nullptr;
  Camera* mainCam = nullptr;
  Camera* utilCam = nullptr;
  SimpleCameraController* ctrl = nullptr;
  game::BgCtrl* bg = nullptr;
  game::GameManager* gm = nullptr;
  engine::GameObject* player = nullptr;

  void SetUp() override {
    const testing_support::CameraRig cameras = testing_support::MakeCameraRig(e);
    rig = cameras.rig;
    mainObject = cameras.mainObject;
    mainCam = cameras.mainCam;
    utilCam = cameras.utilCam;
    ctrl = cameras.controller;
    // This curve returns its input, so drift is simply proportional to the player's distance from
    // the centre and the tests can compute it by hand.
    ctrl->followCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    bg = e.CreateGameObject("Stage")->AddComponent<game::BgCtrl>();
    gm = e.CreateGameObject("GameManager")->AddComponent<game::GameManager>();
    player = e.CreateGameObject("Player");
    // Only the player's position matters here: a player object that never
    // wakes, so it needs none of its parts.
    player->SetActive(false);
    gm->Player = player->AddComponent<game::PlayerController>();
  }

  void Steps(int n) {
    for (int i = 0; i < n; ++i) e.Step(kDt);
  }
};

TEST_F(CameraControllerTest, IsFoundInTheSceneAndMeasuresTheScreenOnceAtCreation) {
  EXPECT_EQ(SimpleCameraController::Instance(), ctrl);
  EXPECT_EQ(ctrl->mainCamera.get(), mainCam);
  // Half of a 60 degree field of view. At distance 17 the top is 17 * 0.577 = 9.81, and the half
  // width is that times 0.5625, or 5.52.
  const float tanHalf = std::tan(30 * engine::mathf::Deg2Rad);
  const float aspect = 1080.f / 1920.f;
  EXPECT_NEAR(ctrl->TopY(), 17 * tanHalf, 1e-4f);
  EXPECT_NEAR(ctrl->BottomY(), -17 * tanHalf, 1e-4f);
  EXPECT_NEAR(ctrl->HalfScreenWidth(), 17 * tanHalf * aspect, 1e-4f);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Debug, "perspective: half_width "));

  const float top = ctrl->TopY(), width = ctrl->HalfScreenWidth();
  // A zoom of 5 would widen the view if it were measured again, so unchanged extents show that the
  // measurement is not repeated.
  ctrl->LerpZoom(5, 0);
  Steps(3);
  EXPECT_FLOAT_EQ(ctrl->TopY(), top);  // later zooms leave the extents alone
  EXPECT_FLOAT_EQ(ctrl->HalfScreenWidth(), width);
}

TEST_F(CameraControllerTest, OrthographicMainCameraMeasuresOnlyTheHalfWidth) {
  engine::Engine e2;
  engine::LogCapture capture;
  engine::GameObject* go = e2.CreateGameObject("Cam");
  go->SetTag("MainCamera");
  go->transform().SetPosition({3, 0, -10});
  Camera* cam = go->AddComponent<Camera>();
  // The lens is set before the controller is added because the measurement happens on creation.
  // Half width is 8 * 0.5625 = 4.5, and the top stays at 0 in this mode.
  cam->orthographic = true;
  cam->orthographicSize = 8;
  auto* c = go->AddComponent<SimpleCameraController>();
  EXPECT_NEAR(c->HalfScreenWidth(), 8 * 1080.f / 1920.f, 1e-4f);
  EXPECT_EQ(c->TopY(), 0);
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Debug, "orthographic: half_width "));
}

TEST_F(CameraControllerTest, ZoomOfThreeMovesBothCamerasFromMinus17ToMinus20) {
  mainObject->transform().SetLocalEulerAngles({10, 0, 0});
  utilCam->transform().SetLocalEulerAngles({20, 0, 0});
  // Placement is applied during a frame, so one step is needed before the new pitches show in the
  // positions.
  Steps(1);
  EXPECT_NEAR(mainCam->transform().position().z, -17, 1e-5f);
  EXPECT_NEAR(utilCam->transform().position().z, -17, 1e-5f);
  // A pitched camera stands so that it looks at (x, 0, 0).
  EXPECT_NEAR(mainCam->transform().position().y, 17 * std::tan(10 * engine::mathf::Deg2Rad), 1e-4f);
  EXPECT_NEAR(utilCam->transform().position().y, 17 * std::tan(20 * engine::mathf::Deg2Rad), 1e-4f);

  ctrl->LerpZoom(3, 0.5f);
  // A quarter of a second into a half-second zoom, so the value must lie strictly between start
  // and target. The 30 steps after it bring the total to 0.75 seconds, past the end.
  Steps(15);
  EXPECT_GT(ctrl->camZoom, 0);
  EXPECT_LT(ctrl->camZoom, 3);
  Steps(30);
  EXPECT_FLOAT_EQ(ctrl->camZoom, 3);
  EXPECT_NEAR(mainCam->transform().position().z, -20, 1e-5f);
  EXPECT_NEAR(utilCam->transform().position().z, -20, 1e-5f);
  // Height follows the new distance: 20 * tan(10 degrees) is about 3.53, against 3.00 at distance
  // 17. Without this the pitched camera would no longer look at height 0.
  EXPECT_NEAR(mainCam->transform().position().y, 20 * std::tan(10 * engine::mathf::Deg2Rad), 1e-4f);
}

TEST_F(CameraControllerTest, ZoomFollowsTheEaseCurveAndAZeroTimeZoomIsImmediate) {
  engine::AnimationCurve step = engine::AnimationCurve::Constant(0, 1, 1);  // jumps to the target at once
  ctrl->LerpZoom(2, 1, &step);
  // No step comes before this check, so the curve's value at time 0 must already be applied inside
  // the call.
  EXPECT_FLOAT_EQ(ctrl->camZoom, 2);
  ctrl->LerpZoom(-1, 0);
  EXPECT_FLOAT_EQ(ctrl->camZoom, -1);
}

TEST_F(CameraControllerTest, WithoutAStageTheHeightStepDoesNothing) {
  // Destroyed at once, so the stage is gone before the next step. The camera then keeps its y of 5
  // and z of -3 instead of being moved to the base distance.
  e.DestroyImmediate(&bg->gameObject());
  mainObject->transform().SetPosition({0, 5, -3});
  Steps(2);
  ExpectNear(mainCam->transform().position(), {0, 5, -3});
}

TEST_F(CameraControllerTest, MainCameraDriftsTowardsThePlayerAndTellsTheStage) {
  player->transform().SetPosition({8, 0, 0});  // right of the reference view
  const float vx = utilCam->WorldToViewportPoint({8, 0, 0}).x;
  ASSERT_GT(vx, 0.5f);
  // The offset from the centre is doubled so that the view's edge counts as 1, then clamped. A vx
  // of 0.75 gives 0.75, and any vx from 1 upwards gives the full 1.5.
  const float target = 1.5f * engine::mathf::Clamp01((vx - 0.5f) * 2);
  // Drift is gradual, so two seconds are allowed for it to settle within the tolerance.
  Steps(120);
  const float x = mainCam->transform().position().x;
  EXPECT_NEAR(x, target, 1e-3f);
  EXPECT_FLOAT_EQ(bg->horizontalRaito, x / 1.5f);
  EXPECT_FLOAT_EQ(utilCam->transform().position().x, 0);  // the reference never drifts
}

TEST_F(CameraControllerTest, PlayerAtTheCentreDriftsToMinusCamMaxXTimesTheCurveAtZero) {
  ctrl->followCurve = engine::AnimationCurve::Constant(0, 1, 0.5f);
  Steps(180);
  // A player exactly at the centre takes the negative side, so a curve worth 0.5 at 0 pulls the
  // camera to -0.75.
  EXPECT_NEAR(mainCam->transform().position().x, -1.5f * 0.5f, 1e-3f);
  ctrl->followCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
  Steps(180);
  EXPECT_NEAR(mainCam->transform().position().x, 0, 1e-3f);  // a curve that is 0 at 0 centres
}

TEST_F(CameraControllerTest, NoDriftWithoutARunOrAPlayer) {
  player->transform().SetPosition({8, 0, 0});
  // The player object still stands at x = 8; only the run's reference to it is cleared, so the
  // drift must depend on that reference.
  gm->Player = nullptr;
  Steps(30);
  EXPECT_EQ(mainCam->transform().position().x, 0);
  EXPECT_EQ(bg->horizontalRaito, 0);
}

TEST_F(CameraControllerTest, ZeroCamMaxXGivesARatioOfZeroNotNaN) {
  // The ratio is x divided by this allowance, which would be 0 / 0 here. NaN equals nothing, so
  // the equality check below would catch it.
  ctrl->camMaxX = 0;
  player->transform().SetPosition({8, 0, 0});
  Steps(10);
  EXPECT_EQ(mainCam->transform().position().x, 0);
  EXPECT_EQ(bg->horizontalRaito, 0);
}

// Paused: no drift and no new ratio, but shakes and shock waves play on.
TEST_F(CameraControllerTest, WhilePausedNoDriftButShakesAndShockWavesRunOnUnscaledTime) {
  player->transform().SetPosition({8, 0, 0});
  Steps(10);
  const float x = mainCam->transform().position().x;
  const float ratio = bg->horizontalRaito;
  // A non-zero offset is needed: otherwise holding still under pause would look the same as being
  // reset to the centre.
  ASSERT_GT(x, 0);

  auto* fxObject = e.CreateGameObject("ShockwaveFx");
  engine::Material mat("Hidden/ShockWave");
  // The object stays inactive until the material is assigned, so the effect wakes with it in
  // place. Disabling the effect afterwards makes the later enabled check prove that the wave
  // switched it on.
  fxObject->SetActive(false);
  auto* fx = fxObject->AddComponent<game::PostEffect>();
  fx->material = &mat;
  fxObject->SetActive(true);
  fx->SetEnabled(false);
  ctrl->shockwave = fx;

  gm->Pause();
  ctrl->ShakeScreen(0.5f, 0.5f);
  engine::Tween wave = ctrl->Shockwave({0, 0, 0}, 2, 0.5f);
  EXPECT_TRUE(fx->enabled());
  Steps(5);
  // The camera keeps its place on the rig; the rig shakes it.
  EXPECT_NEAR(mainCam->transform().localPosition().x, x, 1e-5f);
  EXPECT_EQ(bg->horizontalRaito, ratio);
  EXPECT_NE(rig->transform().position(), Vector3::zero());
  EXPECT_GT(fx->MatInstance()->GetFloat("_time"), 0);
  // With the 5 steps before, 0.75 seconds have passed, beyond the half second given to both the
  // shake and the wave.
  Steps(40);
  EXPECT_FLOAT_EQ(fx->MatInstance()->GetFloat("_time"), 2);
  EXPECT_FALSE(fx->enabled());
  EXPECT_FALSE(wave.IsActive());
  ExpectNear(rig->transform().position(), Vector3::zero(), 1e-5f);  // a finished shake returns
  // World position can be compared again because the rig's offset is gone.
  EXPECT_NEAR(mainCam->transform().position().x, x, 1e-5f);
  EXPECT_EQ(bg->horizontalRaito, ratio);
}

TEST_F(CameraControllerTest, ASecondShakePutsTheRigBackAtTheOriginFirst) {
  ctrl->ShakeScreen(1, 1);
  Steps(5);
  ASSERT_NE(rig->transform().position(), Vector3::zero());
  ctrl->ShakeScreen(1, 1);
  // Checked before any step. Otherwise the offset left by the first shake could become the resting
  // place of the second, and repeated shakes would move the rig away.
  EXPECT_EQ(rig->transform().position(), Vector3::zero());
  Steps(5);
  EXPECT_NE(rig->transform().position(), Vector3::zero());
}

TEST_F(CameraControllerTest, ShockWaveIsCentredOnTheMainCamerasViewOfThePoint) {
  engine::Material mat("Hidden/ShockWave");
  auto* fxObject = e.CreateGameObject("Fx");
  fxObject->SetActive(false);
  auto* fx = fxObject->AddComponent<game::PostEffect>();
  fx->material = &mat;
  fxObject->SetActive(true);
  ctrl->shockwave = fx;
  ASSERT_NE(fx->MatInstance(), nullptr);
  EXPECT_NE(fx->MatInstance(), &mat);  // its own copy

  const Vector3 pos{2, 3, 0};
  ctrl->Shockwave(pos, 1, 0.3f);
  // Computed after the call, but no frame has passed, so the camera is still where the wave saw
  // it.
  const Vector3 vp = mainCam->WorldToViewportPoint(pos);
  EXPECT_EQ(fx->MatInstance()->GetVector("_Center"), (engine::Vector4{vp.x, vp.y, 0, 0}));
  EXPECT_EQ(fx->MatInstance()->GetFloat("_time"), 0);
  Steps(3);
  // Read before the restart, so that the 0 below is known to be a reset and not a wave that never
  // advanced.
  const float mid = fx->MatInstance()->GetFloat("_time");
  // A new wave replaces the running one and starts from 0 again.
  ctrl->Shockwave(pos, 1, 0.3f);
  EXPECT_EQ(fx->MatInstance()->GetFloat("_time"), 0);
  EXPECT_GT(mid, 0);
  Steps(25);
  EXPECT_FLOAT_EQ(fx->MatInstance()->GetFloat("_time"), 1);
  EXPECT_FALSE(fx->enabled());

  // The ShockWave component fires it at its own position when enabled.
  auto* src = e.CreateGameObject("Boom");
  src->transform().SetPosition({-1, 1, 0});
  // The position is set first because adding the component to an active object enables it
  // immediately, and that fires the wave.
  src->AddComponent<game::ShockWave>();
  EXPECT_TRUE(fx->enabled());
  const Vector3 vp2 = mainCam->WorldToViewportPoint({-1, 1, 0});
  EXPECT_EQ(fx->MatInstance()->GetVector("_Center"), (engine::Vector4{vp2.x, vp2.y, 0, 0}));
}

// The conversions against their formulas, with a pitched reference camera
// and a drift allowance (so they are not each other's inverse).
TEST_F(CameraControllerTest, ViewportConversionsFollowTheirFormulas) {
  utilCam->transform().SetLocalEulerAngles({-12, 0, 0});
  // Lets the controller place the pitched camera before its position is read: y becomes 17 *
  // tan(-12 degrees), about -3.61.
  Steps(1);
  const Vector3 c = utilCam->transform().position();
  // The cases cover the centre, a corner with a viewport z that must be ignored, planes other than
  // 0, and points outside the 0 to 1 range.
  struct Case {
    Vector3 viewport;
    float z;
  } cases[] = {{{0.5f, 0.5f, 0}, 0}, {{0, 1, 7}, 0}, {{0.8f, 0.25f, 0}, 2.5f}, {{1.3f, -0.2f, 0}, -1}};
  for (const Case& k : cases) {
    const Vector3 a = utilCam->ViewportToWorldPoint({k.viewport.x, k.viewport.y, 1});
    // Stretches the ray from the camera through a until it meets the plane at k.z. For the centre
    // ray and z = 0, a is 0.978 in front along z, so the factor is 17 / 0.978, about 17.4.
    const Vector3 expected = c + (a - c) * ((k.z - c.z) / (a.z - c.z));
    const Vector3 fixed = ctrl->FixedViewportToWorldPoint(k.viewport, k.z);
    ExpectNear(fixed, expected);
    EXPECT_NEAR(fixed.z, k.z, 1e-4f);
    // The allowance adds 3 * (x - 0.5) without clamping: 0.8 gives +0.9 and 1.3 gives +2.4.
    ExpectNear(ctrl->MaxViewportToWorldPoint(k.viewport, k.z),
               expected + Vector3{(k.viewport.x - 0.5f) * 2 * 1.5f, 0, 0});
    ExpectNear(game::MyUtils::FixedViewportToWorldPoint(k.viewport, k.z), fixed);
  }
  for (Vector3 w : {Vector3{0, 0, 0}, Vector3{3, -4, 0}, Vector3{-6, 2, 1}}) {
    const Vector3 vp = utilCam->WorldToViewportPoint(w);
    // The point is projected, shifted against its offset from the centre, then projected again. A
    // first x of 0.7 shifts it by -0.6.
    const Vector3 expected = utilCam->WorldToViewportPoint({w.x + (vp.x - 0.5f) * -2 * 1.5f, w.y, w.z});
    ExpectNear(ctrl->WorldPointToFixedViewport(w), expected);
    ExpectNear(game::MyUtils::WorldPointToFixedViewport(w), expected);
  }
}

// The fixed viewport read once answers as the conversion does, and is read
// again after any change to what it depends on: the camera's placement or an
// ancestor's, its parent, lens and aspect, the screen, the camera itself.
TEST_F(CameraControllerTest, FixedViewportNowFollowsEveryChangeOfTheUtilityCamera) {
  engine::GameObject* holder = e.CreateGameObject("Holder");
  engine::GameObject* other = e.CreateGameObject("Other");
  other->transform().SetPosition({2, 1, -15});
  Camera* second = other->AddComponent<Camera>();
  // Changes pile up on the same scene and are not undone, so order matters: moving the holder
  // affects the camera only once it hangs under it. No frame runs between cases, so the controller
  // cannot reposition the camera.
  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"nothing", [] {}},
      {"camera moves", [&] { utilCam->transform().SetPosition({0.5f, -0.25f, -18}); }},
      {"camera turns", [&] { utilCam->transform().SetLocalEulerAngles({-10, 3, 0}); }},
      {"under a holder", [&] { utilCam->transform().SetParent(&holder->transform(), false); }},
      {"holder moves", [&] { holder->transform().SetPosition({1, 2, 0.5f}); }},
      {"holder turns", [&] { holder->transform().SetLocalEulerAngles({0, 0, 7}); }},
      {"holder scales", [&] { holder->transform().SetLocalScale({2, 2, 2}); }},
      {"holder under the rig", [&] { holder->transform().SetParent(&rig->transform(), false); }},
      {"rig moves", [&] { rig->transform().SetPosition({-1, 0, 0}); }},
      {"field of view", [&] { utilCam->fieldOfView = 45; }},
      {"aspect set", [&] { utilCam->SetAspect(0.5f); }},
      {"aspect from the screen", [&] {
         // The aspect set by hand must be dropped first, or the new screen's 720 / 1600 = 0.45
         // would not reach the camera.
         utilCam->ResetAspect();
         e.SetScreenSize(720, 1600);
       }},
      {"orthographic", [&] { utilCam->orthographic = true; }},
      {"orthographic size", [&] { utilCam->orthographicSize = 9; }},
      {"out from under", [&] { utilCam->transform().SetParent(nullptr, true); }},
      {"another camera", [&] { ctrl->utilityCamera = second; }},
      {"the first again", [&] { ctrl->utilityCamera = utilCam; }},
      {"drift allowance", [&] { ctrl->camMaxX = 0.75f; }},
  };
  const Vector3 points[] = {{0, 0, 0}, {3, -4, 0}, {-6, 2, 1}};
  for (const Case& k : cases) {
    k.change();
    SimpleCameraController::FixedViewport view;
    ASSERT_TRUE(ctrl->FixedViewportNow(view)) << k.what;
    for (Vector3 w : points) {
      const Vector3 got = view.FromWorld(w), want = ctrl->WorldPointToFixedViewport(w);
      // Comparing bits is stricter than comparing values, since even 0 and -0 differ. Both routes
      // must round identically, so reordering the arithmetic in one of them can fail here.
      EXPECT_EQ(std::bit_cast<uint32_t>(got.x), std::bit_cast<uint32_t>(want.x)) << k.what;
      EXPECT_EQ(std::bit_cast<uint32_t>(got.y), std::bit_cast<uint32_t>(want.y)) << k.what;
      EXPECT_EQ(std::bit_cast<uint32_t>(got.z), std::bit_cast<uint32_t>(want.z)) << k.what;
    }
  }
  ctrl->utilityCamera = nullptr;
  SimpleCameraController::FixedViewport view;
  // Without a utility camera there is no view to give, so callers must check the result before
  // using it.
  EXPECT_FALSE(ctrl->FixedViewportNow(view));
}

TEST_F(CameraControllerTest, UICameraFollowerStaysLevelWithTheMainCamera) {
  mainObject->transform().SetPosition({1.25f, 0, -17});
  auto* go = e.CreateGameObject("UiRoot");
  go->transform().SetPosition({0, 4, 2});
  auto* follower = go->AddComponent<game::UICameraFollower>();
  // Only x is taken from the camera, and already when the component is added, before any frame or
  // call.
  ExpectNear(go->transform().position(), {1.25f, 4, 2});
  mainObject->transform().SetPosition({-0.5f, 0, -17});
  follower->OnCameraMove();
  ExpectNear(go->transform().position(), {-0.5f, 4, 2});
  follower->SetEnabled(false);
  mainObject->transform().SetPosition({3, 0, -17});
  // A disabled follower ignores the call, so x stays at -0.5 although the camera is now at 3.
  follower->OnCameraMove();
  ExpectNear(go->transform().position(), {-0.5f, 4, 2});
}

}  // namespace
