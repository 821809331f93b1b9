/*
 * Turns each requested tap into a cleaned, time-stamped record and drops the oldest ones once the
 * cap is passed.
 */
#include "engine/haptics.h"

#include <cmath>

#include "engine/math.h"

namespace engine {

void Haptics::PlayTransient(float intensity, float sharpness) {
  auto unit = [](float v) { return std::isnan(v) ? 0.0f : mathf::Clamp01(v); };
  records_.push_back({unit(intensity), unit(sharpness), time_.frameCount, time_.unscaledTime});
  while (records_.size() > kMaxRecords) records_.pop_front();
}

}  // namespace engine
