#include "engine/picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using engine::DecodePicture;
using engine::DecodePng;
using engine::EncodePng;
using engine::RgbaImage;

std::string FromHex(const char* hex) {
  std::string out;
  for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) out.push_back(static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
  return out;
}

// A 16x16 RGB picture, pixel (x, y) = (16x, 16y, 16(x xor y)), its rows with
// every filter kind, compressed with dynamic codes by a common zlib.
const char* kFilteredRgb =
    "89504e470d0a1a0a0000000d494844520000001000000010080200000090916836000001134944415478da8d91416d04310c45ff767af0d110"
    "02211072dca3210482210442201842200442200482213433a3aedad5b63b92f5f565c58a9e1e0030382044c48424908cacd08252510dd6d03af"
    "ac098980ebf8199e18c78313fd601388207d8aff40d211039118e4c6ffbe77e8db083ec53bfcb392ff7222c298846c969554196a8128a8c2ad"
    "dc49bcc2e754899d25cec869c79ff655ccc13daafe786fb9d6871c7834c8832911215222632a246d48906d13cb94f683ff89ef2afbd195b0b5"
    "6a2d56453ccb375b5512c548b6668c6ddf2309d96dce486d60e8be7e8dbfe302d60055770fb6df779bf41f5a0397dcfb7fd617afcb0fb7f776"
    "79fc147f49e9656b7ec55bd14d7baf87de94ddde3f030d743c7170ba4c2ff40f2b6ca0000000049454e44ae426082";

// 3x1, 4-bit palette red, green, blue; green at alpha 128.
const char* kPalette4 =
    "89504e470d0a1a0a0000000d4948445200000003000000010403000000e9ce098700000009504c5445ff000000ff000000ff2d4acd8a000000"
    "0274524e53ff80080fb36a0000000b4944415478da636054000000250022e98287e50000000049454e44ae426082";

TEST(PngTest, WrittenPicturesReadBackTheSame) {
  for (auto [w, h] : {std::pair{1, 1}, std::pair{3, 7}, std::pair{200, 100}, std::pair{300, 300}}) {
    RgbaImage img(w, h);
    for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<uint8_t>(i * 31 + i / 7);
    RgbaImage back;
    std::string error;
    ASSERT_TRUE(DecodePng(EncodePng(img), back, &error)) << w << "x" << h << ": " << error;
    EXPECT_EQ(back.width, w);
    EXPECT_EQ(back.height, h);
    EXPECT_EQ(back.pixels, img.pixels) << w << "x" << h;
  }
}

TEST(PngTest, ReadsFilteredRowsAndDynamicCodes) {
  RgbaImage img;
  std::string error;
  ASSERT_TRUE(DecodePng(FromHex(kFilteredRgb), img, &error)) << error;
  ASSERT_EQ(img.width, 16);
  ASSERT_EQ(img.height, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint8_t* p = img.At(x, y);
      ASSERT_EQ(p[0], x * 16) << x << "," << y;
      ASSERT_EQ(p[1], y * 16) << x << "," << y;
      ASSERT_EQ(p[2], ((x ^ y) * 16) & 255) << x << "," << y;
      ASSERT_EQ(p[3], 255);
    }
}

TEST(PngTest, ReadsPackedPaletteWithTransparency) {
  RgbaImage img;
  ASSERT_TRUE(DecodePng(FromHex(kPalette4), img));
  ASSERT_EQ(img.width, 3);
  const uint8_t expected[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 255}};
  for (int x = 0; x < 3; ++x) EXPECT_EQ(std::memcmp(img.At(x, 0), expected[x], 4), 0) << x;
}

// Every cut of a good file, and files damaged in one place, read as errors.
TEST(PngTest, DamagedFilesAreRefusedWithAReason) {
  const std::string good = FromHex(kFilteredRgb);
  RgbaImage img;
  for (size_t n = 0; n < good.size(); ++n) {
    std::string error;
    EXPECT_FALSE(DecodePng(good.substr(0, n), img, &error)) << n;
    EXPECT_FALSE(error.empty()) << n;
  }
  struct Case {
    const char* name;
    size_t at;
    char value;
  };
  const Case cases[] = {
      {"signature", 1, 'X'},
      {"header checksum", 29, 0},
      {"image data", 50, 0x55},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    bad[c.at] = c.value;
    std::string error;
    EXPECT_FALSE(DecodePng(bad, img, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  EXPECT_TRUE(img.empty());  // nothing was handed out
}

// A header that claims a huge picture is refused before anything that size
// is allocated.
TEST(PngTest, HugeHeadersAreRefused) {
  auto withSize = [](uint32_t w, uint32_t h) {
    std::string png = EncodePng(RgbaImage(1, 1));
    for (int i = 0; i < 4; ++i) {
      png[16 + i] = static_cast<char>(w >> (24 - 8 * i));
      png[20 + i] = static_cast<char>(h >> (24 - 8 * i));
    }
    return png;
  };
  RgbaImage img;
  std::string error;
  EXPECT_FALSE(DecodePng(withSize(100000, 100000), img, &error));
  EXPECT_NE(error.find("8192"), std::string::npos) << error;
  EXPECT_FALSE(DecodePng(withSize(0, 1), img, &error));
  EXPECT_TRUE(DecodePng(withSize(1, 1), img, &error)) << error;
}

// A 2:1 view box: the left half red, the right half blue.
const char* kHalves =
    "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\" "
    "viewBox=\"0 0 2 1\"><rect x=\"0\" y=\"0\" width=\"1\" height=\"1\" fill=\"#ff0000\"/>"
    "<rect x=\"1\" y=\"0\" width=\"1\" height=\"1\" fill=\"#0000ff\"/></svg>";

// An SVG reads at its own size, or rasterised at the size asked for with its
// view box stretched over it.
TEST(SvgTest, RasterisesAtItsOwnSizeOrTheSizeAskedFor) {
  struct Case {
    int askW, askH, wantW, wantH;
  } cases[] = {{0, 0, 20, 10}, {64, 32, 64, 32}, {200, 100, 200, 100}};
  for (const Case& c : cases) {
    RgbaImage img;
    std::string error;
    ASSERT_TRUE(DecodePicture(kHalves, img, &error, c.askW, c.askH)) << error;
    ASSERT_EQ(img.width, c.wantW);
    ASSERT_EQ(img.height, c.wantH);
    const uint8_t* left = img.At(c.wantW / 4, c.wantH / 2);
    const uint8_t* right = img.At(c.wantW * 3 / 4, c.wantH / 2);
    EXPECT_EQ(left[0], 255);
    EXPECT_EQ(left[2], 0);
    EXPECT_EQ(left[3], 255);
    EXPECT_EQ(right[0], 0);
    EXPECT_EQ(right[2], 255) << c.askW;
  }
  // Without a view box, the own width and height become one.
  const std::string noBox = engine::ResizeSvg("<svg width=\"4px\" height='2'><g/></svg>", 8, 4);
  EXPECT_EQ(noBox, "<svg width=\"8\" height=\"4\" viewBox=\"0 0 4.000000 2.000000\"><g/></svg>");
}

TEST(SvgTest, UnsizedHugeOrBrokenSvgsAreRefused) {
  const char* cases[] = {
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"1\" height=\"1\"/></svg>",  // no size at all
      "<svg width=\"100000\" height=\"100000\"></svg>",                                     // too large
      "<svg width=\"10\" height=\"10",                                                      // cut short
      "not a picture",
  };
  for (const char* c : cases) {
    RgbaImage img;
    std::string error;
    EXPECT_FALSE(DecodePicture(c, img, &error)) << c;
    EXPECT_FALSE(error.empty()) << c;
  }
  RgbaImage img;
  std::string error;
  EXPECT_FALSE(DecodePicture(kHalves, img, &error, 100000, 10));
  EXPECT_NE(error.find("8192"), std::string::npos) << error;
}

}  // namespace
