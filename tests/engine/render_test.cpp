// The SDL2 backend drawing offscreen (SDL's dummy video driver and software
// renderer) and taking input from SDL's event queue.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/backend_sdl.h"
#include "engine/camera.h"
#include "engine/gl_renderer.h"
#include "engine/renderer.h"
#include "engine/ui_particle.h"
#include "engine/sprite.h"
#include "engine/ui.h"
#include "support/package_writer.h"
#include "support/sdl_events.h"

namespace {

using engine::Camera;
using engine::Color;
using engine::GameObject;
using engine::RgbaImage;
using engine::Vector2;
using engine::Vector3;

// The picture's size in pixels. Many expected positions below are worked out from it, such as the
// centre at (90, 160), so changing it means recomputing them.
constexpr int kW = 180;
constexpr int kH = 320;
constexpr float kFrame = 1.f / 60.f;
// A dark blue that differs from black, which shows where nothing was cleared, and from the full
// colours the tests draw with.
const Color kClear{0, 0, 0.5f, 1};

// Records the application's pause and quit callbacks.
class AppProbe : public engine::Component {
  ENGINE_CLASS(AppProbe, engine::Component)
 public:
  std::vector<bool> pauses;
  int quits = 0;
  void OnApplicationPause(bool paused) override { pauses.push_back(paused); }
  void OnApplicationQuit() override { ++quits; }
};
ENGINE_DEFINE_CLASS(AppProbe, "RenderTestAppProbe") {}

// Each test opens its own engine through Open, builds a scene with the helpers, and then steps it
// and looks at pixels or at the input state.
struct RenderTest : ::testing::Test {
  // A folder of this process and test alone (test runs may overlap).
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("render_test_" + std::to_string(::getpid()) + "_" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::unique_ptr<engine::Engine> e;
  // Borrowed: the engine owns the backend once Open has handed it over, so this pointer is good
  // only as long as that engine lives.
  engine::SdlBackend* backend = nullptr;

  RenderTest() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
  }
  ~RenderTest() override {
    // The engine goes before the folder, because its data folder lies inside and it may still
    // write there as it ends.
    e.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Takes options by value, so a test sets just what it cares about, and the offscreen flag and
  // the size are forced here for all of them. Calling it again needs the old engine reset first,
  // as the software renderer test does.
  void Open(engine::SdlBackendOptions o = {}) {
    o.offscreen = true;
    o.logicalWidth = kW;
    o.logicalHeight = kH;
    std::string error;
    auto b = engine::SdlBackend::Create(o, &error);
    ASSERT_TRUE(b) << error;
    // The plain pointer has to be taken before the move into the engine's options, after which b
    // is empty.
    backend = b.get();
    engine::EngineOptions eo;
    eo.backend = std::move(b);
    eo.persistentDataPath = dir / "data";
    e = std::make_unique<engine::Engine>(std::move(eo));
    e->time().fixedDeltaTime = 0;
    // SDL's queue belongs to the whole process. Emptying it drops what opening the window or an
    // earlier test left there, so the first step sees just the events the test pushes.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }

  // An orthographic camera whose half height is 5 units: 320 pixels over 10 units gives 32 pixels
  // per unit, and the width of 180 pixels shows 5.625 units. From the default position, world (0,
  // 0) lands on pixel (90, 160).
  Camera* MakeCamera(Vector3 position = {0, 0, -10}) {
    GameObject* go = e->CreateGameObject("Main Camera");
    go->SetTag("MainCamera");
    go->transform().SetPosition(position);
    auto* cam = go->AddComponent<Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 5;  // 32 pixels per unit at 320 pixels high
    cam->backgroundColor = kClear;
    return cam;
  }

  // The size is in world units and is the full extent, so a circle of size 1 has a radius of half
  // a unit, 16 pixels. The renderer is returned so that a test can change it between frames.
  engine::SpriteRenderer* MakeShape(const char* name, Vector3 at, engine::SpriteShape shape, Color color,
                                    Vector2 size = {1, 1}) {
    GameObject* go = e->CreateGameObject(name);
    go->transform().SetPosition(at);
    auto* sr = go->AddComponent<engine::SpriteRenderer>();
    sr->shape = shape;
    sr->color = color;
    sr->size = size;
    return sr;
  }

  // Advances the engine by one frame before reading the picture, so a second call is a new frame
  // and not another look at the same one; for that, call Capture on the backend.
  RgbaImage Frame() {
    e->Step(kFrame);
    return backend->Capture();
  }
};

Color At(const RgbaImage& img, Vector2 screen) { return testing_support::ColorAt(img, screen); }
using testing_support::Looks;

// Drops the depth, leaving a point in the space that At expects, with rows counted from the
// bottom.
Vector2 ScreenOf(Camera* cam, Vector3 world) {
  Vector3 s = cam->WorldToScreenPoint(world);
  return {s.x, s.y};
}

// A circle shows where the main camera's projection puts it, and moves when
// the camera's transform moves (as a shake does).
TEST_F(RenderTest, CircleSpriteSitsAtItsCameraProjectedPosition) {
  Open();
  Camera* cam = MakeCamera({0.5f, -0.3f, -10});
  MakeShape("Ball", {1, 2, 0}, engine::SpriteShape::Circle, Color::red());
  EXPECT_EQ(e->screenWidth(), kW);
  EXPECT_EQ(e->screenHeight(), kH);
  RgbaImage img = Frame();
  ASSERT_EQ(img.width, kW);
  ASSERT_EQ(img.height, kH);
  // The ball is 0.5 units right of the camera and 2.3 above it, so it lands 16 and 73.6 pixels
  // from the centre, at about (106, 233.6).
  Vector2 c = ScreenOf(cam, {1, 2, 0});
  EXPECT_TRUE(Looks(At(img, c), Color::red()));
  EXPECT_TRUE(Looks(At(img, c + Vector2{12, 0}), Color::red()));
  EXPECT_TRUE(Looks(At(img, c + Vector2{0, -12}), Color::red()));
  EXPECT_TRUE(Looks(At(img, c + Vector2{20, 0}), kClear));  // radius 16 pixels
  // The point is 17 pixels from the centre, just past the radius of 16, though it would lie inside
  // a square of the same size.
  EXPECT_TRUE(Looks(At(img, c + Vector2{12, 12}), kClear));  // outside the round edge
  EXPECT_TRUE(Looks(At(img, {2, 2}), kClear));

  cam->transform().SetPosition({1.5f, -0.3f, -10});  // one unit right: the picture moves 32 pixels left
  img = Frame();
  EXPECT_TRUE(Looks(At(img, c - Vector2{32, 0}), Color::red()));
  // The old centre is now 32 pixels from the ball's middle, twice its radius.
  EXPECT_TRUE(Looks(At(img, c + Vector2{0, 0}), kClear));
}

TEST_F(RenderTest, WithoutMainCameraOnlyTheClearColourAndUiShow) {
  Open();
  Camera* cam = MakeCamera();
  cam->gameObject().SetTag("Untagged");  // clears, but is not the main camera
  MakeShape("Box", {0, 0, 0}, engine::SpriteShape::Box, Color::red(), {4, 4});
  RgbaImage img = Frame();
  EXPECT_TRUE(Looks(At(img, {90, 160}), kClear));
  // With this flag the camera no longer fills in its background colour, so the same pixel turns
  // black. The box still does not show, as no camera has the main tag.
  cam->clearFlags = engine::CameraClearFlags::Depth;
  img = Frame();
  EXPECT_TRUE(Looks(At(img, {90, 160}), Color::black()));
}

// Higher sorting layers draw over lower ones, then higher orders; equal keys
// in creation order.
TEST_F(RenderTest, SortingLayerThenOrderDecidesWhatIsOnTop) {
  Open();
  Camera* cam = MakeCamera();
  auto* green = MakeShape("Green", {0, 0, 0}, engine::SpriteShape::Box, Color::green(), {2, 2});
  auto* red = MakeShape("Red", {0, 0, 0}, engine::SpriteShape::Box, Color::red(), {2, 2});
  // Worked out once, since the camera stays still for the whole test; both boxes cover this point
  // in every step.
  const Vector2 c = ScreenOf(cam, {0, 0, 0});
  EXPECT_TRUE(Looks(At(Frame(), c), Color::red()));  // created later
  // Order 1 against 0 within the same layer outweighs the later creation of the red box.
  green->sortingOrder = 1;
  EXPECT_TRUE(Looks(At(Frame(), c), Color::green()));
  // Red still has order 0 against green's 1, so this shows that the layer is compared first.
  red->sortingLayerID = 1;
  EXPECT_TRUE(Looks(At(Frame(), c), Color::red()));
  // Disabling the renderer and deactivating the whole object are two ways of hiding, and each must
  // uncover what lies below.
  red->SetEnabled(false);
  EXPECT_TRUE(Looks(At(Frame(), c), Color::green()));
  green->gameObject().SetActive(false);
  EXPECT_TRUE(Looks(At(Frame(), c), kClear));
}

TEST_F(RenderTest, PolygonAndEllipseShapesAndTheMaterialFill) {
  Open();
  Camera* cam = MakeCamera();
  // An L of six corners: its inner corner stays empty.
  auto* l = MakeShape("L", {-1, 1, 0}, engine::SpriteShape::Polygon, Color::green());
  // Corners are relative to the object at (-1, 1), so the L spans x -1 to 1 and y 1 to 3, with
  // arms half a unit thick.
  l->points = {{0, 0}, {2, 0}, {2, 0.5f}, {0.5f, 0.5f}, {0.5f, 2}, {0, 2}};
  // Local (0.25, 1.5), inside the upright arm.
  EXPECT_TRUE(Looks(At(Frame(), ScreenOf(cam, {-0.75f, 2.5f, 0})), Color::green()));
  // Reads the same frame again without stepping, for the two other points.
  RgbaImage img = backend->Capture();
  EXPECT_TRUE(Looks(At(img, ScreenOf(cam, {0.5f, 1.25f, 0})), Color::green()));
  // Local (1.5, 1.5): inside the L's bounding box but outside both arms.
  EXPECT_TRUE(Looks(At(img, ScreenOf(cam, {0.5f, 2.5f, 0})), kClear));

  // Half axes of 1.5 and 0.5 units. The point 1.3 to the side is inside, while 0.7 below is
  // outside, though a circle as wide as this would cover it.
  auto* ellipse = MakeShape("Egg", {0, -2, 0}, engine::SpriteShape::Circle, Color::white(), {3, 1});
  engine::MaterialPropertyBlock block;
  // A phase of 1 shows the fill colour in full, so the white sprite comes out red.
  block.SetFloat("_FillPhase", 1);
  block.SetColor("_FillColor", Color::red());
  ellipse->SetPropertyBlock(block);
  img = Frame();
  EXPECT_TRUE(Looks(At(img, ScreenOf(cam, {1.3f, -2, 0})), Color::red()));
  EXPECT_TRUE(Looks(At(img, ScreenOf(cam, {0, -2.7f, 0})), kClear));
}

// Sprite pictures come from the content packages; flips mirror them, a
// rectangle picks part of them, and a picture that does not load leaves the
// sprite's colour (reported once).
TEST_F(RenderTest, SpritePicturesFlipsRectanglesAndBrokenPictures) {
  Open();
  Camera* cam = MakeCamera();
  RgbaImage pair(2, 1);
  // Four bytes a pixel, in the order red, green, blue, alpha.
  const uint8_t px[8] = {255, 0, 0, 255, 0, 0, 255, 255};  // red | blue
  std::copy(px, px + 8, pair.pixels.begin());
  const std::string sprite = R"({"type": "configuration", "class": "Sprite", "fields": {
      "image": "Assets/Textures/Pair.png", "pixelsPerUnit": 1}})";
  // The rectangle is x, y, width and height in image pixels, here the second pixel alone.
  const std::string right = R"({"type": "configuration", "class": "Sprite", "fields": {
      "image": "Assets/Textures/Pair.png", "pixelsPerUnit": 1, "rect": [1, 0, 1, 1]}})";
  const std::string broken = R"({"type": "configuration", "class": "Sprite", "fields": {
      "image": "Assets/Textures/Broken.png", "color": [0, 1, 0, 1]}})";
  // The package holds text that is no picture under a .png name. Its sprite asset is itself well
  // formed, so the asset loads and only the picture fails.
  testing_support::WritePackage(dir / "pkg", "art", "1",
                                {{"Assets/Textures/Pair.png", engine::EncodePng(pair)},
                                 {"Assets/Textures/Broken.png", "not a picture"},
                                 {"Assets/Sprites/Pair.asset", sprite},
                                 {"Assets/Sprites/Right.asset", right},
                                 {"Assets/Sprites/Broken.asset", broken}});
  e->content().Mount(dir / "pkg");
  GameObject* go = e->CreateGameObject("Card");
  auto* sr = go->AddComponent<engine::SpriteRenderer>();
  sr->sprite = e->content().Load<engine::Sprite>("Assets/Sprites/Pair.asset");
  const Vector2 c = ScreenOf(cam, {0, 0, 0});
  RgbaImage img = Frame();
  EXPECT_TRUE(Looks(At(img, c + Vector2{-16, 0}), Color::red()));  // 2 x 1 units = 64 x 32 pixels
  EXPECT_TRUE(Looks(At(img, c + Vector2{16, 0}), Color::blue()));
  // Twenty pixels up is past the half height of 16.
  EXPECT_TRUE(Looks(At(img, c + Vector2{0, 20}), kClear));
  sr->flipX = true;
  img = Frame();
  EXPECT_TRUE(Looks(At(img, c + Vector2{-16, 0}), Color::blue()));
  EXPECT_TRUE(Looks(At(img, c + Vector2{16, 0}), Color::red()));

  sr->flipX = false;
  sr->sprite = e->content().Load<engine::Sprite>("Assets/Sprites/Right.asset");
  img = Frame();
  // The cut-out spans 16 pixels to each side of the centre, so -8 is on it and -24 is not. In the
  // full picture, both points would have been red.
  EXPECT_TRUE(Looks(At(img, c + Vector2{-8, 0}), Color::blue()));  // 1 x 1 unit, all of it blue
  EXPECT_TRUE(Looks(At(img, c + Vector2{-24, 0}), kClear));

  // Starts here so that the count below covers the broken picture alone.
  engine::LogCapture log;
  sr->sprite = e->content().Load<engine::Sprite>("Assets/Sprites/Broken.asset");
  // Two frames draw the broken picture, yet one error is expected: a failure reported on every
  // frame would make the count 2.
  Frame();
  img = Frame();
  EXPECT_TRUE(Looks(At(img, c), Color::green()));
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Assets/Textures/Broken.png"));
}

// An SVG picture is rasterised at the size the sprite covers on the screen:
// its own size over the sprite's pixels per unit, times the object's scale.
TEST_F(RenderTest, SvgSpritesDrawAtTheirWorldSize) {
  Open();
  Camera* cam = MakeCamera();
  // The view box is 2 by 1 while the declared size is 20 by 10. It is the declared size that
  // counts: over 10 pixels per unit it gives 2 x 1 units.
  const std::string halves =  // 20 x 10 image pixels: red | blue
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\" viewBox=\"0 0 2 1\">"
      "<rect width=\"1\" height=\"1\" fill=\"#ff0000\"/><rect x=\"1\" width=\"1\" height=\"1\" fill=\"#0000ff\"/></svg>";
  testing_support::WritePackage(
      dir / "pkg", "art", "1",
      {{"Assets/Art/Halves.svg", halves},
       {"Assets/Sprites/Halves.asset", R"({"type": "configuration", "class": "Sprite", "fields": {
           "image": "Assets/Art/Halves.svg", "pixelsPerUnit": 10}})"}});
  e->content().Mount(dir / "pkg");
  GameObject* go = e->CreateGameObject("Card");
  auto* sr = go->AddComponent<engine::SpriteRenderer>();
  sr->sprite = e->content().Load<engine::Sprite>("Assets/Sprites/Halves.asset");
  const Vector2 c = ScreenOf(cam, {0, 0, 0});
  struct Case {
    float scale;
    float halfWidth;  // pixels: 2 x 1 units at 32 pixels a unit, times the scale
  } cases[] = {{1, 32}, {2, 64}, {0.5f, 16}};
  // The same sprite is drawn at each scale in turn, so a picture kept from the size before must
  // not decide the next one. At scale 2, for example, red is checked at -32 and blue at +32, and
  // the clear colour at -67 and 35 up, 3 pixels past the edges at 64 and 32.
  for (const Case& k : cases) {
    go->transform().SetLocalScale({k.scale, k.scale, 1});
    RgbaImage img = Frame();
    EXPECT_TRUE(Looks(At(img, c + Vector2{-k.halfWidth * 0.5f, 0}), Color::red())) << k.scale;
    EXPECT_TRUE(Looks(At(img, c + Vector2{k.halfWidth * 0.5f, 0}), Color::blue())) << k.scale;
    EXPECT_TRUE(Looks(At(img, c + Vector2{-k.halfWidth - 3, 0}), kClear)) << k.scale;
    EXPECT_TRUE(Looks(At(img, c + Vector2{0, k.halfWidth * 0.5f + 3}), kClear)) << k.scale;
  }
}

// Offscreen pictures draw with OpenGL, and the same frame comes out the same
// to the byte: sprites turned and plain, circles, polygons, lines, particles
// and text.
TEST_F(RenderTest, OffscreenDrawsWithOpenGLAndTheSameFrameTwiceIsIdentical) {
  Open();
  // An assertion, because the test would say nothing about OpenGL if the backend had fallen back
  // to the software renderer.
  ASSERT_NE(backend->glRenderer(), nullptr) << backend->rendererName();
  EXPECT_NE(backend->rendererName().find("OpenGL"), std::string::npos);
  Camera* cam = MakeCamera();
  MakeShape("Box", {-1, 2, 0}, engine::SpriteShape::Box, Color::red())->transform().SetEulerAngles({0, 0, 30});
  MakeShape("Disc", {1, 2, 0}, engine::SpriteShape::Circle, Color::green(), {1.5f, 1});
  auto* tri = MakeShape("Tri", {0, 0, 0}, engine::SpriteShape::Polygon, Color::yellow());
  tri->points = {{-1, -1}, {1, -1}, {0, 1}};
  auto* line = e->CreateGameObject("Line")->AddComponent<engine::LineRenderer>();
  line->SetPositions(std::vector<Vector3>{{-2, -3, 0}, {2, -2.5f, 0}, {1, -4, 0}});
  line->startWidth = 0.3f;
  line->endWidth = 0.1f;
  auto* ps = e->CreateGameObject("Sparks")->AddComponent<engine::ParticleSystem>();
  // Set before Emit, so that the particles' random values are repeatable.
  ps->randomSeed = 3;
  ps->startSpeed = 1;
  ps->startSize = 0.2f;
  ps->Emit(20);
  auto* canvas = e->CreateGameObject("Canvas")->AddComponent<engine::Canvas>();
  auto* label = e->CreateGameObject("Label", &canvas->transform());
  auto* rt = label->AddComponent<engine::RectTransform>();
  rt->sizeDelta = {160, 40};
  label->AddComponent<engine::Text>()->text = "Same <b>twice</b>";
  e->time().timeScale = 0;  // nothing moves between the two frames
  RgbaImage first = Frame();
  RgbaImage second = Frame();
  // The sizes come first, then every byte is compared, with no tolerance for colour as Looks has
  // when it checks a single pixel.
  ASSERT_EQ(first.pixels.size(), second.pixels.size());
  EXPECT_TRUE(first.pixels == second.pixels);
  // Two empty pictures would be equal as well, so one known pixel shows that the scene was drawn.
  // The box turns about its centre, which therefore stays red.
  EXPECT_TRUE(Looks(At(first, ScreenOf(cam, {-1, 2, 0})), Color::red()));
}

// SDL's software renderer draws the same scene when asked for, and where
// OpenGL cannot be had (the log says so).
TEST_F(RenderTest, TheSoftwareRendererDrawsWhenAskedForOrWithoutOpenGL) {
  for (bool noGl : {false, true}) {
    SCOPED_TRACE(noGl ? "no OpenGL" : "asked for");
    // Ends the engine and backend of the round before, so that the next one starts SDL afresh. In
    // the first round there is nothing to reset.
    e.reset();
    engine::LogCapture log;
    engine::SdlBackendOptions o;
    o.softwareRenderer = !noGl;
    // SDL loads its EGL library from the path in this variable, and a path that does not exist
    // makes that fail. It must be set before Open and is removed straight after it, since the
    // environment is shared with the tests that follow.
    if (noGl) ::setenv("SDL_VIDEO_EGL_DRIVER", "/nonexistent/libEGL.so", 1);
    Open(o);
    ::unsetenv("SDL_VIDEO_EGL_DRIVER");
    EXPECT_EQ(backend->glRenderer(), nullptr);
    // The warning belongs to the fallback alone: it must appear in the round without OpenGL and be
    // absent when the software renderer was asked for.
    EXPECT_EQ(log.Contains(engine::LogLevel::Warning, "drawing with SDL's software renderer"), noGl);
    Camera* cam = MakeCamera();
    MakeShape("Box", {1, 1, 0}, engine::SpriteShape::Box, Color::red());
    MakeShape("Disc", {-1, -1, 0}, engine::SpriteShape::Circle, Color::green());
    RgbaImage img = Frame();
    EXPECT_TRUE(Looks(At(img, ScreenOf(cam, {1, 1, 0})), Color::red()));
    EXPECT_TRUE(Looks(At(img, ScreenOf(cam, {-1, -1, 0})), Color::green()));
    EXPECT_TRUE(Looks(At(img, ScreenOf(cam, {0, 3, 0})), kClear));
  }
}

// The mesh path: a nearer triangle stays in front of a farther one drawn
// after it; a render target's picture draws like any texture (its rows
// bottom-up); a bad index is skipped, not read.
TEST_F(RenderTest, MeshesAreDepthTestedAndRenderTargetsDrawAsTextures) {
  Open();
  engine::GlRenderer* gl = backend->glRenderer();
  ASSERT_NE(gl, nullptr);
  // The renderer is driven directly, with no engine step and no camera, so the mesh positions
  // below are already in clip space, from -1 to 1 on each axis.
  gl->BeginFrame();
  // A unit square around the origin as two triangles with six vertices of their own, so it can be
  // drawn without indices. A smaller z is nearer.
  auto quad = [](float z, Color c) {
    std::vector<engine::MeshVertex> v;
    for (Vector2 p : {Vector2{-0.5f, -0.5f}, Vector2{0.5f, -0.5f}, Vector2{0.5f, 0.5f}, Vector2{-0.5f, -0.5f},
                      Vector2{0.5f, 0.5f}, Vector2{-0.5f, 0.5f}})
      v.push_back({{p.x, p.y, z}, {}, c});
    return v;
  };
  auto nearRed = quad(-0.5f, Color::red());
  auto farBlue = quad(0.5f, Color::blue());
  // One description is reused for all three draws, so whatever a draw does not set carries over
  // from the one before.
  engine::MeshDraw d;
  d.vertices = nearRed;
  gl->DrawMesh(d);
  d.vertices = farBlue;
  // The blue square covers x 0 to 1 and the red one -0.5 to 0.5. They overlap from 0 to 0.5, where
  // the blue, drawn second, must lose on depth.
  d.model = engine::Matrix4x4::TRS({0.5f, 0, 0}, {}, {1, 1, 1});  // half over the red, half beside it
  gl->DrawMesh(d);
  engine::Material tint;
  tint.SetColor("_Color", Color::green());
  // There are six vertices, so 99 is out of range and its triangle is dropped, while the first
  // triangle still draws.
  const std::vector<uint32_t> badIndices = {0, 1, 2, 99, 4, 5};
  auto white = quad(-0.5f, Color::white());
  d.vertices = white;
  d.indices = badIndices;
  d.material = &tint;
  // Shrinks the square to x -0.1 to 0.1 and y -0.85 to -0.65. The intact triangle is its lower
  // right half, which holds the point (0.05, -0.8) checked below.
  d.model = engine::Matrix4x4::TRS({0, -0.75f, 0}, {}, {0.2f, 0.2f, 1});
  d.depthTest = false;
  gl->DrawMesh(d);

  engine::RenderTargetHandle target = gl->CreateRenderTarget(8, 8, true);
  // A handle of 0 means that no target was made; the same value passed to BindRenderTarget goes
  // back to the main picture.
  ASSERT_NE(target, 0u);
  gl->BindRenderTarget(target);
  gl->ClearRenderTarget(Color::yellow());
  gl->BindRenderTarget(0);
  // Pixel position, colour bytes and texture coordinates. Here y runs down from the top of the
  // picture, and v is 1 at the top and 0 at the bottom because a target's rows are stored
  // bottom-up.
  const engine::DrawVertex v[4] = {{0, 0, 255, 255, 255, 255, 0, 1}, {16, 0, 255, 255, 255, 255, 1, 1},
                                   {16, 16, 255, 255, 255, 255, 1, 0}, {0, 16, 255, 255, 255, 255, 0, 0}};
  const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
  gl->Triangles(gl->RenderTargetTexture(target), v, idx);
  RgbaImage img = gl->ReadBack();
  // Destroyed after the read back, when the square that uses its texture is already in the
  // picture.
  gl->DestroyRenderTarget(target);

  auto px = [&](float nx, float ny) {  // clip space to picture pixels
    // For example (0.75, 0.25) becomes 1.75 / 2 * 180 = 157.5 across and 1.25 / 2 * 320 = 200 up.
    return At(img, {(nx + 1) * 0.5f * kW, (ny + 1) * 0.5f * kH});
  };
  EXPECT_TRUE(Looks(px(-0.25f, 0.25f), Color::red()));
  EXPECT_TRUE(Looks(px(0.25f, 0.25f), Color::red()));  // the blue is behind it here
  EXPECT_TRUE(Looks(px(0.75f, 0.25f), Color::blue()));
  EXPECT_TRUE(Looks(px(0.05f, -0.8f), Color::green()));  // the one whole triangle
  EXPECT_TRUE(Looks(px(-0.9f, 0.9f), Color::black()));
  // The middle of the 16 pixel square in the top left corner, with the row turned round because At
  // counts from the bottom.
  EXPECT_TRUE(Looks(At(img, {8, kH - 8.f}), Color::yellow()));
}

TEST_F(RenderTest, LinesTrailsAndParticles) {
  Open();
  Camera* cam = MakeCamera();
  auto* line = e->CreateGameObject("Line")->AddComponent<engine::LineRenderer>();
  line->SetPositions(std::vector<Vector3>{{-2, -3, 0}, {2, -3, 0}});
  line->startWidth = line->endWidth = 0.25f;  // 8 pixels
  line->startColor = line->endColor = Color::yellow();

  GameObject* spark = e->CreateGameObject("Spark");
  spark->transform().SetPosition({-1.5f, 3, 0});
  auto* ps = spark->AddComponent<engine::ParticleSystem>();
  // Leaves the one particle emitted by hand as the only one, and a speed of 0 keeps it where it
  // starts.
  ps->playOnAwake = false;
  ps->startSpeed = 0;
  ps->startSize = 0.5f;
  ps->startColor = Color::magenta();
  ps->Emit(1);

  GameObject* comet = e->CreateGameObject("Comet");
  comet->transform().SetPosition({2, 0, 0});
  auto* trail = comet->AddComponent<engine::TrailRenderer>();
  // With no minimum distance, even small moves add to the trail.
  trail->minVertexDistance = 0;
  trail->startWidth = trail->endWidth = 0.25f;
  RgbaImage img;
  // The comet climbs 0.2 units a frame and ends at y = 2, so the trail checked at y = 1 was laid
  // five frames earlier. Stepping is needed here: moving the object ten times before one frame
  // would leave no path.
  for (int i = 1; i <= 10; ++i) {
    comet->transform().SetPosition({2, 0.2f * static_cast<float>(i), 0});
    img = Frame();
  }
  EXPECT_TRUE(Looks(At(img, ScreenOf(cam, {0, -3, 0})), Color::yellow()));
  // The line reaches 4 pixels to each side of its middle, so 8 pixels away is clear. The same
  // holds for the trail below.
  EXPECT_TRUE(Looks(At(img, ScreenOf(cam, {0, -3, 0}) + Vector2{0, 8}), kClear));
  EXPECT_TRUE(Looks(At(img, ScreenOf(cam, {-1.5f, 3, 0})), Color::magenta()));
  EXPECT_TRUE(Looks(At(img, ScreenOf(cam, {2, 1, 0})), Color::white()));
  EXPECT_TRUE(Looks(At(img, ScreenOf(cam, {2, 1, 0}) + Vector2{8, 0}), kClear));
}

// Pictures of different files, circles and particles in between them in the
// sorting order, and texts, draw from shared atlas pages: the world in one
// draw, the texts in another, each picture still in its own colours at its
// place and in its order.
TEST_F(RenderTest, PicturesCirclesParticlesAndTextsBatchFromSharedPages) {
  Open();
  ASSERT_NE(backend->glRenderer(), nullptr);
  Camera* cam = MakeCamera();
  // A square of 10 by 10 image pixels in one colour, which the sprite text below turns into one
  // world unit at 10 pixels per unit.
  auto svg = [](const char* colour) {
    return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                       "<rect width=\"10\" height=\"10\" fill=\"") + colour + "\"/></svg>";
  };
  auto sprite = [](const char* image) {
    return std::string(R"({"type": "configuration", "class": "Sprite", "fields": {"image": ")") + image +
           R"(", "pixelsPerUnit": 10}})";
  };
  testing_support::WritePackage(dir / "pkg", "art", "1",
                                {{"Assets/Art/Red.svg", svg("#ff0000")},
                                 {"Assets/Art/Blue.svg", svg("#0000ff")},
                                 {"Assets/Sprites/Red.asset", sprite("Assets/Art/Red.svg")},
                                 {"Assets/Sprites/Blue.asset", sprite("Assets/Art/Blue.svg")}});
  e->content().Mount(dir / "pkg");
  // Red under a green circle under blue, overlapping by half; a spark on top.
  const char* names[] = {"Assets/Sprites/Red.asset", nullptr, "Assets/Sprites/Blue.asset"};
  // The null entry stands for the circle. It sits between the two pictures in the sorting order,
  // so a circle with a texture of its own would split the draw there.
  for (int i = 0; i < 3; ++i) {
    if (!names[i]) {
      MakeShape("Disc", {0, 1, 0}, engine::SpriteShape::Circle, Color::green())->sortingOrder = i;
      continue;
    }
    GameObject* go = e->CreateGameObject(names[i]);
    // Red is centred at x = -0.5 and blue at 0.5, each one unit wide, with the circle at 0 between
    // them.
    go->transform().SetPosition({-0.5f + static_cast<float>(i) * 0.5f, 1, 0});
    auto* sr = go->AddComponent<engine::SpriteRenderer>();
    sr->sprite = e->content().Load<engine::Sprite>(names[i]);
    sr->sortingOrder = i;
  }
  GameObject* spark = e->CreateGameObject("Spark");
  spark->transform().SetPosition({0, -2, 0});
  auto* ps = spark->AddComponent<engine::ParticleSystem>();
  ps->playOnAwake = false;
  ps->startSpeed = 0;
  ps->startSize = 1;  // 32 pixels across
  ps->startColor = Color::magenta();
  ps->sortingOrder = 3;
  ps->Emit(1);
  auto* canvas = e->CreateGameObject("Canvas")->AddComponent<engine::Canvas>();
  canvas->referenceResolution = {kW, kH};  // canvas units are pixels here
  for (int i = 0; i < 3; ++i) {
    auto* label = e->CreateGameObject("Label", &canvas->transform());
    auto* rt = label->AddComponent<engine::RectTransform>();
    rt->anchorMin = rt->anchorMax = {0, 0};
    // The labels are centred at heights 40, 70 and 100 and are 30 pixels tall, so the middle one
    // covers rows 55 to 85, the band scanned at the end.
    rt->anchoredPosition = {90, 40.f + 30.f * static_cast<float>(i)};
    rt->sizeDelta = {160, 30};
    auto* text = label->AddComponent<engine::Text>();
    text->text = "Label " + std::to_string(i);
    text->color = Color::white();
  }
  // Keeps the spark from ageing, so that it is still at full strength in the picture.
  e->time().timeScale = 0;
  RgbaImage img = Frame();
  // Read after the frame it counts. A higher number means that something in the world or the
  // labels no longer shares its page or state with its neighbours; the pixel checks below show
  // that batching has not changed the order.
  EXPECT_EQ(backend->glRenderer()->drawCalls(), 2);
  const Vector2 c = ScreenOf(cam, {0, 1, 0});
  // 32 pixels a unit: red -32..0, the circle -16..16, blue 0..32.
  EXPECT_TRUE(Looks(At(img, c + Vector2{-24, 0}), Color::red()));
  EXPECT_TRUE(Looks(At(img, c + Vector2{-8, 0}), Color::green())) << "the circle over the red";
  EXPECT_TRUE(Looks(At(img, c + Vector2{8, 0}), Color::blue())) << "the blue over the circle";
  EXPECT_TRUE(Looks(At(img, c + Vector2{24, 0}), Color::blue()));
  EXPECT_TRUE(Looks(At(img, c + Vector2{40, 0}), kClear));
  // The spark is a round dot, solid in the middle and fading towards its edge.
  const Vector2 s = ScreenOf(cam, {0, -2, 0});
  EXPECT_TRUE(Looks(At(img, s), Color::magenta()));
  // About 19.8 pixels from the middle, outside the dot's radius of 16 but inside the 32 pixel
  // square that carries it.
  EXPECT_TRUE(Looks(At(img, s + Vector2{14, 14}), kClear)) << "the square's corner shows nothing";
  // At 12 of 16 pixels out the dot is partly see-through, so its red lies between the clear
  // colour's 0 and the full 1. The limits leave room for the exact shape of the fade.
  const Color edge = At(img, s + Vector2{12, 0});
  EXPECT_TRUE(edge.r > kClear.r + 0.1f && edge.r < 0.9f) << edge.r;
  // Counts the white letter pixels by their green, which is 0 in the clear colour.
  int lit = 0;
  for (int y = 55; y < 85; ++y)
    for (int x = 10; x < 170; ++x) lit += At(img, {static_cast<float>(x), static_cast<float>(y)}).g > 0.6f;
  EXPECT_GT(lit, 20) << "the middle label shows";
}

// Adds a canvas whose units are screen pixels, so that UI positions can be compared with picture
// positions without conversion.
struct UiDrawTest : RenderTest {
  engine::Canvas* canvas = nullptr;
  void SetUp() override {
    Open();
    MakeCamera();
    GameObject* go = e->CreateGameObject("Canvas");
    canvas = go->AddComponent<engine::Canvas>();
    canvas->referenceResolution = {kW, kH};  // canvas units are pixels here
  }
  // Anchored to the parent's bottom left corner, so the centre is given in pixels from there.
  // Without a parent the rect goes straight under the canvas. Tests that need other anchors or
  // pivots overwrite them afterwards, which changes what the position means.
  engine::RectTransform* Rect(const char* name, Vector2 centre, Vector2 size, GameObject* parent = nullptr) {
    GameObject* go = e->CreateGameObject(name, parent ? &parent->transform() : &canvas->transform());
    auto* rt = go->AddComponent<engine::RectTransform>();
    rt->anchorMin = rt->anchorMax = {0, 0};
    rt->anchoredPosition = centre;
    rt->sizeDelta = size;
    return rt;
  }
  // Pixels brighter than the clear colour inside a screen rectangle, and the
  // mean column of them.
  static int Bright(const RgbaImage& img, engine::Rect r, float* meanX = nullptr) {
    int n = 0;
    double sx = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
      for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x) {
        Color c = At(img, {static_cast<float>(x), static_cast<float>(y)});
        // Both red and green must be high, which white meets and the clear colour, pure red and
        // pure green do not. Faint edge pixels of letters are left out too.
        if (c.r > 0.6f && c.g > 0.6f) {
          ++n;
          sx += x;
        }
      }
    // With no bright pixel the mean is 0, so a check that it lies to the left would pass on an
    // empty picture; look at the count as well.
    if (meanX) *meanX = n ? static_cast<float>(sx / n) : 0;
    return n;
  }
};

// A scrolled list under a mask draws only inside the mask's rect: every pixel
// outside it is the clear colour, whatever the list covers there, and
// inside it the rows show where the scroll put them. A row wholly outside
// draws nothing (and takes no ray).
TEST_F(UiDrawTest, MaskedListDrawsNothingOutsideItsViewport) {
  // Covers x 40 to 140 and y 100 to 220.
  const engine::Rect view{40, 100, 100, 120};  // screen pixels
  auto* viewport = Rect("Viewport", {view.x + view.width / 2, view.y + view.height / 2}, {view.width, view.height});
  viewport->gameObject().AddComponent<engine::RectMask>();
  auto* list = Rect("List", {0, 0}, {140, 600}, &viewport->gameObject());
  // From here the position is measured from the middle of the viewport's top edge to the list's
  // own top edge. The list's top lies at 220 + 150 = 370, and its width of 140 spans x 20 to 160,
  // 20 pixels past the mask on either side.
  list->anchorMin = list->anchorMax = {0.5f, 1};
  list->pivot = {0.5f, 1};
  list->anchoredPosition = {0, 150};  // scrolled: rows stick out above and (wider) on both sides
  const Color rows[] = {Color::red(), Color::green(), Color::yellow(), Color::magenta(), Color::white(),
                        Color::cyan()};  // rows 3 to 5 lie below the viewport
  for (int i = 0; i < 6; ++i) {
    auto* row = Rect("Row", {0, 0}, {140, 100}, &list->gameObject());
    row->anchorMin = row->anchorMax = {0.5f, 1};
    row->pivot = {0.5f, 1};
    // Rows hang down from the list's top, 100 pixels each: row 0 covers y 270 to 370, row 1 170 to
    // 270 and row 2 70 to 170.
    row->anchoredPosition = {0, -100.f * static_cast<float>(i)};
    row->gameObject().AddComponent<engine::Image>()->color = rows[i];
  }
  RgbaImage img = Frame();
  int inside = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // The middle of the pixel, so that no sample falls exactly on the mask's edge.
      Vector2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
      if (view.Contains(p)) {
        inside += Looks(At(img, p), kClear) ? 0 : 1;
        continue;
      }
      // An assertion stops at the first stray pixel instead of reporting thousands of them.
      ASSERT_TRUE(Looks(At(img, p), kClear)) << "drawn outside the viewport at " << x << "," << y;
    }
  // 100 x 120 = 12000 pixels, so the mask must not cut too much away either.
  EXPECT_EQ(inside, static_cast<int>(view.width * view.height)) << "the rows fill the viewport";
  // The list's top is 150 above the viewport's top: row 0 lies wholly above
  // it, row 1 shows its lower 50 pixels, row 2 its upper 70.
  EXPECT_TRUE(Looks(At(img, {90, view.y + view.height - 10}), Color::green()));
  EXPECT_TRUE(Looks(At(img, {90, view.y + 10}), Color::yellow()));
  // Hit tests follow the mask: the red row lies above the viewport.
  EXPECT_EQ(e->ui().Raycast({90, view.y + view.height + 60}), nullptr);
  ASSERT_NE(e->ui().Raycast({90, view.y + 10}), nullptr);
  EXPECT_EQ(e->ui().Raycast({90, view.y + 10})->color, Color::yellow());
}

TEST_F(UiDrawTest, ImagesAndGroupsDrawInHierarchyOrderWithTheirAlpha) {
  auto* back = Rect("Back", {90, 240}, {60, 40});
  back->gameObject().AddComponent<engine::Image>()->color = Color::green();
  auto* front = Rect("Front", {20, 20}, {20, 20}, &back->gameObject());  // a child: drawn after its parent
  // Re-anchored to the parent's middle, so a position of zero centres it: it covers x 80 to 100 of
  // a parent that spans 60 to 120.
  front->anchorMin = front->anchorMax = {0.5f, 0.5f};
  front->anchoredPosition = {0, 0};
  front->gameObject().AddComponent<engine::Image>()->color = Color::red();

  auto* faded = Rect("Faded", {90, 160}, {40, 40});
  faded->gameObject().AddComponent<engine::Image>()->color = Color::green();
  faded->gameObject().AddComponent<engine::CanvasGroup>()->alpha = 0.5f;

  auto* hidden = Rect("Hidden", {30, 30}, {20, 20});
  hidden->gameObject().AddComponent<engine::Image>()->color = Color::red();
  hidden->gameObject().AddComponent<engine::CanvasGroup>()->alpha = 0;

  auto* filled = Rect("Filled", {90, 60}, {100, 10});
  auto* fillImage = filled->gameObject().AddComponent<engine::Image>();
  // At 0.25 the image fills 25 of its 100 pixels, x 40 to 65, so 45 is white, the colour an image
  // has when none is set, and 70 is clear.
  fillImage->type = engine::Image::Type::Filled;
  fillImage->fillAmount = 0.25f;

  RgbaImage img = Frame();
  EXPECT_TRUE(Looks(At(img, {70, 240}), Color::green()));
  EXPECT_TRUE(Looks(At(img, {90, 240}), Color::red()));
  // Half of green's 1 and half of the background's blue of 0.5 give 0.5 and 0.25.
  EXPECT_TRUE(Looks(At(img, {90, 160}), {0, 0.5f, 0.25f, 1}));  // half green over the blue clear
  EXPECT_TRUE(Looks(At(img, {30, 30}), kClear));
  EXPECT_TRUE(Looks(At(img, {45, 60}), Color::white()));  // the left quarter of 40 .. 140
  EXPECT_TRUE(Looks(At(img, {70, 60}), kClear));
}

TEST_F(UiDrawTest, SlidersShowTheirValueThroughTheirFill) {
  auto* area = Rect("Slider", {90, 100}, {100, 10});
  auto* slider = area->gameObject().AddComponent<engine::Slider>();
  GameObject* fillGo = e->CreateGameObject("Fill", &area->transform());
  auto* fill = fillGo->AddComponent<engine::RectTransform>();
  // Stretched over the whole slider, so a fill that ignored the value would cover x 40 to 140.
  fill->anchorMin = {0, 0};
  fill->anchorMax = {1, 1};
  fill->sizeDelta = {0, 0};
  fillGo->AddComponent<engine::Image>()->color = Color::green();
  slider->fillRect = fill;
  slider->value = 0.3f;  // written directly: the drawing still follows it
  RgbaImage img = Frame();
  // At 0.3 the fill ends at x = 40 + 30 = 70, between the two points checked; at 0.9 it ends at
  // 130, past the last one.
  EXPECT_TRUE(Looks(At(img, {60, 100}), Color::green()));
  EXPECT_TRUE(Looks(At(img, {90, 100}), kClear));
  slider->SetValue(0.9f);
  img = Frame();
  EXPECT_TRUE(Looks(At(img, {120, 100}), Color::green()));
}

TEST_F(UiDrawTest, TextIsDrawnInsideItsRectByItsAlignment) {
  // Without a font nothing would be drawn and the counts below would fail with no hint of the
  // cause.
  ASSERT_FALSE(backend->fontFile().empty()) << "no font found";
  auto* label = Rect("Label", {90, 80}, {160, 40});
  auto* text = label->gameObject().AddComponent<engine::Text>();
  text->text = "HELLO";
  text->fontSize = 24;
  text->color = Color::white();
  // The label spans x 10 to 170 and y 60 to 100. The same rectangle is scanned after each change,
  // so it is the text that moves and not the window of the search.
  const engine::Rect r = label->ScreenRect();
  float meanX = 0;
  RgbaImage img = Frame();
  int inside = Bright(img, r, &meanX);
  EXPECT_GT(inside, 40);
  // No alignment has been set yet, and the default centres the word on the label's middle at x =
  // 90.
  EXPECT_NEAR(meanX, 90, 10);
  // Bands below and above the label, each 10 pixels away from it, catch text drawn outside its
  // rect.
  EXPECT_EQ(Bright(img, {0, 0, kW, 50}), 0);
  EXPECT_EQ(Bright(img, {0, 110, kW, 100}), 0);

  text->alignment = engine::TextAnchor::MiddleLeft;
  Bright(Frame(), r, &meanX);
  EXPECT_LT(meanX, 70);
  text->alignment = engine::TextAnchor::LowerRight;
  Bright(Frame(), r, &meanX);
  EXPECT_GT(meanX, 110);

  // A group on the label's own object fades the text as well, and at 0 no pixel of it is left.
  text->gameObject().AddComponent<engine::CanvasGroup>()->alpha = 0;
  EXPECT_EQ(Bright(Frame(), r), 0);
}

TEST_F(UiDrawTest, MarkedUpTextShowsItsStylesNotItsTags) {
  ASSERT_FALSE(backend->fontFile().empty()) << "no font found";
  auto* label = Rect("Label", {90, 80}, {160, 40});
  auto* text = label->gameObject().AddComponent<engine::Text>();
  text->fontSize = 24;
  text->color = Color::white();
  text->alignment = engine::TextAnchor::MiddleLeft;
  const engine::Rect r = label->ScreenRect();
  // A spacer alone shows nothing: its tags are not drawn as text.
  text->text = "<size=20> </size>";
  EXPECT_EQ(Bright(Frame(), r), 0);
  // Red letters, then white ones.
  text->text = "<color=red>MMM</color>MMM";
  RgbaImage img = Frame();
  int red = 0, white = 0;
  double redX = 0, whiteX = 0;
  for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
    for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x) {
      const Color c = At(img, {static_cast<float>(x), static_cast<float>(y)});
      // The thresholds are strict on purpose of the count: pixels blended at the letters' edges
      // belong to neither colour.
      if (c.r > 0.8f && c.g < 0.2f && c.b < 0.2f) ++red, redX += x;
      if (c.r > 0.8f && c.g > 0.8f && c.b > 0.8f) ++white, whiteX += x;
    }
  // These must be assertions, since both counts are divisors in the last check.
  ASSERT_GT(red, 20);
  ASSERT_GT(white, 20);
  // The mean column of the red letters lies left of that of the white ones, so each colour went to
  // its own part of the text.
  EXPECT_LT(redX / red, whiteX / white);
}

TEST_F(RenderTest, ScreenshotIsWrittenAfterTheAskedFramesThenTheBackendQuits) {
  engine::SdlBackendOptions o;
  o.screenshotPath = dir / "shot.png";
  o.screenshotFrames = 3;
  Open(o);
  MakeCamera();
  e->Step(kFrame);
  e->Step(kFrame);
  // After two of the three frames there must be neither a file nor a request to quit.
  EXPECT_FALSE(std::filesystem::exists(o.screenshotPath));
  EXPECT_FALSE(e->quitRequested());
  e->Step(kFrame);
  // The third step writes the picture and asks to quit within the same frame.
  ASSERT_TRUE(backend->screenshotWritten()) << backend->screenshotError();
  EXPECT_TRUE(e->quitRequested());
  std::ifstream f(o.screenshotPath, std::ios::binary);
  // Reads the whole file; the extra parentheses keep the line from being taken for a function
  // declaration.
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  RgbaImage shot;
  ASSERT_TRUE(engine::DecodePng(bytes, shot));
  EXPECT_EQ(shot.width, kW);
  EXPECT_EQ(shot.height, kH);
  EXPECT_TRUE(Looks(At(shot, {90, 160}), kClear));
}

TEST_F(RenderTest, ScreenshotIntoAMissingFolderIsReportedNotWritten) {
  engine::SdlBackendOptions o;
  // The fixture creates just the test's own folder, so the two folders below it are absent.
  o.screenshotPath = dir / "no" / "such" / "shot.png";
  Open(o);
  engine::LogCapture log;
  e->Step(kFrame);
  EXPECT_FALSE(backend->screenshotWritten());
  EXPECT_FALSE(backend->screenshotError().empty());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "screenshot not written"));
  // The quit is asked for even when writing fails, so a run made for a screenshot ends either way.
  EXPECT_TRUE(e->quitRequested());
}

// --- Input from SDL's event queue ---

using testing_support::PushButton;
using testing_support::PushMotion;

// Queues a touch event. SDL gives finger positions as fractions of the window from 0 to 1, with y
// running down from the top. The id ties the later moves and the lift to the finger that went
// down.
void PushFinger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event ev{};
  ev.type = type;
  ev.tfinger.touchId = 1;
  ev.tfinger.fingerId = id;
  ev.tfinger.x = x;
  ev.tfinger.y = y;
  SDL_PushEvent(&ev);
}

// The key state is set to agree with the event type, as it does in SDL's own events. SDL_PushEvent
// copies the event, so a local one will do.
void PushKey(Uint32 type, SDL_Keycode sym) {
  SDL_Event ev{};
  ev.type = type;
  ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  ev.key.keysym.sym = sym;
  SDL_PushEvent(&ev);
}

TEST_F(RenderTest, MouseBecomesPointerZeroWithTheRowsCountedFromTheBottom) {
  Open();
  engine::Input& in = e->input();
  PushButton(SDL_MOUSEBUTTONDOWN, 20, 30);
  e->Step(kFrame);
  EXPECT_TRUE(in.GetMouseButtonDown(0));
  // The window's row 30 from the top is 320 - 1 - 30 = 289 from the bottom.
  EXPECT_EQ(in.mousePosition(), (Vector2{20, kH - 1 - 30}));
  PushMotion(60, 90);
  e->Step(kFrame);
  ASSERT_NE(in.FindTouch(0), nullptr);
  EXPECT_EQ(in.FindTouch(0)->phase, engine::TouchPhase::Moved);
  // Down from row 30 to 90 in the window is 60 lower on the screen, hence the minus sign. The
  // press position stays where the button went down.
  EXPECT_EQ(in.FindTouch(0)->deltaPosition, (Vector2{40, -60}));
  EXPECT_EQ(in.FindTouch(0)->pressPosition, (Vector2{20, kH - 1 - 30}));
  PushButton(SDL_MOUSEBUTTONUP, 60, 90);
  e->Step(kFrame);
  EXPECT_TRUE(in.GetMouseButtonUp(0));
  PushMotion(5, 5);  // hovering moves the mouse position too
  e->Step(kFrame);
  EXPECT_EQ(in.mousePosition(), (Vector2{5, kH - 1 - 5}));
  // The pointer ended with the step before, and moving without a button held does not start a new
  // one.
  EXPECT_EQ(in.touchCount(), 0);
}

TEST_F(RenderTest, FingersTakePointerZeroWhenFreeElseTheLowestFreeNumber) {
  Open();
  engine::Input& in = e->input();
  PushFinger(SDL_FINGERDOWN, 5, 0.5f, 0.25f);
  PushFinger(SDL_FINGERDOWN, 6, 0.25f, 0.5f);
  PushButton(SDL_MOUSEBUTTONDOWN, 1, 1);  // pointer 0 is held by a finger: ignored
  e->Step(kFrame);
  ASSERT_EQ(in.touchCount(), 2);
  ASSERT_NE(in.FindTouch(0), nullptr);
  // 0.5 * 180 = 90 across, and 0.25 * 320 = 80 from the top, which is 240 from the bottom.
  EXPECT_EQ(in.FindTouch(0)->position, (Vector2{90, 240}));
  ASSERT_NE(in.FindTouch(1), nullptr);
  EXPECT_EQ(in.FindTouch(1)->position, (Vector2{45, 160}));
  PushFinger(SDL_FINGERUP, 5, 0.5f, 0.25f);
  // Its press was ignored, so the release must not end a finger's pointer.
  PushButton(SDL_MOUSEBUTTONUP, 1, 1);
  e->Step(kFrame);
  EXPECT_EQ(in.FindTouch(0)->phase, engine::TouchPhase::Ended);
  // Pointer 0 was freed by the finger lifted in the step before, so the new finger takes it as a
  // fresh touch, while finger 6 keeps number 1.
  PushFinger(SDL_FINGERDOWN, 7, 0.1f, 0.1f);
  PushFinger(SDL_FINGERMOTION, 6, 0.5f, 0.5f);
  e->Step(kFrame);
  ASSERT_NE(in.FindTouch(0), nullptr);
  EXPECT_EQ(in.FindTouch(0)->phase, engine::TouchPhase::Began);
  EXPECT_EQ(in.FindTouch(1)->position, (Vector2{90, 160}));
}

TEST_F(RenderTest, KeysReachInputByTheirLowerCaseNames) {
  Open();
  PushKey(SDL_KEYDOWN, SDLK_a);
  PushKey(SDL_KEYDOWN, SDLK_SLASH);
  e->Step(kFrame);
  EXPECT_TRUE(e->input().GetKeyDown("a"));
  EXPECT_TRUE(e->input().GetKeyDown("/"));
  PushKey(SDL_KEYUP, SDLK_a);
  e->Step(kFrame);
  EXPECT_TRUE(e->input().GetKeyUp("a"));
  // The slash has not been released, so it still counts as held two steps after its press.
  EXPECT_TRUE(e->input().GetKey("/"));
}

// A click on a button's rect reaches it through the UI's pointer events.
TEST_F(UiDrawTest, AClickInTheWindowPressesTheButtonUnderIt) {
  auto* rt = Rect("Play", {90, 160}, {80, 40});
  // Gives the button something visible for the pointer to hit; the rect covers x 50 to 130 and y
  // 140 to 180.
  rt->gameObject().AddComponent<engine::Image>();
  auto* button = rt->gameObject().AddComponent<engine::Button>();
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });
  // Press and release go in separate steps, so each is handled in a frame of its own. This pair
  // lands near the top left corner and must not count.
  PushButton(SDL_MOUSEBUTTONDOWN, 10, 10);  // outside
  e->Step(kFrame);
  PushButton(SDL_MOUSEBUTTONUP, 10, 10);
  e->Step(kFrame);
  EXPECT_EQ(clicks, 0);
  // Turns screen row 160 into the window's row, the reverse of what the backend does with mouse
  // events.
  PushButton(SDL_MOUSEBUTTONDOWN, 90, kH - 1 - 160);
  e->Step(kFrame);
  // The release is 2 pixels away from the press but still on the button, and makes one click.
  PushButton(SDL_MOUSEBUTTONUP, 92, kH - 1 - 158);
  e->Step(kFrame);
  EXPECT_EQ(clicks, 1);
}

// Escape sends the application to the background: held pointers are
// cancelled and the pause goes out; the next click brings it back and is not
// passed on.
TEST_F(RenderTest, EscapePausesTheApplicationAndTheNextClickResumesIt) {
  Open();
  auto* probe = e->CreateGameObject("App")->AddComponent<AppProbe>();
  engine::Input& in = e->input();
  // A press that is still held when Escape arrives, to show how it is brought to an end.
  PushButton(SDL_MOUSEBUTTONDOWN, 20, 20);
  e->Step(kFrame);
  PushKey(SDL_KEYDOWN, SDLK_ESCAPE);
  e->Step(kFrame);
  EXPECT_EQ(probe->pauses, std::vector<bool>{true});
  EXPECT_TRUE(backend->inBackground());
  EXPECT_EQ(in.FindTouch(0)->phase, engine::TouchPhase::Canceled);
  // The Escape that causes the pause is used up by the backend and does not reach the game as a
  // key.
  EXPECT_FALSE(in.GetKeyDown("escape"));
  PushButton(SDL_MOUSEBUTTONUP, 20, 20);  // the old press ends unseen
  PushMotion(30, 30);                     // no moves while in the background
  e->Step(kFrame);
  EXPECT_EQ(in.touchCount(), 0);

  PushButton(SDL_MOUSEBUTTONDOWN, 40, 40);
  e->Step(kFrame);
  EXPECT_EQ(probe->pauses, (std::vector<bool>{true, false}));
  EXPECT_FALSE(backend->inBackground());
  EXPECT_FALSE(in.GetMouseButtonDown(0));
  PushButton(SDL_MOUSEBUTTONUP, 40, 40);
  e->Step(kFrame);
  // The release belongs to the click that resumed the application, so it is held back together
  // with its press; otherwise the game would see a release without a press.
  EXPECT_FALSE(in.GetMouseButtonUp(0));
  // The first complete press after resuming is passed on as usual.
  PushButton(SDL_MOUSEBUTTONDOWN, 40, 40);
  e->Step(kFrame);
  EXPECT_TRUE(in.GetMouseButtonDown(0));

  // Goes to the background a second time, now with the new press still held.
  PushKey(SDL_KEYDOWN, SDLK_ESCAPE);
  e->Step(kFrame);
  PushKey(SDL_KEYDOWN, SDLK_SPACE);  // a key brings it back as well
  e->Step(kFrame);
  EXPECT_EQ(probe->pauses, (std::vector<bool>{true, false, true, false}));
  EXPECT_FALSE(in.GetKeyDown("space"));
}

TEST_F(RenderTest, ClosingTheWindowQuitsWithTheQuitCallbacks) {
  Open();
  auto* probe = e->CreateGameObject("App")->AddComponent<AppProbe>();
  SDL_Event ev{};
  ev.type = SDL_QUIT;
  SDL_PushEvent(&ev);
  e->Step(kFrame);
  EXPECT_TRUE(e->quitRequested());
  // Counted right after the step that took the event: the callback has run once, within that same
  // step.
  EXPECT_EQ(probe->quits, 1);
}

}  // namespace

TEST_F(UiDrawTest, UiParticlesDrawAsDotsAroundTheirPivot) {
  auto* area = Rect("Burst", {90, 120}, {20, 20});
  auto* burst = area->gameObject().AddComponent<engine::UIParticle>();
  // One particle that does not move, so it stays at the rect's centre; 12 canvas units make a dot
  // 6 pixels in radius, well short of the point 15 pixels above that is checked last.
  burst->count = 1;
  burst->startSpeed = 0;
  burst->startSize = 12;
  burst->startColor = Color::green();
  RgbaImage img = Frame();
  EXPECT_TRUE(Looks(At(img, {90, 120}), kClear)) << "nothing before it plays";
  burst->Play();
  img = Frame();
  EXPECT_TRUE(Looks(At(img, {90, 120}), Color::green()));
  EXPECT_TRUE(Looks(At(img, {90, 135}), kClear));
}
