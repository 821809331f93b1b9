/*
 * Computes the engine's scalar, vector, quaternion, bounds and matrix operations as plain
 * functions of their inputs, with no shared mutable state. Angles are degrees at the interface and
 * radians only around the trigonometric calls. Euler rotations turn about z first, then x, then y,
 * and Euler and eulerAngles must keep to the same order. Matrices act on column vectors, with the
 * translation in the last column. Several degenerate inputs get a fixed answer: a too short vector
 * normalises to zero, a too short quaternion to identity, and a singular matrix inverts to zero.
 */
#include "engine/math.h"

#include <climits>
#include <cmath>

namespace engine {

namespace mathf {

namespace {

// A float that is already a whole number (or out of range, or NaN) to int,
// without the undefined behaviour of a plain cast.
int SaturateToInt(float whole) {
  // NaN has to go first: it fails both range tests below and would reach the cast.
  if (std::isnan(whole)) return 0;
  // The bound is 2^31, which a float holds exactly while INT_MAX does not fit one. It is already
  // too large for an int, hence >=; -2^31 is a valid int, hence the strict < below.
  if (whole >= 2147483648.0f) return INT_MAX;
  if (whole < -2147483648.0f) return INT_MIN;
  return static_cast<int>(whole);
}

}  // namespace

// Rounds to nearest with halves to even: 2.5 has floor 2, which is even, and stays 2; 3.5 has
// floor 3 and goes up to 4; -1.5 has floor -2 and stays there.
float Round(float f) {
  if (!std::isfinite(f)) return f;
  float r = std::floor(f);
  // Exact for every float: the fraction needs no more bits than f has.
  float fraction = f - r;
  // Deliberately not std::nearbyint: that follows the current rounding mode,
  // which a library could change under us.
  if (fraction > 0.5f || (fraction == 0.5f && std::fmod(r, 2.0f) != 0.0f)) r += 1.0f;
  return r;
}

int RoundToInt(float f) { return SaturateToInt(Round(f)); }
int FloorToInt(float f) { return SaturateToInt(std::floor(f)); }
int CeilToInt(float f) { return SaturateToInt(std::ceil(f)); }

int IntDiv(int a, int b) {
  if (b == 0) return 0;
  // The true quotient, 2^31, does not fit an int and the division would be undefined, so the
  // result saturates.
  if (a == INT_MIN && b == -1) return INT_MAX;
  return a / b;
}

// The tolerance is a millionth of the larger magnitude, so 1000 accepts a difference just under
// 0.001. Near zero that would shrink to nothing, and the Epsilon term takes over.
bool Approximately(float a, float b) {
  float scale = std::fmax(std::fabs(a), std::fabs(b));
  return std::fabs(b - a) < std::fmax(1e-6f * scale, Epsilon * 8);
}

// Floor, unlike truncation, also wraps negative values upward: t = -1 with length 3 gives -1 + 3 =
// 2. The clamp catches rounding that lands just outside the range.
float Repeat(float t, float length) { return Clamp(t - std::floor(t / length) * length, 0.0f, length); }

// Folds a double-length cycle in half: for length 3, t = 4 stays 4 within 6, and 3 - |4 - 3| = 2
// is on the way back.
float PingPong(float t, float length) {
  t = Repeat(t, length * 2.0f);
  return length - std::fabs(t - length);
}

// Gives the shorter signed turn: from 350 to 10 it is 20, from 10 to 350 the wrapped 340 becomes
// -20. An exact half turn stays +180.
float DeltaAngle(float current, float target) {
  float delta = Repeat(target - current, 360.0f);
  if (delta > 180.0f) delta -= 360.0f;
  return delta;
}

float MoveTowards(float current, float target, float maxDelta) {
  // Landing on the target here prevents overshoot. A negative maxDelta never passes the test, so
  // differing values move apart.
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + Sign(target - current) * maxDelta;
}

float SmoothStep(float from, float to, float t) {
  t = Clamp01(t);
  // The cubic has zero slope at both ends, so the motion eases in and out: t = 0.25 becomes
  // 0.15625.
  t = -2.0f * t * t * t + 3.0f * t * t;
  return to * t + from * (1.0f - t);
}

}  // namespace mathf

// Shorter than this, a vector has no usable direction.
static constexpr float kNormalizeEpsilon = 1e-5f;

// --- Vector2 ----------------------------------------------------------------

float Vector2::magnitude() const { return std::sqrt(sqrMagnitude()); }

Vector2 Vector2::normalized() const {
  float mag = magnitude();
  // A NaN magnitude fails the comparison too and gives zero.
  return mag > kNormalizeEpsilon ? *this / mag : zero();
}

float Vector2::Distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }

Vector2 Vector2::MoveTowards(Vector2 current, Vector2 target, float maxDistanceDelta) {
  Vector2 to = target - current;
  float sqrDist = to.sqrMagnitude();
  // The sign test matters because squaring would make a step of -5 look like 5; a negative step
  // moves away from the target. The zero test keeps the division below from dividing by zero.
  if (sqrDist == 0 || (maxDistanceDelta >= 0 && sqrDist <= maxDistanceDelta * maxDistanceDelta)) return target;
  float dist = std::sqrt(sqrDist);
  return current + to / dist * maxDistanceDelta;
}

Vector2 Vector2::ClampMagnitude(Vector2 v, float maxLength) {
  float sqr = v.sqrMagnitude();
  // Comparing squares saves the root for vectors that are short enough, and a zero vector returns
  // here before the division. (3, 4) limited to 2 becomes (1.2, 1.6).
  if (sqr <= maxLength * maxLength) return v;
  return v / std::sqrt(sqr) * maxLength;
}

// --- Vector3 ----------------------------------------------------------------

float Vector3::magnitude() const { return std::sqrt(sqrMagnitude()); }

Vector3 Vector3::normalized() const {
  float mag = magnitude();
  return mag > kNormalizeEpsilon ? *this / mag : zero();
}

float Vector3::Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }

Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta) {
  Vector3 to = target - current;
  float sqrDist = to.sqrMagnitude();
  // Same rules as in the 2D version: a step that reaches the target returns it exactly, and a
  // negative one backs away.
  if (sqrDist == 0 || (maxDistanceDelta >= 0 && sqrDist <= maxDistanceDelta * maxDistanceDelta)) return target;
  float dist = std::sqrt(sqrDist);
  return current + to / dist * maxDistanceDelta;
}

Vector3 Vector3::ClampMagnitude(Vector3 v, float maxLength) {
  float sqr = v.sqrMagnitude();
  if (sqr <= maxLength * maxLength) return v;
  return v / std::sqrt(sqr) * maxLength;
}

// --- Vector4 ----------------------------------------------------------------

float Vector4::magnitude() const { return std::sqrt(sqrMagnitude()); }

Vector4 Vector4::normalized() const {
  float mag = magnitude();
  return mag > kNormalizeEpsilon ? *this / mag : zero();
}

// --- Quaternion -------------------------------------------------------------

Quaternion Quaternion::Euler(float x, float y, float z) {
  // A quaternion stores the sine and cosine of half the turn: Euler(0, 90, 0) uses 45 degrees and
  // gives about (0, 0.707, 0, 0.707).
  float hx = x * mathf::Deg2Rad * 0.5f;
  float hy = y * mathf::Deg2Rad * 0.5f;
  float hz = z * mathf::Deg2Rad * 0.5f;
  float sx = std::sin(hx), cx = std::cos(hx);
  float sy = std::sin(hy), cy = std::cos(hy);
  float sz = std::sin(hz), cz = std::cos(hz);
  // The product AngleAxis(y, up) * AngleAxis(x, right) * AngleAxis(z, forward),
  // written out so it rounds once per component.
  return {cy * sx * cz + sy * cx * sz,
          sy * cx * cz - cy * sx * sz,
          cy * cx * sz - sy * sx * cz,
          cy * cx * cz + sy * sx * sz};
}

Quaternion Quaternion::AngleAxis(float angle, Vector3 axis) {
  // The axis may have any usable length; one too short to normalise means no rotation.
  Vector3 n = axis.normalized();
  if (n == Vector3::zero()) return identity();
  float half = angle * mathf::Deg2Rad * 0.5f;
  float s = std::sin(half);
  return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion Quaternion::Normalize(Quaternion q) {
  float mag = std::sqrt(Dot(q, q));
  // Written as a negated test so that a NaN length also ends in identity.
  if (!(mag > kNormalizeEpsilon)) return identity();
  return {q.x / mag, q.y / mag, q.z / mag, q.w / mag};
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
  // The absolute value treats q and -q as one rotation, and the cap keeps rounding from pushing
  // acos out of its domain.
  float dot = std::fmin(std::fabs(Dot(a, b)), 1.0f);
  // Acos is very steep near 1, so rounding noise would show up as an angle. The cutoff makes
  // rotations less than about 0.16 degrees apart report 0.
  return dot > 1.0f - 1e-6f ? 0.0f : std::acos(dot) * 2.0f * mathf::Rad2Deg;
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
  t = mathf::Clamp01(t);
  float dot = Dot(a, b);
  // q and -q are the same rotation; take the one on the shorter arc.
  if (dot < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    dot = -dot;
  }
  float wa, wb;
  // For unit quaternions this means rotations less than about 3.6 degrees apart.
  if (dot > 0.9995f) {
    // Nearly the same rotation: sin(theta) is too small to divide by.
    wa = 1.0f - t;
    wb = t;
  } else {
    float theta = std::acos(dot);
    float sinTheta = std::sin(theta);
    // These weights keep the turning speed constant along the arc. With theta at 60 degrees and t
    // = 0.5 both are 0.5 / 0.866, about 0.577.
    wa = std::sin((1.0f - t) * theta) / sinTheta;
    wb = std::sin(t * theta) / sinTheta;
  }
  // Linear weights cut across the arc and come out slightly short, so the length is restored here.
  return Normalize({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

// Brings an angle into 0 up to but excluding 360: -90 becomes 270. NaN becomes 0.
static float WrapDegrees(float deg) {
  float r = deg - std::floor(deg / 360.0f) * 360.0f;
  // Rounding can land exactly on 360 (or -0) for tiny negative inputs.
  if (!(r > 0.0f) || r >= 360.0f) return 0.0f;
  return r;
}

Vector3 Quaternion::eulerAngles() const {
  // Entries of the rotation matrix Ry * Rx * Rz; the 2 / |q|^2 factor keeps
  // slightly denormalised quaternions honest.
  float n = Dot(*this, *this);
  // A zero quaternion gets factor 0, which leaves the identity matrix and so zero angles.
  float s = n > 0 ? 2.0f / n : 0.0f;
  float m00 = 1.0f - s * (y * y + z * z);
  float m01 = s * (x * y - w * z);
  float m02 = s * (x * z + w * y);
  float m10 = s * (x * y + w * z);
  float m11 = 1.0f - s * (x * x + z * z);
  float m12 = s * (y * z - w * x);
  float m22 = 1.0f - s * (x * x + y * y);

  // With this order of turns -m12 is the sine of x; rounding may carry it past 1, where asin would
  // give NaN.
  float sinX = mathf::Clamp(-m12, -1.0f, 1.0f);
  float ex = std::asin(sinX);
  float ey, ez;
  if (std::fabs(sinX) < 0.999999f) {
    // Both arguments carry the same factor cos x, which is positive here and cancels out. As x
    // comes from asin, it stays within 90 degrees of level: Euler(120, 0, 0) reads back as about
    // (60, 180, 180), the same rotation.
    ey = std::atan2(m02, m22);
    ez = std::atan2(m10, m11);
  } else {
    // Looking straight up or down: y and z turn about the same axis, so put
    // all of it into y.
    ez = 0.0f;
    // Looking one way only y - z can be recovered, the other way only y + z, hence the sign
    // change. Euler(90, 50, 20) reads back as about (90, 30, 0).
    ey = sinX > 0 ? std::atan2(m01, m00) : std::atan2(-m01, m00);
  }
  return {WrapDegrees(ex * mathf::Rad2Deg), WrapDegrees(ey * mathf::Rad2Deg), WrapDegrees(ez * mathf::Rad2Deg)};
}

// Expands q into the same rotation entries that TRS uses. It expects a unit quaternion: unlike
// eulerAngles, it does not correct for length.
Vector3 operator*(Quaternion q, Vector3 v) {
  float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
  float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
  float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
  float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
  return {(1.0f - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
          (xy + wz) * v.x + (1.0f - (xx + zz)) * v.y + (yz - wx) * v.z,
          (xz - wy) * v.x + (yz + wx) * v.y + (1.0f - (xx + yy)) * v.z};
}

// Uses the cutoff of Quaternion::Angle, and q matches -q. Only meaningful for unit quaternions.
bool Approximately(Quaternion a, Quaternion b) { return std::fabs(Quaternion::Dot(a, b)) > 1.0f - 1e-6f; }

// --- Bounds -----------------------------------------------------------------

bool Bounds::Contains(Vector3 p) const {
  Vector3 lo = min(), hi = max();
  // Faces count as inside.
  return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

bool Bounds::Intersects(const Bounds& other) const {
  Vector3 lo = min(), hi = max(), olo = other.min(), ohi = other.max();
  // Boxes overlap when their ranges do on x, y and z; a gap on one axis is enough to separate
  // them, and touching faces count as overlap.
  return lo.x <= ohi.x && hi.x >= olo.x && lo.y <= ohi.y && hi.y >= olo.y && lo.z <= ohi.z && hi.z >= olo.z;
}

void Bounds::Encapsulate(Vector3 p) {
  Vector3 lo = min(), hi = max();
  // Works on corners, since growing one side also shifts the centre: x from 0 to 2 taking in 5
  // becomes 0 to 5. fmin and fmax ignore a NaN coordinate.
  lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
  hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  *this = FromMinMax(lo, hi);
}

// Two opposite corners are enough, because the boxes are aligned to the axes.
void Bounds::Encapsulate(const Bounds& other) {
  Encapsulate(other.min());
  Encapsulate(other.max());
}

// --- Matrix4x4 --------------------------------------------------------------

Matrix4x4 Matrix4x4::identity() {
  // This and the builders below write only the entries they need and count on a new Matrix4x4
  // starting as zeros.
  Matrix4x4 r;
  r(0, 0) = r(1, 1) = r(2, 2) = r(3, 3) = 1.0f;
  return r;
}

// Scales first, then rotates, then moves; that is why each column is a rotated axis times its
// scale. With scale 2, a 90 degree turn about y and position (5, 0, 0), the point (1, 0, 0) ends
// at (5, 0, -2).
Matrix4x4 Matrix4x4::TRS(Vector3 position, Quaternion q, Vector3 scale) {
  float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
  float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
  float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
  float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
  Matrix4x4 r;
  r(0, 0) = (1.0f - (yy + zz)) * scale.x;
  r(1, 0) = (xy + wz) * scale.x;
  r(2, 0) = (xz - wy) * scale.x;
  r(0, 1) = (xy - wz) * scale.y;
  r(1, 1) = (1.0f - (xx + zz)) * scale.y;
  r(2, 1) = (yz + wx) * scale.y;
  r(0, 2) = (xz + wy) * scale.z;
  r(1, 2) = (yz - wx) * scale.z;
  r(2, 2) = (1.0f - (xx + yy)) * scale.z;
  r(0, 3) = position.x;
  r(1, 3) = position.y;
  r(2, 3) = position.z;
  r(3, 3) = 1.0f;
  return r;
}

// The view looks down -z, fovDegrees is the vertical angle, and depth maps to -1 at zNear and 1 at
// zFar. With 1 and 3 the depth row is -2 and -3: z = -1 gives -1 / 1, z = -3 gives 3 / 3.
Matrix4x4 Matrix4x4::Perspective(float fovDegrees, float aspect, float zNear, float zFar) {
  float cot = 1.0f / std::tan(fovDegrees * mathf::Deg2Rad * 0.5f);
  float depth = zNear - zFar;
  Matrix4x4 r;
  r(0, 0) = cot / aspect;
  r(1, 1) = cot;
  r(2, 2) = (zFar + zNear) / depth;
  r(2, 3) = 2.0f * zFar * zNear / depth;
  // Puts -z into w, so the later division shrinks what is farther away.
  r(3, 2) = -1.0f;
  return r;
}

// Maps each range linearly to -1..1 and leaves w at 1. For left 0 and right 800, x = 600 gives 600
// * 0.0025 - 1 = 0.5. Opposite limits must differ, as their differences are divisors.
Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
  Matrix4x4 r;
  r(0, 0) = 2.0f / (right - left);
  r(1, 1) = 2.0f / (top - bottom);
  r(2, 2) = -2.0f / (zFar - zNear);
  r(0, 3) = -(right + left) / (right - left);
  r(1, 3) = -(top + bottom) / (top - bottom);
  r(2, 3) = -(zFar + zNear) / (zFar - zNear);
  r(3, 3) = 1.0f;
  return r;
}

namespace {

// The 2x2 minors of the top two rows (s) and the bottom two rows (c) of a;
// the determinant and the adjugate are both built from them.
struct Minors {
  float s0, s1, s2, s3, s4, s5;
  float c0, c1, c2, c3, c4, c5;
  // Both sets number the column pairs alike: 01, 02, 03, 12, 13, 23. So s0 and c5 cover
  // complementary columns, and the formulas below depend on that numbering.
  explicit Minors(const Matrix4x4& a) {
    s0 = a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1);
    s1 = a(0, 0) * a(1, 2) - a(1, 0) * a(0, 2);
    s2 = a(0, 0) * a(1, 3) - a(1, 0) * a(0, 3);
    s3 = a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2);
    s4 = a(0, 1) * a(1, 3) - a(1, 1) * a(0, 3);
    s5 = a(0, 2) * a(1, 3) - a(1, 2) * a(0, 3);
    c5 = a(2, 2) * a(3, 3) - a(3, 2) * a(2, 3);
    c4 = a(2, 1) * a(3, 3) - a(3, 1) * a(2, 3);
    c3 = a(2, 1) * a(3, 2) - a(3, 1) * a(2, 2);
    c2 = a(2, 0) * a(3, 3) - a(3, 0) * a(2, 3);
    c1 = a(2, 0) * a(3, 2) - a(3, 0) * a(2, 2);
    c0 = a(2, 0) * a(3, 1) - a(3, 0) * a(2, 1);
  }
  // Each top minor is multiplied by the bottom minor of the other two columns, so the indices add
  // up to 5.
  float Determinant() const { return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0; }
};

}  // namespace

float Matrix4x4::determinant() const { return Minors(*this).Determinant(); }

Matrix4x4 Matrix4x4::inverse() const {
  const Matrix4x4& a = *this;
  Minors k(a);
  float det = k.Determinant();
  // A TRS with a zero scale on one axis ends here. Callers that may meet this must check for the
  // zero matrix, as MultiplyPoint with it divides 0 by 0. A merely tiny determinant is still
  // inverted.
  if (det == 0.0f || !std::isfinite(det)) return zero();
  float inv = 1.0f / det;
  Matrix4x4 b;
  // The adjugate over the determinant: the first two result columns combine the top rows of a with
  // the c minors, the last two its bottom rows with the s minors.
  b(0, 0) = (a(1, 1) * k.c5 - a(1, 2) * k.c4 + a(1, 3) * k.c3) * inv;
  b(0, 1) = (-a(0, 1) * k.c5 + a(0, 2) * k.c4 - a(0, 3) * k.c3) * inv;
  b(0, 2) = (a(3, 1) * k.s5 - a(3, 2) * k.s4 + a(3, 3) * k.s3) * inv;
  b(0, 3) = (-a(2, 1) * k.s5 + a(2, 2) * k.s4 - a(2, 3) * k.s3) * inv;
  b(1, 0) = (-a(1, 0) * k.c5 + a(1, 2) * k.c2 - a(1, 3) * k.c1) * inv;
  b(1, 1) = (a(0, 0) * k.c5 - a(0, 2) * k.c2 + a(0, 3) * k.c1) * inv;
  b(1, 2) = (-a(3, 0) * k.s5 + a(3, 2) * k.s2 - a(3, 3) * k.s1) * inv;
  b(1, 3) = (a(2, 0) * k.s5 - a(2, 2) * k.s2 + a(2, 3) * k.s1) * inv;
  b(2, 0) = (a(1, 0) * k.c4 - a(1, 1) * k.c2 + a(1, 3) * k.c0) * inv;
  b(2, 1) = (-a(0, 0) * k.c4 + a(0, 1) * k.c2 - a(0, 3) * k.c0) * inv;
  b(2, 2) = (a(3, 0) * k.s4 - a(3, 1) * k.s2 + a(3, 3) * k.s0) * inv;
  b(2, 3) = (-a(2, 0) * k.s4 + a(2, 1) * k.s2 - a(2, 3) * k.s0) * inv;
  b(3, 0) = (-a(1, 0) * k.c3 + a(1, 1) * k.c1 - a(1, 2) * k.c0) * inv;
  b(3, 1) = (a(0, 0) * k.c3 - a(0, 1) * k.c1 + a(0, 2) * k.c0) * inv;
  b(3, 2) = (-a(3, 0) * k.s3 + a(3, 1) * k.s1 - a(3, 2) * k.s0) * inv;
  b(3, 3) = (a(2, 0) * k.s3 - a(2, 1) * k.s1 + a(2, 2) * k.s0) * inv;
  return b;
}

Matrix4x4 Matrix4x4::transpose() const {
  Matrix4x4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) r(row, col) = (*this)(col, row);
  return r;
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
  const Matrix4x4& a = *this;
  float x = a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3);
  float y = a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3);
  float z = a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3);
  // For an affine matrix w is 1 and the division changes nothing; under Perspective it does the
  // foreshortening, and a point with z = 0 has no finite image.
  float w = a(3, 0) * p.x + a(3, 1) * p.y + a(3, 2) * p.z + a(3, 3);
  return {x / w, y / w, z / w};
}

// Ignores the bottom row, so it matches MultiplyPoint for matrices such as those from TRS but not
// for a perspective one.
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
  const Matrix4x4& a = *this;
  return {a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
          a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
          a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
}

// Leaves out the translation column, as suits directions. Scale still applies: with scale 2, (1,
// 0, 0) becomes (2, 0, 0) wherever the matrix is placed.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
  const Matrix4x4& a = *this;
  return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z,
          a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z,
          a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z};
}

// The right-hand matrix acts first: (a * b) * v equals a * (b * v) up to rounding.
Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
  Matrix4x4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col)
      r(row, col) = a(row, 0) * b(0, col) + a(row, 1) * b(1, col) + a(row, 2) * b(2, col) + a(row, 3) * b(3, col);
  return r;
}

// The caller's w decides whether translation applies: 1 for a point, 0 for a direction. The result
// is not divided by w.
Vector4 operator*(const Matrix4x4& a, Vector4 v) {
  return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z + a(0, 3) * v.w,
          a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z + a(1, 3) * v.w,
          a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z + a(2, 3) * v.w,
          a(3, 0) * v.x + a(3, 1) * v.y + a(3, 2) * v.z + a(3, 3) * v.w};
}

// Exact comparison without tolerance; a matrix holding NaN does not equal even itself.
bool operator==(const Matrix4x4& a, const Matrix4x4& b) {
  for (int i = 0; i < 16; ++i)
    if (a.m[i] != b.m[i]) return false;
  return true;
}

}  // namespace engine
