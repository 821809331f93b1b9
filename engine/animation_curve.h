#pragma once
// Keyframed curves: designers shape speeds, intervals and fades with them.
// Between two keys the curve is a cubic Hermite spline using the left key's
// out-tangent and the right key's in-tangent (slopes in value per second); an
// infinite tangent makes the segment a step that holds the left key's value.
// Outside the keys the wrap modes decide.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// Once and Clamp are the same mode.
enum class WrapMode : int { Default = 0, Once = 1, Clamp = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

// The name written for a mode: "Default", "Once" (for the value Once and
// Clamp share), "Loop", "PingPong", "ClampForever"; a value outside the
// enumeration is written as its number, which no name parses back to.
std::string WrapModeName(WrapMode mode);
// Reads one of the names above or "Clamp" (exact letter case); on failure
// `mode` is left as it was.
bool ParseWrapMode(std::string_view name, WrapMode& mode);

struct Keyframe {
  float time = 0;
  float value = 0;
  float inTangent = 0;
  float outTangent = 0;
  // Kept for the authoring tools; evaluation reads only the tangents.
  int tangentMode = 0;
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  explicit AnimationCurve(std::vector<Keyframe> keys) { SetKeys(std::move(keys)); }

  // Straight line from (t0, v0) to (t1, v1); a single key when t0 == t1.
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);
  static AnimationCurve Constant(float t0, float t1, float value);
  // Flat at both ends (zero tangents); a single key when t0 == t1.
  static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);

  float Evaluate(float t) const;

  const std::vector<Keyframe>& keys() const { return keys_; }
  // Replaces all keys at once, sorted by time (keys of equal time keep their
  // order).
  void SetKeys(std::vector<Keyframe> keys);
  // Inserts the key in time order and returns its index; -1, and no change,
  // when a key with the same time already exists.
  int AddKey(const Keyframe& key);
  int length() const { return static_cast<int>(keys_.size()); }

  WrapMode preWrapMode = WrapMode::ClampForever;
  WrapMode postWrapMode = WrapMode::ClampForever;

 private:
  std::vector<Keyframe> keys_;
};

}  // namespace engine
