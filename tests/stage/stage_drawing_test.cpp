// How the OpenGL renderer draws the stage: the object colours by the way a
// face turns, the height fog at the far end, the bloom that only adds light,
// material passes, and the backend's chain of image effects. Offscreen, on
// Mesa's rasteriser; skipped where the machine has no OpenGL.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/backend_sdl.h"
#include "engine/camera.h"
#include "engine/gl_renderer.h"
#include "engine/log.h"
#include "engine/post_effect_settings.h"
#include "engine/renderer.h"
#include "stage/shock_wave.h"

namespace {

using engine::Color;
using engine::MeshVertex;
using engine::RgbaImage;
using engine::Vector3;

constexpr int kW = 96;
constexpr int kH = 160;

Color Pixel(const RgbaImage& img, int x, int y) {
  const uint8_t* p = &img.pixels[(static_cast<size_t>(y) * img.width + x) * 4];
  return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, 1};
}
float Luma(Color c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }
::testing::AssertionResult Near(Color a, Color b, float tol = 0.02f) {
  if (std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.r << ", " << a.g << ", " << a.b << ") is not (" << b.r << ", "
                                       << b.g << ", " << b.b << ")";
}

class StageDrawingTest : public ::testing::Test {
 protected:
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("stage_drawing_test_" + std::to_string(::getpid()) + "_" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::unique_ptr<engine::Engine> e;
  engine::SdlBackend* backend = nullptr;
  engine::GlRenderer* gl = nullptr;

  ~StageDrawingTest() override {
    e.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void Open(bool software = false) {
    engine::SdlBackendOptions o;
    o.offscreen = true;
    o.softwareRenderer = software;
    o.logicalWidth = kW;
    o.logicalHeight = kH;
    std::string error;
    auto b = engine::SdlBackend::Create(o, &error);
    ASSERT_TRUE(b) << error;
    backend = b.get();
    gl = backend->glRenderer();
    engine::EngineOptions eo;
    eo.backend = std::move(b);
    eo.persistentDataPath = dir / "data";
    e = std::make_unique<engine::Engine>(std::move(eo));
    e->time().fixedDeltaTime = 0;
  }
  bool OpenGl() {
    Open();
    return gl != nullptr;
  }

  // A quad over the whole picture (clip space), one colour and normal.
  static std::vector<MeshVertex> Quad(Color c, Vector3 normal, float y0 = -1, float y1 = 1) {
    std::vector<MeshVertex> v;
    for (auto [x, y] : {std::pair{-1.f, y0}, {1.f, y0}, {1.f, y1}, {-1.f, y0}, {1.f, y1}, {-1.f, y1}})
      v.push_back({{x, y, 0}, {}, c, normal});
    return v;
  }
  Color DrawQuad(const std::vector<MeshVertex>& v, const engine::MeshFog& fog) {
    gl->BeginFrame();
    engine::MeshDraw d;
    d.vertices = v;
    d.fog = fog;
    gl->DrawMesh(d);
    return Pixel(gl->ReadBack(), kW / 2, kH / 2);
  }
  // A picture in a render target: dark, with a white square of side `side`
  // in the middle.
  engine::RenderTargetHandle BrightSquare(int side) {
    engine::RenderTargetHandle t = gl->CreateRenderTarget(kW, kH, false);
    gl->BindRenderTarget(t);
    gl->ClearRenderTarget({0.05f, 0.05f, 0.08f, 1}, false);
    gl->Fill({kW / 2 - side / 2, kH / 2 - side / 2, side, side}, Color::white());
    gl->BindRenderTarget(0);
    return t;
  }
};

// The three object colours shade a face by the way it turns; a colour's
// alpha is how strongly it tints; a vertex without a normal takes the main
// colour.
TEST_F(StageDrawingTest, FacesTakeTheObjectColourOfTheirDirection) {
  if (!OpenGl()) GTEST_SKIP() << "no OpenGL offscreen here";
  const Color main{1, 0.5f, 0.25f, 1}, side{0.25f, 1, 0.5f, 1}, front{0.5f, 0.25f, 1, 1};
  const Color surface{0.8f, 0.8f, 0.8f, 1};
  const float h = std::sqrt(0.5f);
  struct Case {
    const char* name;
    Vector3 normal;
    float alpha;
    Color expected;
  } cases[] = {
      {"up", {0, 1, 0}, 1, surface * main},
      {"down", {0, -3, 0}, 1, surface * main},
      {"sideways", {-1, 0, 0}, 1, surface * side},
      {"towards the camera", {0, 0, -1}, 1, surface * front},
      {"half up, half sideways", {h, h, 0}, 1, surface * (main * 0.5f + side * 0.5f)},
      {"no normal", {0, 0, 0}, 1, surface * main},
      {"colours without alpha", {0, 1, 0}, 0, surface},
      {"colours at half alpha", {0, 1, 0}, 0.5f, surface * Color::Lerp(Color::white(), main, 0.5f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::MeshFog fog;
    fog.mainColor = {main.r, main.g, main.b, c.alpha};
    fog.color1 = {side.r, side.g, side.b, c.alpha};
    fog.color2 = {front.r, front.g, front.b, c.alpha};
    EXPECT_TRUE(Near(DrawQuad(Quad(surface, c.normal), fog), c.expected));
  }
}

// The scene's distance fog, and the height fog that gathers with depth from
// its start on, below its level, in the near, middle and far colours.
TEST_F(StageDrawingTest, HeightFogGathersAtTheFarEndBelowItsLevel) {
  if (!OpenGl()) GTEST_SKIP() << "no OpenGL offscreen here";
  const Color surface{0.2f, 0.6f, 0.2f, 1}, fogColor{0.1f, 0.1f, 0.3f, 1};
  const Color nearC{1, 0, 0, 1}, midC{0, 0, 1, 1}, farC{1, 1, 1, 1};
  engine::MeshFog base;
  base.mode = engine::MeshFogMode::ExponentialSquared;
  base.density = 0.01f;
  base.color = fogColor;
  base.fogAlpha = 0.8f;
  base.fogStart = 0.2f;
  base.heightFogRange = 2;
  base.heightFogColor = nearC;
  base.heightFogMidColor = midC;
  base.heightFogFarColor = farC;
  // The quad's world y runs −1 .. 1 (0 in the middle pixel).
  struct Case {
    const char* name;
    float distance, level;
  } cases[] = {
      {"near, where the height fog has not begun", 20, 5},
      {"middle depth, under the level", 80, 5},
      {"far, under the level", 150, 5},
      {"far, half way up the range", 150, -1},
      {"far, above the range", 150, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::MeshFog fog = base;
    fog.eye = {0, 0, -c.distance};
    fog.heightFogLevel = c.level;
    const float e = base.density * c.distance, f = std::exp(-e * e), depth = 1 - f;
    const float gather = base.fogAlpha * std::clamp((depth - base.fogStart) / (1 - base.fogStart), 0.f, 1.f);
    const float h = std::clamp((c.level + base.heightFogRange - 0) / base.heightFogRange, 0.f, 1.f);
    const Color hc = depth < 0.5f ? Color::Lerp(nearC, midC, depth * 2) : Color::Lerp(midC, farC, depth * 2 - 1);
    const Color fogged = Color::Lerp(surface, hc, h * gather);
    EXPECT_TRUE(Near(DrawQuad(Quad(surface, {0, 1, 0}), fog), Color::Lerp(fogColor, fogged, f), 0.025f));
  }
}

// Bloom adds light around a bright square and never takes any away; the
// glow reaches further with a larger diffusion; far away nothing changes;
// drawn twice it is the same to the byte.
TEST_F(StageDrawingTest, BloomOnlyAddsLightAroundBrightPixels) {
  if (!OpenGl()) GTEST_SKIP() << "no OpenGL offscreen here";
  const engine::RenderTargetHandle source = BrightSquare(8);
  auto draw = [&](float diffuse) {
    engine::PostEffectDraw fx;
    fx.bloom = diffuse > 0;
    fx.bloomAmount = 1;
    fx.bloomDiffuse = diffuse;
    fx.bloomThreshold = 0.9f;
    fx.bloomSoftness = 0.1f;
    gl->BeginFrame();
    gl->DrawPostEffects(source, fx);
    return gl->ReadBack();
  };
  const RgbaImage plain = draw(0);
  const int cx = kW / 2, cy = kH / 2;
  // How far right of the centre the glow still adds light.
  auto reach = [&](const RgbaImage& bloom) {
    int last = 0;
    for (int x = cx; x < kW; ++x)
      if (Luma(Pixel(bloom, x, cy)) > Luma(Pixel(plain, x, cy)) + 0.01f) last = x - cx;
    return last;
  };
  int lastReach = 0;
  for (float diffuse : {0.3f, 1.f, 2.5f}) {
    SCOPED_TRACE(diffuse);
    const RgbaImage bloom = draw(diffuse);
    EXPECT_TRUE(bloom.pixels == draw(diffuse).pixels) << "the same picture twice";
    int darker = 0;
    for (size_t i = 0; i < bloom.pixels.size(); ++i)
      if (bloom.pixels[i] + 1 < plain.pixels[i]) ++darker;
    EXPECT_EQ(darker, 0) << "no channel of any pixel gets darker";
    EXPECT_GT(Luma(Pixel(bloom, cx + 6, cy)), Luma(Pixel(plain, cx + 6, cy)) + 0.02f) << "a glow beside the square";
    EXPECT_GT(reach(bloom), lastReach) << "a wider diffusion reaches further";
    lastReach = reach(bloom);
    EXPECT_TRUE(Near(Pixel(bloom, 1, 1), Pixel(plain, 1, 1), 0.01f)) << "no glow in the corner";
  }
  gl->DestroyRenderTarget(source);
}

// Material passes: the shock wave pushes the picture about on its ring and
// leaves the rest; the copy and an unknown shader leave the picture as it is
// (the unknown one says so).
TEST_F(StageDrawingTest, MaterialPassesDrawThroughTheirShader) {
  if (!OpenGl()) GTEST_SKIP() << "no OpenGL offscreen here";
  // Vertical stripes, so a sideways push shows.
  engine::RenderTargetHandle stripes = gl->CreateRenderTarget(kW, kH, false);
  gl->BindRenderTarget(stripes);
  gl->ClearRenderTarget(Color::black(), false);
  for (int x = 0; x < kW; x += 4) gl->Fill({x, 0, 2, kH}, Color::white());
  gl->BindRenderTarget(0);
  auto draw = [&](const engine::Material& m, bool* known = nullptr) {
    gl->BeginFrame();
    const bool k = gl->DrawImageEffect(stripes, m);
    if (known) *known = k;
    return gl->ReadBack();
  };
  engine::Material copy("Hidden/Copy");
  bool known = false;
  const RgbaImage plain = draw(copy, &known);
  EXPECT_TRUE(known);
  EXPECT_TRUE(Pixel(plain, 0, 0).r > 0.9f && Pixel(plain, 2, 0).r < 0.1f) << "the stripes as they are";
  engine::Material unknown("Nobody/Knows");
  EXPECT_TRUE(draw(unknown, &known).pixels == plain.pixels);
  EXPECT_FALSE(known);

  engine::Material wave("Hidden/ShockWave");
  wave.SetVector("_Center", {0.5f, 0.5f, 0, 0});
  wave.SetFloat("_time", 0.25f);
  wave.SetFloat("_Strength", 0.05f);
  const RgbaImage shocked = draw(wave);
  EXPECT_TRUE(shocked.pixels == draw(wave).pixels);
  // Rows through the centre: on the ring (a quarter of the height out, left
  // and right) the stripes move; at the centre and at the edges they stay.
  auto rowDiffers = [&](int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += Pixel(shocked, x, kH / 2).r != Pixel(plain, x, kH / 2).r;
    return n;
  };
  const int ring = kH / 4;
  EXPECT_GT(rowDiffers(kW / 2 + ring - 8, kW / 2 + ring + 8), 2) << "right of the centre, on the ring";
  EXPECT_GT(rowDiffers(kW / 2 - ring - 8, kW / 2 - ring + 8), 2) << "left of the centre, on the ring";
  EXPECT_EQ(rowDiffers(kW / 2 - 4, kW / 2 + 4), 0) << "inside the ring";
  for (int y : {2, kH - 3})
    for (int x = 0; x < kW; ++x) ASSERT_EQ(Pixel(shocked, x, y).r, Pixel(plain, x, y).r) << x << "," << y;
  gl->DestroyRenderTarget(stripes);
}

// The backend puts the stage and the play field through the image effects of
// the cameras that draw them; a pass that is switched off leaves the picture
// as it was. The software renderer draws none and says so once.
TEST_F(StageDrawingTest, TheBackendDrawsTheCamerasImageEffects) {
  for (bool software : {false, true}) {
    SCOPED_TRACE(software ? "software" : "OpenGL");
    e.reset();
    Open(software);
    if (!software && !gl) continue;
    engine::LogCapture log;
    engine::GameObject* camGo = e->CreateGameObject("Main Camera");
    camGo->SetTag("MainCamera");
    camGo->transform().SetPosition({0, 0, -10});
    auto* cam = camGo->AddComponent<engine::Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 5;
    cam->backgroundColor = Color::black();
    for (float x = -3; x <= 3; x += 0.5f) {
      engine::GameObject* bar = e->CreateGameObject("Bar");
      bar->transform().SetPosition({x, 0, 0});
      auto* sr = bar->AddComponent<engine::SpriteRenderer>();
      sr->color = Color::white();
      sr->size = {0.25f, 10};
    }
    auto* fx = camGo->AddComponent<game::PostEffect>();
    auto wave = std::make_unique<engine::Material>("Hidden/ShockWave");
    wave->SetVector("_Center", {0.5f, 0.5f, 0, 0});
    wave->SetFloat("_time", 0.2f);
    wave->SetFloat("_Strength", 0.05f);
    fx->SetMatInstance(std::move(wave));
    auto frame = [&] {
      e->Step(1.f / 60);
      return backend->Capture();
    };
    ASSERT_EQ(engine::ImageEffectChain(*cam).size(), 1u);
    const RgbaImage shocked = frame();
    const RgbaImage again = frame();
    fx->SetEnabled(false);
    const RgbaImage plain = frame();
    if (software) {
      EXPECT_TRUE(shocked.pixels == plain.pixels) << "the software renderer draws no image effects";
      EXPECT_EQ(log.Count(engine::LogLevel::Warning), 1u);
      EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "the software renderer draws no meshes and no post effects"));
    } else {
      EXPECT_TRUE(shocked.pixels == again.pixels);
      EXPECT_FALSE(shocked.pixels == plain.pixels) << "the shock wave is drawn";
      fx->SetEnabled(true);
      EXPECT_TRUE(frame().pixels == shocked.pixels);
      EXPECT_EQ(log.Count(engine::LogLevel::Warning), 0u);
    }
  }
}

}  // namespace
