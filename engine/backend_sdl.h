#pragma once
// The SDL2 backend: a window (or an offscreen picture) that draws the scene
// and turns mouse, touch and keys into the engine's input.
//
// Renderer. OpenGL (gl_renderer.h) on SDL's GL context: the window's, or
// offscreen a hidden window of SDL's "offscreen" video driver (Mesa draws
// without a display), so pictures and the window draw alike. Only where a
// machine has no usable OpenGL, or softwareRenderer asks for it, SDL's
// software renderer draws instead, and the log says so.
//
// Picture. The engine's screen is the logical resolution (portrait by
// default), scaled to fit the window with bars where the shapes differ. Each
// frame: the picture is cleared to black; every camera that clears with a
// solid colour (in depth order) fills its rectangle with its background
// colour. Stage cameras (every camera but the main one that clears, with a
// solid colour or depth) then draw the mesh renderers (mesh.h) with depth,
// the scene's fog (render_settings.h) and the global shader values of the
// stage's colour phases ("_MainColor", "_Color1", "_Color2" shade them by
// the way each face turns; "_FogAlpha", "_FogStart", "_FogHeight",
// "_FogHeightRange", "_NoiseHeight", "_FogColor", "_FogMidColor",
// "_FogFarColor" make the height fog; gl_renderer.h gives the formulas); the
// main camera draws no meshes and stage cameras no 2D renderers. When the
// cameras that draw the stage and the play field (stage cameras, then the
// main camera) carry image effects (post-processing with a visible effect,
// or material passes, post_effect_settings.h), the stage and the play field
// are drawn into a picture of their own that goes through those effects in
// chain order onto the frame before the UI, so bright bullets glow and the
// UI stays sharp. The pictures between passes are made once and kept. SDL's
// software renderer draws no meshes and no image effects (logged once).
// Then the renderers (renderer.h) are drawn in their sorting order through
// the main camera's WorldToScreenPoint, so whatever moves the camera's
// transform (a shake) moves the picture; then the UI canvases in the order
// of UiSystem::GraphicsInDrawOrder. Without a main camera only the UI draws.
//   Sprite renderers: the sprite's picture (its rectangle measured in image
//   pixels from the picture's top-left corner; an SVG picture's image pixels
//   are its own width and height, and it is rasterised at the size it covers
//   on the screen) or the sprite's colour, or the shape; colour times the sprite's colour, then the material's fill.
//   Boxes, sprites and polygons project every corner; circles are a disc
//   picture over the object's projected centre and axes (exact for
//   orthographic cameras). Lines and trails are polylines whose widths are
//   world units at each point; particles (and UI particles) are round dots,
//   solid to half their radius and fading out to their edge. Everything is
//   triangles, batched while the texture stays the same; PNG and BMP
//   pictures keep hard texel edges when scaled, SVG pictures are smooth.
//   Small pictures (SVG rasters, PNG and BMP pictures, texts, the disc and
//   the dot) share the pages of two atlases (texture_atlas.h), smooth and
//   hard, so a frame of many pictures draws in few batches.
//   UI: images stretch their sprite over the rect (preserveAspect fits it;
//   Filled shows the left fillAmount of it; Sliced and Tiled draw as Simple),
//   plain colour rects without a picture; texts through SDL2_ttf at fontSize
//   times the canvas's scale factor, wrapped at the rect's width, aligned in
//   the rect by their alignment; alpha is Graphic::EffectiveAlpha. A text's
//   picture is rendered once and kept while it is drawn (only the part of it
//   that shows); texts that changed are rendered before the frame draws.
//   Pictures are PNG, BMP or SVG files in the content packages, read
//   through the content manager (so checked by the manifest) and decoded by
//   SDL2_image (picture.h); a picture that does not load is reported once
//   and its sprite drawn as its colour.
//
// Input. The left mouse button is pointer 0; fingers take pointer 0 when it
// is free, else the lowest free number from 1 up. Positions are logical
// pixels from the bottom-left corner: column x and row (height − 1 − y) of
// SDL's top-down row y. Keys go to Input by SDL's key name in lower case.
//   Escape sends the application to the background: held pointers are
//   cancelled and Engine::SendApplicationPause(true) goes out; the next key
//   press, click or touch (which is not passed on), or the window coming back
//   from being minimised, brings it back with SendApplicationPause(false).
//   Minimising the window also sends it to the background. Closing the
//   window requests the quit.
//
// Screenshots. With a screenshot path the frame numbered screenshotFrames
// (counting from 1) is written as a PNG, then the backend asks to quit
// (unless told not to).
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/picture.h"

namespace engine {

class GlRenderer;
class Sprite;

struct SdlBackendOptions {
  // No window: a picture in memory, drawn with OpenGL through SDL's
  // offscreen video driver (SDL's dummy driver with the software renderer).
  bool offscreen = false;
  int logicalWidth = 540;
  int logicalHeight = 960;
  // The window's size; 0: the logical size scaled to fit the display.
  int windowWidth = 0;
  int windowHeight = 0;
  std::string title = "Absorb";
  // Draw with SDL's software renderer rather than OpenGL (in a window or
  // offscreen), and the video driver a window asks for (empty: SDL's choice).
  bool softwareRenderer = false;
  std::string videoDriver;
  // Window only: present in step with the display (the renderer's vsync;
  // where it has none, each frame waits out the rest of 1/60 s).
  bool vsync = true;
  std::filesystem::path screenshotPath;
  int screenshotFrames = 1;
  bool quitAfterScreenshot = true;
  // The font file; empty or unreadable: fontconfig, then Debian's path.
  std::filesystem::path fontPath;
};

class SdlBackend : public Backend {
 public:
  // Null (with the reason) when SDL cannot open what was asked.
  static std::unique_ptr<SdlBackend> Create(SdlBackendOptions options, std::string* error = nullptr);
  ~SdlBackend() override;

  void Attach(Engine& engine) override;
  void PollInput(Engine& engine) override;
  void Draw(Engine& engine) override;
  bool QuitRequested() const override;

  // The picture as drawn by the last frame, rows from the top (offscreen
  // only; empty for a window).
  RgbaImage Capture() const;
  int framesDrawn() const;
  bool offscreen() const;
  // The screenshot: written, or the reason it could not be.
  bool screenshotWritten() const;
  const std::string& screenshotError() const;
  // Whether Escape or minimising has sent the application to the background.
  bool inBackground() const;
  // The OpenGL renderer the frames draw with; null with SDL's software
  // renderer. Meshes and render targets go through it.
  GlRenderer* glRenderer() const;
  // Which renderer draws, for the log.
  std::string rendererName() const;
  // The SDL window's id (0 offscreen), for events aimed at it.
  uint32_t windowId() const;
  const std::filesystem::path& fontFile() const;

  // How a UI image's sprite name becomes a sprite. By default the name is a
  // content address of a sprite configuration, loaded on first use and kept.
  using SpriteResolver = std::function<Sprite*(const std::string& name)>;
  void SetSpriteResolver(SpriteResolver resolver);

  struct Impl;

 private:
  explicit SdlBackend(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The backend as the engine takes it; null when SDL cannot open it (the
// reason is logged), so the caller can fall back to headless.
std::unique_ptr<Backend> MakeSdlBackend(SdlBackendOptions options);

// Whether a display is there to open a window on (X11 or Wayland).
bool DisplayAvailable();

}  // namespace engine
