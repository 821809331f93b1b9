/*
 * Turns PNG, BMP and SVG bytes into RGBA rows through SDL2_image, and RGBA rows back into PNG
 * bytes. DecodePicture tells the format from the content, checks the size before a loader runs,
 * and passes the loaded surface to FromSurface, which copies the pixels out and frees it. SVG text
 * is first rewritten by ResizeSvg, so that the loader rasterises it at the wanted size. EncodePng
 * writes into a string through a hand-made SDL stream, and WritePngFile puts that string in a
 * file. Failures return false or an empty string, with the reason passed through Fail where the
 * caller can take one.
 */
#include "engine/picture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace engine {

namespace {

bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

// The caller makes sure that four bytes exist from `at`. Each byte goes through unsigned char
// first, because a plain char of 0x80 or more may be negative and would fill the upper bits with
// ones.
uint32_t BigEndian32(std::string_view b, size_t at) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

int32_t LittleEndian32(std::string_view b, size_t at) {
  uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
               (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8) |
               (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16) |
               (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
  int32_t out;
  // Copying the bits keeps the sign: FF FF FF FF reads as -1. DecodePicture needs this for BMP
  // heights, which may be negative.
  std::memcpy(&out, &v, sizeof out);
  return out;
}

bool IsPng(std::string_view b) { return b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0; }
bool IsBmp(std::string_view b) { return b.size() >= 2 && b[0] == 'B' && b[1] == 'M'; }

// Takes 64 bits so that an unsigned PNG side above the int range stays a large positive number and
// is refused, not wrapped to a negative one.
bool SideOk(int64_t side) { return side >= 1 && side <= kMaxPictureSide; }

// The root element: where "<svg" starts and where its tag ends (at '>' or "/>").
struct SvgRoot {
  size_t begin = 0, attrsEnd = 0;
  struct Attr {
    std::string name, value;
    size_t begin = 0, end = 0;  // the raw text of the attribute
  };
  std::vector<Attr> attrs;
  // The first attribute wins when a name occurs twice. The pointer leads into `attrs`, so it holds
  // only while that vector is unchanged.
  const Attr* Find(std::string_view name) const {
    for (const Attr& a : attrs)
      if (a.name == name) return &a;
    return nullptr;
  }
};

bool FindSvgRoot(std::string_view s, SvgRoot& root) {
  size_t at = 0;
  while ((at = s.find("<svg", at)) != std::string_view::npos) {
    char next = at + 4 < s.size() ? s[at + 4] : '\0';
    if (std::isspace(static_cast<unsigned char>(next)) || next == '>' || next == '/') break;
    at += 4;
  }
  if (at == std::string_view::npos) return false;
  root.begin = at;
  size_t i = at + 4;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i >= s.size()) return false;
    // Looked at only where an attribute could start; a '>' or '/' inside a quoted value was
    // already passed together with that value.
    if (s[i] == '>' || s[i] == '/') {
      root.attrsEnd = i;
      return true;
    }
    SvgRoot::Attr a;
    a.begin = i;
    while (i < s.size() && s[i] != '=' && s[i] != '>' && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    a.name = std::string(s.substr(a.begin, i - a.begin));
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    // An attribute without '=' is kept with an empty value; one with '=' must have a quoted value,
    // or the whole root is refused.
    if (i < s.size() && s[i] == '=') {
      ++i;
      while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
      if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) return false;
      const char quote = s[i++];
      size_t close = s.find(quote, i);
      if (close == std::string_view::npos) return false;
      a.value = std::string(s.substr(i, close - i));
      i = close + 1;
    }
    a.end = i;
    // Happens when the text has '=' where a name should start.
    if (a.name.empty()) return false;
    root.attrs.push_back(std::move(a));
  }
  return false;
}

// A length in user units ("64", "64px"); negative when it is none.
float SvgLength(const std::string& v) {
  const char* p = v.c_str();
  char* end = nullptr;
  float f = std::strtof(p, &end);
  // `end == p` means that no number was read. The unit is tested afterwards: "64px" gives 64,
  // while "50%" and "10em" give -1 because they depend on something outside the attribute.
  if (end == p || !std::isfinite(f) || f <= 0) return -1;
  std::string_view unit(end);
  while (!unit.empty() && std::isspace(static_cast<unsigned char>(unit.back()))) unit.remove_suffix(1);
  return unit.empty() || unit == "px" ? f : -1;
}

// The SVG's own size in pixels: width and height, else its view box.
bool SvgOwnSize(std::string_view svg, int& w, int& h) {
  SvgRoot root;
  if (!FindSvgRoot(svg, root)) return false;
  const SvgRoot::Attr* aw = root.Find("width");
  const SvgRoot::Attr* ah = root.Find("height");
  float fw = aw ? SvgLength(aw->value) : -1, fh = ah ? SvgLength(ah->value) : -1;
  // Width and height count only as a pair; when either is missing or unreadable, both sides come
  // from the view box.
  if (!(fw > 0 && fh > 0)) {
    const SvgRoot::Attr* vb = root.Find("viewBox");
    float box[4] = {0, 0, -1, -1};
    // The separators are read but not stored, so four numbers make the count 4: "0 0 24 16" gives
    // a width of 24 and a height of 16.
    if (!vb || std::sscanf(vb->value.c_str(), "%f%*[ ,]%f%*[ ,]%f%*[ ,]%f", &box[0], &box[1], &box[2], &box[3]) != 4)
      return false;
    fw = box[2];
    fh = box[3];
  }
  // Written as a negated test so that a NaN from the view box fails too.
  if (!(fw > 0 && fh > 0)) return false;
  // Past the limit reads as one more than it, for the caller to refuse.
  w = fw > kMaxPictureSide ? kMaxPictureSide + 1 : std::max(1, static_cast<int>(std::lround(fw)));
  // A side that rounds to 0 becomes 1, so 0.3 gives 1 pixel.
  h = fh > kMaxPictureSide ? kMaxPictureSide + 1 : std::max(1, static_cast<int>(std::lround(fh)));
  return true;
}

// Takes over `loaded` and frees it on every path. A null surface means that the loader failed, so
// callers pass its result on unchecked.
bool FromSurface(SDL_Surface* loaded, RgbaImage& out, std::string* error) {
  if (!loaded) {
    const char* why = IMG_GetError();
    return Fail(error, why && *why ? why : "the picture does not decode");
  }
  // RGBA32 names the byte order in memory, red first, on little- and big-endian machines alike,
  // which is the order RgbaImage keeps.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!rgba) return Fail(error, SDL_GetError());
  out = RgbaImage(rgba->w, rgba->h);
  SDL_LockSurface(rgba);
  // Copied row by row because a surface's pitch may be larger than width * 4, while `out` has no
  // padding between rows.
  for (int y = 0; y < rgba->h; ++y)
    std::memcpy(out.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(rgba->w) * 4,
                static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * static_cast<size_t>(rgba->pitch),
                static_cast<size_t>(rgba->w) * 4);
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return true;
}

// The stream reads the caller's memory without copying it, so the bytes must stay alive until the
// stream is closed.
SDL_RWops* Reader(std::string_view bytes) {
  return SDL_RWFromConstMem(bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), INT32_MAX)));
}

}  // namespace

bool IsSvg(std::string_view bytes) {
  // Looking for "<svg" near the start avoids a search through a large file of another kind. The
  // parse still gets the whole text, since the root tag may end after these 4096 bytes.
  std::string_view head = bytes.substr(0, 4096);
  SvgRoot root;
  return head.find("<svg") != std::string_view::npos && FindSvgRoot(bytes, root);
}

std::string ResizeSvg(std::string_view svg, int width, int height) {
  SvgRoot root;
  if (width < 1 || height < 1 || !FindSvgRoot(svg, root)) return {};
  std::string viewBox;
  if (!root.Find("viewBox")) {
    int w = 0, h = 0;
    // Without a view box this succeeds only when width and height both read as lengths, which is
    // why `aw` and `ah` are used below without a null test.
    if (!SvgOwnSize(svg, w, h)) return {};
    const SvgRoot::Attr* aw = root.Find("width");
    const SvgRoot::Attr* ah = root.Find("height");
    viewBox = " viewBox=\"0 0 " + std::to_string(SvgLength(aw->value)) + " " + std::to_string(SvgLength(ah->value)) +
              "\"";
  }
  std::string out(svg.substr(0, root.begin + 4));
  for (const SvgRoot::Attr& a : root.attrs) {
    if (a.name == "width" || a.name == "height") continue;
    out += ' ';
    out += svg.substr(a.begin, a.end - a.begin);
  }
  out += " width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"" + viewBox;
  // The rest begins with the '>' or '/' that ended the attributes, so the tag closes as it did
  // before.
  out += svg.substr(root.attrsEnd);
  return out;
}

bool DecodePicture(std::string_view bytes, RgbaImage& out, std::string* error, int width, int height) {
  if (IsPng(bytes)) {
    // A whole file ends with its end chunk; one cut short is damaged even
    // where its pixels would read.
    static constexpr std::string_view kEnd("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    // 24 bytes reach to the end of the height: 8 of signature, 8 of chunk length and type, then 4
    // each for width and height, at 16 and 20.
    if (bytes.size() < 24 || bytes.substr(bytes.size() - kEnd.size()) != kEnd)
      return Fail(error, "a PNG picture cut short");
    if (!SideOk(BigEndian32(bytes, 16)) || !SideOk(BigEndian32(bytes, 20)))
      return Fail(error, "a PNG picture more than " + std::to_string(kMaxPictureSide) + " pixels on a side or empty");
    SDL_RWops* rw = Reader(bytes);
    SDL_Surface* s = IMG_LoadPNG_RW(rw);
    SDL_RWclose(rw);
    return FromSurface(s, out, error);
  }
  if (IsBmp(bytes)) {
    if (bytes.size() < 26) return Fail(error, "a BMP picture cut short");
    // A BMP height is negative when its rows run from the top. It is widened before std::abs
    // because the lowest 32-bit value has no positive counterpart in 32 bits.
    if (!SideOk(LittleEndian32(bytes, 18)) || !SideOk(std::abs(static_cast<int64_t>(LittleEndian32(bytes, 22)))))
      return Fail(error, "a BMP picture more than " + std::to_string(kMaxPictureSide) + " pixels on a side or empty");
    SDL_RWops* rw = Reader(bytes);
    SDL_Surface* s = IMG_LoadBMP_RW(rw);
    SDL_RWclose(rw);
    return FromSurface(s, out, error);
  }
  if (IsSvg(bytes)) {
    // One side at zero or below replaces both with the picture's own size.
    if (width <= 0 || height <= 0) {
      if (!SvgOwnSize(bytes, width, height)) return Fail(error, "an SVG picture without a size of its own");
    }
    if (!SideOk(width) || !SideOk(height))
      return Fail(error, "an SVG picture more than " + std::to_string(kMaxPictureSide) + " pixels on a side");
    // Kept in a named variable because the stream made below reads from it.
    const std::string sized = ResizeSvg(bytes, width, height);
    if (sized.empty()) return Fail(error, "an SVG picture whose root element does not read");
    SDL_RWops* rw = Reader(sized);
    SDL_Surface* s = IMG_LoadSVG_RW(rw);
    SDL_RWclose(rw);
    return FromSurface(s, out, error);
  }
  return Fail(error, "not a PNG, BMP or SVG picture");
}

bool DecodePng(std::string_view bytes, RgbaImage& out, std::string* error) {
  if (!IsPng(bytes)) return Fail(error, "not a PNG picture");
  return DecodePicture(bytes, out, error);
}

std::string EncodePng(const RgbaImage& image) {
  // SDL is given a bare pointer, so the buffer must have exactly the size that width and height
  // promise.
  if (image.empty() || image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
    return {};
  // The surface borrows the image's pixels; freeing it leaves them alone. Saving only reads them,
  // which is what makes the const_cast acceptable.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image.pixels.data()), image.width,
                                                      image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!s) return {};
  std::string out;
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) {
    SDL_FreeSurface(s);
    return {};
  }
  rw->type = SDL_RWOPS_UNKNOWN;
  // The stream appends to the local `out`, so it must be closed before this function returns.
  rw->hidden.unknown.data1 = &out;
  rw->size = [](SDL_RWops* ctx) -> Sint64 { return static_cast<Sint64>(static_cast<std::string*>(ctx->hidden.unknown.data1)->size()); };
  rw->seek = [](SDL_RWops* ctx, Sint64, int whence) -> Sint64 {
    // Only "where am I" and "the end" are asked for while writing.
    auto* str = static_cast<std::string*>(ctx->hidden.unknown.data1);
    return whence == RW_SEEK_CUR || whence == RW_SEEK_END ? static_cast<Sint64>(str->size()) : -1;
  };
  rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
  rw->write = [](SDL_RWops* ctx, const void* p, size_t size, size_t n) -> size_t {
    static_cast<std::string*>(ctx->hidden.unknown.data1)->append(static_cast<const char*>(p), size * n);
    // SDL expects the number of objects written, not the number of bytes.
    return n;
  };
  rw->close = [](SDL_RWops* ctx) -> int {
    SDL_FreeRW(ctx);
    return 0;
  };
  // The 1 hands the stream over: the save closes it, which runs the close function above, so it
  // must not be closed again here.
  const int rc = IMG_SavePNG_RW(s, rw, 1);
  SDL_FreeSurface(s);
  if (rc != 0) return {};
  return out;
}

bool WritePngFile(const std::filesystem::path& path, const RgbaImage& image, std::string* error) {
  // Encoding comes before opening, since opening truncates: a picture that does not encode leaves
  // an existing file as it was.
  const std::string bytes = EncodePng(image);
  if (bytes.empty()) return Fail(error, std::string("the picture does not encode: ") + IMG_GetError());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return Fail(error, "cannot open " + path.string() + " for writing");
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so the test after it also catches a write that fails at
  // the very end.
  f.close();
  if (!f) return Fail(error, "cannot write " + path.string());
  return true;
}

}  // namespace engine
