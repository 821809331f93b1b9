#include "engine/png.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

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

TEST(PngTest, ChecksumsMatchTheirKnownValues) {
  const char* text = "123456789";
  EXPECT_EQ(engine::Crc32(reinterpret_cast<const uint8_t*>(text), 9), 0xcbf43926u);
  const char* wiki = "Wikipedia";
  EXPECT_EQ(engine::Adler32(reinterpret_cast<const uint8_t*>(wiki), 9), 0x11e60398u);
}

// Sizes that fit one stored block and ones that need several (65535 bytes
// each).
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

// A header that claims a huge picture (with a correct checksum) is refused
// before anything that size is allocated; so is an interlaced one.
TEST(PngTest, HugeOrInterlacedHeadersAreRefused) {
  auto withHeader = [](uint32_t w, uint32_t h, uint8_t interlace) {
    RgbaImage one(1, 1);
    std::string png = EncodePng(one);
    auto put = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    put(16, w);
    put(20, h);
    png[28] = static_cast<char>(interlace);
    uint32_t crc = engine::Crc32(reinterpret_cast<const uint8_t*>(png.data()) + 12, 17);
    put(29, crc);
    return png;
  };
  RgbaImage img;
  std::string error;
  EXPECT_FALSE(DecodePng(withHeader(100000, 100000, 0), img, &error));
  EXPECT_NE(error.find("too large"), std::string::npos) << error;
  EXPECT_FALSE(DecodePng(withHeader(1, 1, 1), img, &error));
  EXPECT_NE(error.find("interlaced"), std::string::npos) << error;
  EXPECT_TRUE(DecodePng(withHeader(1, 1, 0), img, &error)) << error;
}

}  // namespace
