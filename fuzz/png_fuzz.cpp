// Pictures (PNG, BMP, SVG): the sprite pictures of downloaded packages.
#include <cstdlib>
#include <string>

#include "engine/picture.h"
#include "fuzz/harness.h"

FUZZ_TARGET(png) {
  engine::RgbaImage image;
  std::string error;
  if (!engine::DecodePicture(fuzz::Text(data, size), image, &error)) return 0;
  if (image.empty() || image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4) std::abort();
  // What we write must read back as the same picture.
  if (image.pixels.size() > (size_t{1} << 20)) return 0;
  engine::RgbaImage again;
  if (!engine::DecodePng(engine::EncodePng(image), again, &error)) std::abort();
  if (again.width != image.width || again.height != image.height || again.pixels != image.pixels) std::abort();
  return 0;
}
