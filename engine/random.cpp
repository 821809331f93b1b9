#include "engine/random.h"

namespace engine {

namespace {

uint32_t Rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

// Spreads a 32-bit seed over the whole state, so nearby seeds start far apart
// and no seed gives the all-zero state the generator cannot leave.
uint64_t SplitMix64(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

void Random::InitState(uint32_t seed) {
  uint64_t x = seed;
  uint64_t a = SplitMix64(x), b = SplitMix64(x);
  s_[0] = static_cast<uint32_t>(a);
  s_[1] = static_cast<uint32_t>(a >> 32);
  s_[2] = static_cast<uint32_t>(b);
  s_[3] = static_cast<uint32_t>(b >> 32);
  if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;
}

uint32_t Random::Next() {
  uint32_t result = Rotl(s_[1] * 5, 7) * 9;
  uint32_t t = s_[1] << 9;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 11);
  return result;
}

uint32_t Random::Below(uint32_t bound) {
  // Multiply-and-shift; the few low products that would favour some results
  // are drawn again.
  uint64_t m = static_cast<uint64_t>(Next()) * bound;
  uint32_t low = static_cast<uint32_t>(m);
  if (low < bound) {
    uint32_t threshold = (0u - bound) % bound;
    while (low < threshold) {
      m = static_cast<uint64_t>(Next()) * bound;
      low = static_cast<uint32_t>(m);
    }
  }
  return static_cast<uint32_t>(m >> 32);
}

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  // Unsigned arithmetic: the span of INT_MIN..INT_MAX does not fit an int.
  uint32_t span = static_cast<uint32_t>(maxExclusive) - static_cast<uint32_t>(minInclusive);
  return static_cast<int>(static_cast<uint32_t>(minInclusive) + Below(span));
}

float Random::Value() {
  // One of 2^24 + 1 evenly spaced values k / 2^24, so both 0 and 1 occur and
  // the scaling is exact.
  return static_cast<float>(Below((1u << 24) + 1)) * (1.0f / 16777216.0f);
}

float Random::Range(float min, float max) {
  float t = Value();
  // Weighted sum rather than min + (max - min) * t: exact at both ends and no
  // overflow for ranges wider than the float range.
  float r = min * (1.0f - t) + max * t;
  float lo = min < max ? min : max;
  float hi = min < max ? max : min;
  return mathf::Clamp(r, lo, hi);
}

Vector2 Random::InsideUnitCircle() {
  // Rejection keeps to plain arithmetic (no sin/cos, whose last bits vary
  // between maths libraries).
  for (;;) {
    Vector2 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
    if (p.sqrMagnitude() <= 1.0f) return p;
  }
}

}  // namespace engine
