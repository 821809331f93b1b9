#pragma once
// Pictures in memory and in files, through SDL2_image: PNG, BMP and SVG in,
// PNG out. An SVG can be rasterised at the size it is drawn: its view box
// (or, without one, its own width and height) is stretched over the pixels
// asked for. A damaged or unsupported file, or one larger than the limits
// below, reads as an error, never a crash.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Pixels in rows from the top, 4 bytes each (red, green, blue, alpha).
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  RgbaImage() = default;
  RgbaImage(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0) {}
  bool empty() const { return width <= 0 || height <= 0; }
  // The pixel at column x and row y from the top; null outside the image.
  const uint8_t* At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
    return &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
  }
};

// Pictures from outside are at most this many pixels on a side.
inline constexpr int kMaxPictureSide = 8192;

bool IsSvg(std::string_view bytes);
// A PNG, BMP or SVG picture. For an SVG, a width and height above zero
// rasterise it at that size; zero takes its own size. False with a reason
// when the bytes are none of these, are damaged, or pass the size limit.
bool DecodePicture(std::string_view bytes, RgbaImage& out, std::string* error = nullptr, int width = 0,
                   int height = 0);
// A PNG picture only (screenshots read back).
bool DecodePng(std::string_view bytes, RgbaImage& out, std::string* error = nullptr);
// The PNG file's bytes; empty when the image cannot be encoded.
std::string EncodePng(const RgbaImage& image);
// Writes the image as a PNG; false with a reason when the file cannot be written.
bool WritePngFile(const std::filesystem::path& path, const RgbaImage& image, std::string* error = nullptr);

// The SVG text with its root element sized width x height pixels over its
// view box; empty when it has no root element or no size to take a view box
// from.
std::string ResizeSvg(std::string_view svg, int width, int height);

}  // namespace engine
