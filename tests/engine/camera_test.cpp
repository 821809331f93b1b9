/*
 * Checks how a camera maps between world, viewport and screen space, and how the engine picks and
 * orders cameras. Expected values are mostly worked out by hand from the view's shape, so the
 * tests don't depend on the camera's own arithmetic. GoogleTest builds a new fixture, and with it
 * a new engine, for each test, so cameras, screen size and the main camera setting don't carry
 * over. Within a test the steps do share that state, and later checks often rely on earlier
 * changes.
 */
#include "engine/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine.h"

namespace {

using engine::Camera;
using engine::Quaternion;
using engine::Vector3;

constexpr float kTol = 1e-4f;

// Compares per component, so the tolerance bounds each axis separately and not the distance
// between the points.
void ExpectNear(Vector3 actual, Vector3 expected, float tol = kTol) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct CameraTest : ::testing::Test {
  engine::Engine e;

  // The default tag keeps a camera out of the main camera lookup unless a test asks for it. Tests
  // only borrow the returned pointer and never delete it.
  Camera* MakeCamera(const char* name, Vector3 pos, Quaternion rot = {}, const char* tag = "Untagged") {
    engine::GameObject* go = e.CreateGameObject(name);
    go->SetTag(tag);
    go->transform().SetPosition(pos);
    go->transform().SetRotation(rot);
    return go->AddComponent<Camera>();
  }
};

TEST_F(CameraTest, ScreenDefaultsToAPortraitPhoneAndAspectFollowsTheCameraRectangle) {
  Camera* cam = MakeCamera("Cam", {});
  EXPECT_EQ(e.screenWidth(), 1080);
  EXPECT_EQ(e.screenHeight(), 1920);
  EXPECT_FLOAT_EQ(cam->aspect(), 1080.f / 1920.f);
  // The rectangle is in fractions of the screen: half of 1080 gives 540 pixels, at the full height
  // of 1920.
  cam->rect = {0.5f, 0, 0.5f, 1};
  EXPECT_FLOAT_EQ(cam->aspect(), 540.f / 1920.f);
  EXPECT_EQ(cam->pixelWidth(), 540);
  cam->SetAspect(2);
  EXPECT_FLOAT_EQ(cam->aspect(), 2);
  // An explicit aspect overrides the computed one, so it must be cleared before the empty screen
  // can be tested.
  cam->ResetAspect();
  e.SetScreenSize(0, 0);
  EXPECT_FLOAT_EQ(cam->aspect(), 1);  // an empty screen still has a shape
}

// The perspective formulas, checked for a camera turned about two axes.
TEST_F(CameraTest, PerspectiveConversionsFollowTheirFormulas) {
  const Quaternion rot = Quaternion::Euler(20, -35, 10);
  const Vector3 pos{1, -2, -17};
  Camera* cam = MakeCamera("Cam", pos, rot);
  cam->fieldOfView = 50;
  const float tanHalf = std::tan(25 * engine::mathf::Deg2Rad);
  const float a = 1080.f / 1920.f;

  const Vector3 world{3, 4, 2};
  // Undoing the camera's position and then its rotation gives the point in camera space, where z
  // is the depth along the view.
  const Vector3 local = Quaternion::Inverse(rot) * (world - pos);
  const Vector3 vp = cam->WorldToViewportPoint(world);
  // At depth z the view is 2 * z * tanHalf tall and that times the aspect wide. Dividing the
  // offset by this size and adding 0.5 puts the view's centre at (0.5, 0.5).
  ExpectNear(vp, {0.5f + local.x / (2 * local.z * tanHalf * a), 0.5f + local.y / (2 * local.z * tanHalf), local.z});

  const Vector3 back = cam->ViewportToWorldPoint({0.2f, 0.9f, 12});
  const Vector3 expectedLocal{(0.2f - 0.5f) * 2 * 12 * tanHalf * a, (0.9f - 0.5f) * 2 * 12 * tanHalf, 12};
  ExpectNear(back, pos + rot * expectedLocal);

  // Screen points are viewport points over the camera's pixel rectangle.
  cam->rect = {0.25f, 0.5f, 0.5f, 0.5f};
  const Vector3 vp2 = cam->WorldToViewportPoint(world);
  const Vector3 sp = cam->WorldToScreenPoint(world);
  // The rectangle starts at pixel (270, 960) and measures 540 by 960. The tolerance is looser
  // because viewport rounding errors are scaled up by those sizes.
  ExpectNear(sp, {270 + vp2.x * 540, 960 + vp2.y * 960, vp2.z}, 1e-2f);
  // (540 - 270) / 540 and (1440 - 960) / 960 are both 0.5, and the depth passes through unchanged.
  ExpectNear(cam->ScreenToViewportPoint({540, 1440, 7}), {0.5f, 0.5f, 7});
  ExpectNear(cam->ScreenToWorldPoint({540, 1440, 7}), pos + rot * Vector3{0, 0, 7});
}

TEST_F(CameraTest, OrthographicConversionsFollowTheirFormulas) {
  Camera* cam = MakeCamera("Cam", {2, 3, -10});
  cam->orthographic = true;
  cam->orthographicSize = 4;
  const float a = 1080.f / 1920.f;
  // The orthographic size is half the view's height, so the view is 8 units tall. The point lies 2
  // right, 2 down and 15 ahead of the camera, and depth doesn't scale x or y.
  ExpectNear(cam->WorldToViewportPoint({4, 1, 5}), {0.5f + 2 / (8 * a), 0.5f - 2.f / 8, 15});
  ExpectNear(cam->ViewportToWorldPoint({1, 1, 1}), {2 + 4 * a, 7, -9});
  engine::Ray ray = cam->ViewportPointToRay({1, 0, 99});
  ExpectNear(ray.direction, {0, 0, 1});
  // The 99 passed as z has no effect: the origin sits on the near plane, 0.3 ahead of the camera.
  ExpectNear(ray.origin, {2 + 4 * a, -1, -10 + 0.3f});
}

TEST_F(CameraTest, PerspectiveRaysStartOnTheNearPlaneAndPointAwayFromTheEye) {
  Camera* cam = MakeCamera("Cam", {0, 0, -10}, Quaternion::Euler(0, 90, 0));
  engine::Ray centre = cam->ViewportPointToRay({0.5f, 0.5f, 0});
  // A yaw of 90 degrees turns forward from +z to +x.
  ExpectNear(centre.direction, {1, 0, 0});
  ExpectNear(centre.origin, {0.3f, 0, -10});
  engine::Ray corner = cam->ScreenPointToRay({0, 0, 0});
  // The 0.3 is depth along the view axis, not distance along the ray, so a corner ray starts
  // farther than 0.3 from the eye.
  ExpectNear(corner.origin, cam->ViewportToWorldPoint({0, 0, 0.3f}));
  ExpectNear(corner.direction, (cam->ViewportToWorldPoint({0, 0, 5}) - Vector3{0, 0, -10}).normalized());
  EXPECT_NEAR(corner.direction.magnitude(), 1, 1e-5f);
}

// Points and shapes where a formula divides by zero give the view's centre,
// never NaN or infinity.
TEST_F(CameraTest, DegenerateCasesGiveTheCentreOfTheView) {
  Camera* cam = MakeCamera("Cam", {0, 0, -10});
  ExpectNear(cam->WorldToViewportPoint({3, 4, -10}), {0.5f, 0.5f, 0});  // depth 0
  cam->fieldOfView = 0;
  EXPECT_TRUE(Finite(cam->WorldToViewportPoint({3, 4, 0})));
  // With no field of view, every viewport x and y falls on the view axis; only the depth counts,
  // giving z = -10 + 5.
  ExpectNear(cam->ViewportToWorldPoint({0, 1, 5}), {0, 0, -5});
  cam->orthographic = true;
  cam->orthographicSize = 0;
  ExpectNear(cam->WorldToViewportPoint({3, 4, 0}), {0.5f, 0.5f, 10});
  e.SetScreenSize(0, 0);
  ExpectNear(cam->ScreenToViewportPoint({10, 10, 1}), {0.5f, 0.5f, 1});
}

TEST_F(CameraTest, ProjectionMatricesAgreeWithTheViewportFormulas) {
  for (bool ortho : {false, true}) {
    Camera* cam = MakeCamera("Cam", {1, 2, -8}, Quaternion::Euler(15, 25, 0));
    cam->orthographic = ortho;
    const Vector3 world{2, -1, 3};
    // The view matrix applies first, then the projection. Dividing by w gives -1 to 1 across the
    // view, which the checks below map to 0 to 1.
    engine::Vector4 clip = cam->projectionMatrix() * (cam->worldToCameraMatrix() * engine::Vector4{world.x, world.y, world.z, 1});
    const Vector3 vp = cam->WorldToViewportPoint(world);
    EXPECT_NEAR((clip.x / clip.w + 1) / 2, vp.x, 1e-4f) << ortho;
    EXPECT_NEAR((clip.y / clip.w + 1) / 2, vp.y, 1e-4f) << ortho;
  }
}

TEST_F(CameraTest, MainCameraIsTheTaggedOneUnlessOneWasSet) {
  EXPECT_EQ(Camera::main(), nullptr);
  Camera* other = MakeCamera("Other", {});
  EXPECT_EQ(e.mainCamera(), nullptr);
  Camera* tagged = MakeCamera("Main", {}, {}, "MainCamera");
  Camera* second = MakeCamera("Main2", {}, {}, "MainCamera");
  // With two tagged cameras, the one created first wins.
  EXPECT_EQ(Camera::main(), tagged);

  tagged->SetEnabled(false);
  EXPECT_EQ(Camera::main(), second);
  tagged->SetEnabled(true);

  e.SetMainCamera(other);
  EXPECT_EQ(Camera::main(), other);
  other->gameObject().SetActive(false);  // an unusable explicit camera falls back to the tag
  EXPECT_NE(Camera::main(), other);

  // Clears the explicit choice so that only tags count. The remaining camera is untagged and
  // inactive, so none qualifies once both tagged ones are destroyed.
  e.SetMainCamera(nullptr);
  e.Destroy(&second->gameObject());
  e.Destroy(&tagged->gameObject());
  // The lookup is checked after a step, so the test doesn't require Destroy to take effect at
  // once.
  e.Step(1.f / 60);
  EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(CameraTest, CamerasDrawInDepthOrderThenCreationOrder) {
  Camera* a = MakeCamera("A", {});
  Camera* b = MakeCamera("B", {});
  Camera* c = MakeCamera("C", {});
  a->depth = 2;
  b->depth = -1;
  c->depth = 2;
  Camera* off = MakeCamera("Off", {});
  off->SetEnabled(false);
  // Depth -1 comes first, the tie at 2 keeps creation order, and the disabled camera is left out.
  EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{b, a, c}));
}

// Cameras come from scene data like any component.
TEST_F(CameraTest, SettingsReadFromData) {
  struct Ctx : engine::FieldReadContext {
    // Fail must not return, so it throws, which lets the test observe a rejected value.
    [[noreturn]] void Fail(const std::string& m) override { throw std::runtime_error(m); }
    engine::Object* LoadAsset(std::string_view) override { throw std::runtime_error("no assets here"); }
    void ResolveLater(std::string, std::function<bool(engine::Object*)>) override {}
  } ctx;
  Camera* cam = MakeCamera("Cam", {});
  engine::ReadFields(cam, Camera::StaticClass(),
                     nlohmann::json::parse(R"({"orthographic": true, "orthographicSize": 9, "rect": [0, 0.5, 1, 0.5],
                        "depth": 3, "clearFlags": "Depth", "backgroundColor": [0.1, 0.2, 0.3, 1]})"),
                     ctx);
  EXPECT_TRUE(cam->orthographic);
  EXPECT_EQ(cam->orthographicSize, 9);
  EXPECT_EQ(cam->rect, (engine::Rect{0, 0.5f, 1, 0.5f}));
  EXPECT_EQ(cam->depth, 3);
  EXPECT_EQ(cam->clearFlags, engine::CameraClearFlags::Depth);
  // A rectangle needs four numbers, so two are refused.
  EXPECT_THROW(engine::ReadFields(cam, Camera::StaticClass(), nlohmann::json::parse(R"({"rect": [1, 2]})"), ctx),
               std::runtime_error);
}

}  // namespace
