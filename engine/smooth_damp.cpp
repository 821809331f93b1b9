/*
 * Eases a number or a vector toward a target, one frame per call, while the caller keeps the
 * velocity between calls. The scalar version stands alone; the two vector versions share a
 * template that limits the distance by length and tests for overshoot by direction, not axis by
 * axis. Both paths take their damping factor from Decay.
 */
#include "engine/smooth_damp.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr float kMinSmoothTime = 0.0001f;

// Approximates exp(-omega * dt): for x = 1 it gives 1 / 2.715, about 0.368.
float Decay(float omega, float dt) {
  float x = omega * dt;
  return 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
}
}  // namespace

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime) {
  // Written as a negation so that NaN is turned away too; zero would reach the division by
  // deltaTime below.
  if (!(deltaTime > 0)) return current;
  smoothTime = std::max(kMinSmoothTime, smoothTime);
  const float omega = 2.0f / smoothTime;
  const float decay = Decay(omega, deltaTime);
  const float originalTarget = target;
  float change = current - target;
  const float maxChange = maxSpeed * smoothTime;
  // With maxSpeed 4 and smoothTime 0.5, a distance of -10 becomes -2, and the next line aims at a
  // point 2 ahead of current.
  change = mathf::Clamp(change, -maxChange, maxChange);
  target = current - change;
  const float temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * decay;
  float output = target + (change + temp) * decay;
  // Never past the target.
  if ((originalTarget - current > 0.0f) == (output > originalTarget)) {
    output = originalTarget;
    velocity = (output - originalTarget) / deltaTime;
  }
  return output;
}

template <class V>
static V SmoothDampVector(V current, V target, V& velocity, float smoothTime, float maxSpeed, float deltaTime) {
  if (!(deltaTime > 0)) return current;
  smoothTime = std::max(kMinSmoothTime, smoothTime);
  const float omega = 2.0f / smoothTime;
  const float decay = Decay(omega, deltaTime);
  const V originalTarget = target;
  V change = current - target;
  const float maxChange = maxSpeed * smoothTime;
  const float sqr = change.sqrMagnitude();
  // Shortens the vector but keeps its direction; clamping each axis would bend the path.
  if (sqr > maxChange * maxChange) change = change / std::sqrt(sqr) * maxChange;
  target = current - change;
  const V temp = (velocity + change * omega) * deltaTime;
  velocity = (velocity - temp * omega) * decay;
  V output = target + (change + temp) * decay;
  // Never past the target.
  if (V::Dot(originalTarget - current, output - originalTarget) > 0.0f) {
    // A positive dot product means the result lies beyond the target as seen from the start.
    output = originalTarget;
    velocity = (output - originalTarget) / deltaTime;
  }
  return output;
}

Vector2 SmoothDamp(Vector2 current, Vector2 target, Vector2& velocity, float smoothTime, float maxSpeed,
                   float deltaTime) {
  return SmoothDampVector(current, target, velocity, smoothTime, maxSpeed, deltaTime);
}

Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime, float maxSpeed,
                   float deltaTime) {
  return SmoothDampVector(current, target, velocity, smoothTime, maxSpeed, deltaTime);
}

}  // namespace engine
