/*
 * Draws the engine's triangles, fills and textures through an SDL_Renderer, into either a window
 * or a memory surface. Textures are known to callers by number and looked up in a map. Triangles
 * gathers geometry under one texture and Flush hands it to SDL; upright rectangles skip the batch
 * and are drawn directly. Because paint order matters, whatever changes the texture, the clip or a
 * pending texture's pixels flushes first. A frame starts with BeginFrame and ends with Present,
 * and ReadBack returns what has been drawn.
 */
#include "engine/renderer_device.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace engine {

namespace {

// Values that are not finite become 0, infinity included, since rounding them to an integer has no
// defined result. 0.5 gives 127.5, which rounds to 128.
Uint8 Channel(float v) { return static_cast<Uint8>(std::lround(mathf::Clamp01(std::isfinite(v) ? v : 0) * 255)); }

// Owns its textures but only borrows the renderer and the surface. The renderer must outlive the
// device, whose destructor still destroys textures made with it.
class SdlRendererDevice : public RenderDevice {
 public:
  SdlRendererDevice(SDL_Renderer* r, SDL_Surface* s, int w, int h) : renderer_(r), surface_(s), width_(w), height_(h) {}
  ~SdlRendererDevice() override {
    for (auto& [h, t] : textures_) SDL_DestroyTexture(t);
  }

  std::string name() const override { return "SDL's software renderer"; }

  TextureHandle CreateTexture(const RgbaImage& image, bool smooth) override {
    // 0 reports failure, and as a texture number it means plain colour.
    if (image.empty()) return 0;
    // The surface only wraps the image's pixels, without a copy, and the cast merely fits SDL's
    // signature. It is freed as soon as the texture has its own copy.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image.pixels.data()), image.width,
                                                        image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) return 0;
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
    SDL_FreeSurface(s);
    if (!t) return 0;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    const TextureHandle h = next_++;
    textures_[h] = t;
    return h;
  }

  void DestroyTexture(TextureHandle texture) override {
    auto it = textures_.find(texture);
    if (it == textures_.end()) return;
    // Gathered triangles still need this texture, so they are drawn before it goes.
    if (batchTexture_ == texture) Flush();
    SDL_DestroyTexture(it->second);
    textures_.erase(it);
  }

  bool UpdateTexture(TextureHandle texture, int x, int y, const RgbaImage& image) override {
    auto it = textures_.find(texture);
    if (it == textures_.end() || image.empty()) return false;
    Uint32 format = 0;
    int tw = 0, th = 0;
    if (SDL_QueryTexture(it->second, &format, nullptr, &tw, &th) != 0) return false;
    // Subtracting keeps the sum x + width from overflowing. A 64 wide image in a 256 wide texture
    // may start at 192 at most; an image larger than the texture gives a negative limit and is
    // refused.
    if (x < 0 || y < 0 || x > tw - image.width || y > th - image.height) return false;
    // Triangles gathered earlier must show the old pixels.
    if (batchTexture_ == texture) Flush();
    // The texture keeps the pixels in its own format.
    const int pitch = image.width * SDL_BYTESPERPIXEL(format);
    // The buffer is a member so that repeated updates reuse its memory.
    converted_.resize(static_cast<size_t>(pitch) * static_cast<size_t>(image.height));
    if (SDL_ConvertPixels(image.width, image.height, SDL_PIXELFORMAT_RGBA32, image.pixels.data(), image.width * 4,
                          format, converted_.data(), pitch) != 0)
      return false;
    const SDL_Rect at{x, y, image.width, image.height};
    return SDL_UpdateTexture(it->second, &at, converted_.data(), pitch) == 0;
  }

  void BeginFrame() override {
    // Geometry left from an unfinished frame is dropped, not drawn.
    verts_.clear();
    indices_.clear();
    // SetClip skips a clip equal to the remembered one, so this and SDL's own clip must be reset
    // together.
    clip_.reset();
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }

  void Fill(const PixelRect& rect, Color c) override {
    Flush();
    // Without blending the colour replaces what is there, and its alpha is ignored.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, Channel(c.r), Channel(c.g), Channel(c.b), 255);
    SDL_Rect r{rect.x, rect.y, rect.w, rect.h};
    SDL_RenderFillRect(renderer_, &r);
  }

  void Triangles(TextureHandle texture, std::span<const DrawVertex> vertices,
                 std::span<const uint32_t> indices) override {
    if (indices.empty()) return;
    // A batch has a single texture, so a change draws the old batch first.
    if (texture != batchTexture_) {
      Flush();
      batchTexture_ = texture;
    }
    const int base = static_cast<int>(verts_.size());
    for (const DrawVertex& v : vertices) verts_.push_back({{v.x, v.y}, {v.r, v.g, v.b, v.a}, {v.u, v.v}});
    size_t i = 0;
    // Upright rectangles of one colour are copied or filled (SDL's fast
    // paths); everything else goes through its triangles.
    while (i < indices.size()) {
      if (i + 6 <= indices.size() && Upright(vertices, indices.subspan(i, 6))) {
        Rectangle(vertices, indices.subspan(i, 6));
        i += 6;
        continue;
      }
      if (indices[i] < vertices.size()) indices_.push_back(base + static_cast<int>(indices[i]));
      ++i;
    }
  }

  void SetClip(const std::optional<PixelRect>& clip) override {
    // Setting the same clip again must not split the batch.
    if (clip == clip_) return;
    // What was gathered so far belongs under the former clip.
    Flush();
    clip_ = clip;
    if (clip) {
      SDL_Rect r{clip->x, clip->y, clip->w, clip->h};
      SDL_RenderSetClipRect(renderer_, &r);
    } else {
      SDL_RenderSetClipRect(renderer_, nullptr);
    }
  }

  void Flush() override {
    if (indices_.empty()) return;
    auto it = textures_.find(batchTexture_);
    // A number that is not in the map, 0 included, draws with vertex colours alone.
    SDL_Texture* t = it == textures_.end() ? nullptr : it->second;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer_, t, verts_.data(), static_cast<int>(verts_.size()), indices_.data(),
                       static_cast<int>(indices_.size()));
    verts_.clear();
    indices_.clear();
  }

  RgbaImage ReadBack() override {
    Flush();
    // SDL queues commands of its own; they must run before the surface's memory holds the picture.
    SDL_RenderFlush(renderer_);
    RgbaImage img;
    if (surface_) {
      img = RgbaImage(surface_->w, surface_->h);
      SDL_LockSurface(surface_);
      for (int y = 0; y < surface_->h; ++y) {
        // Rows are stepped by pitch because they may be padded. Each pixel is read as a Uint32, so
        // the surface needs a 32-bit format.
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const uint8_t*>(surface_->pixels) +
                                                          static_cast<size_t>(y) * static_cast<size_t>(surface_->pitch));
        uint8_t* out = img.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(surface_->w) * 4;
        for (int x = 0; x < surface_->w; ++x) {
          Uint8 r, g, b, a;
          SDL_GetRGBA(row[x], surface_->format, &r, &g, &b, &a);
          out[4 * x] = r;
          out[4 * x + 1] = g;
          out[4 * x + 2] = b;
          out[4 * x + 3] = 255;  // the screen is opaque
        }
      }
      SDL_UnlockSurface(surface_);
      return img;
    }
    // With no surface the pixels come from SDL itself; on failure the caller gets an empty image.
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return img;
    img = RgbaImage(w, h);
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, img.pixels.data(), w * 4) != 0) return {};
    // Sets each fourth byte, the alpha, so both ways of reading return an opaque picture.
    for (size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
    return img;
  }

  void Present() override {
    Flush();
    // A memory surface has nothing to show, so finishing SDL's queue is enough.
    if (surface_) {
      SDL_RenderFlush(renderer_);
      return;
    }
    SDL_RenderPresent(renderer_);
  }

 private:
  // Six indices a, b, c, a, c, d of a rectangle with sides along the axes,
  // its texture upright along them too, in one colour.
  static bool Upright(std::span<const DrawVertex> v, std::span<const uint32_t> q) {
    if (q[3] != q[0] || q[4] != q[2]) return false;
    // Must come before the corners are fetched below, as the indices come from the caller.
    for (uint32_t k : q)
      if (k >= v.size()) return false;
    const DrawVertex &a = v[q[0]], &b = v[q[1]], &c = v[q[2]], &d = v[q[5]];
    auto same = [](const DrawVertex& x, const DrawVertex& y) {
      return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    };
    // A direct copy takes one tint for the whole rectangle, so corners of differing colours need
    // triangles.
    if (!same(a, b) || !same(a, c) || !same(a, d)) return false;
    // Holds for corners such as (0,0), (10,0), (10,5), (0,5). The comparisons are exact, so a
    // slightly rotated rectangle goes through triangles, as does one whose first side is vertical.
    const bool alongX = a.y == b.y && b.x == c.x && c.y == d.y && d.x == a.x && a.v == b.v && b.u == c.u &&
                        c.v == d.v && d.u == a.u;
    return alongX && a.x != b.x && a.y != d.y;
  }
  void Rectangle(std::span<const DrawVertex> v, std::span<const uint32_t> q) {
    // Triangles gathered earlier lie beneath this rectangle and must reach SDL first.
    Flush();
    const DrawVertex &a = v[q[0]], &c = v[q[2]];
    // a and c are opposite corners in either order, hence the minimum and the absolute size.
    SDL_FRect dst{std::min(a.x, c.x), std::min(a.y, c.y), std::fabs(c.x - a.x), std::fabs(c.y - a.y)};
    auto it = textures_.find(batchTexture_);
    if (it == textures_.end()) {
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(renderer_, a.r, a.g, a.b, a.a);
      SDL_RenderFillRectF(renderer_, &dst);
      return;
    }
    int tw = 0, th = 0;
    SDL_QueryTexture(it->second, nullptr, nullptr, &tw, &th);
    const float u0 = std::min(a.u, c.u), u1 = std::max(a.u, c.u), v0 = std::min(a.v, c.v), v1 = std::max(a.v, c.v);
    // Turns texture coordinates into pixels: 0.25 to 0.75 of a 64 wide texture gives x 16 and
    // width 32. The width and height are at least 1, as an empty source would draw nothing.
    SDL_Rect src{static_cast<int>(std::lround(u0 * static_cast<float>(tw))),
                 static_cast<int>(std::lround(v0 * static_cast<float>(th))),
                 std::max(1, static_cast<int>(std::lround((u1 - u0) * static_cast<float>(tw)))),
                 std::max(1, static_cast<int>(std::lround((v1 - v0) * static_cast<float>(th))))};
    // Texture coordinates running against the picture's axes mirror it.
    int flip = SDL_FLIP_NONE;
    // Sorting the corners lost their direction, so it is recovered here: x from 10 to 0 while u
    // goes 0 to 1 gives a negative product and a mirrored copy.
    if ((c.x - a.x) * (c.u - a.u) < 0) flip |= SDL_FLIP_HORIZONTAL;
    if ((c.y - a.y) * (c.v - a.v) < 0) flip |= SDL_FLIP_VERTICAL;
    SDL_SetTextureColorMod(it->second, a.r, a.g, a.b);
    SDL_SetTextureAlphaMod(it->second, a.a);
    SDL_RenderCopyExF(renderer_, it->second, &src, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
    // The tint is kept in the texture, so it is set back to neutral for later draws.
    SDL_SetTextureColorMod(it->second, 255, 255, 255);
    SDL_SetTextureAlphaMod(it->second, 255);
  }

  SDL_Renderer* renderer_;
  SDL_Surface* surface_;
  int width_, height_;
  std::unordered_map<TextureHandle, SDL_Texture*> textures_;
  // Starts at 1 because 0 stands for no texture.
  TextureHandle next_ = 1;
  TextureHandle batchTexture_ = 0;
  std::vector<SDL_Vertex> verts_;
  std::vector<int> indices_;
  // The clip SDL currently has; empty means the whole target.
  std::optional<PixelRect> clip_;
  std::vector<uint8_t> converted_;
};

}  // namespace

// The caller keeps ownership of both pointers. A null surface selects presenting through the
// renderer and reading back through SDL.
std::unique_ptr<RenderDevice> MakeSdlRendererDevice(SDL_Renderer* renderer, SDL_Surface* surface, int width,
                                                    int height) {
  return std::make_unique<SdlRendererDevice>(renderer, surface, width, height);
}

}  // namespace engine
