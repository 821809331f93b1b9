/*
 * Runs an engine on SDL2: it opens an OpenGL context or, failing that, SDL's software renderer,
 * turns SDL events into engine input and draws the frames. A frame goes in a fixed order: camera
 * clears and stage meshes, the 2D world, image effects over both, then the UI, an optional
 * screenshot and the present. World and UI drawing gather triangles into one batch with a single
 * texture, so the batch is flushed before the clip, the target or a texture in use changes.
 * Pictures, fonts and texts are cached by key; texts and SVG rasters carry the frame they were
 * last drawn in and are dropped some time after.
 */
#include "engine/backend_sdl.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "engine/camera.h"
#include "engine/content.h"
#include "engine/font.h"
#include "engine/gl_renderer.h"
#include "engine/global_shader_values.h"
#include "engine/log.h"
#include "engine/mesh.h"
#include "engine/picture.h"
#include "engine/post_effect_settings.h"
#include "engine/render_settings.h"
#include "engine/renderer.h"
#include "engine/renderer_device.h"
#include "engine/rich_text.h"
#include "engine/sprite.h"
#include "engine/texture_atlas.h"
#include "engine/ui.h"
#include "engine/ui_particle.h"

namespace engine {

namespace {

// Font sizes are clamped to this after scaling: size 40 at scale 20 asks for 800 and gets 512.
constexpr int kMaxFontPixels = 512;
constexpr uint64_t kTextKeepFrames = 120;  // unused text pictures go after this many frames
// DrawSprite skips polygons with more points, which bounds the ear clipping, whose work can grow
// with the cube of the point count.
constexpr size_t kMaxPolygonPoints = 256;
constexpr int kDiscSize = 128;
constexpr int kDotSize = 64;

// Atlas pages: smooth ones for SVG pictures, the disc and the dot; hard ones
// (texels kept whole when scaled) for PNG and BMP pictures and for texts,
// which draw at their own size on whole pixels.
constexpr int kAtlasPage = 2048;
constexpr int kSmoothAtlasSide = 384;
constexpr int kHardAtlasSide = 512;
constexpr int kAtlasPages = 4;

// A picture's texels: on an atlas page, or in a texture of its own when the
// atlas does not take it.
struct Placed {
  // At most one of id and own is set. Release tells by a zero id that the texture is the picture's
  // own and has to be destroyed rather than taken off a page.
  TextureAtlas::Id id = 0;
  TextureHandle own = 0;
  AtlasRegion region;  // the texture and where the picture is on it
  // Also picks the atlas that Release removes id from, so it has to match the one Place added it
  // to.
  bool smooth = false;
  explicit operator bool() const { return region.texture != 0; }
};

// The GL driver is loaded with the context and would be unloaded with it.
// Keeping every module loaded at that point until the process ends leaves the
// driver's own allocations attributable to it in a leak report at exit, and
// spares a reload when a later context is made.
void KeepLoadedModulesUntilExit() {
  // Has to run while a GL context exists, since modules loaded afterwards are not covered by this
  // walk.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        // RTLD_NOLOAD opens nothing new and RTLD_NODELETE marks the module as permanent. The
        // handle is dropped on purpose, as nothing is to be closed later. Entries without a name,
        // as the main program usually has, are passed over.
        if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        // Zero goes on to the next module; another value would end the walk early.
        return 0;
      },
      nullptr);
}

constexpr uint64_t kRasterKeepFrames = 120;  // SVG pictures at a size no longer drawn go after this
// Each side is limited on its own. A picture drawn larger is rasterised at this size and stretched
// over its quad.
constexpr int kMaxRasterSide = 4096;

// A picture file: a PNG or BMP as one texture, an SVG rasterised at each
// size it is drawn at. width and height are its own size in image pixels
// (what sprite rectangles measure).
struct Picture {
  // Stays empty for an SVG, whose texels are in rasters.
  Placed placed;
  int width = 0;
  int height = 0;
  // The SVG's source, kept to rasterise it again at other sizes. Empty marks a PNG or BMP, which
  // is what PictureTexture tests.
  std::string svg;
  struct Raster {
    Placed placed;
    uint64_t lastFrame = 0;
  };
  // Keyed by the rasterised width and height. A size that failed stays here with an empty placed,
  // so it is not decoded and logged again on each frame.
  std::map<std::pair<int, int>, Raster> rasters;
};

// A text's picture, kept without the rows and columns around it that show
// nothing: its whole size is width x height, the kept part cw x ch at dx, dy.
struct TextPicture {
  Placed placed;
  int width = 0;
  int height = 0;
  int dx = 0, dy = 0, cw = 0, ch = 0;
  uint64_t lastFrame = 0;
};

// Values that are not finite become 0 before the clamp, so an infinite channel is 0 and not 255.
// The rest is clamped to 0..1 and rounded: 0.5 gives 127.5, stored as 128.
SDL_Color ToSdl(Color c) {
  auto ch = [](float v) { return static_cast<Uint8>(std::lround(mathf::Clamp01(std::isfinite(v) ? v : 0) * 255)); };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

// SDL's key name in lower case, so "Left Shift" becomes "left shift". The cast to unsigned char is
// needed because tolower is undefined for negative chars, which UTF-8 names can contain. A key
// without a name gives an empty string, which Handle ignores on a press.
std::string KeyName(SDL_Keycode sym) {
  std::string name = SDL_GetKeyName(sym);
  for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return name;
}

// Twice the signed area of the triangle o, a, b, positive when it turns counter-clockwise with y
// up: (0,0), (1,0), (0,1) gives 1.
float Cross(Vector2 o, Vector2 a, Vector2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Works for either winding: the point is outside once two of the three signs disagree. A zero
// counts for neither sign, so points on an edge are inside.
bool InTriangle(Vector2 p, Vector2 a, Vector2 b, Vector2 c) {
  float d1 = Cross(a, b, p), d2 = Cross(b, c, p), d3 = Cross(c, a, p);
  bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

// Triangles of a simple polygon by ear clipping (a fan when it finds no ear).
std::vector<int> Triangulate(const std::vector<Vector2>& pts) {
  // The result holds indices into pts, three to a triangle; a polygon of n points gives n - 2
  // triangles. The square (0,0), (1,0), (1,1), (0,1) clips the ear 3, 0, 1 and leaves 1, 2, 3 for
  // the last line.
  const int n = static_cast<int>(pts.size());
  std::vector<int> out;
  if (n < 3) return out;
  // The shoelace sum, twice the signed area; its sign tells which way the points run.
  float area = 0;
  for (int i = 0; i < n; ++i) area += Cross({}, pts[i], pts[(i + 1) % n]);
  std::vector<int> ring(n);
  for (int i = 0; i < n; ++i) ring[i] = area >= 0 ? i : n - 1 - i;  // counter-clockwise
  // Each useful pass removes one corner, so the bound is only a stop against a loop that does not
  // end.
  int guard = 0;
  while (ring.size() > 3 && guard++ < n * n) {
    bool clipped = false;
    const int m = static_cast<int>(ring.size());
    for (int i = 0; i < m; ++i) {
      int a = ring[(i + m - 1) % m], b = ring[i], c = ring[(i + 1) % m];
      if (Cross(pts[a], pts[b], pts[c]) <= 0) continue;  // reflex or flat
      bool empty = true;
      // Only corners still in the ring can block an ear. They are compared by index, so another
      // point at the same place as a corner does block it.
      for (int k : ring)
        if (k != a && k != b && k != c && InTriangle(pts[k], pts[a], pts[b], pts[c])) {
          empty = false;
          break;
        }
      if (!empty) continue;
      out.insert(out.end(), {a, b, c});
      ring.erase(ring.begin() + i);
      clipped = true;
      break;
    }
    if (!clipped) break;
  }
  // With three corners left this adds the final triangle; with more, after a pass without an ear,
  // it fans out the remainder from its first corner.
  for (size_t i = 1; i + 1 < ring.size(); ++i) out.insert(out.end(), {ring[0], ring[i], ring[i + 1]});
  return out;
}

}  // namespace

// Holds all of the backend's state, with raw SDL, GL and SDL2_ttf handles that Close frees in
// order. Open can stop at any step, so a null handle or a false flag means that step was not
// reached.
struct SdlBackend::Impl {
  SdlBackendOptions opt;
  // Not owned. It is null until Attach, PollInput or Draw sets it, and pictures and UI sprites
  // from the content manager do not load before that.
  Engine* engine = nullptr;
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  SDL_Renderer* renderer = nullptr;  // SDL's software renderer, without OpenGL
  SDL_Surface* surface = nullptr;    // its offscreen picture
  std::unique_ptr<RenderDevice> device;
  // A plain alias of what device owns; null means the software renderer and is tested as such
  // throughout.
  GlRenderer* glDevice = nullptr;  // the device when it is OpenGL
  // The frame before the post effects, and a second picture between passes.
  RenderTargetHandle postTarget = 0, postSpare = 0;
  std::vector<ImageEffectPass> postPasses;  // this frame's, kept to save allocating
  std::vector<MeshVertex> stageVerts;       // a mesh's vertices and triangles as drawn, likewise
  std::vector<uint32_t> stageTris;
  std::set<std::string> unknownEffectShaders;  // logged once each
  // Shared by Draw and DrawStage, which give the same warning, so it appears once however it comes
  // about.
  bool stageSkipReported = false;
  bool videoUp = false;
  bool ttfUp = false;
  // The logical size in pixels, which the drawing and the flips between y up and y down use. The
  // window may have another size.
  int width = 0;
  int height = 0;

  bool quit = false;
  // Counts finished frames and serves as the clock for the ages of cached texts and rasters.
  int frames = 0;
  bool shotWritten = false;
  std::string shotError;

  // Input state.
  bool background = false;
  // Tells a pause caused by minimising from one caused by Escape: gaining the focus ends the first
  // but not the second.
  bool minimized = false;
  // The mouse owns pointer 0 while this is set; a finger that comes down then gets a higher
  // number.
  bool mouseHeld = false;
  // The press that ended the background state was not passed on, so its release must not be
  // either.
  bool swallowMouseUp = false;
  // The pointer number each touching finger was given at its press and keeps until it lifts.
  std::map<SDL_FingerID, int> fingers;
  std::set<SDL_FingerID> swallowedFingers;
  // Names sent as pressed and not yet released, which lets ToBackground release them all.
  std::set<std::string> heldKeys;

  // Caches.
  std::unordered_map<std::string, Picture> pictures;
  // Addresses that failed once. They are logged at that point and not read again.
  std::set<std::string> badPictures;
  std::filesystem::path fontFile;
  bool fontMissingReported = false;
  // One open font per file and pixel size, shared by plain and marked-up texts. A failed open is
  // kept as null.
  std::map<std::pair<std::string, int>, TTF_Font*> fonts;
  std::set<std::string> badFonts;
  std::unordered_map<std::string, std::filesystem::path> familyFiles;
  std::unordered_map<std::string, TextPicture> texts;
  // When set, it answers for UI sprites in place of the content manager, even where it returns
  // null.
  SpriteResolver resolver;
  // The references keep the sprites loaded for as long as the backend lives.
  std::unordered_map<std::string, Ref<Sprite>> uiSprites;
  std::set<std::string> badSprites;

  // Frame pacing of a window whose renderer does not wait for the display.
  bool pace = false;
  // In ticks of SDL's performance counter; 0 until the first paced frame, which therefore does not
  // wait.
  Uint64 lastPresent = 0;

  // Both are made from the device and have to go before it, as Close does.
  std::unique_ptr<TextureAtlas> smoothAtlas, hardAtlas;
  // A white disc with a soft edge: circles are this picture, tinted; and a
  // round dot that fades out towards its edge, which particles are.
  Placed disc, dot;
  std::string textKey;  // reused for each text's cache key

  // The batch of triangles being gathered (one texture at a time).
  TextureHandle batchTexture = 0;
  // Set by Use and read by Vertex, which then replaces the texture coordinates it is given.
  bool plain = false;  // the batch's next vertices are plain colour
  std::vector<DrawVertex> verts;
  std::vector<uint32_t> indices;

  // Runs after a failed Open too, so Close copes with whatever part of the state was set up.
  ~Impl() { Close(); }

  bool Open(std::string& error);
  bool OpenGl(std::string& why);
  bool OpenSoftware(std::string& error);
  void Close();
  static RgbaImage SurfaceImage(SDL_Surface* s);
  Placed Place(const RgbaImage& image, bool smooth);
  void Release(Placed& placed);

  // --- Drawing helpers ---
  // Plain colour (texture 0) draws, with OpenGL, from the white middle of
  // the disc picture, so shapes and circles batch together.
  void Use(TextureHandle t) {
    // Recorded before t is swapped for the disc's texture; otherwise Vertex could not tell a plain
    // shape from a circle.
    plain = t == 0;
    if (plain && glDevice) t = disc.region.texture;
    if (t != batchTexture) {
      // The triangles gathered so far belong to the old texture and have to go out under it.
      Flush();
      batchTexture = t;
    }
  }
  // Empties the batch but leaves batchTexture, so a following Use of the same texture simply goes
  // on. Vertex numbers start again from 0 afterwards.
  void Flush() {
    if (!indices.empty()) device->Triangles(batchTexture, verts, indices);
    verts.clear();
    indices.clear();
  }
  // Returns the vertex's place in the batch, to be used in indices. Call Use first, since its
  // flush would make numbers taken earlier wrong.
  uint32_t Vertex(SDL_FPoint p, SDL_Color c, SDL_FPoint uv = {0, 0}) {
    if (plain) uv = {disc.region.U(0.5f), disc.region.V(0.5f)};
    verts.push_back({p.x, p.y, c.r, c.g, c.b, c.a, uv.x, uv.y});
    return static_cast<uint32_t>(verts.size()) - 1;
  }
  // Corners in order around the quad; uv likewise.
  void Quad(const SDL_FPoint p[4], SDL_Color c, const SDL_FPoint uv[4]) {
    // Four vertices and six indices: the quad is split along the diagonal from p[0] to p[2].
    uint32_t a = Vertex(p[0], c, uv[0]), b = Vertex(p[1], c, uv[1]), d = Vertex(p[2], c, uv[2]),
             e = Vertex(p[3], c, uv[3]);
    indices.insert(indices.end(), {a, b, d, a, d, e});
  }
  // A picture over a quad (corners and their texture coordinates, 0..1
  // over the picture, in the order bottom-left, bottom-right, top-right,
  // top-left of the picture).
  void Textured(const AtlasRegion& r, const SDL_FPoint p[4], const SDL_FPoint uv[4], SDL_Color c) {
    Use(r.texture);
    // Turns places on the picture into places on the texture, which may be a page shared with
    // other pictures.
    const SDL_FPoint on[4] = {{r.U(uv[0].x), r.V(uv[0].y)}, {r.U(uv[1].x), r.V(uv[1].y)},
                              {r.U(uv[2].x), r.V(uv[2].y)}, {r.U(uv[3].x), r.V(uv[3].y)}};
    Quad(p, c, on);
  }
  // Tests the bounding box against the picture, so it can pass a shape that in fact misses the
  // corner, but not lose one that shows. Touching the edge counts as visible, margin widens the
  // picture for thick lines, and a box that is not finite does not show. It reads p[0], so n must
  // be at least 1.
  bool Visible(const SDL_FPoint* p, size_t n, float margin = 0) const {
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (size_t i = 1; i < n; ++i) {
      x0 = std::min(x0, p[i].x);
      x1 = std::max(x1, p[i].x);
      y0 = std::min(y0, p[i].y);
      y1 = std::max(y1, p[i].y);
    }
    if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1))) return false;
    return x1 >= -margin && y1 >= -margin && x0 <= static_cast<float>(width) + margin &&
           y0 <= static_cast<float>(height) + margin;
  }
  // Screen (y up) to SDL's picture (y down).
  SDL_FPoint ToPicture(Vector2 screen) const { return {screen.x, static_cast<float>(height) - screen.y}; }

  // Loads at first use and keeps the result. Null means the address failed, now or before, or no
  // engine is set. The pointer holds until Close, because entries are not erased earlier and
  // growing the map does not move them.
  Picture* LoadPicture(const std::string& address);
  // The picture's texels for drawing it whole at w x h picture pixels (an
  // SVG is rasterised at about that size, once per size); null when none.
  const AtlasRegion* PictureTexture(Picture& pic, float w, float h);
  // Null for an empty name, or for an asset that failed to load, which is logged once.
  Sprite* UiSprite(const std::string& name);
  // Opens the file at this size once and remembers the outcome. Null when no file was found or it
  // does not open.
  TTF_Font* Font(const std::filesystem::path& file, int pixels);
  // The default font file stands in for an empty family and for one that fontconfig cannot match;
  // the answer is kept per family.
  const std::filesystem::path& FontForFamily(const std::string& family);

  // The world through the main camera.
  struct View {
    Camera* camera = nullptr;
    Vector3 right;
    float nearClip = 0, farClip = 0;
  };
  // Writes out and depth even when it returns false, which callers that go on to test Visible make
  // use of. It does not look at the clip planes, so depth has to be checked with InDepth.
  bool Project(const View& v, Vector3 world, SDL_FPoint& out, float* depth = nullptr) const {
    Vector3 s = v.camera->WorldToScreenPoint(world);
    out = ToPicture({s.x, s.y});
    if (depth) *depth = s.z;
    return std::isfinite(s.x) && std::isfinite(s.y);
  }
  // Projects the point and another one camera-right step away and measures between them: landing
  // at x 400 and 464 on the same row gives 64. With a perspective camera the result depends on the
  // point's depth. Zero when it cannot be measured.
  float PixelsPerUnit(const View& v, Vector3 world) const {
    SDL_FPoint a, b;
    Project(v, world, a);
    Project(v, world + v.right, b);
    float d = std::hypot(b.x - a.x, b.y - a.y);
    return std::isfinite(d) ? d : 0;
  }
  // Between the camera's clip planes.
  static bool InDepth(const View& v, float depth) { return depth >= v.nearClip && depth <= v.farClip; }

  void DrawWorld(Engine& e);
  void DrawStage(Engine& e, const Camera& cam);
  void PostPasses(Engine& e, std::vector<ImageEffectPass>& out);
  void DrawSprite(const View& v, SpriteRenderer& sr);
  void DrawLine(const View& v, LineRenderer& lr);
  void DrawTrail(const View& v, TrailRenderer& tr, double now);
  void DrawParticles(const View& v, ParticleSystem& ps);
  // Draws a strip through the points with a width and a colour at each. The three vectors need the
  // same length.
  void Polyline(const std::vector<SDL_FPoint>& pts, const std::vector<float>& halfWidths,
                const std::vector<SDL_Color>& colors, bool loop);
  void DrawUi(Engine& e);
  void DrawImage(Image& img, Rect screen, float alpha);
  void DrawText(Text& txt, Rect screen, float scale, float alpha);
  // The text's picture, rendered when it is not cached; null when it has no
  // font or no text. column: 0 left, 1 centre, 2 right.
  TextPicture* TextFor(Text& txt, Rect screen, float scale, int& column);
  void DrawUiParticles(UIParticle& up, Rect screen, float scale, float alpha);
  // A marked-up text in white (its coloured runs in their colours), laid out
  // in lines of at most `wrap` pixels (0: unwrapped); null when nothing shows.
  SDL_Surface* RenderRich(const std::string& markup, const std::filesystem::path& file, float pixels, float scale,
                          int wrap, int column);
  void EvictTexts();

  // --- Input ---
  void Handle(const SDL_Event& ev, Engine& e);
  // SDL counts pixel rows from the top and the engine from the bottom: at height 720, row 0
  // becomes 719 and row 719 becomes 0.
  Vector2 MousePosition(int x, int y) const {
    return {static_cast<float>(x), static_cast<float>(height - 1 - y)};
  }
  // Finger positions come as fractions of the window from the top left: a y of 0.25 at height 720
  // becomes 540 from the bottom.
  Vector2 FingerPosition(float nx, float ny) const {
    return {mathf::Clamp01(nx) * static_cast<float>(width), (1 - mathf::Clamp01(ny)) * static_cast<float>(height)};
  }
  // The lowest number that neither the mouse nor a finger holds. With the mouse held and a finger
  // on 1, the next finger gets 2.
  int FreePointer() const {
    auto taken = [&](int p) {
      if (p == 0 && mouseHeld) return true;
      for (auto& [id, q] : fingers)
        if (q == p) return true;
      return false;
    };
    if (!taken(0)) return 0;
    int p = 1;
    while (taken(p)) ++p;
    return p;
  }
  // Leaves the engine with nothing pressed, then pauses it. Does nothing when already in the
  // background.
  void ToBackground(Engine& e);
  void FromBackground(Engine& e);

  void Screenshot();
  RgbaImage ReadBack() const;
};

// --- Opening and closing ---

bool SdlBackend::Impl::Open(std::string& error) {
  // The range is checked before SDL is touched, so a bad size fails with nothing to undo.
  width = opt.logicalWidth;
  height = opt.logicalHeight;
  if (width < 16 || height < 16 || width > 8192 || height > 8192) {
    error = "the logical size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range";
    return false;
  }
  // The offscreen picture uses SDL's "offscreen" video driver, which gives
  // an OpenGL context without a display (the dummy driver for the software
  // renderer); a window the driver asked for, else SDL's choice. The hint is
  // dropped once the subsystem is up, so a later backend in the same process
  // chooses afresh.
  auto startVideo = [&](const std::string& driver) {
    // The override priority makes this choice win over the SDL_VIDEODRIVER environment variable.
    if (!driver.empty()) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
    int rc = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    if (!driver.empty()) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    return rc == 0;
  };
  bool wantGl = !opt.softwareRenderer;
  if (opt.offscreen) {
    if (wantGl && !startVideo("offscreen")) {
      LogWarning(std::string("SDL's offscreen video driver does not start (") + SDL_GetError() +
                 "): drawing with SDL's software renderer");
      wantGl = false;
    }
    // Reached both when software drawing was asked for and when the offscreen driver did not
    // start, so the warning above is not the end of opening.
    if (!wantGl && !startVideo("dummy")) {
      error = std::string("SDL video does not start: ") + SDL_GetError();
      return false;
    }
  } else if (!startVideo(opt.videoDriver)) {
    error = std::string("SDL video does not start: ") + SDL_GetError();
    return false;
  }
  // Set only once a driver is up, so that Close does not quit a subsystem that did not start.
  videoUp = true;

  if (wantGl) {
    std::string why;
    if (OpenGl(why)) {
      LogDebug("drawing with " + device->name());
    } else {
      LogWarning("no OpenGL here (" + why + "): drawing with SDL's software renderer");
      if (window && opt.offscreen) {  // a window keeps its window; offscreen needs none
        SDL_DestroyWindow(window);
        window = nullptr;
      }
    }
  }
  // OpenGl leaves device null whenever it fails, so this one test covers the software choice and
  // the fallback.
  if (!device && !OpenSoftware(error)) return false;
  // The atlases need the device, and the two round pictures below need the smooth atlas, which
  // fixes this order.
  smoothAtlas = std::make_unique<TextureAtlas>(*device, true, kAtlasPage, kSmoothAtlasSide, kAtlasPages);
  hardAtlas = std::make_unique<TextureAtlas>(*device, false, kAtlasPage, kHardAtlasSide, kAtlasPages);
  // White pictures of the given size, their alpha by the distance from the
  // centre in pixels and the radius.
  auto round = [&](int size, auto alpha) {
    RgbaImage d(size, size);
    const float r = static_cast<float>(size) * 0.5f;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        // Measured from the pixel's middle, so the picture is symmetric: at size 128 the pixels 63
        // and 64 both lie 0.5 from the centre line.
        float dist = std::hypot(static_cast<float>(x) + 0.5f - r, static_cast<float>(y) + 0.5f - r);
        uint8_t* px = &d.pixels[(static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 4];
        px[0] = px[1] = px[2] = 255;
        px[3] = static_cast<uint8_t>(std::lround(mathf::Clamp01(alpha(dist, r)) * 255));
      }
    return Place(d, true);
  };
  // Clamped to 0..1, this is solid up to one pixel inside the radius and fades over that last
  // pixel: at radius 64, a distance of 63.5 gives half alpha.
  disc = round(kDiscSize, [](float dist, float r) { return r - dist; });
  // Solid to half its radius, then fading smoothly to nothing at the edge.
  dot = round(kDotSize, [](float dist, float r) {
    // At radius 32 the fade runs from 16 to 32; a distance of 24 gives t = 0.5 and an alpha of
    // 0.5.
    const float t = mathf::Clamp01((dist - 0.5f * r) / (0.5f * r));
    return 1 - t * t * (3 - 2 * t);
  });
  // Opening fails here because more than circles depend on these: with OpenGL, plain shapes take
  // their white from the disc too.
  if (!disc || !dot) {
    error = "no circle picture";
    return false;
  }
  if (TTF_Init() != 0) {
    error = std::string("SDL2_ttf does not start: ") + TTF_GetError();
    return false;
  }
  ttfUp = true;
  if (!opt.fontPath.empty() && FindFontFile({}, opt.fontPath) != opt.fontPath)
    LogWarning("font setting " + opt.fontPath.string() + " is not a readable file; looking for the default font");
  // An empty result does not fail the opening; Font reports it once, when a text first needs a
  // font.
  fontFile = FindFontFile({}, opt.fontPath);
  return true;
}

// The window's size: the logical size scaled to fit the display.
static void WindowSize(const SdlBackendOptions& opt, int width, int height, int& ww, int& wh) {
  // The options count only when both are positive; one alone is ignored.
  ww = opt.windowWidth;
  wh = opt.windowHeight;
  if (ww > 0 && wh > 0) return;
  ww = width;
  wh = height;
  SDL_Rect bounds;
  if (SDL_GetDisplayUsableBounds(0, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
    // Shrinks to at most 90% of the usable area with the shape kept, and the 1 keeps small sizes
    // from growing. A 1920x1080 picture on a usable 1920x1080 opens at about 1728x972.
    float s = std::min({1.0f, 0.9f * static_cast<float>(bounds.w) / static_cast<float>(width),
                        0.9f * static_cast<float>(bounds.h) / static_cast<float>(height)});
    ww = std::max(1, static_cast<int>(static_cast<float>(width) * s));
    wh = std::max(1, static_cast<int>(static_cast<float>(height) * s));
  }
}

bool SdlBackend::Impl::OpenGl(std::string& why) {
  int ww = width, wh = height;
  if (!opt.offscreen) WindowSize(opt, width, height, ww, wh);
  const Uint32 flags = SDL_WINDOW_OPENGL | (opt.offscreen ? SDL_WINDOW_HIDDEN : SDL_WINDOW_RESIZABLE);
  // OpenGL 3.3 core, else OpenGL ES 3.0.
  const int profiles[2][3] = {{SDL_GL_CONTEXT_PROFILE_CORE, 3, 3}, {SDL_GL_CONTEXT_PROFILE_ES, 3, 0}};
  for (const auto& profile : profiles) {
    // SDL keeps GL attributes between attempts, so each profile starts from the defaults.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile[0]);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, profile[1]);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, profile[2]);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    // Made in the first round and used again for the second profile.
    if (!window) window = SDL_CreateWindow(opt.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ww, wh, flags);
    if (!window) {
      why = std::string("no OpenGL window: ") + SDL_GetError();
      return false;
    }
    gl = SDL_GL_CreateContext(window);
    if (!gl) {
      why = std::string("no OpenGL context: ") + SDL_GetError();
      // Goes on to the next profile; why keeps the reason of the last failure.
      continue;
    }
    SDL_GL_MakeCurrent(window, gl);
    // The driver's modules are loaded by now, and the context below may be deleted again.
    KeepLoadedModulesUntilExit();
    std::unique_ptr<GlRenderer> r = GlRenderer::Create(opt.offscreen ? nullptr : window, width, height, &why);
    if (r) {
      // Taken before the move, after which r is empty.
      glDevice = r.get();
      device = std::move(r);
      if (!opt.offscreen) {
        // In step with the display where the driver can; else paced by hand.
        pace = opt.vsync && SDL_GL_SetSwapInterval(1) != 0;
        // Switched off explicitly, since a driver may wait by default. pace is false here as well,
        // so frames are not held back.
        if (!opt.vsync) SDL_GL_SetSwapInterval(0);
      }
      return true;
    }
    // A profile that makes a context can still fail to give a renderer. Clearing gl keeps Close
    // from deleting the context twice.
    SDL_GL_DeleteContext(gl);
    gl = nullptr;
  }
  // The window can still be open here; Open closes it when offscreen, and OpenSoftware takes it
  // over otherwise.
  return false;
}

bool SdlBackend::Impl::OpenSoftware(std::string& error) {
  if (opt.offscreen) {
    surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
      error = std::string("no offscreen picture: ") + SDL_GetError();
      return false;
    }
    // Draws straight into surface, so the surface has to outlive the renderer.
    renderer = SDL_CreateSoftwareRenderer(surface);
  } else {
    // A window left by OpenGl is used again instead of opening a second one.
    if (!window) {
      int ww = 0, wh = 0;
      WindowSize(opt, width, height, ww, wh);
      window = SDL_CreateWindow(opt.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ww, wh,
                                SDL_WINDOW_RESIZABLE);
    }
    if (!window) {
      error = std::string("no window: ") + SDL_GetError();
      return false;
    }
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | (opt.vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
    // SDL then scales the logical picture into the window, so drawing can keep to logical pixels
    // after a resize.
    if (renderer) SDL_RenderSetLogicalSize(renderer, width, height);
    SDL_RendererInfo info;
    // Waiting for the display was asked for; when the renderer does not report it, Draw paces the
    // frames by hand.
    if (renderer && opt.vsync && SDL_GetRendererInfo(renderer, &info) == 0)
      pace = !(info.flags & SDL_RENDERER_PRESENTVSYNC);
  }
  if (!renderer) {
    error = std::string("no renderer: ") + SDL_GetError();
    return false;
  }
  device = MakeSdlRendererDevice(renderer, surface, width, height);
  return true;
}

RgbaImage SdlBackend::Impl::SurfaceImage(SDL_Surface* s) {
  // RGBA32 means the bytes R, G, B, A in that order on any machine, whatever format s has. The
  // caller still owns s.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  if (!rgba) return {};
  RgbaImage img(rgba->w, rgba->h);
  SDL_LockSurface(rgba);
  // Copied row by row because a surface's rows may be padded: pitch can be more than four bytes a
  // pixel.
  for (int y = 0; y < rgba->h; ++y)
    std::memcpy(img.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(rgba->w) * 4,
                static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * static_cast<size_t>(rgba->pitch),
                static_cast<size_t>(rgba->w) * 4);
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return img;
}

Placed SdlBackend::Impl::Place(const RgbaImage& image, bool smooth) {
  Placed p;
  // An empty image gives an empty Placed, which tests false.
  if (image.empty()) return p;
  TextureAtlas* atlas = smooth ? smoothAtlas.get() : hardAtlas.get();
  // An id of 0 means the atlas did not take the picture, and it gets a texture of its own below.
  if (atlas && (p.id = atlas->Add(image))) {
    p.region = atlas->Region(p.id);
    p.smooth = smooth;
    return p;
  }
  p.id = 0;
  // A zero handle leaves the region without a texture, so the result tests false and callers can
  // see the failure.
  p.own = device->CreateTexture(image, smooth);
  p.region.texture = p.own;
  p.smooth = smooth;
  return p;
}

void SdlBackend::Impl::Release(Placed& p) {
  if (!p) return;
  Flush();  // nothing batched still reads it
  if (p.id) (p.smooth ? smoothAtlas : hardAtlas)->Remove(p.id);
  else device->DestroyTexture(p.own);
  // Makes a second Release of the same object do nothing.
  p = Placed{};
}

void SdlBackend::Impl::Close() {
  if (device) {
    // Emptied first, because Release flushes and would otherwise draw what is left of the batch.
    verts.clear();
    indices.clear();
    for (auto& [k, p] : pictures) {
      Release(p.placed);
      for (auto& [size, r] : p.rasters) Release(r.placed);
    }
    for (auto& [k, t] : texts) Release(t.placed);
    Release(disc);
    Release(dot);
  }
  pictures.clear();
  texts.clear();
  // From here the order matters: the atlases before the device, the device before the GL context
  // or renderer it draws with, and those before the window.
  smoothAtlas.reset();
  hardAtlas.reset();
  device.reset();
  glDevice = nullptr;
  // Fonts have to be closed before TTF_Quit, and failed ones are null.
  for (auto& [k, f] : fonts)
    if (f) TTF_CloseFont(f);
  fonts.clear();
  if (ttfUp) TTF_Quit();
  ttfUp = false;
  if (gl) SDL_GL_DeleteContext(gl);
  gl = nullptr;
  if (renderer) SDL_DestroyRenderer(renderer);
  renderer = nullptr;
  if (window) SDL_DestroyWindow(window);
  window = nullptr;
  if (surface) SDL_FreeSurface(surface);
  surface = nullptr;
  if (videoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  videoUp = false;
}

// --- Assets ---

Picture* SdlBackend::Impl::LoadPicture(const std::string& address) {
  if (auto it = pictures.find(address); it != pictures.end()) return &it->second;
  if (badPictures.count(address) || !engine) return nullptr;
  // Remembers the address so that each bad picture costs one read and one log line.
  auto fail = [&](const std::string& why) -> Picture* {
    badPictures.insert(address);
    LogError("picture \"" + address + "\" does not load: " + why);
    return nullptr;
  };
  std::string bytes;
  try {
    bytes = engine->content().ReadFile(address);
  } catch (const std::exception& ex) {
    return fail(ex.what());
  }
  Picture pic;
  RgbaImage img;
  std::string why;
  if (IsSvg(bytes)) {
    // Its own size now, its pixels at the sizes it is drawn at.
    if (!DecodePicture(bytes, img, &why)) return fail(why);
    pic.width = img.width;
    pic.height = img.height;
    pic.svg = std::move(bytes);
  } else {
    if (!DecodePicture(bytes, img, &why)) return fail(why);
    // PNG and BMP pictures go on the hard atlas, which keeps their texels whole when scaled.
    pic.placed = Place(img, false);
    if (!pic.placed) return fail("no texture for it");
    pic.width = img.width;
    pic.height = img.height;
  }
  return &(pictures[address] = std::move(pic));
}

const AtlasRegion* SdlBackend::Impl::PictureTexture(Picture& pic, float w, float h) {
  // Has one texture for every size, so w and h do not matter.
  if (pic.svg.empty()) return &pic.placed.region;
  if (!(std::isfinite(w) && std::isfinite(h))) return nullptr;
  // Sizes in steps of 4 pixels, so a picture that grows and shrinks is not
  // rasterised every frame.
  auto step = [](float v) { return std::clamp(static_cast<int>(std::ceil(std::fabs(v) / 4.f)) * 4, 4, kMaxRasterSide); };
  // A width of 101.3 becomes 104 and one of 103 does too, so both share a raster. Sizes stay
  // within 4 and kMaxRasterSide, and a negative size counts by its amount.
  const std::pair<int, int> size{step(w), step(h)};
  auto it = pic.rasters.find(size);
  if (it == pic.rasters.end()) {
    RgbaImage img;
    std::string why;
    Picture::Raster r;
    if (DecodePicture(pic.svg, img, &why, size.first, size.second)) r.placed = Place(img, true);
    else LogError("an SVG picture does not rasterise at " + std::to_string(size.first) + "x" +
                  std::to_string(size.second) + ": " + why);
    // Stored even when decoding failed, so the next frame finds the empty entry and does not try
    // again.
    it = pic.rasters.emplace(size, r).first;
  }
  // Marks the raster as used in this frame, which EvictTexts goes by.
  it->second.lastFrame = static_cast<uint64_t>(frames);
  return it->second.placed ? &it->second.placed.region : nullptr;
}

Sprite* SdlBackend::Impl::UiSprite(const std::string& name) {
  if (name.empty()) return nullptr;
  // The resolver's answer is final and is not cached here.
  if (resolver) return resolver(name);
  if (auto it = uiSprites.find(name); it != uiSprites.end() && it->second) return it->second.get();
  if (badSprites.count(name) || !engine) return nullptr;
  ContentManager& content = engine->content();
  try {
    // Thrown so that a missing asset takes the same path as a failed load: logged once and
    // remembered.
    if (!content.Exists(name)) throw AssetError("no such asset");
    // The use is kept: the sprite stays loaded while the backend may draw it.
    Sprite* s = content.Load<Sprite>(name);
    uiSprites[name] = s;
    return s;
  } catch (const std::exception& ex) {
    badSprites.insert(name);
    LogError("UI sprite \"" + name + "\" does not load: " + ex.what());
    return nullptr;
  }
}

const std::filesystem::path& SdlBackend::Impl::FontForFamily(const std::string& family) {
  if (family.empty()) return fontFile;
  auto it = familyFiles.find(family);
  if (it == familyFiles.end()) {
    std::filesystem::path found = MatchFontWithFontconfig(family);
    // The fallback is stored as well, so a family that is not installed is looked up only once.
    it = familyFiles.emplace(family, found.empty() ? fontFile : found).first;
  }
  return it->second;
}

TTF_Font* SdlBackend::Impl::Font(const std::filesystem::path& file, int pixels) {
  if (file.empty()) {
    if (!fontMissingReported) LogError("no font file found: texts are not drawn");
    fontMissingReported = true;
    return nullptr;
  }
  auto key = std::make_pair(file.string(), pixels);
  if (auto it = fonts.find(key); it != fonts.end()) return it->second;
  TTF_Font* f = TTF_OpenFont(file.c_str(), pixels);
  // Each new size of a bad file is tried, but the file is logged just once.
  if (!f && !badFonts.count(file.string())) {
    badFonts.insert(file.string());
    LogError("font " + file.string() + " does not open: " + TTF_GetError());
  }
  // Null is stored too, so the next request for this file and size returns at once.
  fonts[key] = f;
  return f;
}

// --- The stage ---

// Stage cameras: every camera but the main one that clears (solid colour or
// depth). They draw the meshes, the main camera the 2D world.
static bool IsStageCamera(Engine& e, const Camera* cam) {
  return cam != e.mainCamera() && cam->clearFlags != CameraClearFlags::Nothing;
}

// The image effects the stage and the play field go through: the chains of
// the cameras that draw them (stage cameras, then the main camera, in depth
// order), each in its own order; post-processing without a visible effect
// is left out.
void SdlBackend::Impl::PostPasses(Engine& e, std::vector<ImageEffectPass>& out) {
  out.clear();
  // The passes come out in the order of allCameras, and Draw applies them in that order.
  for (Camera* cam : Camera::allCameras()) {
    if (cam->clearFlags == CameraClearFlags::Nothing && cam != e.mainCamera()) continue;
    // Draw relies on this filter: a pass it gets without a material has a postProcessing to read.
    for (const ImageEffectPass& pass : ImageEffectChain(*cam))
      if (pass.material || (pass.postProcessing && pass.postProcessing->HasVisibleEffect())) out.push_back(pass);
  }
}

void SdlBackend::Impl::DrawStage(Engine& e, const Camera& cam) {
  std::vector<MeshRenderer*> list;
  for (MeshRenderer* r : e.FindObjectsOfType<MeshRenderer>())
    if (r->enabled() && r->mesh) list.push_back(r);
  // Leaves before the warning below, so a game without meshes does not hear about them.
  if (list.empty()) return;
  if (!glDevice) {
    if (!stageSkipReported) LogWarning("the software renderer draws no meshes and no post effects");
    stageSkipReported = true;
    return;
  }
  const RenderSettings& rs = RenderSettings::Get();
  MeshFog fog;
  if (rs.fog) {
    fog.mode = static_cast<MeshFogMode>(static_cast<int>(rs.fogMode));
    fog.density = rs.fogDensity;
    fog.start = rs.fogStartDistance;
    fog.end = rs.fogEndDistance;
    fog.color = rs.fogColor;
  }
  // Set whether or not the scene's fog is on, since each mesh's own fog values below go with it.
  fog.eye = cam.transform().position();
  // The view matrix applies first, then the projection. It is the same for all meshes of this
  // camera.
  const Matrix4x4 viewProjection = cam.projectionMatrix() * cam.worldToCameraMatrix();
  std::vector<MeshVertex>& verts = stageVerts;
  std::vector<uint32_t>& tris = stageTris;
  for (MeshRenderer* r : list) {
    const MeshGeometry& g = r->mesh->geometry();
    // A mesh whose geometry has an error or no triangles is left out without a message.
    if (!g.error.empty() || g.triangles.empty()) continue;
    verts.resize(g.vertices.size());
    for (size_t i = 0; i < g.vertices.size(); ++i) {
      verts[i].position = g.vertices[i];
      verts[i].uv = {0, 0};
      // Colours and normals may be fewer than the vertices; the rest are white and zero. The
      // renderer's colour multiplies each vertex colour.
      verts[i].color = (i < g.colors.size() ? g.colors[i] : Color::white()) * r->color;
      verts[i].normal = i < g.normals.size() ? g.normals[i] : Vector3{0, 0, 0};
    }
    tris.assign(g.triangles.begin(), g.triangles.end());
    const MaterialPropertyBlock* block = r->HasPropertyBlock() ? &r->propertyBlock() : nullptr;
    const Material* material = r->sharedMaterial.get();
    // A fresh copy of the scene's fog for each mesh, so one renderer's values do not carry over to
    // the next.
    MeshFog f = fog;
    const Color none{0, 0, 0, 0};
    f.fogAlpha = ResolveShaderFloat(block, material, "_FogAlpha", 0);
    f.fogStart = ResolveShaderFloat(block, material, "_FogStart", 0);
    f.heightFogLevel = ResolveShaderFloat(block, material, "_FogHeight", 0);
    f.heightFogRange = ResolveShaderFloat(block, material, "_FogHeightRange", 1);
    f.noiseHeight = ResolveShaderFloat(block, material, "_NoiseHeight", 0);
    f.heightFogColor = ResolveShaderColor(block, material, "_FogColor", none);
    f.heightFogMidColor = ResolveShaderColor(block, material, "_FogMidColor", none);
    f.heightFogFarColor = ResolveShaderColor(block, material, "_FogFarColor", none);
    f.mainColor = ResolveShaderColor(block, material, "_MainColor", none);
    f.color1 = ResolveShaderColor(block, material, "_Color1", none);
    f.color2 = ResolveShaderColor(block, material, "_Color2", none);
    const Transform& t = r->transform();
    MeshDraw d;
    d.vertices = verts;
    d.indices = tris;
    d.material = material;
    d.model = Matrix4x4::TRS(t.position(), t.rotation(), t.lossyScale());
    d.viewProjection = viewProjection;
    d.fog = f;
    glDevice->DrawMesh(d);
  }
}

// --- The world ---

void SdlBackend::Impl::DrawWorld(Engine& e) {
  View v;
  v.camera = e.mainCamera();
  // Without a main camera nothing is projected, so the debug lines are not drawn either.
  if (!v.camera) return;
  v.right = v.camera->transform().right();
  v.nearClip = v.camera->nearClipPlane;
  v.farClip = v.camera->farClipPlane;
  std::vector<Renderer*> list;
  for (Renderer* r : e.FindObjectsOfType<Renderer>())
    if (r->enabled()) list.push_back(r);
  // By layer, then by order within it. The sort is stable, so renderers with equal keys keep the
  // order they were found in.
  std::stable_sort(list.begin(), list.end(), [](const Renderer* a, const Renderer* b) {
    if (a->sortingLayerID != b->sortingLayerID) return a->sortingLayerID < b->sortingLayerID;
    return a->sortingOrder < b->sortingOrder;
  });
  const double now = e.time().time;
  for (Renderer* r : list) {
    // The first type that fits draws it; a renderer of another type is passed over.
    if (auto* sr = dynamic_cast<SpriteRenderer*>(r)) DrawSprite(v, *sr);
    else if (auto* lr = dynamic_cast<LineRenderer*>(r)) DrawLine(v, *lr);
    else if (auto* tr = dynamic_cast<TrailRenderer*>(r)) DrawTrail(v, *tr, now);
    else if (auto* ps = dynamic_cast<ParticleSystem*>(r)) DrawParticles(v, *ps);
  }
  // Debug lines, one pixel wide, over the world.
  for (const DebugLine& line : e.debugLines().lines()) {
    std::vector<SDL_FPoint> pts(2);
    float depthFrom = 0, depthTo = 0;
    // A line with one end outside the clip planes is dropped whole, not shortened.
    if (!Project(v, line.from, pts[0], &depthFrom) || !Project(v, line.to, pts[1], &depthTo)) continue;
    if (!InDepth(v, depthFrom) || !InDepth(v, depthTo)) continue;
    Polyline(pts, {0.5f, 0.5f}, {ToSdl(line.color), ToSdl(line.color)}, false);
  }
  // Draw changes the render target after this, so the world's last batch must go out first.
  Flush();
}

void SdlBackend::Impl::DrawSprite(const View& v, SpriteRenderer& sr) {
  const Transform& t = sr.transform();
  // The images of the origin and the two unit vectors carry position, rotation and scale, so
  // corners below need only sums.
  const Vector3 o = t.TransformPoint({0, 0, 0});
  const Vector3 ex = t.TransformPoint({1, 0, 0}) - o;
  const Vector3 ey = t.TransformPoint({0, 1, 0}) - o;
  const float fx = sr.flipX ? -1.f : 1.f, fy = sr.flipY ? -1.f : 1.f;
  // The flip applies to local coordinates around the origin: a sprite whose pivot is off centre
  // moves to the other side of it.
  auto world = [&](float lx, float ly) { return o + ex * (lx * fx) + ey * (ly * fy); };

  SDL_FPoint centre;
  float depth = 0;
  // Only the origin's depth is tested, so a sprite shows or hides as a whole.
  if (!Project(v, o, centre, &depth) || !InDepth(v, depth)) return;

  const Sprite* s = sr.sprite.get();
  Color c = sr.color;
  if (s) c = c * s->color;
  c = sr.ApplyFill(c);
  // Written this way so that a NaN alpha leaves as well.
  if (!(c.a > 0)) return;
  const SDL_Color col = ToSdl(c);

  // A sprite is drawn as a quad whatever shape says; shape counts only without one.
  if (s || sr.shape == SpriteShape::Box) {
    // A sprite without an image, or whose picture did not load, is drawn as a plain box.
    Picture* pic = s && !s->image.empty() ? LoadPicture(s->image) : nullptr;
    Vector2 size = sr.DrawSize(pic ? Vector2{static_cast<float>(pic->width), static_cast<float>(pic->height)}
                                   : Vector2{});
    Vector2 pivot = s ? s->pivot : Vector2{0.5f, 0.5f};
    // The pivot is a fraction of the size: 0.5 with width 2 runs from -1 to 1, and 0 starts at the
    // origin.
    float x0 = -pivot.x * size.x, x1 = x0 + size.x;
    float y0 = -pivot.y * size.y, y1 = y0 + size.y;
    SDL_FPoint p[4];
    Project(v, world(x0, y0), p[0]);
    Project(v, world(x1, y0), p[1]);
    Project(v, world(x1, y1), p[2]);
    Project(v, world(x0, y1), p[3]);
    if (!Visible(p, 4)) return;
    // Starts at the bottom left, where v is 1, because picture rows run downwards.
    SDL_FPoint uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    // z and w hold the rectangle's width and height; when either is not positive the whole picture
    // is drawn.
    if (pic && s->rect.z > 0 && s->rect.w > 0) {
      // A rectangle from x 64 with width 128 in a picture 256 wide gives 0.25 to 0.75. y is
      // measured from the top.
      float u0 = s->rect.x / static_cast<float>(pic->width), u1 = (s->rect.x + s->rect.z) / static_cast<float>(pic->width);
      float vt = s->rect.y / static_cast<float>(pic->height), vb = (s->rect.y + s->rect.w) / static_cast<float>(pic->height);
      uv[0] = {u0, vb};
      uv[1] = {u1, vb};
      uv[2] = {u1, vt};
      uv[3] = {u0, vt};
    }
    if (pic) {
      // The whole picture's size on the screen: the drawn part over its share.
      const float du = std::fabs(uv[1].x - uv[0].x), dv = std::fabs(uv[0].y - uv[3].y);
      // Lengths along the projected edges, so a turned sprite still gets its true size. Showing
      // half the picture's width at 64 pixels asks for a raster 128 wide.
      const float w = std::hypot(p[1].x - p[0].x, p[1].y - p[0].y), h = std::hypot(p[3].x - p[0].x, p[3].y - p[0].y);
      if (const AtlasRegion* tex = PictureTexture(*pic, du > 0 ? w / du : w, dv > 0 ? h / dv : h))
        Textured(*tex, p, uv, col);
    } else {
      Use(0);
      Quad(p, col, uv);
    }
    return;
  }

  if (sr.shape == SpriteShape::Circle) {
    // The disc picture over the projected axes.
    SDL_FPoint ax, ay;
    Project(v, world(sr.size.x * 0.5f, 0), ax);
    Project(v, world(0, sr.size.y * 0.5f), ay);
    // Half axes of the circle on the screen; they differ in length or lean when it is stretched or
    // skewed.
    SDL_FPoint dx{ax.x - centre.x, ax.y - centre.y}, dy{ay.x - centre.x, ay.y - centre.y};
    const float rx = std::hypot(dx.x, dx.y), ry = std::hypot(dy.x, dy.y);
    // Round means that the radii differ by less than a quarter pixel and the axes are nearly
    // perpendicular, with a cosine of at most 0.01.
    if (std::fabs(rx - ry) < 0.25f && std::fabs(dx.x * dy.x + dx.y * dy.y) <= 0.01f * rx * ry) {
      dx = {rx, 0};  // a round circle looks the same turned: draw it upright
      dy = {0, -rx};
    }
    SDL_FPoint p[4] = {{centre.x - dx.x - dy.x, centre.y - dx.y - dy.y},
                       {centre.x + dx.x - dy.x, centre.y + dx.y - dy.y},
                       {centre.x + dx.x + dy.x, centre.y + dx.y + dy.y},
                       {centre.x - dx.x + dy.x, centre.y - dx.y + dy.y}};
    if (!Visible(p, 4)) return;
    static const SDL_FPoint uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    Textured(disc.region, p, uv, col);
    return;
  }

  // Polygon.
  if (sr.points.size() < 3 || sr.points.size() > kMaxPolygonPoints) return;
  std::vector<Vector2> local;
  local.reserve(sr.points.size());
  for (Vector2 pt : sr.points) local.push_back({pt.x * sr.size.x, pt.y * sr.size.y});
  std::vector<SDL_FPoint> screen(local.size());
  for (size_t i = 0; i < local.size(); ++i) Project(v, world(local[i].x, local[i].y), screen[i]);
  if (!Visible(screen.data(), screen.size())) return;
  // Cut up in local coordinates, before flips and projection. The indices serve the projected
  // points as well, as both lists have the same order.
  std::vector<int> tris = Triangulate(local);
  // Has to come before base is read: a change of texture flushes and restarts the numbering.
  Use(0);
  const uint32_t base = static_cast<uint32_t>(verts.size());
  for (const SDL_FPoint& p : screen) Vertex(p, col);
  for (int i : tris) indices.push_back(base + static_cast<uint32_t>(i));
}

void SdlBackend::Impl::Polyline(const std::vector<SDL_FPoint>& pts, const std::vector<float>& halfWidths,
                                const std::vector<SDL_Color>& colors, bool loop) {
  const size_t n = pts.size();
  // The short-line test comes first, since max_element needs at least one width. The widest half
  // width is the margin, so a thick line just outside the picture still shows.
  if (n < 2 || !Visible(pts.data(), n, *std::max_element(halfWidths.begin(), halfWidths.end()))) return;
  Use(0);
  const uint32_t base = static_cast<uint32_t>(verts.size());
  // Used as long as no direction is known, as when the first points coincide.
  float lastNx = 0, lastNy = -1;
  for (size_t i = 0; i < n; ++i) {
    size_t prev = i > 0 ? i - 1 : (loop ? n - 1 : 0);
    size_t next = i + 1 < n ? i + 1 : (loop ? 0 : n - 1);
    // From the previous to the next point, which averages the two directions at a corner. Both
    // segments then share one pair of vertices and leave no gap.
    float dx = pts[next].x - pts[prev].x, dy = pts[next].y - pts[prev].y;
    float len = std::hypot(dx, dy);
    float nx = lastNx, ny = lastNy;
    // Neighbours at the same place have no direction; the last normal is kept instead of dividing
    // by zero.
    if (len > 1e-6f) {
      nx = -dy / len;
      ny = dx / len;
    }
    lastNx = nx;
    lastNy = ny;
    float h = halfWidths[i];
    // Two vertices a point, one on each side: a line running right has the normal (0, 1), so half
    // width 2 gives y + 2 and y - 2.
    Vertex({pts[i].x + nx * h, pts[i].y + ny * h}, colors[i]);
    Vertex({pts[i].x - nx * h, pts[i].y - ny * h}, colors[i]);
  }
  // Point a owns the vertices 2a and 2a + 1 after base, which is why each point must add exactly
  // two.
  auto segment = [&](size_t a, size_t b) {
    uint32_t a0 = base + static_cast<uint32_t>(2 * a), a1 = a0 + 1, b0 = base + static_cast<uint32_t>(2 * b),
             b1 = b0 + 1;
    indices.insert(indices.end(), {a0, a1, b1, a0, b1, b0});
  };
  for (size_t i = 0; i + 1 < n; ++i) segment(i, i + 1);
  // With two points the closing segment would lie on top of the first one.
  if (loop && n > 2) segment(n - 1, 0);
}

void SdlBackend::Impl::DrawLine(const View& v, LineRenderer& lr) {
  std::vector<Vector3> world = lr.WorldPositions();
  const size_t n = world.size();
  if (n < 2) return;
  // Widths and colours run along the length.
  std::vector<float> along(n, 0);
  for (size_t i = 1; i < n; ++i) along[i] = along[i - 1] + (world[i] - world[i - 1]).magnitude();
  // A closed line's length includes the way back to the start, so its last point does not reach
  // the end colour.
  float total = along.back() + (lr.loop ? (world.front() - world.back()).magnitude() : 0);
  std::vector<SDL_FPoint> pts(n);
  std::vector<float> half(n);
  std::vector<SDL_Color> cols(n);
  for (size_t i = 0; i < n; ++i) {
    // Lengths of 1 and 3 give t = 0, 0.25 and 1. When all points coincide, the point's number is
    // used instead.
    float t = total > 0 ? along[i] / total : static_cast<float>(i) / static_cast<float>(n - 1);
    float depth = 0;
    Project(v, world[i], pts[i], &depth);
    // One point beyond the clip planes drops the whole line, as it is not cut there.
    if (!InDepth(v, depth)) return;
    // Widths are in world units, and the scale is taken at each point, so a line going away from a
    // perspective camera gets thinner.
    half[i] = 0.5f * mathf::LerpUnclamped(lr.startWidth, lr.endWidth, t) * PixelsPerUnit(v, world[i]);
    cols[i] = ToSdl(lr.ApplyFill(Color::LerpUnclamped(lr.startColor, lr.endColor, t)));
  }
  Polyline(pts, half, cols, lr.loop);
}

void SdlBackend::Impl::DrawTrail(const View& v, TrailRenderer& tr, double now) {
  struct P {
    Vector3 at;
    float age;
  };
  std::vector<P> points;
  for (const auto& p : tr.points()) points.push_back({p.position, static_cast<float>(now - p.time)});
  // Recorded points can lag behind the object; the extra point of age 0 ties the trail to where it
  // is now, unless the last point is already there.
  if (tr.emitting) {
    Vector3 head = tr.transform().position();
    if (points.empty() || (head - points.back().at).sqrMagnitude() > 0) points.push_back({head, 0});
  }
  const size_t n = points.size();
  // A trail time that is not positive would make the division below meaningless.
  if (n < 2 || !(tr.time > 0)) return;
  std::vector<SDL_FPoint> pts(n);
  std::vector<float> half(n);
  std::vector<SDL_Color> cols(n);
  for (size_t i = 0; i < n; ++i) {
    // 0 at the newest point and 1 at the end of its time, so startWidth is at the object and
    // endWidth at the tail.
    float u = mathf::Clamp01(points[i].age / tr.time);
    float depth = 0;
    Project(v, points[i].at, pts[i], &depth);
    if (!InDepth(v, depth)) return;
    half[i] = 0.5f * mathf::LerpUnclamped(tr.startWidth, tr.endWidth, u) * PixelsPerUnit(v, points[i].at);
    cols[i] = ToSdl(tr.ApplyFill(tr.colorGradient.Evaluate(u)));
  }
  Polyline(pts, half, cols, false);
}

void SdlBackend::Impl::DrawParticles(const View& v, ParticleSystem& ps) {
  if (ps.particles().empty()) return;
  // Measured once at the system's own position and used for all its particles, whatever their
  // depth.
  const float ppu = PixelsPerUnit(v, ps.transform().position());
  static const SDL_FPoint uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (const auto& p : ps.particles()) {
    SDL_FPoint c;
    float depth = 0;
    if (!Project(v, p.position, c, &depth) || !InDepth(v, depth)) continue;
    // At least half a pixel each way, so a tiny particle still covers a pixel.
    float h = std::max(0.5f, 0.5f * p.size * ppu);
    SDL_FPoint q[4] = {{c.x - h, c.y - h}, {c.x + h, c.y - h}, {c.x + h, c.y + h}, {c.x - h, c.y + h}};
    if (!Visible(q, 4)) continue;
    // A particle without a lifetime counts as being at its end.
    float u = p.lifetime > 0 ? p.age / p.lifetime : 1;
    Color col = ps.ApplyFill(p.color * ps.colorOverLifetime.Evaluate(u));
    if (!(col.a > 0)) continue;
    Textured(dot.region, q, uv, ToSdl(col));
  }
}

// --- The UI ---

void SdlBackend::Impl::DrawUi(Engine& e) {
  // Goes first, because the graphics drawn below include what the sliders move.
  for (Slider* s : e.FindObjectsOfType<Slider>()) s->UpdateVisuals();
  // Graphics under masks draw within the whole pixels of the masks' rect.
  std::optional<SDL_Rect> clipNow;
  auto setClip = [&](const std::optional<Rect>& clip) {
    std::optional<SDL_Rect> want;
    if (clip) {
      const float top = static_cast<float>(height) - (clip->y + clip->height);
      // Rounds inwards: a mask from 10.4 with width 20 covers the pixels from 11 up to 30, which
      // is 19 wide. A mask that holds no whole pixel ends at size 0.
      int x0 = static_cast<int>(std::ceil(clip->x)), y0 = static_cast<int>(std::ceil(top));
      int x1 = static_cast<int>(std::floor(clip->x + clip->width));
      int y1 = static_cast<int>(std::floor(top + clip->height));
      want = SDL_Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    }
    auto same = [](const std::optional<SDL_Rect>& a, const std::optional<SDL_Rect>& b) {
      if (!a || !b) return !a && !b;
      return a->x == b->x && a->y == b->y && a->w == b->w && a->h == b->h;
    };
    // Neighbours under the same mask stay in one batch.
    if (same(want, clipNow)) return;
    // What is gathered so far belongs to the old clip and has to be drawn under it.
    Flush();
    clipNow = want;
    if (want) device->SetClip(PixelRect{want->x, want->y, want->w, want->h});
    else device->SetClip(std::nullopt);
  };
  const std::vector<Graphic*>& graphics = e.ui().GraphicsInDrawOrder();
  // Texts that changed are rendered onto their atlas page before anything of
  // the frame draws from it (an OpenGL driver waits for the drawing queued
  // so far before it changes a texture the drawing reads).
  for (Graphic* g : graphics) {
    auto* txt = dynamic_cast<Text*>(g);
    RectTransform* rt = txt ? g->rectTransform() : nullptr;
    if (!rt || !(g->EffectiveAlpha() > 0)) continue;
    const Rect r = rt->ScreenRect();
    Canvas* canvas = rt->canvas();
    int column = 0;
    // Called only to fill the cache; DrawText finds the picture there later in this frame. It has
    // to get the same rect and scale, or the key differs.
    if (r.width > 0 && r.height > 0) TextFor(*txt, r, canvas ? canvas->scaleFactor() : 1.f, column);
  }
  for (Graphic* g : graphics) {
    RectTransform* rt = g->rectTransform();
    if (!rt) continue;
    float alpha = g->EffectiveAlpha();
    if (!(alpha > 0)) continue;
    Rect r = rt->ScreenRect();
    // Also turns away sizes that are NaN.
    if (!(r.width > 0 && r.height > 0)) continue;
    std::optional<Rect> clip = UiSystem::ClipRectOf(g->gameObject());
    if (clip && !(clip->width >= 1 && clip->height >= 1)) continue;  // nothing of it shows
    setClip(clip);
    if (auto* img = dynamic_cast<Image*>(g)) {
      DrawImage(*img, r, alpha);
    } else if (auto* txt = dynamic_cast<Text*>(g)) {
      Canvas* canvas = rt->canvas();
      DrawText(*txt, r, canvas ? canvas->scaleFactor() : 1.f, alpha);
    } else if (auto* up = dynamic_cast<UIParticle*>(g)) {
      Canvas* canvas = rt->canvas();
      DrawUiParticles(*up, r, canvas ? canvas->scaleFactor() : 1.f, alpha);
    }
  }
  // Needed even with setClip below, which returns without a flush when no clip is set.
  Flush();
  setClip(std::nullopt);
}

// Dots around the rect's pivot; positions and sizes are canvas units.
void SdlBackend::Impl::DrawUiParticles(UIParticle& up, Rect r, float scale, float) {
  if (up.particles().empty()) return;
  // The alpha passed in is not used: each particle has its own, multiplied here by that of the
  // canvas groups.
  const float groups = CanvasGroup::Alpha(up.gameObject());
  RectTransform* rt = up.rectTransform();
  const Vector2 pivot(r.x + rt->pivot.x * r.width, r.y + rt->pivot.y * r.height);
  static const SDL_FPoint uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (const auto& p : up.particles()) {
    Color c = up.ColorOf(p);
    c.a *= groups;
    if (!(c.a > 0)) continue;
    // Scaled from canvas units to pixels, with y up; ToPicture turns it over below.
    const Vector2 at = pivot + p.position * scale;
    const float h = std::max(0.5f, 0.5f * p.size * scale);
    SDL_FPoint q[4] = {ToPicture({at.x - h, at.y - h}), ToPicture({at.x + h, at.y - h}),
                       ToPicture({at.x + h, at.y + h}), ToPicture({at.x - h, at.y + h})};
    if (!Visible(q, 4)) continue;
    Textured(dot.region, q, uv, ToSdl(c));
  }
}

void SdlBackend::Impl::DrawImage(Image& img, Rect r, float alpha) {
  Sprite* s = UiSprite(img.sprite);
  Color c = img.color;
  if (s) c = c * s->color;
  // The alpha passed in takes the place of the image colour's own, and only the sprite's
  // multiplies it.
  c.a = alpha * (s ? s->color.a : 1.f);
  if (!(c.a > 0)) return;
  Picture* pic = s && !s->image.empty() ? LoadPicture(s->image) : nullptr;
  float u0 = 0, u1 = 1, vt = 0, vb = 1;
  float pw = pic ? static_cast<float>(pic->width) : 0, ph = pic ? static_cast<float>(pic->height) : 0;
  if (pic && s->rect.z > 0 && s->rect.w > 0) {
    u0 = s->rect.x / pw;
    u1 = (s->rect.x + s->rect.z) / pw;
    vt = s->rect.y / ph;
    vb = (s->rect.y + s->rect.w) / ph;
    // From here pw and ph are the drawn part's size, which the aspect ratio is kept for.
    pw = s->rect.z;
    ph = s->rect.w;
  }
  if (pic && img.preserveAspect && pw > 0 && ph > 0) {
    // The smaller ratio makes it fit both ways: a 50x50 picture in a 200x100 rect is scaled by 2
    // and moved 50 pixels in from the left.
    float scale = std::min(r.width / pw, r.height / ph);
    float w = pw * scale, h = ph * scale;
    r = {r.x + (r.width - w) * 0.5f, r.y + (r.height - h) * 0.5f, w, h};
  }
  if (img.type == Image::Type::Filled) {
    float f = mathf::Clamp01(img.fillAmount);
    if (!(f > 0)) return;
    // Width and u range shrink by the same share, so the picture is cut off on the right and not
    // squeezed. It follows the aspect fit, so the share is of the fitted width.
    r.width *= f;
    u1 = u0 + (u1 - u0) * f;
  }
  SDL_FPoint p[4] = {ToPicture({r.x, r.y}), ToPicture({r.x + r.width, r.y}),
                     ToPicture({r.x + r.width, r.y + r.height}), ToPicture({r.x, r.y + r.height})};
  if (!Visible(p, 4)) return;
  SDL_FPoint uv[4] = {{u0, vb}, {u1, vb}, {u1, vt}, {u0, vt}};
  if (pic) {
    // A fill has cut both r.width and du by the same factor, so their ratio stays the same and a
    // moving fill bar keeps using one SVG raster.
    const float du = u1 - u0, dv = vb - vt;
    if (const AtlasRegion* tex =
            PictureTexture(*pic, du > 0 ? r.width / du : r.width, dv > 0 ? r.height / dv : r.height))
      Textured(*tex, p, uv, ToSdl(c));
  } else {
    Use(0);
    Quad(p, ToSdl(c), uv);
  }
}

TextPicture* SdlBackend::Impl::TextFor(Text& txt, Rect r, float scale, int& column) {
  if (txt.text.empty()) return nullptr;
  int pixels = std::clamp(static_cast<int>(std::lround(static_cast<float>(txt.fontSize) * scale)), 1, kMaxFontPixels);
  const std::filesystem::path& file = FontForFamily(txt.font);
  TTF_Font* font = Font(file, pixels);
  if (!font) return nullptr;
  // The alignment's nine values run by rows of three: 5 gives column 2 and row 1, which is right
  // and middle.
  column = static_cast<int>(txt.alignment) % 3;  // left, centre, right
  // Whole pixels, so tiny changes of the rect do not make a new picture. A rect under one pixel
  // wide gives 0, which means unwrapped.
  int wrap = std::max(0, static_cast<int>(std::floor(r.width)));
  std::string& key = textKey;
  key.assign(file.native());
  // Everything that changes the pixels belongs in the key. The colour is left out because texts
  // are rendered white and tinted when drawn.
  for (int n : {pixels, wrap, column}) {
    key += '\n';
    key += std::to_string(n);
  }
  key += '\n';
  // The text comes last, so line breaks in it cannot be taken for the separators before it.
  key += txt.richText ? 'r' : 'p';
  key += txt.text;
  auto it = texts.find(key);
  if (it == texts.end()) {
    SDL_Surface* s = nullptr;
    if (txt.richText && HasRichTextTags(txt.text)) {
      s = RenderRich(txt.text, file, static_cast<float>(txt.fontSize), scale, wrap, column);
    } else {
      // The alignment is kept in the font, which other texts share, so it is set before each
      // rendering.
      TTF_SetFontWrappedAlign(font, column == 0 ? TTF_WRAPPED_ALIGN_LEFT
                                    : column == 1 ? TTF_WRAPPED_ALIGN_CENTER
                                                  : TTF_WRAPPED_ALIGN_RIGHT);
      s = TTF_RenderUTF8_Blended_Wrapped(font, txt.text.c_str(), SDL_Color{255, 255, 255, 255},
                                         static_cast<Uint32>(wrap));
    }
    TextPicture tp;
    if (s) {
      tp.width = s->w;
      tp.height = s->h;
      RgbaImage img = SurfaceImage(s);
      SDL_FreeSurface(s);
      // Only the part that shows is kept and drawn.
      int x0 = img.width, y0 = img.height, x1 = -1, y1 = -1;
      for (int y = 0; y < img.height; ++y) {
        const uint8_t* row = img.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(img.width) * 4;
        // The fourth byte of a pixel is its alpha; first and last become the outermost pixels of
        // the row that show.
        int first = 0, last = img.width - 1;
        while (first < img.width && !row[first * 4 + 3]) ++first;
        // Also what ends the scan from the right, which needs one visible pixel to stop at.
        if (first == img.width) continue;
        while (!row[last * 4 + 3]) --last;
        x0 = std::min(x0, first);
        x1 = std::max(x1, last);
        y0 = std::min(y0, y);
        y1 = y;
      }
      // Fails when no row showed anything, as for a text of spaces; placed then stays empty and
      // DrawText returns.
      if (x1 >= x0) {
        tp.dx = x0;
        tp.dy = y0;
        tp.cw = x1 - x0 + 1;
        tp.ch = y1 - y0 + 1;
        RgbaImage part(tp.cw, tp.ch);
        for (int y = 0; y < tp.ch; ++y)
          std::memcpy(&part.pixels[static_cast<size_t>(y) * static_cast<size_t>(tp.cw) * 4], img.At(x0, y0 + y),
                      static_cast<size_t>(tp.cw) * 4);
        tp.placed = Place(part, false);
      }
    }
    it = texts.emplace(key, tp).first;  // a text that does not render is remembered as empty
  }
  // Refreshed at each use, cached or not, so a text on the screen does not age.
  it->second.lastFrame = static_cast<uint64_t>(frames);
  return &it->second;
}

void SdlBackend::Impl::DrawText(Text& txt, Rect r, float scale, float alpha) {
  int column = 0;
  TextPicture* found = TextFor(txt, r, scale, column);
  if (!found || !found->placed) return;
  const TextPicture& tp = *found;
  const int row = static_cast<int>(txt.alignment) / 3;  // upper, middle, lower
  // Placed in the rect in the picture's own (top-down) rows, on whole pixels.
  const float top = static_cast<float>(height) - (r.y + r.height);
  float w = static_cast<float>(tp.width), h = static_cast<float>(tp.height);
  // Aligned by the whole size, not by the part that was kept; otherwise a text would shift with
  // the blank margins of its letters.
  float x = column == 0 ? r.x : column == 1 ? r.x + (r.width - w) * 0.5f : r.x + r.width - w;
  float y = row == 0 ? top : row == 1 ? top + (r.height - h) * 0.5f : top + r.height - h;
  // Rounded before the offset is added: a text 50 wide in a rect 101 wide from x 0 starts at 25.5,
  // so 26, and with dx 2 its visible part starts at 28.
  x = std::round(x) + static_cast<float>(tp.dx);
  y = std::round(y) + static_cast<float>(tp.dy);
  w = static_cast<float>(tp.cw);
  h = static_cast<float>(tp.ch);
  SDL_FPoint p[4] = {{x, y + h}, {x + w, y + h}, {x + w, y}, {x, y}};
  if (!Visible(p, 4)) return;
  SDL_FPoint uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  Color c = txt.color;
  c.a = alpha;
  Textured(tp.placed.region, p, uv, ToSdl(c));
}

SDL_Surface* SdlBackend::Impl::RenderRich(const std::string& markup, const std::filesystem::path& file, float size,
                                          float scale, int wrap, int column) {
  const std::vector<RichRun> runs = ParseRichText(markup, size);
  std::vector<TTF_Font*> fonts(runs.size(), nullptr);
  // Sets the style on each call, not just the first: runs of the same size share one font, so it
  // may still have another run's style.
  auto styled = [&](size_t r) -> TTF_Font* {
    if (!fonts[r]) {
      const int pixels = std::clamp(static_cast<int>(std::lround(runs[r].size * scale)), 1, kMaxFontPixels);
      fonts[r] = Font(file, pixels);
    }
    if (fonts[r])
      TTF_SetFontStyle(fonts[r], (runs[r].bold ? TTF_STYLE_BOLD : 0) | (runs[r].italic ? TTF_STYLE_ITALIC : 0));
    return fonts[r];
  };
  auto measure = [&](const RichRun& run, std::string_view text) -> float {
    // Finds the run's number from its address, so the layout has to hand back elements of runs and
    // not copies.
    TTF_Font* font = styled(static_cast<size_t>(&run - runs.data()));
    int w = 0, h = 0;
    // The text is copied because SDL2_ttf needs a terminating zero, which a string_view does not
    // promise. A run that cannot be measured counts as 0 wide.
    if (!font || text.empty() || TTF_SizeUTF8(font, std::string(text).c_str(), &w, &h) != 0) w = 0;
    return static_cast<float>(w);
  };
  const std::vector<RichLine> lines = LayoutRichText(runs, static_cast<float>(wrap), measure);
  // Each line as tall as its tallest run, the runs on a common baseline.
  TTF_Font* base = Font(file, std::clamp(static_cast<int>(std::lround(size * scale)), 1, kMaxFontPixels));
  std::vector<int> ascent(lines.size(), 0), height(lines.size(), 0);
  int width = 0, total = 0;
  for (size_t l = 0; l < lines.size(); ++l) {
    int below = 0;
    for (const RichPiece& piece : lines[l].pieces)
      if (TTF_Font* font = styled(piece.run)) {
        ascent[l] = std::max(ascent[l], TTF_FontAscent(font));
        below = std::max(below, TTF_FontLineSkip(font) - TTF_FontAscent(font));
      }
    // A blank line has no run to take a height from, so it uses the text's own size.
    if (lines[l].pieces.empty() && base) {
      ascent[l] = TTF_FontAscent(base);
      below = TTF_FontLineSkip(base) - ascent[l];
    }
    height[l] = ascent[l] + below;
    total += height[l];
    width = std::max(width, static_cast<int>(std::ceil(lines[l].width)));
  }
  SDL_Surface* out = nullptr;
  if (width > 0 && total > 0) out = SDL_CreateRGBSurfaceWithFormat(0, width, total, 32, SDL_PIXELFORMAT_ARGB8888);
  if (out) {
    // Transparent white and not black, so that the soft edges of white letters do not turn grey
    // when blended in.
    SDL_FillRect(out, nullptr, SDL_MapRGBA(out->format, 255, 255, 255, 0));
    int y = 0;
    for (size_t l = 0; l < lines.size(); ++l) {
      const float slack = static_cast<float>(width) - lines[l].width;
      const float left = column == 0 ? 0 : column == 1 ? slack * 0.5f : slack;
      for (const RichPiece& piece : lines[l].pieces) {
        TTF_Font* font = styled(piece.run);
        if (!font || piece.text.empty()) continue;
        const std::optional<Color>& c = runs[piece.run].color;
        // Runs without a colour are white and take the text's colour when drawn; a coloured run is
        // multiplied by it as well.
        const SDL_Color ink = c ? ToSdl(*c) : SDL_Color{255, 255, 255, 255};
        SDL_Surface* part = TTF_RenderUTF8_Blended(font, piece.text.c_str(), ink);
        if (!part) continue;
        // Blended rather than copied, so a piece's transparent box does not wipe out a neighbour
        // it overlaps.
        SDL_SetSurfaceBlendMode(part, SDL_BLENDMODE_BLEND);
        // Moves a smaller run down by the difference in ascents, which puts all pieces on one
        // baseline.
        SDL_Rect at{static_cast<int>(std::lround(left + piece.x)), y + ascent[l] - TTF_FontAscent(font), part->w,
                    part->h};
        SDL_BlitSurface(part, nullptr, out, &at);
        SDL_FreeSurface(part);
      }
      y += height[l];
    }
  }
  // The fonts are shared with plain texts, which do not set a style and would otherwise come out
  // bold or italic.
  for (TTF_Font* font : fonts)
    if (font) TTF_SetFontStyle(font, TTF_STYLE_NORMAL);
  return out;
}

void SdlBackend::Impl::EvictTexts() {
  // Looks once every 60 frames, so an entry can outstay its limit by almost that long.
  if (frames % 60 != 0) return;
  const uint64_t now = static_cast<uint64_t>(frames);
  for (auto it = texts.begin(); it != texts.end();) {
    // A text last drawn in frame 100 may go once the count passes 220, so the check at 240 drops
    // it.
    if (it->second.lastFrame + kTextKeepFrames < now) {
      Release(it->second.placed);
      it = texts.erase(it);
    } else {
      ++it;
    }
  }
  // Each SVG keeps the size it was last drawn at (a flash that shows now and
  // then is not rasterised anew each time); other sizes go when unused.
  for (auto& [address, pic] : pictures) {
    // Stays 0 for a picture without rasters, whose loop below has nothing to do.
    uint64_t latest = 0;
    for (const auto& [size, r] : pic.rasters) latest = std::max(latest, r.lastFrame);
    for (auto it = pic.rasters.begin(); it != pic.rasters.end();) {
      // All sizes drawn in that latest frame stay, so a picture shown at two sizes at once keeps
      // both.
      if (it->second.lastFrame != latest && it->second.lastFrame + kRasterKeepFrames < now) {
        Release(it->second.placed);
        it = pic.rasters.erase(it);
      } else {
        ++it;
      }
    }
  }
}

// --- Reading the picture back ---

RgbaImage SdlBackend::Impl::ReadBack() const { return device->ReadBack(); }

// Tries once and leaves the outcome in shotWritten or shotError. The quit asked for in the options
// comes after a failure too, so an unattended run still ends.
void SdlBackend::Impl::Screenshot() {
  RgbaImage img = ReadBack();
  std::string why;
  if (img.empty()) {
    shotError = std::string("the picture cannot be read: ") + SDL_GetError();
  } else if (!WritePngFile(opt.screenshotPath, img, &why)) {
    shotError = why;
  } else {
    shotWritten = true;
    LogDebug("screenshot written to " + opt.screenshotPath.string());
  }
  if (!shotError.empty()) LogError("screenshot not written: " + shotError);
  if (opt.quitAfterScreenshot) quit = true;
}

// --- Input ---

void SdlBackend::Impl::ToBackground(Engine& e) {
  if (background) return;
  background = true;
  Input& in = e.input();
  // Cancelled rather than released, so that the engine can tell an interrupted press from a
  // finished one.
  if (mouseHeld) in.PointerCancel(0);
  mouseHeld = false;
  swallowMouseUp = false;
  for (auto& [id, p] : fingers) in.PointerCancel(p);
  fingers.clear();
  for (const std::string& k : heldKeys) in.KeyUp(k);
  heldKeys.clear();
  // Sent last, when the engine's input no longer holds anything.
  e.SendApplicationPause(true);
}

void SdlBackend::Impl::FromBackground(Engine& e) {
  if (!background) return;
  background = false;
  e.SendApplicationPause(false);
}

// In the background, the first key, click or touch only wakes the engine and is not passed on; the
// rest of that gesture is dropped as well.
void SdlBackend::Impl::Handle(const SDL_Event& ev, Engine& e) {
  Input& in = e.input();
  switch (ev.type) {
    case SDL_QUIT:
      quit = true;
      break;
    case SDL_WINDOWEVENT:
      // Events for other windows of the process are ignored.
      if (!window || ev.window.windowID != SDL_GetWindowID(window)) break;
      if (ev.window.event == SDL_WINDOWEVENT_MINIMIZED) {
        minimized = true;
        ToBackground(e);
      } else if (ev.window.event == SDL_WINDOWEVENT_RESTORED || ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        if (minimized) {
          minimized = false;
          FromBackground(e);
        }
      } else if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
        quit = true;
      }
      break;
    case SDL_KEYDOWN: {
      if (ev.key.repeat) break;
      // The key is not added to heldKeys, so its release is ignored further down.
      if (background) {
        FromBackground(e);
        break;
      }
      // Escape pauses instead of reaching the engine as a key; the next key press resumes.
      if (ev.key.keysym.sym == SDLK_ESCAPE) {
        ToBackground(e);
        break;
      }
      std::string name = KeyName(ev.key.keysym.sym);
      if (name.empty() || heldKeys.count(name)) break;
      heldKeys.insert(name);
      in.KeyDown(name);
      break;
    }
    case SDL_KEYUP: {
      std::string name = KeyName(ev.key.keysym.sym);
      // Passed on only when the press was, so the engine does not get a release without one, or a
      // second one after ToBackground.
      if (heldKeys.erase(name)) in.KeyUp(name);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
      // SDL also makes mouse events from touches; those fingers are handled by the finger events
      // and would count twice.
      if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
      if (background) {
        FromBackground(e);
        swallowMouseUp = true;
        break;
      }
      if (mouseHeld || FreePointer() != 0) break;  // a finger holds pointer 0
      mouseHeld = true;
      in.PointerDown(0, MousePosition(ev.button.x, ev.button.y));
      break;
    case SDL_MOUSEBUTTONUP:
      if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
      if (swallowMouseUp) {
        swallowMouseUp = false;
        break;
      }
      if (!mouseHeld) break;
      mouseHeld = false;
      in.PointerUp(0, MousePosition(ev.button.x, ev.button.y));
      break;
    case SDL_MOUSEMOTION: {
      if (ev.motion.which == SDL_TOUCH_MOUSEID || background) break;
      // While a finger holds pointer 0, the mouse must not drag it away.
      bool fingerOnZero = std::any_of(fingers.begin(), fingers.end(), [](auto& f) { return f.second == 0; });
      if (!fingerOnZero) in.PointerMove(0, MousePosition(ev.motion.x, ev.motion.y));
      break;
    }
    case SDL_TEXTINPUT:
      if (!background) in.TextInput(ev.text.text);
      break;
    case SDL_MOUSEWHEEL: {
      if (background || ev.wheel.which == SDL_TOUCH_MOUSEID) break;
      // A flipped wheel reports its values with the sign reversed; this undoes it.
      float k = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f;
      in.Scroll({k * static_cast<float>(ev.wheel.x), k * static_cast<float>(ev.wheel.y)});
      break;
    }
    case SDL_FINGERDOWN: {
      if (background) {
        FromBackground(e);
        // Keeps the finger so that its lifting is dropped. Its movements are dropped too, since it
        // has no entry in fingers.
        swallowedFingers.insert(ev.tfinger.fingerId);
        break;
      }
      if (fingers.count(ev.tfinger.fingerId)) break;
      int p = FreePointer();
      // Stored at once, so that the next finger down gets another number.
      fingers[ev.tfinger.fingerId] = p;
      in.PointerDown(p, FingerPosition(ev.tfinger.x, ev.tfinger.y));
      break;
    }
    case SDL_FINGERMOTION:
      if (auto it = fingers.find(ev.tfinger.fingerId); it != fingers.end())
        in.PointerMove(it->second, FingerPosition(ev.tfinger.x, ev.tfinger.y));
      break;
    case SDL_FINGERUP:
      // The finger that woke the engine was not announced, so its release is not either.
      if (swallowedFingers.erase(ev.tfinger.fingerId)) break;
      if (auto it = fingers.find(ev.tfinger.fingerId); it != fingers.end()) {
        in.PointerUp(it->second, FingerPosition(ev.tfinger.x, ev.tfinger.y));
        fingers.erase(it);
      }
      break;
    default:
      break;
  }
}

// --- SdlBackend ---

SdlBackend::SdlBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here and not in the header because the unique_ptr needs the complete Impl to delete it.
SdlBackend::~SdlBackend() = default;

// Null on failure, with the reason in error when the caller gave one. The half-opened Impl is
// destroyed on the way out, and Close frees what was set up.
std::unique_ptr<SdlBackend> SdlBackend::Create(SdlBackendOptions options, std::string* error) {
  auto impl = std::make_unique<Impl>();
  impl->opt = std::move(options);
  // The frame count is compared after the first frame is drawn, so 0 would not match and no
  // screenshot would be taken.
  if (impl->opt.screenshotFrames < 1) impl->opt.screenshotFrames = 1;
  std::string why;
  if (!impl->Open(why)) {
    if (error) *error = why;
    return nullptr;
  }
  return std::unique_ptr<SdlBackend>(new SdlBackend(std::move(impl)));
}

void SdlBackend::Attach(Engine& engine) {
  impl_->engine = &engine;
  engine.SetScreenSize(impl_->width, impl_->height);
}

void SdlBackend::PollInput(Engine& engine) {
  impl_->engine = &engine;
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) impl_->Handle(ev, engine);
}

void SdlBackend::Draw(Engine& engine) {
  Impl& m = *impl_;
  m.engine = &engine;
  // Puts the engine's screen size back to the logical size if it was changed since the last frame.
  if (engine.screenWidth() != m.width || engine.screenHeight() != m.height) engine.SetScreenSize(m.width, m.height);
  m.device->BeginFrame();
  // With image effects on the cameras that draw the stage and the play field
  // (post-processing, material passes), those two draw into a picture of
  // their own, which the effects then put on the frame, in chain order,
  // under the UI.
  std::vector<ImageEffectPass>& post = m.postPasses;
  m.PostPasses(engine, post);
  // Without OpenGL the effects are dropped, and the world is drawn straight onto the frame.
  if (!m.glDevice) {
    if (!post.empty() && !m.stageSkipReported) {
      LogWarning("the software renderer draws no meshes and no post effects");
      m.stageSkipReported = true;
    }
    post.clear();
  }
  // The two pictures are made once and kept.
  if (!post.empty() && !m.postTarget) m.postTarget = m.glDevice->CreateRenderTarget(m.width, m.height, true);
  // A single pass goes from postTarget straight to the frame and needs no second picture.
  if (post.size() > 1 && !m.postSpare) m.postSpare = m.glDevice->CreateRenderTarget(m.width, m.height, false);
  // When a picture cannot be made, this frame is drawn without effects instead of failing.
  if (!m.postTarget || (post.size() > 1 && !m.postSpare)) post.clear();
  if (!post.empty()) {
    m.glDevice->BindRenderTarget(m.postTarget);
    // The target still holds the last frame, which cameras that cover only a part would leave
    // showing.
    m.glDevice->ClearRenderTarget(Color::black(), true);
  }
  for (Camera* cam : Camera::allCameras()) {
    if (cam->clearFlags == CameraClearFlags::Nothing) continue;
    // Cameras that clear something other than colour paint no background but may still draw the
    // stage.
    if (cam->clearFlags != CameraClearFlags::SolidColor) {
      if (IsStageCamera(engine, cam)) m.DrawStage(engine, *cam);
      continue;
    }
    Rect pr = cam->pixelRect();
    const float top = static_cast<float>(m.height) - (pr.y + pr.height);
    const int x0 = static_cast<int>(std::lround(pr.x)), y0 = static_cast<int>(std::lround(top));
    // The edges are rounded, not the size, so two cameras that meet at 100.5 both round to 101 and
    // leave no gap.
    const int x1 = static_cast<int>(std::lround(pr.x + pr.width)), y1 = static_cast<int>(std::lround(top + pr.height));
    m.device->Fill(PixelRect{x0, y0, x1 - x0, y1 - y0}, cam->backgroundColor);
    if (IsStageCamera(engine, cam)) m.DrawStage(engine, *cam);
  }
  // No triangles are waiting at this point, so the reset loses none.
  m.batchTexture = 0;
  m.DrawWorld(engine);
  if (!post.empty()) {
    m.Flush();
    // The passes take turns between the two pictures. With three passes: postTarget to postSpare,
    // back to postTarget, then to the frame.
    RenderTargetHandle from = m.postTarget, spare = m.postSpare;
    for (size_t i = 0; i < post.size(); ++i) {
      const bool last = i + 1 == post.size();
      // Target 0 is the frame itself, where the last pass must end up and the UI follows.
      m.glDevice->BindRenderTarget(last ? 0 : spare);
      if (post[i].material) {
        if (!m.glDevice->DrawImageEffect(from, *post[i].material) &&
            m.unknownEffectShaders.insert(post[i].material->shader).second)
          LogWarning("image effect shader \"" + post[i].material->shader +
                     "\" is unknown: its pass leaves the picture as it is");
        std::swap(from, spare);
        continue;
      }
      const PostProcessing& p = *post[i].postProcessing;
      PostEffectDraw fx;
      fx.bloom = p.bloom;
      fx.bloomAmount = p.bloomAmount;
      fx.bloomColor = p.bloomColor;
      fx.bloomDiffuse = p.bloomDiffuse;
      fx.bloomThreshold = p.bloomThreshold;
      fx.bloomSoftness = p.bloomSoftness;
      fx.lensDistortion = p.lensDistortion;
      fx.lensDistortionAmount = p.lensDistortionAmount;
      fx.vignette = p.vignette;
      m.glDevice->DrawPostEffects(from, fx);
      std::swap(from, spare);
    }
  }
  // Comes after the effects, so bloom or distortion does not touch the UI.
  m.DrawUi(engine);
  m.Flush();
  m.device->Flush();
  ++m.frames;
  // Taken before Present, since a window's back buffer is not defined afterwards. Frames are
  // already counted up, so screenshotFrames 1 means the first.
  if (!m.opt.screenshotPath.empty() && m.frames == m.opt.screenshotFrames) m.Screenshot();
  if (!m.opt.offscreen) {
    if (m.pace) {
      // No wait for the display here: keep to 60 frames a second.
      const Uint64 freq = SDL_GetPerformanceFrequency(), step = freq / 60;
      const Uint64 now = SDL_GetPerformanceCounter();
      // With a million ticks a second a frame lasts 16666; after 10000 of them 6666 are left,
      // which is a delay of 6 ms.
      if (m.lastPresent && now - m.lastPresent < step)
        SDL_Delay(static_cast<Uint32>((step - (now - m.lastPresent)) * 1000 / freq));
      // Read again after the delay, so the next frame is measured from the end of this wait.
      m.lastPresent = SDL_GetPerformanceCounter();
    }
  }
  m.device->Present();
  // Last, when nothing of this frame needs the cached textures any more.
  m.EvictTexts();
}

bool SdlBackend::QuitRequested() const { return impl_->quit; }
// Reads back only an offscreen picture; with a window the result is an empty image.
RgbaImage SdlBackend::Capture() const { return impl_->opt.offscreen ? impl_->ReadBack() : RgbaImage{}; }
int SdlBackend::framesDrawn() const { return impl_->frames; }
bool SdlBackend::offscreen() const { return impl_->opt.offscreen; }
// Null when the software renderer is in use.
GlRenderer* SdlBackend::glRenderer() const { return impl_->glDevice; }
std::string SdlBackend::rendererName() const { return impl_->device->name(); }
bool SdlBackend::screenshotWritten() const { return impl_->shotWritten; }
const std::string& SdlBackend::screenshotError() const { return impl_->shotError; }
bool SdlBackend::inBackground() const { return impl_->background; }
// 0 when offscreen, even though OpenGL has a hidden window then.
uint32_t SdlBackend::windowId() const {
  return impl_->window && !impl_->opt.offscreen ? SDL_GetWindowID(impl_->window) : 0;
}
const std::filesystem::path& SdlBackend::fontFile() const { return impl_->fontFile; }
void SdlBackend::SetSpriteResolver(SpriteResolver resolver) { impl_->resolver = std::move(resolver); }

// Logs the reason when opening fails and returns null, so the caller has to check.
std::unique_ptr<Backend> MakeSdlBackend(SdlBackendOptions options) {
  std::string why;
  auto backend = SdlBackend::Create(std::move(options), &why);
  if (!backend) LogError("the SDL2 backend does not open: " + why);
  return backend;
}

// Goes by the environment alone and does not try to connect. A variable that is set but empty
// counts as not set.
bool DisplayAvailable() {
  for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* v = std::getenv(var); v && *v) return true;
  return false;
}

}  // namespace engine
