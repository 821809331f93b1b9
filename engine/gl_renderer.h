#pragma once
// The OpenGL renderer: OpenGL 3.3 core (or OpenGL ES 3.0) through libepoxy,
// on the GL context of an SDL window (a hidden one with SDL's "offscreen"
// driver when there is no display). Shaders of our own.
//
// The frame is drawn into the picture: a render target of the logical size
// with a colour and a depth buffer. Presenting scales it into the window,
// with black bars where the shapes differ; reading back reads the picture.
//
// 2D: RenderDevice's triangles (renderer_device.h), batched by texture and
// clip, no depth test.
//
// Meshes: DrawMesh draws a vertex buffer with a material, a model matrix and
// a view-projection (a camera's projectionMatrix() * worldToCameraMatrix()),
// depth-tested against the depth buffer of the target it draws into; it
// flushes the 2D batch first, so it lands in drawing order.
//
// Shading: a vertex with a normal takes the three object colours by the
// direction it faces: mainColor where it faces up or down, color1 where it
// faces sideways (x), color2 where it faces along z (towards or away from
// the camera), weighted by the squared normal's parts; a colour's alpha is
// how strongly it tints (0: not at all). A vertex without a normal takes
// mainColor alone.
//
// Fog, in this order after the shading:
//   depth d01 = 1 − f, with f the scene's distance fog factor
//     (render_settings.h) at the eye distance; 0 without scene fog;
//   height fog: below heightFogLevel (raised or lowered over the world's x-z
//     by a fixed noise of amplitude noiseHeight / 2) the surface fogs fully,
//     thinning out over heightFogRange above it; it gathers with depth from
//     fogStart on: amount = height × fogAlpha × clamp((d01 − fogStart) /
//     (1 − fogStart)), in the colour heightFogColor near, heightFogMidColor
//     at d01 0.5 and heightFogFarColor at the far end (each by its alpha);
//   then the scene's distance fog: lerp(fog colour, surface, f).
//
// Post effects: DrawPostEffects draws a target's picture into the bound one
// through bloom, lens distortion and vignette (post_effect_settings.h). The
// bloom works on linear light: the bright part (gamma brightness above the
// threshold, soft knee) of a half-size copy, taken down to the size where a
// nine-tap Gaussian reaches the radius, blurred across and down there, and
// added to the picture's linear colour before it goes back to gamma, so
// light only ever adds. Its pictures are kept between frames and remade only
// when the source's size changes.
//
// Material passes: DrawImageEffect draws a target's picture into the bound
// one through a full-screen shader named by the material (kImageEffectShaders);
// an unknown shader copies the picture unchanged.
//
// Render targets: offscreen pictures of their own size (colour, and depth
// when asked), for post effects. While one is bound, 2D triangles and meshes
// draw into it; its colour texture can then be drawn like any texture. GL
// keeps a target's rows bottom-up, so its texture's v runs from the bottom:
// draw it with v flipped (v = 1 at the top of the quad).
//
// Fixed state, no clock: the same calls draw the same picture to the byte.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/material.h"
#include "engine/renderer_device.h"

namespace engine {

struct MeshVertex {
  Vector3 position;
  Vector2 uv;  // 0..1 from the top-left of the texture
  Color color = Color::white();
  Vector3 normal{0, 0, 0};  // zero: no direction, flat shading
};

enum class MeshFogMode : int { Off = 0, Linear = 1, Exponential = 2, ExponentialSquared = 3 };

struct MeshFog {
  MeshFogMode mode = MeshFogMode::Off;
  float density = 0;
  float start = 0, end = 1;
  Color color = Color::black();
  Vector3 eye{0, 0, 0};  // the camera's position: fog grows with the distance from it
  float fogAlpha = 0;
  float fogStart = 0;
  float heightFogLevel = 0;
  float heightFogRange = 1;
  float noiseHeight = 0;
  Color heightFogColor{0, 0, 0, 0};
  Color heightFogMidColor{0, 0, 0, 0};
  Color heightFogFarColor{0, 0, 0, 0};
  // The three object colours (see Shading above).
  Color mainColor{0, 0, 0, 0};
  Color color1{0, 0, 0, 0};
  Color color2{0, 0, 0, 0};
};

struct MeshDraw {
  std::span<const MeshVertex> vertices;
  // Triangles as indices into the vertices; empty: the vertices in threes.
  std::span<const uint32_t> indices;
  // Drawn colour = vertex colour × the material's "_Color" (white without
  // the value or the material) × the texture (plain white when 0).
  const Material* material = nullptr;
  TextureHandle texture = 0;
  Matrix4x4 model = Matrix4x4::identity();
  Matrix4x4 viewProjection = Matrix4x4::identity();
  bool depthTest = true;    // less-or-equal against the target's depth
  bool depthWrite = true;
  bool blend = false;       // source alpha over, like the 2D triangles
  MeshFog fog;
};

struct PostEffectDraw {
  bool bloom = false;
  float bloomAmount = 0;
  Color bloomColor = Color::white();
  float bloomDiffuse = 0;    // blur radius in 1/10 of the picture's height
  float bloomThreshold = 1;
  float bloomSoftness = 0;
  bool lensDistortion = false;
  float lensDistortionAmount = 0;
  bool vignette = false;
};

using RenderTargetHandle = uint32_t;  // 0: the picture

// The full-screen shaders a material pass can name:
//   "Hidden/ShockWave": a ring spreading from the viewport point "_Center"
//     (x, y), its radius "_time" (in picture heights), pushing the picture
//     outwards across a band "_Width" wide (0.08 when unset) by "_Strength"
//     (0.03 when unset), fading as it spreads.
//   "Hidden/Copy": the picture as it is.
inline constexpr const char* kImageEffectShaders[] = {"Hidden/ShockWave", "Hidden/Copy"};

class GlRenderer : public RenderDevice {
 public:
  // On the window's current GL context; null with the reason when its GL is
  // too old or the shaders do not build.
  static std::unique_ptr<GlRenderer> Create(SDL_Window* window, int width, int height, std::string* error = nullptr);
  ~GlRenderer() override;

  std::string name() const override;
  TextureHandle CreateTexture(const RgbaImage& image, bool smooth = false) override;
  void DestroyTexture(TextureHandle texture) override;
  bool UpdateTexture(TextureHandle texture, int x, int y, const RgbaImage& image) override;
  void BeginFrame() override;
  void Fill(const PixelRect& rect, Color color) override;
  void Triangles(TextureHandle texture, std::span<const DrawVertex> vertices,
                 std::span<const uint32_t> indices) override;
  void SetClip(const std::optional<PixelRect>& clip) override;
  void Flush() override;
  RgbaImage ReadBack() override;
  void Present() override;

  void DrawMesh(const MeshDraw& draw);

  // 0 when it cannot be made (sizes 1..8192).
  RenderTargetHandle CreateRenderTarget(int width, int height, bool depth);
  void DestroyRenderTarget(RenderTargetHandle target);
  TextureHandle RenderTargetTexture(RenderTargetHandle target) const;
  // Later drawing goes into the target (0: the picture), without a clip.
  void BindRenderTarget(RenderTargetHandle target);
  // Clears the bound target's colour (and its depth to the far plane).
  void ClearRenderTarget(Color color, bool depth = true);

  // Draws the source target's colour over the whole bound target (0: the
  // picture) through the effects; the source must not be the bound target.
  void DrawPostEffects(RenderTargetHandle source, const PostEffectDraw& effects);
  // Draws the source target's colour over the whole bound target through the
  // material's full-screen shader (the source is its "_MainTex"); the
  // source must not be the bound target. False when the shader is unknown:
  // the picture is then copied as it is.
  bool DrawImageEffect(RenderTargetHandle source, const Material& material);

  // Draw calls since the frame began (for measuring batching).
  int drawCalls() const;

  struct Impl;

 private:
  explicit GlRenderer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
