// The background stage as the player sees it: chapter 1 from a first start,
// through its story, drawn offscreen by the OpenGL renderer at set frames.
// The stage's camera draws the section meshes with the scene's fog behind
// the play field, and its post effects go over the stage and the play field.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/backend_sdl.h"
#include "engine/camera.h"
#include "engine/mesh.h"
#include "engine/post_effect_settings.h"
#include "engine/render_settings.h"
#include "engine/renderer.h"
#include "stage/bg_ctrl.h"
#include "stage/camera_controller.h"
#include "stage/shock_wave.h"
#include "tests/app/real_game.h"

namespace app_test {
namespace {

using engine::Color;
using engine::RgbaImage;

constexpr int kW = 270;
constexpr int kH = 480;

Color Pixel(const RgbaImage& img, int x, int y) {
  const uint8_t* p = &img.pixels[(static_cast<size_t>(y) * img.width + x) * 4];
  return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, 1};
}
float Luma(Color c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }
float Distance(Color a, Color b) { return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b); }

// Pixels that differ between two pictures of the same size, within the rows.
int DifferingPixels(const RgbaImage& a, const RgbaImage& b, int rowFrom, int rowTo) {
  int n = 0;
  for (int y = rowFrom; y < rowTo; ++y)
    for (int x = 0; x < a.width; ++x)
      if (Distance(Pixel(a, x, y), Pixel(b, x, y)) > 0.06f) ++n;
  return n;
}

class StagePictureTest : public RealGameFixture {
 protected:
  engine::SdlBackend* backend_ = nullptr;

  // Chapter 1 after the story, drawn by the OpenGL renderer; skips where the
  // machine has no OpenGL.
  void Play(int framesAfterStory) {
    engine::SdlBackendOptions o;
    o.offscreen = true;
    o.logicalWidth = kW;
    o.logicalHeight = kH;
    std::string error;
    auto b = engine::SdlBackend::Create(o, &error);
    ASSERT_TRUE(b) << error;
    if (!b->glRenderer()) GTEST_SKIP() << "no OpenGL offscreen here";
    backend_ = b.get();
    StartGame(std::move(b));
    ASSERT_TRUE(StepUntilRunStarted());
    ASSERT_TRUE(TapThroughTheStory());
    for (int i = 0; i < framesAfterStory; ++i) engine_->Step(startup_test::kDt);
  }
  RgbaImage Draw() {
    backend_->Draw(*engine_);
    return backend_->Capture();
  }
  template <class T>
  void EnableAll(bool on) {
    for (T* c : engine_->FindObjectsOfType<T>()) c->SetEnabled(on);
  }
  engine::Camera* StageCamera() const {
    game::BgCtrl* bg = game::BgCtrl::Instance();
    return bg ? bg->bgCamera.get() : nullptr;
  }
};

TEST_F(StagePictureTest, SectionsAndFogStandBehindThePlayField) {
  Play(120);
  if (IsSkipped()) return;
  engine::Camera* stage = StageCamera();
  ASSERT_NE(stage, nullptr);
  const engine::RenderSettings& rs = engine::RenderSettings::Get();
  ASSERT_TRUE(rs.fog);
  EnableAll<engine::PostProcessing>(false);  // the plain picture, to read colours
  const RgbaImage withStage = Draw();
  EXPECT_TRUE(withStage.pixels == Draw().pixels) << "the same frame drawn twice is identical";

  // The stage's camera clears with the active phase's fog colour; the far
  // end (the top row, above the horizon) shows it.
  EXPECT_LT(Distance(stage->backgroundColor, rs.fogColor), 0.01f);
  EXPECT_LT(Distance(Pixel(withStage, 2, 2), rs.fogColor), 0.06f)
      << "fog colour " << rs.fogColor.r << "," << rs.fogColor.g << "," << rs.fogColor.b;

  // Without the meshes the lower half, where the sections stand, changes.
  EnableAll<engine::MeshRenderer>(false);
  const RgbaImage withoutMeshes = Draw();
  EXPECT_GT(DifferingPixels(withStage, withoutMeshes, kH / 2, kH), kW * kH / 20) << "the sections are drawn";

  // The main camera draws the play field over the stage: its sprites are in
  // both pictures, and hiding them changes the picture too.
  EnableAll<engine::SpriteRenderer>(false);
  EXPECT_GT(DifferingPixels(withoutMeshes, Draw(), 0, kH), 20) << "the play field is drawn over the stage";
}

TEST_F(StagePictureTest, PostEffectsBloomBrightBulletsAndDarkenTheCorners) {
  Play(60 * 8);
  if (IsSkipped()) return;
  game::BgCtrl* bg = game::BgCtrl::Instance();
  ASSERT_TRUE(bg && bg->postProcessing);
  engine::PostProcessing& pp = *bg->postProcessing;
  bg->useOverridePostEffect = false;  // the test sets the effects itself
  pp.SetEnabled(true);

  // A bright bullet-sized square in the middle of the play field.
  engine::GameObject* dot = engine_->CreateGameObject("BrightDot");
  dot->transform().SetPosition({0, 0, -1});
  auto* sr = dot->AddComponent<engine::SpriteRenderer>();
  sr->color = Color::white();
  sr->size = {0.4f, 0.4f};
  sr->sortingOrder = 10000;

  // On a dark field, where a glow shows (the stage's fog is pale).
  EnableAll<engine::MeshRenderer>(false);
  ASSERT_NE(StageCamera(), nullptr);
  StageCamera()->backgroundColor = {0.05f, 0.05f, 0.08f, 1};

  pp.bloom = pp.lensDistortion = pp.vignette = false;
  const RgbaImage plain = Draw();
  pp.vignette = true;
  const RgbaImage vignette = Draw();
  pp.vignette = false;
  pp.bloom = true;
  pp.bloomAmount = 1;
  pp.bloomColor = Color::white();
  pp.bloomDiffuse = 1;
  pp.bloomThreshold = 0.9f;
  pp.bloomSoftness = 0.1f;
  const RgbaImage bloom = Draw();
  EXPECT_TRUE(bloom.pixels == Draw().pixels) << "the same frame with bloom drawn twice is identical";

  // The vignette darkens the corners and leaves the middle.
  for (auto [x, y] : {std::pair{1, 1}, {kW - 2, 1}, {1, kH - 2}, {kW - 2, kH - 2}})
    EXPECT_LT(Luma(Pixel(vignette, x, y)), Luma(Pixel(plain, x, y)) - 0.005f) << x << "," << y;
  EXPECT_LT(Distance(Pixel(vignette, kW / 2, kH / 2), Pixel(plain, kW / 2, kH / 2)), 0.02f);

  // Bloom spreads light around the bright square, a little beside it; far
  // from it the dim stage stays as it was.
  engine::Camera* cam = engine::Camera::main();
  ASSERT_NE(cam, nullptr);
  const engine::Vector3 s = cam->WorldToScreenPoint(dot->transform().position());
  const int cx = static_cast<int>(s.x), cy = kH - 1 - static_cast<int>(s.y);
  const int beside = cx + 12;
  EXPECT_GT(Luma(Pixel(bloom, beside, cy)), Luma(Pixel(plain, beside, cy)) + 0.02f) << "a glow beside the square";
  EXPECT_LT(Distance(Pixel(bloom, 2, kH / 2), Pixel(plain, 2, kH / 2)), 0.06f) << "no glow far away";
}

// The main camera carries the shock wave: a blast sets it off, it bends the
// picture around its point while it spreads and is gone when it ends.
TEST_F(StagePictureTest, ABlastsShockWaveBendsThePictureWhileItSpreads) {
  Play(60 * 8);
  if (IsSkipped()) return;
  game::SimpleCameraController* cam = game::SimpleCameraController::Instance();
  ASSERT_NE(cam, nullptr);
  game::PostEffect* wave = cam->shockwave.get();
  ASSERT_NE(wave, nullptr) << "the camera rig names its shock-wave effect";
  ASSERT_NE(wave->MatInstance(), nullptr);
  EXPECT_FALSE(wave->enabled()) << "no wave plays before a blast";
  engine_->time().timeScale = 0;  // the field stands still; the wave runs on unscaled time
  const RgbaImage before = Draw();

  cam->Shockwave({0, 0, 0}, 0.7f, 0.5f);
  EXPECT_TRUE(wave->enabled());
  for (int i = 0; i < 12; ++i) engine_->Step(startup_test::kDt);
  EXPECT_GT(DifferingPixels(before, Draw(), 0, kH), 200) << "the ring bends what lies under it";
  for (int i = 0; i < 30; ++i) engine_->Step(startup_test::kDt);
  EXPECT_FALSE(wave->enabled()) << "the wave ends with its tween";
  EXPECT_EQ(DifferingPixels(before, Draw(), 0, kH), 0);
}

}  // namespace
}  // namespace app_test
