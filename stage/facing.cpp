/*
 * Builds quaternions from directions. FromToRotation takes its angle and axis from the dot and
 * cross products; LookRotation builds an upright frame around the forward axis and turns that
 * matrix into a quaternion, falling back on FromToRotation when forward points straight up or down
 * and no such frame exists.
 */
#include "stage/facing.h"

#include <cmath>

namespace game {

using engine::Quaternion;
using engine::Vector3;

Quaternion FromToRotation(Vector3 from, Vector3 to) {
  const float lf = from.magnitude(), lt = to.magnitude();
  if (lf < engine::mathf::Epsilon || lt < engine::mathf::Epsilon) return Quaternion::identity();
  const Vector3 a = from * (1 / lf), b = to * (1 / lt);
  // Rounding can push the dot product just past 1, where acos would give NaN.
  const float d = engine::mathf::Clamp(Vector3::Dot(a, b), -1.f, 1.f);
  Vector3 axis = Vector3::Cross(a, b);
  if (axis.sqrMagnitude() < 1e-12f) {
    if (d > 0) return Quaternion::identity();
    // Opposite: half a turn about any axis at right angles to `from`.
    axis = Vector3::Cross(a, {1, 0, 0});
    // A `from` along x has a zero cross product with x, so y is used instead.
    if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(a, {0, 1, 0});
  }
  return Quaternion::AngleAxis(std::acos(d) * engine::mathf::Rad2Deg, axis.normalized());
}

Quaternion LookRotation(Vector3 forward) {
  if (forward.sqrMagnitude() < engine::mathf::Epsilon) return Quaternion::identity();
  const Vector3 f = forward.normalized();
  Vector3 r = Vector3::Cross({0, 1, 0}, f);
  if (r.sqrMagnitude() < 1e-12f) return FromToRotation({0, 0, 1}, f);
  r = r.normalized();
  const Vector3 u = Vector3::Cross(f, r);
  // The rotation matrix with columns r, u, f as a quaternion.
  const float m00 = r.x, m01 = u.x, m02 = f.x, m10 = r.y, m11 = u.y, m12 = f.y, m20 = r.z, m21 = u.z, m22 = f.z;
  const float trace = m00 + m11 + m22;
  Quaternion q;
  // The branches choose a component well away from 0 to divide by. Forward (0, 0, -1) gives a
  // trace of -1 and takes the m11 branch: s is 4 and q is (0, 1, 0, 0), half a turn about y.
  if (trace > 0) {
    const float s = std::sqrt(trace + 1) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1 + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    const float s = std::sqrt(1 + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    const float s = std::sqrt(1 + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.normalized();
}

}  // namespace game
