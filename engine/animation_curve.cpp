/*
 * Turns a time-ordered list of keyframes into a value for a given time, and converts wrap modes to
 * and from their written names. The factory functions build their keys through SetKeys, which
 * sorts them, and AddKey inserts in place, because Evaluate finds its segment by binary search.
 * Evaluate first wraps a time outside the keys back into range or returns the end value, then
 * blends the two keys around it.
 */
#include "engine/animation_curve.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/math.h"

namespace engine {

namespace {

struct WrapModeEntry {
  std::string_view name;
  WrapMode mode;
};

// Once comes before Clamp, so the shared value is written as "Once".
constexpr WrapModeEntry kWrapModes[] = {
    {"Default", WrapMode::Default}, {"Once", WrapMode::Once},         {"Clamp", WrapMode::Clamp},
    {"Loop", WrapMode::Loop},       {"PingPong", WrapMode::PingPong}, {"ClampForever", WrapMode::ClampForever},
};

}  // namespace

std::string WrapModeName(WrapMode mode) {
  for (const auto& e : kWrapModes)
    if (e.mode == mode) return std::string(e.name);
  return std::to_string(static_cast<int>(mode));
}

bool ParseWrapMode(std::string_view name, WrapMode& mode) {
  for (const auto& e : kWrapModes) {
    if (e.name == name) {
      mode = e.mode;
      return true;
    }
  }
  return false;
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
  if (t0 == t1) return AnimationCurve({Keyframe{t0, v0}});
  // Both inner tangents equal the slope, which reduces the cubic to a line: (0, 0) to (2, 6) gives
  // slope 3 and the value 3 at time 1.
  float slope = (v1 - v0) / (t1 - t0);
  return AnimationCurve({Keyframe{t0, v0, 0, slope}, Keyframe{t1, v1, slope, 0}});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float value) {
  if (t0 == t1) return AnimationCurve({Keyframe{t0, value}});
  return AnimationCurve({Keyframe{t0, value}, Keyframe{t1, value}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
  if (t0 == t1) return AnimationCurve({Keyframe{t0, v0}});
  return AnimationCurve({Keyframe{t0, v0}, Keyframe{t1, v1}});
}

void AnimationCurve::SetKeys(std::vector<Keyframe> keys) {
  std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
  keys_ = std::move(keys);
}

int AnimationCurve::AddKey(const Keyframe& key) {
  // Finds the first key not earlier than the new one, so a duplicate can only show here: adding 2
  // to times 0, 1, 3 returns index 2.
  auto it = std::lower_bound(keys_.begin(), keys_.end(), key.time,
                             [](const Keyframe& k, float t) { return k.time < t; });
  if (it != keys_.end() && it->time == key.time) return -1;
  it = keys_.insert(it, key);
  return static_cast<int>(it - keys_.begin());
}

float AnimationCurve::Evaluate(float t) const {
  if (keys_.empty()) return 0.0f;
  const Keyframe& first = keys_.front();
  const Keyframe& last = keys_.back();
  if (keys_.size() == 1) return first.value;

  float span = last.time - first.time;
  if (t < first.time || t > last.time) {
    WrapMode mode = t < first.time ? preWrapMode : postWrapMode;
    // The offset from the first key is wrapped, not the time itself: with keys from 1 to 3, time
    // 4.5 becomes 2.5 under Loop and 1.5 under PingPong. A zero span has no period and takes the
    // hold branch.
    if (mode == WrapMode::Loop && span > 0) {
      t = first.time + mathf::Repeat(t - first.time, span);
    } else if (mode == WrapMode::PingPong && span > 0) {
      t = first.time + mathf::PingPong(t - first.time, span);
    } else {
      // Default, Once/Clamp and ClampForever all hold the end value.
      return t < first.time ? first.value : last.value;
    }
  }

  // The segment [left.time, right.time) holding t: at a key's own time the
  // curve takes that key's value, also at the end of a step.
  auto right = std::upper_bound(keys_.begin(), keys_.end(), t,
                                [](float time, const Keyframe& k) { return time < k.time; });
  if (right == keys_.end()) return last.value;
  if (right == keys_.begin()) return first.value;
  const Keyframe& r = *right;
  const Keyframe& l = *(right - 1);

  if (!std::isfinite(l.outTangent) || !std::isfinite(r.inTangent)) return l.value;

  // l is not later than t and r is later, so dt is above zero even where keys share a time.
  float dt = r.time - l.time;
  float s = (t - l.time) / dt;
  float s2 = s * s;
  float s3 = s2 * s;
  float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
  float h10 = s3 - 2.0f * s2 + s;
  float h01 = -2.0f * s3 + 3.0f * s2;
  float h11 = s3 - s2;
  // Tangents are slopes per second while s runs from 0 to 1, hence the factor dt.
  return h00 * l.value + h10 * (l.outTangent * dt) + h01 * r.value + h11 * (r.inTangent * dt);
}

}  // namespace engine
