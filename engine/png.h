#pragma once
// PNG files without outside libraries: writing (8-bit RGBA, the image data in
// stored deflate blocks, so no compressor is needed) and reading (8-bit
// grey, grey with alpha, RGB, RGBA and palette images, 1/2/4-bit grey and
// palette, not interlaced), which is what screenshots and sprite pictures
// need. A damaged or unsupported file reads as an error, never a crash.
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

// The CRC-32 of PNG chunks and the Adler-32 of zlib streams.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
uint32_t Adler32(const uint8_t* data, size_t size, uint32_t adler = 1);

// The file's bytes.
std::string EncodePng(const RgbaImage& image);
// False with a reason when the bytes are not a PNG this reader takes.
bool DecodePng(std::string_view bytes, RgbaImage& out, std::string* error = nullptr);
// Writes the image; false with a reason when the file cannot be written.
bool WritePngFile(const std::filesystem::path& path, const RgbaImage& image, std::string* error = nullptr);

}  // namespace engine
