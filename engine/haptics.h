#pragma once
// The haptics stand-in: the device has no motor here, so every pulse asked
// for is recorded (newest last) and nothing else happens. Tests and tools
// read the record back.
#include <cstddef>
#include <cstdint>
#include <deque>

#include "engine/time.h"

namespace engine {

struct HapticRecord {
  float intensity = 0;  // 0..1
  float sharpness = 0;  // 0..1
  uint64_t frame = 0;   // the engine's frame count when asked
  double time = 0;      // unscaled seconds when asked
};

class Haptics {
 public:
  // Only the newest calls stay in memory.
  static constexpr size_t kMaxRecords = 1000;

  explicit Haptics(const Time& time) : time_(time) {}
  Haptics(const Haptics&) = delete;
  Haptics& operator=(const Haptics&) = delete;

  // One short tap. Intensity and sharpness are clamped to [0, 1]; a value
  // that is not a number counts as 0.
  void PlayTransient(float intensity, float sharpness);

  const std::deque<HapticRecord>& records() const { return records_; }
  void ClearRecords() { records_.clear(); }

 private:
  const Time& time_;
  std::deque<HapticRecord> records_;
};

}  // namespace engine
