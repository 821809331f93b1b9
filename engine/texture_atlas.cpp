/*
 * Packs small pictures into shared page textures and tells where each one lies. Add finds room
 * through a page's packer, opens a new page if none has any, uploads the picture with its border
 * and hands out an id; Region turns that id into texture coordinates, and Remove returns the room.
 * The packer only keeps account of rectangles, so a spot must be freed with the same width it was
 * placed with.
 */
#include "engine/texture_atlas.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

constexpr int kShelfStep = 8;

// Rounds up to the step: 8 stays 8, 9 becomes 16. Pictures of nearly the same height can so reuse
// each other's room.
int ShelfHeight(int h) { return (std::max(1, h) + kShelfStep - 1) / kShelfStep * kShelfStep; }

}  // namespace

AtlasPacker::AtlasPacker(int side) : side_(std::max(1, side)) {}

std::optional<AtlasPacker::Spot> AtlasPacker::Place(int w, int h) {
  if (w < 1 || h < 1 || w > side_ || h > side_) return std::nullopt;
  // The cap matters when the page side is no multiple of 8: on a side of 20, height 18 rounds to
  // 24 and takes 20.
  const int sh = std::min(ShelfHeight(h), side_);
  auto take = [&](Shelf& shelf) -> std::optional<Spot> {
    for (auto it = shelf.free.begin(); it != shelf.free.end(); ++it) {
      if (it->w < w) continue;
      Spot at{it->x, shelf.y};
      it->x += w;
      it->w -= w;
      // The erase invalidates the iterator, which is fine as the function returns without using it
      // again.
      if (it->w == 0) shelf.free.erase(it);
      ++shelf.items;
      ++used_;
      return at;
    }
    return std::nullopt;
  };
  // Its own height class first, then a new shelf, then any taller shelf.
  for (Shelf& shelf : shelves_)
    if (shelf.h == sh)
      if (auto at = take(shelf)) return at;
  if (top_ + sh <= side_) {
    shelves_.push_back({top_, sh, {{0, side_}}, 0});
    top_ += sh;
    // Finds room at once: the new shelf is one free span of the full side, and w was checked
    // against that side.
    return take(shelves_.back());
  }
  for (Shelf& shelf : shelves_)
    if (shelf.h > sh)
      if (auto at = take(shelf)) return at;
  return std::nullopt;
}

void AtlasPacker::Free(Spot at, int w, int) {
  auto shelf = std::find_if(shelves_.begin(), shelves_.end(), [&](const Shelf& s) { return s.y == at.y; });
  if (shelf == shelves_.end() || w < 1 || shelf->items == 0) return;
  std::vector<Span>& free = shelf->free;
  // Keeps the spans sorted by x, which the merging relies on. With 0-10 and 30-50 free, giving
  // back 10-30 joins the right span first, then the left, and leaves 0-50.
  auto next = std::lower_bound(free.begin(), free.end(), at.x, [](const Span& s, int x) { return s.x < x; });
  next = free.insert(next, {at.x, w});
  if (next + 1 != free.end() && next->x + next->w == (next + 1)->x) {
    next->w += (next + 1)->w;
    free.erase(next + 1);
  }
  if (next != free.begin() && (next - 1)->x + (next - 1)->w == next->x) {
    (next - 1)->w += next->w;
    free.erase(next);
  }
  --shelf->items;
  --used_;
  // Empty shelves at the bottom give their height back.
  while (!shelves_.empty() && shelves_.back().items == 0) {
    // An empty shelf with used ones below it keeps its height until those are popped as well.
    top_ = shelves_.back().y;
    shelves_.pop_back();
  }
}

// maxSide_ is computed from pageSide_, so pageSide_ must stay declared before it. The 2 taken off
// leaves room for the border on both sides.
TextureAtlas::TextureAtlas(RenderDevice& device, bool smooth, int pageSide, int maxSide, int maxPages)
    : device_(device),
      smooth_(smooth),
      pageSide_(std::clamp(pageSide, 16, kMaxPictureSide)),
      maxSide_(std::clamp(maxSide, 1, pageSide_ - 2)),
      maxPages_(std::max(1, maxPages)) {}

TextureAtlas::~TextureAtlas() {
  for (Page& p : pages_) device_.DestroyTexture(p.texture);
}

int TextureAtlas::pages() const {
  return static_cast<int>(std::count_if(pages_.begin(), pages_.end(), [](const Page& p) { return p.texture != 0; }));
}

std::optional<size_t> TextureAtlas::NewPage() {
  size_t slot = pages_.size();
  for (size_t i = 0; i < pages_.size(); ++i)
    if (!pages_[i].texture) {
      slot = i;
      break;
    }
  // Slots of pages given back are filled first, so the list grows only while all its pages are in
  // use, and its size can be held against the limit.
  if (slot == pages_.size() && static_cast<int>(pages_.size()) >= maxPages_) return std::nullopt;
  Page page;
  page.texture = device_.CreateTexture(RgbaImage(pageSide_, pageSide_), smooth_);
  if (!page.texture) return std::nullopt;
  page.packer = std::make_unique<AtlasPacker>(pageSide_);
  if (slot == pages_.size()) pages_.push_back(std::move(page));
  else pages_[slot] = std::move(page);
  return slot;
}

TextureAtlas::Id TextureAtlas::Add(const RgbaImage& image) {
  if (image.empty() || image.width > maxSide_ || image.height > maxSide_) return 0;
  const int w = image.width + 2, h = image.height + 2;
  Entry e;
  bool placed = false;
  for (size_t i = 0; i < pages_.size() && !placed; ++i) {
    if (!pages_[i].texture) continue;
    if (auto at = pages_[i].packer->Place(w, h)) {
      e.page = i;
      e.at = *at;
      placed = true;
    }
  }
  if (!placed) {
    auto page = NewPage();
    if (!page) return 0;
    auto at = pages_[*page].packer->Place(w, h);
    if (!at) return 0;
    e.page = *page;
    e.at = *at;
  }
  e.w = w;
  e.h = h;
  // The picture with its edge copied around it.
  scratch_ = RgbaImage(w, h);
  const size_t row = static_cast<size_t>(image.width) * 4, out = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y) {
    // Rows outside the picture repeat its nearest row: for a height of 3, rows 0 to 4 read source
    // rows 0, 0, 1, 2, 2.
    const int sy = std::clamp(y - 1, 0, image.height - 1);
    const uint8_t* src = image.pixels.data() + static_cast<size_t>(sy) * row;
    uint8_t* dst = scratch_.pixels.data() + static_cast<size_t>(y) * out;
    std::memcpy(dst + 4, src, row);
    std::memcpy(dst, src, 4);
    std::memcpy(dst + out - 4, src + row - 4, 4);
  }
  // No entry exists yet, so a failed upload has only the spot to give back.
  if (!device_.UpdateTexture(pages_[e.page].texture, e.at.x, e.at.y, scratch_)) {
    pages_[e.page].packer->Free(e.at, w, h);
    return 0;
  }
  Id id;
  if (!freeIds_.empty()) {
    // Ids are reused, last freed first, so one kept after Remove may come to name another picture.
    id = freeIds_.back();
    freeIds_.pop_back();
    entries_[id - 1] = e;
  } else {
    entries_.push_back(e);
    id = static_cast<Id>(entries_.size());
  }
  ++count_;
  return id;
}

void TextureAtlas::Remove(Id id) {
  if (id == 0 || id > entries_.size() || !entries_[id - 1]) return;
  const Entry e = *entries_[id - 1];
  entries_[id - 1].reset();
  freeIds_.push_back(id);
  --count_;
  Page& page = pages_[e.page];
  page.packer->Free(e.at, e.w, e.h);
  if (e.page != 0 && page.packer->used() == 0) {
    device_.DestroyTexture(page.texture);
    // The emptied slot stays in the list because entries refer to their pages by index.
    page = Page{};
  }
}

AtlasRegion TextureAtlas::Region(Id id) const {
  if (id == 0 || id > entries_.size() || !entries_[id - 1]) return {};
  const Entry& e = *entries_[id - 1];
  const float side = static_cast<float>(pageSide_);
  AtlasRegion r;
  r.texture = pages_[e.page].texture;
  // Steps inside the border: on a page of side 1024, a picture 64 wide placed at x 0 has w 66 and
  // spans 1/1024 to 65/1024.
  r.u0 = static_cast<float>(e.at.x + 1) / side;
  r.v0 = static_cast<float>(e.at.y + 1) / side;
  r.u1 = static_cast<float>(e.at.x + e.w - 1) / side;
  r.v1 = static_cast<float>(e.at.y + e.h - 1) / side;
  return r;
}

}  // namespace engine
