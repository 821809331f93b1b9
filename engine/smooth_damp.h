#pragma once
// SmoothDamp: moves a value toward a target like a critically damped spring,
// without overshooting, carrying its velocity between calls. `smoothTime` is
// roughly the time to reach the target (at least 0.0001 s); `maxSpeed` caps
// the speed (infinity: no cap); `deltaTime` is the frame time (0 leaves the
// value and velocity unchanged).
//
// The formula is the usual exponential approximation of the damped spring:
//   omega = 2 / smoothTime, x = omega·dt,
//   decay = 1 / (1 + x + 0.48x² + 0.235x³),
//   change = current − target, limited to ±maxSpeed·smoothTime,
//   temp = (velocity + omega·change)·dt,
//   velocity' = (velocity − omega·temp)·decay,
//   result = target' + (change + temp)·decay   (target' = current − change),
// and a result that passes the original target is put on it, with the
// velocity that reaching it takes (so the next call stays put).
#include "engine/math.h"

namespace engine {

float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                 float deltaTime);
Vector2 SmoothDamp(Vector2 current, Vector2 target, Vector2& currentVelocity, float smoothTime, float maxSpeed,
                   float deltaTime);
Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime, float maxSpeed,
                   float deltaTime);

}  // namespace engine
