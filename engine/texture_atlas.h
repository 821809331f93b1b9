#pragma once
// Small pictures packed into shared textures (pages), so that sprites and
// texts of different pictures batch into one draw.
//
// AtlasPacker places rectangles on a square page in shelves: a rectangle goes
// on the first shelf of its height class (heights rounded up to a multiple of
// 8) with a free span wide enough, else on a new shelf under the others.
// Freed spans merge with their neighbours; a shelf left empty at the bottom
// of the page gives its height back. No rectangle overlaps another.
//
// TextureAtlas keeps pages of a RenderDevice. Each picture gets a border of
// one texel copied from its edge, so that a smooth (bilinear) texture samples
// its edge as a texture of its own would (clamped); its region's texture
// coordinates cover the picture itself. A picture larger than maxSide, or one
// that finds no room on maxPages pages, is not taken: the caller draws it
// from a texture of its own. A page that holds nothing (but the first) is
// given back to the device.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/picture.h"
#include "engine/renderer_device.h"

namespace engine {

class AtlasPacker {
 public:
  struct Spot {
    int x = 0, y = 0;
  };
  explicit AtlasPacker(int side);
  // Where a w x h rectangle goes; nothing when it does not fit.
  std::optional<Spot> Place(int w, int h);
  // Gives the rectangle placed at the spot with that size back.
  void Free(Spot at, int w, int h);
  int side() const { return side_; }
  // Rectangles placed and not freed.
  int used() const { return used_; }

 private:
  struct Span {
    int x = 0, w = 0;
  };
  struct Shelf {
    int y = 0, h = 0;
    std::vector<Span> free;  // in order of x, never touching
    int items = 0;
  };
  int side_;
  int top_ = 0;  // the height the shelves take
  int used_ = 0;
  std::vector<Shelf> shelves_;
};

struct AtlasRegion {
  TextureHandle texture = 0;
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;  // the picture's corners, top-left and bottom-right
  // Texture coordinates of the picture's own (0..1 from its top-left) on the page.
  float U(float u) const { return u0 + (u1 - u0) * u; }
  float V(float v) const { return v0 + (v1 - v0) * v; }
};

class TextureAtlas {
 public:
  using Id = uint32_t;  // 0: none

  TextureAtlas(RenderDevice& device, bool smooth, int pageSide = 1024, int maxSide = 256, int maxPages = 4);
  ~TextureAtlas();
  TextureAtlas(const TextureAtlas&) = delete;
  TextureAtlas& operator=(const TextureAtlas&) = delete;

  // Puts the picture on a page; 0 when it is too large or finds no room.
  Id Add(const RgbaImage& image);
  void Remove(Id id);
  // The picture's place; texture 0 for an unknown id.
  AtlasRegion Region(Id id) const;
  // Pages made and not given back.
  int pages() const;
  int pictures() const { return count_; }

 private:
  struct Page {
    TextureHandle texture = 0;
    std::unique_ptr<AtlasPacker> packer;
  };
  struct Entry {
    size_t page = 0;
    AtlasPacker::Spot at;
    int w = 0, h = 0;  // with the border
  };
  std::optional<size_t> NewPage();

  RenderDevice& device_;
  bool smooth_;
  int pageSide_, maxSide_, maxPages_;
  std::vector<Page> pages_;  // a page given back keeps its slot, empty
  std::vector<std::optional<Entry>> entries_;  // by id - 1
  std::vector<Id> freeIds_;
  int count_ = 0;
  RgbaImage scratch_;
};

}  // namespace engine
