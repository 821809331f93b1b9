/*
 * Checks rectangle packing on one square page and a texture atlas that puts bordered pictures onto
 * such pages. The packer tests keep their own list of what was placed and compare it pair by pair.
 * The atlas test uses a device that stores textures in memory, so a region can be followed from
 * its handle and coordinates back to the numbered pixels of its picture. The atlas lives in an
 * inner scope and ends before the device, whose texture map must then be empty.
 */
#include "engine/texture_atlas.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/random.h"

namespace {

using engine::AtlasPacker;
using engine::RgbaImage;
using engine::TextureAtlas;
using engine::TextureHandle;

// Free takes the size as well as the spot, so the two are kept together.
struct Placed {
  AtlasPacker::Spot at;
  int w, h;
};

// Intervals are half open, so rectangles that only touch are apart: with x 0, width 10 beside x
// 10, the test 10 < 10 fails.
bool Overlap(const Placed& a, const Placed& b) {
  return a.at.x < b.at.x + b.w && b.at.x < a.at.x + a.w && a.at.y < b.at.y + b.h && b.at.y < a.at.y + a.h;
}

// Compares each pair once and checks the page bounds. A failed ASSERT leaves this helper but not
// the test that called it.
void ExpectApart(const std::vector<Placed>& all, int side) {
  for (size_t i = 0; i < all.size(); ++i) {
    const Placed& p = all[i];
    ASSERT_TRUE(p.at.x >= 0 && p.at.y >= 0 && p.at.x + p.w <= side && p.at.y + p.h <= side) << i;
    for (size_t j = i + 1; j < all.size(); ++j) ASSERT_FALSE(Overlap(p, all[j])) << i << " and " << j;
  }
}

// Rectangles of mixed sizes fill the page without overlapping; freed room
// is taken again, and a page emptied whole takes a rectangle of its size.
TEST(AtlasPackerTest, PlacesApartReusesFreedRoomAndEmptiesWhole) {
  constexpr int kSide = 256;
  AtlasPacker packer(kSide);
  engine::Random rnd(7);
  std::vector<Placed> all;
  int misses = 0;
  // Misses add up over the whole run and are not reset by a success, so small rectangles keep
  // filling gaps until twenty have been refused.
  while (misses < 20) {
    const int w = rnd.Range(1, 60), h = rnd.Range(1, 40);
    if (auto at = packer.Place(w, h)) all.push_back({*at, w, h});
    else ++misses;
  }
  ASSERT_GT(all.size(), 30u);
  ExpectApart(all, kSide);
  EXPECT_EQ(packer.used(), static_cast<int>(all.size()));

  // Every other one goes; as many of the same sizes fit again.
  std::vector<Placed> kept, gone;
  // Odd indexes are freed and even ones stay, which leaves holes scattered between live
  // rectangles.
  for (size_t i = 0; i < all.size(); ++i) (i % 2 ? gone : kept).push_back(all[i]);
  for (const Placed& p : gone) packer.Free(p.at, p.w, p.h);
  for (const Placed& p : gone) {
    auto at = packer.Place(p.w, p.h);
    ASSERT_TRUE(at) << p.w << "x" << p.h;
    kept.push_back({*at, p.w, p.h});
  }
  ExpectApart(kept, kSide);

  for (const Placed& p : kept) packer.Free(p.at, p.w, p.h);
  EXPECT_EQ(packer.used(), 0);
  // A rectangle of the full side fits only if the freed pieces have joined into one empty page
  // again.
  EXPECT_TRUE(packer.Place(kSide, kSide));
}

TEST(AtlasPackerTest, RefusesWhatCannotFit) {
  AtlasPacker packer(64);
  for (auto [w, h] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{65, 1}, std::pair{1, 65}, std::pair{-3, 5}})
    EXPECT_FALSE(packer.Place(w, h)) << w << "x" << h;
  // Four rows stay free under 64 x 60, too few for a height of 8.
  EXPECT_TRUE(packer.Place(64, 60));
  EXPECT_FALSE(packer.Place(8, 8)) << "the page is full";
  // Relies on the first rectangle having gone to the page's corner, as the spot Place returned was
  // not kept.
  packer.Free({0, 0}, 64, 60);
  EXPECT_TRUE(packer.Place(8, 8));
}

// A device that keeps its textures as pictures in memory.
class MemoryDevice : public engine::RenderDevice {
 public:
  std::map<TextureHandle, RgbaImage> textures;
  // Handles start at 1 because 0 stands for no texture, which is what the region of a removed
  // picture reports.
  TextureHandle next = 1;
  int made = 0;
  std::string name() const override { return "memory"; }
  TextureHandle CreateTexture(const RgbaImage& image, bool) override {
    ++made;
    textures[next] = image;
    return next++;
  }
  void DestroyTexture(TextureHandle t) override { textures.erase(t); }
  // Refuses a picture that would cross the texture's edge before writing, so the row copies stay
  // inside the pixel array.
  bool UpdateTexture(TextureHandle t, int x, int y, const RgbaImage& image) override {
    auto it = textures.find(t);
    if (it == textures.end() || x < 0 || y < 0 || x + image.width > it->second.width ||
        y + image.height > it->second.height)
      return false;
    // Rows are copied one at a time because the two widths differ. At x 1, y 2 in a 64 wide
    // texture the first row lands at byte (2 * 64 + 1) * 4 = 516.
    for (int row = 0; row < image.height; ++row)
      std::copy_n(image.At(0, row), image.width * 4, &it->second.pixels[((y + row) * it->second.width + x) * 4]);
    return true;
  }
  void BeginFrame() override {}
  void Fill(const engine::PixelRect&, engine::Color) override {}
  void Triangles(TextureHandle, std::span<const engine::DrawVertex>, std::span<const uint32_t>) override {}
  void SetClip(const std::optional<engine::PixelRect>&) override {}
  void Flush() override {}
  RgbaImage ReadBack() override { return {}; }
  void Present() override {}
};

// Each pixel carries its own column and row and the picture's tag, so one texel tells which
// picture and which place it came from. Columns and rows fit a byte up to a side of 256.
RgbaImage Numbered(int w, int h, uint8_t tag) {
  RgbaImage img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &img.pixels[(y * w + x) * 4];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = tag;
      p[3] = 255;
    }
  return img;
}

// The texel a texture coordinate falls in.
const uint8_t* Texel(const RgbaImage& page, float u, float v) {
  return page.At(static_cast<int>(u * static_cast<float>(page.width)), static_cast<int>(v * static_cast<float>(page.height)));
}

// A picture's region shows its own pixels, with its edge copied one texel
// around it; too large a picture is refused, and a full atlas takes pages
// up to its limit, giving back the ones emptied.
TEST(TextureAtlasTest, RegionsShowThePicturesAndPagesComeAndGo) {
  MemoryDevice device;
  {
    // The pages have side 64, a picture may be up to 30 on a side, and there are at most two
    // pages.
    TextureAtlas atlas(device, true, 64, 30, 2);
    EXPECT_EQ(atlas.Add(Numbered(31, 4, 1)), 0u) << "larger than the atlas takes";
    std::vector<TextureAtlas::Id> ids;
    for (uint8_t tag = 1; tag <= 40; ++tag) {
      TextureAtlas::Id id = atlas.Add(Numbered(20, 12, tag));
      if (!id) break;
      ids.push_back(id);
    }
    // 22 x 14 with the border: two across, four shelves of 16 down, two pages.
    ASSERT_EQ(ids.size(), 16u);
    EXPECT_EQ(atlas.pages(), 2);
    for (size_t i = 0; i < ids.size(); ++i) {
      const engine::AtlasRegion r = atlas.Region(ids[i]);
      const RgbaImage& page = device.textures.at(r.texture);
      const float du = 1.f / 64.f;
      // Half a texel inward aims at a texel's centre, so rounding cannot pick a neighbour.
      const uint8_t* first = Texel(page, r.U(0) + du / 2, r.V(0) + du / 2);
      const uint8_t* last = Texel(page, r.U(1) - du / 2, r.V(1) - du / 2);
      ASSERT_TRUE(first && last);
      EXPECT_EQ((std::vector<int>{first[0], first[1], first[2]}), (std::vector<int>{0, 0, static_cast<int>(i + 1)}));
      EXPECT_EQ((std::vector<int>{last[0], last[1], last[2]}), (std::vector<int>{19, 11, static_cast<int>(i + 1)}));
      const uint8_t* border = Texel(page, r.U(0) - du / 2, r.V(1) + du / 2);  // below the bottom-left corner
      // The border's corner repeats the nearest pixel, column 0 of the last row, 11.
      EXPECT_EQ((std::vector<int>{border[0], border[1], border[2]}), (std::vector<int>{0, 11, static_cast<int>(i + 1)}));
    }
    EXPECT_EQ(atlas.Add(Numbered(20, 12, 99)), 0u) << "both pages are full";
    // The first eight pictures fill page one, so the ids from 8 on are the whole of page two.
    for (size_t i = 8; i < ids.size(); ++i) atlas.Remove(ids[i]);
    EXPECT_EQ(atlas.pages(), 1) << "the emptied second page is given back";
    EXPECT_EQ(atlas.Region(ids[9]).texture, 0u);
    atlas.Remove(ids[0]);
    EXPECT_NE(atlas.Add(Numbered(20, 12, 13)), 0u) << "into the room the first one left";
    EXPECT_EQ(atlas.pages(), 1);
    // Sixteen less the eight of page two, less one removed, plus one added.
    EXPECT_EQ(atlas.pictures(), 8);
  }
  EXPECT_TRUE(device.textures.empty()) << "the atlas gives its pages back";
}

}  // namespace
