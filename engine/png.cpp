/*
 * Reads and writes PNG files with code of its own, down to the inflate step and the checksums.
 * DecodePng walks the chunks and checks their CRCs, joins the image data, lets Inflater unpack it
 * into exactly the bytes the header calls for, undoes the row filters and expands each pixel to
 * RGBA. The header must come first, because the meaning of later chunks depends on its colour
 * type. EncodePng goes the other way without compressing: it wraps unfiltered rows in stored
 * blocks. WritePngFile saves that result to disk.
 */
#include "engine/png.h"

#include <array>
#include <cstring>
#include <fstream>

namespace engine {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Larger pictures are refused rather than allocated.
constexpr uint64_t kMaxPixels = 8192ull * 8192ull;

// The table is built on the first call and kept. Each entry is the effect of one byte on the
// checksum, so Crc32 needs one lookup per byte instead of eight bit steps.
const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      // Shifts the lowest bit out and mixes in the bit-reversed polynomial when it was 1. For n =
      // 128 the first seven steps only shift it down to 1, and the eighth gives 0xedb88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

// Most significant byte first, as PNG and the zlib checksum want it: 258 becomes 00 00 01 02. The
// lengths inside stored blocks run the other way, so EncodePng writes those by hand.
void PutU32(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

// The caller makes sure that four bytes can be read.
uint32_t GetU32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void PutChunk(std::string& out, const char type[4], const std::string& data) {
  // The length counts the data alone, while the checksum covers type and data; hence the two are
  // joined in `body` first.
  PutU32(out, static_cast<uint32_t>(data.size()));
  std::string body(type, 4);
  body += data;
  out += body;
  PutU32(out, Crc32(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

// --- Inflate (RFC 1951), with the output bounded by what the image needs ---

struct Huffman {
  // `count[n]` is how many codes are n bits long, and `symbol` lists the symbols by code length
  // and, within a length, by value. Decode needs no more than these two, since canonical codes
  // follow from the lengths.
  uint16_t count[16] = {};
  uint16_t symbol[320] = {};
};

// One object unpacks one stream: the read position and the leftover bits carry over from block to
// block. `limit` caps the output, so a small input cannot swell past what the image needs.
class Inflater {
 public:
  Inflater(const uint8_t* in, size_t size, size_t limit) : in_(in), size_(size), limit_(limit) {}

  bool Run(std::vector<uint8_t>& out, std::string& error) {
    out_ = &out;
    int last = 0;
    do {
      if (!Bits(1, last)) return Fail(error, "the image data ends early");
      int type = 0;
      if (!Bits(2, type)) return Fail(error, "the image data ends early");
      bool ok = false;
      if (type == 0) ok = Stored(error);
      else if (type == 1) ok = Fixed(error);
      else if (type == 2) ok = Dynamic(error);
      else return Fail(error, "the image data has a bad block type");
      if (!ok) return false;
    } while (!last);
    // Bits fetches a byte only when it runs short, so the bits left over belong to a byte already
    // counted. `pos_` is therefore the first byte after the stream, where DecodePng looks for the
    // checksum.
    consumed_ = pos_;
    return true;
  }
  size_t consumed() const { return consumed_; }

 private:
  static bool Fail(std::string& error, const char* what) {
    if (error.empty()) error = what;
    return false;
  }

  // Takes bits from the low end of each byte. With 0xB5 (10110101) a request for 3 gives 101, or
  // 5, and leaves 10110 for the next call. Asking for 0 bits gives 0 and reads nothing. After a
  // success fewer than 8 bits remain, so even the largest request here, 13, fits in 32 bits.
  bool Bits(int need, int& value) {
    uint32_t v = bitBuf_;
    while (bitCount_ < need) {
      if (pos_ >= size_) return false;
      v |= uint32_t{in_[pos_++]} << bitCount_;
      bitCount_ += 8;
    }
    bitBuf_ = v >> need;
    bitCount_ -= need;
    value = static_cast<int>(v & ((1u << need) - 1));
    return true;
  }

  bool Put(uint8_t b) {
    if (out_->size() >= limit_) return false;
    out_->push_back(b);
    return true;
  }

  bool Stored(std::string& error) {
    // A stored block starts on a byte boundary, so the rest of the current byte is thrown away.
    bitBuf_ = 0;
    bitCount_ = 0;
    if (pos_ + 4 > size_) return Fail(error, "the image data ends early");
    unsigned len = in_[pos_] | (in_[pos_ + 1] << 8);
    unsigned nlen = in_[pos_ + 2] | (in_[pos_ + 3] << 8);
    pos_ += 4;
    // The length comes twice, the second time with its bits flipped: 5 is stored as 0x0005 and
    // 0xFFFA.
    if (len != (~nlen & 0xffffu)) return Fail(error, "the image data has a damaged stored block");
    if (pos_ + len > size_) return Fail(error, "the image data ends early");
    if (out_->size() + len > limit_) return Fail(error, "the image data holds more than the image");
    out_->insert(out_->end(), in_ + pos_, in_ + pos_ + len);
    pos_ += len;
    return true;
  }

  // Builds a canonical code from code lengths; false when over-subscribed.
  static bool Build(Huffman& h, const uint8_t* lengths, int n) {
    for (auto& c : h.count) c = 0;
    // The lengths serve as indexes into `count`, so they must be at most 15; both callers keep to
    // that.
    for (int i = 0; i < n; ++i) h.count[lengths[i]]++;
    if (h.count[0] == n) return true;  // no codes: decoding fails if used
    // `left` is the number of codes still free at each length. It doubles with every bit: three
    // codes of length 1 leave 2 - 3 = -1 and are refused. Codes left unused are accepted, and
    // Decode fails if the data contains one.
    int left = 1;
    for (int len = 1; len < 16; ++len) {
      left <<= 1;
      left -= h.count[len];
      if (left < 0) return false;
    }
    uint16_t offs[16] = {};
    // Finds where each length's symbols start. Lengths 2, 1, 3, 3 for symbols 0 to 3 give the
    // starts 0, 1 and 2, and the order 1, 0, 2, 3.
    for (int len = 1; len < 15; ++len) offs[len + 1] = static_cast<uint16_t>(offs[len] + h.count[len]);
    for (int i = 0; i < n; ++i)
      if (lengths[i]) h.symbol[offs[lengths[i]]++] = static_cast<uint16_t>(i);
    return true;
  }

  // Reads one bit at a time and compares it with the range of codes of that length. With the order
  // 1, 0, 2, 3 from lengths 2, 1, 3, 3, the bits 110 pass lengths 1 and 2; at length 3 `code` and
  // `first` are both 6 and `index` is 2, which gives symbol 2. The result is -1 when the input
  // ends or no code matches.
  int Decode(const Huffman& h) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
      int bit = 0;
      if (!Bits(1, bit)) return -1;
      code |= bit;
      int count = h.count[len];
      if (code - count < first) return h.symbol[index + (code - first)];
      index += count;
      first += count;
      first <<= 1;
      code <<= 1;
    }
    return -1;
  }

  // Unpacks symbols until the end code 256: below it are plain bytes, above it lengths, each
  // followed by a distance back into the output. Base and extra bits add up: symbol 266 is index
  // 9, base 13 with one extra bit, so a length of 13 or 14.
  bool Codes(const Huffman& lens, const Huffman& dists, std::string& error) {
    static constexpr uint16_t kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                              31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr uint8_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static constexpr uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                               33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    for (;;) {
      int sym = Decode(lens);
      if (sym < 0) return Fail(error, "the image data has a bad code");
      if (sym < 256) {
        if (!Put(static_cast<uint8_t>(sym))) return Fail(error, "the image data holds more than the image");
        continue;
      }
      if (sym == 256) return true;
      sym -= 257;
      // The fixed code also has symbols 286 and 287, which stand for no length and would index
      // past the tables.
      if (sym >= 29) return Fail(error, "the image data has a bad length");
      int extra = 0;
      if (!Bits(kLenExtra[sym], extra)) return Fail(error, "the image data ends early");
      size_t len = kLenBase[sym] + static_cast<size_t>(extra);
      int dsym = Decode(dists);
      if (dsym < 0 || dsym >= 30) return Fail(error, "the image data has a bad distance");
      if (!Bits(kDistExtra[dsym], extra)) return Fail(error, "the image data ends early");
      size_t dist = kDistBase[dsym] + static_cast<size_t>(extra);
      // A distance may reach back no further than the first byte produced; otherwise `from` would
      // wrap around.
      if (dist > out_->size()) return Fail(error, "the image data reaches before its start");
      if (out_->size() + len > limit_) return Fail(error, "the image data holds more than the image");
      size_t from = out_->size() - dist;
      // Copied byte by byte because the source may overlap what is being written: distance 1 and
      // length 5 repeat the last byte five times.
      for (size_t i = 0; i < len; ++i) out_->push_back((*out_)[from + i]);
    }
  }

  bool Fixed(std::string& error) {
    // These code lengths are set by the format, so both tables are built once and shared by all
    // later blocks.
    static const std::pair<Huffman, Huffman> fixed = [] {
      std::pair<Huffman, Huffman> h;
      uint8_t lengths[320];
      int i = 0;
      for (; i < 144; ++i) lengths[i] = 8;
      for (; i < 256; ++i) lengths[i] = 9;
      for (; i < 280; ++i) lengths[i] = 7;
      for (; i < 288; ++i) lengths[i] = 8;
      Build(h.first, lengths, 288);
      for (i = 0; i < 30; ++i) lengths[i] = 5;
      Build(h.second, lengths, 30);
      return h;
    }();
    return Codes(fixed.first, fixed.second, error);
  }

  bool Dynamic(std::string& error) {
    // The lengths of the code-length code arrive in this order. When fewer than 19 are sent, the
    // ones at the end of the list stay 0, meaning unused.
    static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int nlen = 0, ndist = 0, ncode = 0;
    if (!Bits(5, nlen) || !Bits(5, ndist) || !Bits(4, ncode)) return Fail(error, "the image data ends early");
    nlen += 257;
    ndist += 1;
    ncode += 4;
    // At most 286 + 30 = 316 lengths can follow, which fits the array of 320.
    if (nlen > 286 || ndist > 30) return Fail(error, "the image data has bad code counts");
    uint8_t lengths[320] = {};
    for (int i = 0; i < ncode; ++i) {
      int v = 0;
      if (!Bits(3, v)) return Fail(error, "the image data ends early");
      lengths[kOrder[i]] = static_cast<uint8_t>(v);
    }
    Huffman lencode, lens, dists;
    // Build keeps its own counts and symbols, so `lengths` can be filled anew below. At least 258
    // lengths follow, which overwrites all 19 used here.
    if (!Build(lencode, lengths, 19)) return Fail(error, "the image data has a bad code");
    int index = 0;
    // Literal and distance lengths form one sequence, so a repeat may run across the border
    // between them; they are split only once all are read.
    while (index < nlen + ndist) {
      int sym = Decode(lencode);
      if (sym < 0) return Fail(error, "the image data has a bad code");
      if (sym < 16) {
        lengths[index++] = static_cast<uint8_t>(sym);
        continue;
      }
      uint8_t len = 0;
      int rep = 0;
      // 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros, and any other symbol
      // here, which is 18, writes 11 to 138 zeros.
      if (sym == 16) {
        if (index == 0) return Fail(error, "the image data repeats nothing");
        len = lengths[index - 1];
        if (!Bits(2, rep)) return Fail(error, "the image data ends early");
        rep += 3;
      } else if (sym == 17) {
        if (!Bits(3, rep)) return Fail(error, "the image data ends early");
        rep += 3;
      } else {
        if (!Bits(7, rep)) return Fail(error, "the image data ends early");
        rep += 11;
      }
      if (index + rep > nlen + ndist) return Fail(error, "the image data has too many code lengths");
      while (rep--) lengths[index++] = len;
    }
    // Without a code for 256, Codes could never end the block.
    if (lengths[256] == 0) return Fail(error, "the image data has no end code");
    if (!Build(lens, lengths, nlen) || !Build(dists, lengths + nlen, ndist))
      return Fail(error, "the image data has a bad code");
    return Codes(lens, dists, error);
  }

  const uint8_t* in_;
  size_t size_;
  size_t limit_;
  // The next input byte that has not yet gone into `bitBuf_`.
  size_t pos_ = 0;
  size_t consumed_ = 0;
  uint32_t bitBuf_ = 0;
  int bitCount_ = 0;
  std::vector<uint8_t>* out_ = nullptr;
};

// Picks whichever of left (a), above (b) and upper left (c) is closest to a + b - c, with ties
// going to a, then b. For 10, 20 and 12 the target is 18, the distances are 8, 2 and 6, and the
// result is 20. The order of the ties is part of the format; changing it would corrupt pixels.
uint8_t Paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = p > a ? p - a : a - p;
  int pb = p > b ? p - b : b - p;
  int pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  if (pb <= pc) return static_cast<uint8_t>(b);
  return static_cast<uint8_t>(c);
}

bool SetError(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
  const auto& table = CrcTable();
  // The bits are flipped on the way in and again on the way out, so the result for one piece of
  // data can be passed as `crc` to continue with the next.
  uint32_t c = crc ^ 0xffffffffu;
  for (size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

uint32_t Adler32(const uint8_t* data, size_t size, uint32_t adler) {
  uint32_t a = adler & 0xffff, b = adler >> 16;
  for (size_t i = 0; i < size; ++i) {
    // Reducing after each byte keeps both sums below 65521, so they cannot overflow. Starting from
    // 1, the single byte 97 makes both sums 98, and the result 0x00620062.
    a = (a + data[i]) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

// Does not check the image: `pixels` must hold width * height * 4 bytes, and WritePngFile turns an
// empty image away before it calls this.
std::string EncodePng(const RgbaImage& image) {
  std::string out(reinterpret_cast<const char*>(kSignature), 8);
  std::string ihdr;
  PutU32(ihdr, static_cast<uint32_t>(image.width));
  PutU32(ihdr, static_cast<uint32_t>(image.height));
  // The length is given because the text contains zero bytes, at which a plain C string would
  // stop.
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter choice, not interlaced
  PutChunk(out, "IHDR", ihdr);

  // Each row: filter 0 (none), then its bytes.
  const size_t rowBytes = static_cast<size_t>(image.width) * 4;
  std::vector<uint8_t> raw;
  raw.reserve((rowBytes + 1) * static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);
    const uint8_t* row = image.pixels.data() + rowBytes * static_cast<size_t>(y);
    raw.insert(raw.end(), row, row + rowBytes);
  }
  std::string z;
  // The two-byte zlib header. Read as one number, 0x7801 is a multiple of 31, as DecodePng
  // demands.
  z.push_back(0x78);
  z.push_back(0x01);
  size_t at = 0;
  do {
    // A stored block has a 16-bit length, so longer data is split: a 100 x 200 image has 401 * 200
    // = 80200 bytes and takes blocks of 65535 and 14665.
    size_t n = std::min<size_t>(65535, raw.size() - at);
    bool final = at + n == raw.size();
    // The lowest bit marks the last block and the two type bits stay 0 for "stored"; the rest pads
    // the byte.
    z.push_back(final ? 1 : 0);
    z.push_back(static_cast<char>(n & 0xff));
    z.push_back(static_cast<char>(n >> 8));
    z.push_back(static_cast<char>(~n & 0xff));
    z.push_back(static_cast<char>((~n >> 8) & 0xff));
    z.append(reinterpret_cast<const char*>(raw.data() + at), n);
    at += n;
  } while (at < raw.size());
  PutU32(z, Adler32(raw.data(), raw.size()));
  PutChunk(out, "IDAT", z);
  PutChunk(out, "IEND", "");
  return out;
}

// `out` is assigned only at the very end, so a failure at any point leaves the caller's image as
// it was.
bool DecodePng(std::string_view bytes, RgbaImage& out, std::string* error) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t size = bytes.size();
  if (size < 8 || std::memcmp(p, kSignature, 8) != 0) return SetError(error, "not a PNG file");
  size_t at = 8;
  uint32_t width = 0, height = 0;
  int depth = 0, colorType = -1;
  bool haveHeader = false, ended = false;
  std::vector<uint8_t> palette, paletteAlpha, idat;
  int transparent[3] = {-1, -1, -1};
  // 12 is the smallest chunk: 4 bytes each of length, type and checksum, without data.
  while (at + 12 <= size) {
    uint32_t len = GetU32(p + at);
    // Compared by subtraction, which the loop condition keeps from going below zero; adding to a
    // huge `len` could wrap where size_t has 32 bits.
    if (len > size - at - 12) return SetError(error, "a chunk runs past the end of the file");
    const uint8_t* type = p + at + 4;
    const uint8_t* data = p + at + 8;
    if (Crc32(type, len + 4) != GetU32(data + len)) return SetError(error, "a chunk is damaged (CRC mismatch)");
    std::string_view name(reinterpret_cast<const char*>(type), 4);
    if (!haveHeader && name != "IHDR") return SetError(error, "the file does not start with its header");
    if (name == "IHDR") {
      if (len != 13) return SetError(error, "the header has the wrong size");
      width = GetU32(data);
      height = GetU32(data + 4);
      depth = data[8];
      colorType = data[9];
      if (data[10] != 0 || data[11] != 0) return SetError(error, "unknown compression or filter method");
      if (data[12] != 0) return SetError(error, "interlaced images are not supported");
      haveHeader = true;
    } else if (name == "PLTE") {
      if (len % 3 != 0 || len > 768) return SetError(error, "the palette has a bad size");
      palette.assign(data, data + len);
    } else if (name == "tRNS") {
      // What this chunk holds depends on the colour type: alpha values for palette entries, or one
      // grey or RGB colour that is to be transparent. Without it `transparent` stays -1, which no
      // sample equals.
      if (colorType == 3) {
        paletteAlpha.assign(data, data + std::min<uint32_t>(len, 256));
      } else if (colorType == 0 && len >= 2) {
        transparent[0] = (data[0] << 8) | data[1];
      } else if (colorType == 2 && len >= 6) {
        for (int i = 0; i < 3; ++i) transparent[i] = (data[2 * i] << 8) | data[2 * i + 1];
      }
    } else if (name == "IDAT") {
      // The image data may be cut into chunks at any byte, so the pieces are joined before
      // unpacking.
      idat.insert(idat.end(), data, data + len);
    } else if (name == "IEND") {
      ended = true;
      break;
    } else if (!(type[0] & 0x20)) {
      // A capital first letter, bit 0x20 clear, marks a chunk the picture cannot be read without.
      // Others, such as "tEXt", are skipped.
      return SetError(error, "an unknown critical chunk " + std::string(name));
    }
    at += 12 + static_cast<size_t>(len);
  }
  if (!haveHeader) return SetError(error, "no header");
  if (!ended) return SetError(error, "the file ends before its end chunk");
  // Multiplied in 64 bits so that two large sides cannot wrap to a small product. The limit is on
  // the area: 65536 x 1024 is just allowed.
  if (width == 0 || height == 0 || uint64_t{width} * height > kMaxPixels)
    return SetError(error, "the image size " + std::to_string(width) + "x" + std::to_string(height) +
                               " is empty or too large");
  int channels = 0;
  switch (colorType) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    case 3: channels = 1; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return SetError(error, "unknown colour type");
  }
  bool depthOk = depth == 8 || (depth == 16 && colorType != 3) ||
                 ((depth == 1 || depth == 2 || depth == 4) && (colorType == 0 || colorType == 3));
  if (!depthOk) return SetError(error, "unsupported bit depth " + std::to_string(depth));
  if (colorType == 3 && palette.empty()) return SetError(error, "a palette image without palette");

  const size_t bitsPerPixel = static_cast<size_t>(channels) * static_cast<size_t>(depth);
  // Each row is rounded up to whole bytes: 10 pixels of 1 bit take 2.
  const size_t rowBytes = (bitsPerPixel * width + 7) / 8;
  // The distance in bytes to the same sample of the pixel on the left, as the filters count it; at
  // least 1 when several pixels share a byte.
  const size_t bpp = std::max<size_t>(1, bitsPerPixel / 8);
  const size_t expected = (rowBytes + 1) * height;

  if (idat.size() < 2) return SetError(error, "no image data");
  // Wants the deflate method, a header divisible by 31 and no preset dictionary, since Inflater
  // starts with an empty history.
  if ((idat[0] & 0x0f) != 8 || ((idat[0] << 8) | idat[1]) % 31 != 0 || (idat[1] & 0x20))
    return SetError(error, "the image data is not a plain zlib stream");
  std::vector<uint8_t> raw;
  raw.reserve(expected);
  std::string why;
  Inflater inflater(idat.data() + 2, idat.size() - 2, expected);
  if (!inflater.Run(raw, why)) return SetError(error, why);
  if (raw.size() != expected) return SetError(error, "the image data is shorter than the image");
  // The checksum follows the two header bytes and the compressed data.
  size_t tail = 2 + inflater.consumed();
  if (tail + 4 <= idat.size() && GetU32(idat.data() + tail) != Adler32(raw.data(), raw.size()))
    return SetError(error, "the image data is damaged (checksum mismatch)");

  // Undo the row filters in place.
  std::vector<uint8_t> prior(rowBytes, 0);
  for (size_t y = 0; y < height; ++y) {
    uint8_t* line = raw.data() + y * (rowBytes + 1);
    uint8_t filter = line[0];
    uint8_t* row = line + 1;
    if (filter > 4) return SetError(error, "a row has an unknown filter");
    // Must run from left to right, because `a` is the already restored byte of the same row.
    // Pixels beyond the left edge and the row above the first count as 0.
    for (size_t i = 0; i < rowBytes; ++i) {
      int a = i >= bpp ? row[i - bpp] : 0;
      int b = prior[i];
      int c = i >= bpp ? prior[i - bpp] : 0;
      int add = 0;
      switch (filter) {
        case 1: add = a; break;
        case 2: add = b; break;
        case 3: add = (a + b) / 2; break;
        case 4: add = Paeth(a, b, c); break;
        default: break;
      }
      // The sum wraps at 256, as the filter expects: 250 + 10 gives 4.
      row[i] = static_cast<uint8_t>(row[i] + add);
    }
    // The next row is predicted from restored bytes, so this copy must come after the loop.
    std::memcpy(prior.data(), row, rowBytes);
  }

  RgbaImage img(static_cast<int>(width), static_cast<int>(height));
  const int step = depth == 16 ? 2 : 1;
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* row = raw.data() + y * (rowBytes + 1) + 1;
    uint8_t* dst = img.pixels.data() + y * width * 4;
    for (size_t x = 0; x < width; ++x, dst += 4) {
      if (depth < 8) {
        size_t bit = x * static_cast<size_t>(depth);
        // The leftmost pixel sits in the highest bits. At depth 2, pixel 5 starts at bit 10, which
        // is byte 1, shifted down by 8 - 2 - 2 = 4 and masked with 3.
        int v = (row[bit / 8] >> (8 - depth - static_cast<int>(bit % 8))) & ((1 << depth) - 1);
        if (colorType == 3) {
          // Tests the entry's last byte, so a palette too short for this index is an error, not a
          // read past its end.
          if (static_cast<size_t>(v) * 3 + 2 >= palette.size()) return SetError(error, "a pixel names no palette entry");
          dst[0] = palette[v * 3];
          dst[1] = palette[v * 3 + 1];
          dst[2] = palette[v * 3 + 2];
          dst[3] = static_cast<size_t>(v) < paletteAlpha.size() ? paletteAlpha[v] : 255;
        } else {
          // Stretches the grey to the full range: at depth 2 the values 0 to 3 become 0, 85, 170
          // and 255. Transparency is compared with the unstretched value.
          uint8_t g = static_cast<uint8_t>(v * 255 / ((1 << depth) - 1));
          dst[0] = dst[1] = dst[2] = g;
          dst[3] = v == transparent[0] ? 0 : 255;
        }
        continue;
      }
      const uint8_t* s = row + x * static_cast<size_t>(channels * step);
      // For 16-bit samples this takes the high byte, which comes first, and drops the low one.
      auto sample = [&](int i) { return s[i * step]; };
      // The transparent colour is matched at full depth, so two 16-bit colours that differ only in
      // the low byte are kept apart.
      auto full = [&](int i) { return step == 2 ? (s[i * 2] << 8) | s[i * 2 + 1] : s[i]; };
      switch (colorType) {
        case 0:
          dst[0] = dst[1] = dst[2] = sample(0);
          dst[3] = full(0) == transparent[0] ? 0 : 255;
          break;
        case 2:
          dst[0] = sample(0);
          dst[1] = sample(1);
          dst[2] = sample(2);
          dst[3] = full(0) == transparent[0] && full(1) == transparent[1] && full(2) == transparent[2] ? 0 : 255;
          break;
        case 3: {
          int v = s[0];
          if (static_cast<size_t>(v) * 3 + 2 >= palette.size()) return SetError(error, "a pixel names no palette entry");
          dst[0] = palette[v * 3];
          dst[1] = palette[v * 3 + 1];
          dst[2] = palette[v * 3 + 2];
          // The alpha list may be shorter than the palette; entries beyond it are opaque.
          dst[3] = static_cast<size_t>(v) < paletteAlpha.size() ? paletteAlpha[v] : 255;
          break;
        }
        case 4:
          dst[0] = dst[1] = dst[2] = sample(0);
          dst[3] = sample(1);
          break;
        default:
          dst[0] = sample(0);
          dst[1] = sample(1);
          dst[2] = sample(2);
          dst[3] = sample(3);
          break;
      }
    }
  }
  out = std::move(img);
  return true;
}

bool WritePngFile(const std::filesystem::path& path, const RgbaImage& image, std::string* error) {
  if (image.empty()) return SetError(error, "the image is empty");
  std::string bytes = EncodePng(image);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return SetError(error, "cannot open " + path.string() + " for writing");
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the last test so that an error while flushing is reported too.
  f.close();
  if (!f) return SetError(error, "cannot write " + path.string());
  return true;
}

}  // namespace engine
