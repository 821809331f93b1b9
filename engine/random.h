#pragma once
// Seedable pseudo-random numbers that come out the same on every machine and
// standard library: the generator (xoshiro128**) and every mapping to a range
// are our own, built from integer arithmetic only.
#include <array>
#include <cstdint>

#include "engine/math.h"

namespace engine {

class Random {
 public:
  explicit Random(uint32_t seed = 0) { InitState(seed); }

  // Restarts the sequence; the same seed always gives the same draws.
  void InitState(uint32_t seed);

  // Uniform in [minInclusive, maxExclusive); minInclusive when the range is
  // empty (maxExclusive <= minInclusive).
  int Range(int minInclusive, int maxExclusive);
  // Uniform between min and max, both included (either order).
  float Range(float min, float max);
  // Uniform in [0, 1], both ends included.
  float Value();
  // Uniform over the disc of radius 1 (edge included).
  Vector2 InsideUnitCircle();

  // The generator's four state words, for comparing runs; draws change them.
  std::array<uint32_t, 4> State() const { return {s_[0], s_[1], s_[2], s_[3]}; }

 private:
  uint32_t Next();
  // Uniform in [0, bound) without modulo bias; bound > 0.
  uint32_t Below(uint32_t bound);

  uint32_t s_[4];
};

}  // namespace engine
