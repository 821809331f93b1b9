#pragma once
// What the SDL2 backend draws a frame with. The backend turns the scene into
// triangles in picture pixels (x to the right, y down from the top-left
// corner); a device owns the textures and puts the triangles on the picture.
// Two devices: the OpenGL renderer (gl_renderer.h), and SDL's software
// renderer for a machine without OpenGL.
//
// Every device draws the same way: triangles blend over the picture (source
// alpha over, alpha accumulating), colour = texel × vertex colour; texture 0
// is plain white. Triangles come out in the order they were given, batched
// for as long as the texture and the clip stay the same. The same calls give
// the same picture to the byte.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/math.h"
#include "engine/picture.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Window;

namespace engine {

struct DrawVertex {
  float x = 0, y = 0;               // picture pixels
  uint8_t r = 255, g = 255, b = 255, a = 255;
  float u = 0, v = 0;               // texture coordinates, 0..1 from the top-left
};

// Whole pixels from the top-left corner.
struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PixelRect&) const = default;
};

using TextureHandle = uint32_t;  // 0: none (plain white)

class RenderDevice {
 public:
  virtual ~RenderDevice() = default;
  // For the log: which renderer draws.
  virtual std::string name() const = 0;
  // A texture of the picture; 0 when it cannot be made. Smooth textures
  // blend neighbouring texels when scaled; others keep hard texel edges.
  virtual TextureHandle CreateTexture(const RgbaImage& image, bool smooth = false) = 0;
  virtual void DestroyTexture(TextureHandle texture) = 0;
  // Replaces the texels of the texture under the picture placed with its
  // top-left corner at column x, row y; false when it does not lie within.
  virtual bool UpdateTexture(TextureHandle texture, int x, int y, const RgbaImage& image) = 0;
  // Starts a frame: the picture cleared to opaque black, no clip.
  virtual void BeginFrame() = 0;
  // Replaces the pixels of the rectangle with the colour (opaque).
  virtual void Fill(const PixelRect& rect, Color color) = 0;
  virtual void Triangles(TextureHandle texture, std::span<const DrawVertex> vertices,
                         std::span<const uint32_t> indices) = 0;
  // Drawing from here on stays within the rectangle (none: the whole picture).
  virtual void SetClip(const std::optional<PixelRect>& clip) = 0;
  // Draws what is batched.
  virtual void Flush() = 0;
  // The picture as drawn so far, rows from the top, alpha 255.
  virtual RgbaImage ReadBack() = 0;
  // Shows the frame in the window (nothing offscreen).
  virtual void Present() = 0;
};

// SDL's software renderer drawing into the surface (offscreen) or the
// window's renderer; the device owns neither.
std::unique_ptr<RenderDevice> MakeSdlRendererDevice(SDL_Renderer* renderer, SDL_Surface* surface, int width,
                                                    int height);

}  // namespace engine
