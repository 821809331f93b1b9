/*
 * Pins down the numeric conventions of the math types, mostly with literal inputs and
 * hand-computable results. Scalars come first, then vectors, quaternions and matrices, and finally
 * rectangles and boxes. Results that must be exact use EXPECT_EQ; those that pass through
 * trigonometry or an inverse use a tolerance or Approximately. Edge cases such as NaN, a zero
 * divisor, an empty range or a matrix without an inverse have fixed answers here, so changing one
 * of them changes the contract.
 */
#include "engine/math.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace engine {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Compares each component separately, so a failure names the axis that is off. Callers widen the
// tolerance where rounding errors add up, as in angle extraction or an inverse.
void ExpectNear(Vector3 expected, Vector3 actual, float tolerance = 1e-5f) {
  EXPECT_NEAR(expected.x, actual.x, tolerance);
  EXPECT_NEAR(expected.y, actual.y, tolerance);
  EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// A half goes to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. Values beyond the int range
// stop at INT_MAX or INT_MIN, and NaN gives 0.
TEST(MathRoundTest, RoundToIntHalvesToEvenAndSaturates) {
  struct Case {
    float in;
    int out;
  };
  const Case cases[] = {
      {2.5f, 2},        {3.5f, 4},          {-7.5f, -8},        {-2.5f, -2},          {0.5f, 0},
      {-0.5f, 0},       {1.5f, 2},          {2.4f, 2},          {2.6f, 3},            {-2.6f, -3},
      {0.49999997f, 0},  // floor(x + 0.5) gets this one wrong
      {8388609.0f, 8388609},  // above 2^23 every float is whole
      {1e10f, INT_MAX}, {-1e10f, INT_MIN},  {2147483648.0f, INT_MAX}, {-2147483648.0f, INT_MIN},
      {kInf, INT_MAX},  {-kInf, INT_MIN},   {kNaN, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mathf::RoundToInt(c.in), c.out) << "input " << c.in;
    // Round returns a float and need not saturate, so its result is compared with the int only
    // where the int is the true rounded value. The bound of 1e9 leaves out the rows whose expected
    // value is a limit of int.
    if (std::isfinite(c.in) && std::fabs(c.in) < 1e9f) {
      EXPECT_EQ(mathf::Round(c.in), static_cast<float>(c.out)) << "input " << c.in;
    }
  }
  EXPECT_EQ(mathf::Round(kInf), kInf);
  EXPECT_TRUE(std::isnan(mathf::Round(kNaN)));
}

TEST(MathRoundTest, FloorAndCeilSaturate) {
  EXPECT_EQ(mathf::FloorToInt(-1.5f), -2);
  EXPECT_EQ(mathf::CeilToInt(-1.5f), -1);
  EXPECT_EQ(mathf::FloorToInt(2.0f), 2);
  EXPECT_EQ(mathf::CeilToInt(2.0001f), 3);
  EXPECT_EQ(mathf::FloorToInt(3e9f), INT_MAX);
  EXPECT_EQ(mathf::CeilToInt(-3e9f), INT_MIN);
  EXPECT_EQ(mathf::FloorToInt(kNaN), 0);
  EXPECT_EQ(mathf::CeilToInt(kNaN), 0);
}

// Two divisions have no int result: by zero, which gives 0 here, and INT_MIN / -1, whose true
// value 2147483648 is one too large and becomes INT_MAX. The others drop the fraction, so -7 / 2
// is -3 rather than -4.
TEST(MathScalarTest, IntDivTruncatesAndNeverTraps) {
  struct Case {
    int a, b, out;
  };
  const Case cases[] = {
      {7, 2, 3}, {-7, 2, -3}, {7, -2, -3}, {-7, -2, 3}, {5, 0, 0}, {0, 0, 0}, {INT_MIN, -1, INT_MAX}, {INT_MIN, 1, INT_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(mathf::IntDiv(c.a, c.b), c.out) << c.a << " / " << c.b;
}

TEST(MathScalarTest, LerpClampsItsFraction) {
  EXPECT_EQ(mathf::Lerp(0, 10, 0.5f), 5);
  EXPECT_EQ(mathf::Lerp(0, 10, 2), 10);
  EXPECT_EQ(mathf::Lerp(0, 10, -1), 0);
  EXPECT_EQ(mathf::LerpUnclamped(0, 10, 2), 20);
  EXPECT_EQ(Vector2::Lerp({0, 0}, {2, 4}, 3), (Vector2{2, 4}));
  EXPECT_EQ(Vector3::Lerp({0, 0, 0}, {2, 4, 6}, -3), Vector3::zero());
  EXPECT_EQ(Vector3::LerpUnclamped({0, 0, 0}, {2, 4, 6}, 2), (Vector3{4, 8, 12}));
  EXPECT_EQ(Color::Lerp(Color::black(), Color::white(), 5), Color::white());
  EXPECT_EQ(mathf::InverseLerp(10, 20, 25), 1);
  EXPECT_EQ(mathf::InverseLerp(10, 20, 15), 0.5f);
  // An empty range has no fraction to compute; the answer is 0 instead of a division by zero.
  EXPECT_EQ(mathf::InverseLerp(3, 3, 7), 0);
}

TEST(MathScalarTest, SignOfZeroIsPlusOne) {
  EXPECT_EQ(mathf::Sign(0.0f), 1);
  EXPECT_EQ(mathf::Sign(-0.0f), 1);
  EXPECT_EQ(mathf::Sign(3), 1);
  EXPECT_EQ(mathf::Sign(-0.001f), -1);
}

TEST(MathScalarTest, WrappingAndStepping) {
  EXPECT_FLOAT_EQ(mathf::Repeat(7, 3), 1);
  // Repeat wraps negatives upward, so -1 in a length of 3 gives 2. PingPong climbs to 3 and comes
  // back, a period of 6: 4 gives 2, and 7 gives 1 again.
  EXPECT_FLOAT_EQ(mathf::Repeat(-1, 3), 2);
  EXPECT_FLOAT_EQ(mathf::PingPong(4, 3), 2);
  EXPECT_FLOAT_EQ(mathf::PingPong(7, 3), 1);
  // The difference takes the short way round: from 350 to 10 is +20, not -340.
  EXPECT_FLOAT_EQ(mathf::DeltaAngle(350, 10), 20);
  EXPECT_FLOAT_EQ(mathf::DeltaAngle(10, 350), -20);
  EXPECT_FLOAT_EQ(mathf::DeltaAngle(0, 180), 180);
  EXPECT_EQ(mathf::MoveTowards(0, 10, 3), 3);
  EXPECT_EQ(mathf::MoveTowards(0, -10, 3), -3);
  EXPECT_EQ(mathf::MoveTowards(9, 10, 3), 10);  // no overshoot
  EXPECT_EQ(mathf::SmoothStep(2, 4, 0.5f), 3);
  EXPECT_EQ(mathf::SmoothStep(2, 4, 9), 4);
  // The curve is t * t * (3 - 2 * t): 0.0625 * 2.5 = 0.15625.
  EXPECT_FLOAT_EQ(mathf::SmoothStep(0, 1, 0.25f), 0.15625f);
  EXPECT_EQ(mathf::Clamp(5, 0, 3), 3);
  EXPECT_EQ(mathf::Clamp(-2.5f, -1.0f, 1.0f), -1.0f);
}

// The tolerance grows with the operands: a gap of 0.5 is accepted near 1e6, while 0.001 is too
// much near 1. Next to zero it is tiny, so even 1e-30 differs from 0, though the smallest denormal
// does not.
TEST(MathScalarTest, Approximately) {
  EXPECT_TRUE(mathf::Approximately(1.0f, 1.0f + 1e-7f));
  EXPECT_TRUE(mathf::Approximately(0.0f, mathf::Epsilon));
  EXPECT_TRUE(mathf::Approximately(1e6f, 1e6f + 0.5f));
  EXPECT_FALSE(mathf::Approximately(1.0f, 1.001f));
  EXPECT_FALSE(mathf::Approximately(0.0f, 1e-30f));
  EXPECT_EQ(mathf::Epsilon, std::numeric_limits<float>::denorm_min());
}

TEST(MathVectorTest, LengthsAndDirections) {
  EXPECT_EQ((Vector3{3, 4, 0}).magnitude(), 5);
  EXPECT_EQ((Vector2{3, 4}).sqrMagnitude(), 25);
  EXPECT_EQ(Vector3::Distance({1, 1, 1}, {1, 4, 5}), 5);
  EXPECT_EQ((Vector2{0, 5}).normalized(), Vector2::up());
  EXPECT_EQ(Vector3::zero().normalized(), Vector3::zero());
  // A vector this short counts as having no direction and normalizes to zero, not to a unit vector
  // along x.
  EXPECT_EQ((Vector3{1e-6f, 0, 0}).normalized(), Vector3::zero());
  EXPECT_EQ(Vector3::Cross(Vector3::right(), Vector3::up()), Vector3::forward());
  EXPECT_EQ(Vector3::Dot({1, 2, 3}, {4, 5, 6}), 32);
  EXPECT_EQ(Vector3::MoveTowards({0, 0, 0}, {0, 10, 0}, 4), (Vector3{0, 4, 0}));
  EXPECT_EQ(Vector3::MoveTowards({0, 0, 0}, {0, 1, 0}, 4), (Vector3{0, 1, 0}));
  // The target is 5 away, so a step of 2.5 covers exactly half of each component.
  EXPECT_EQ(Vector2::MoveTowards({0, 0}, {3, 4}, 2.5f), (Vector2{1.5f, 2}));
  EXPECT_EQ(Vector2::ClampMagnitude({3, 4}, 10), (Vector2{3, 4}));
  ExpectNear({0.6f, 0.8f, 0}, Vector3::ClampMagnitude({3, 4, 0}, 1));
  EXPECT_EQ(ToVector3(Vector2{1, 2}), (Vector3{1, 2, 0}));
  EXPECT_EQ(ToVector2(Vector3{1, 2, 3}), (Vector2{1, 2}));
  EXPECT_TRUE(Approximately(Vector3{1, 2, 3}, Vector3{1, 2, 3.000001f}));
  EXPECT_FALSE(Approximately(Vector3{1, 2, 3}, Vector3{1, 2, 3.01f}));
}

TEST(MathQuaternionTest, PositiveZRotationIsCounterClockwise) {
  ExpectNear(Vector3::up(), Quaternion::Euler(0, 0, 90) * Vector3::right());
  ExpectNear(Vector3::left(), Quaternion::AngleAxis(180, Vector3::forward()) * Vector3::right());
  // A zero axis defines no rotation, so the angle is ignored.
  EXPECT_EQ(Quaternion::AngleAxis(30, Vector3::zero()), Quaternion::identity());
}

// In a quaternion product the rightmost factor acts on the vector first, so composing Y * X * Z
// turns around Z, then X, then Y.
TEST(MathQuaternionTest, EulerAppliesZThenXThenY) {
  const Vector3 angles[] = {{10, 20, 30}, {-40, 100, 250}, {80, -170, 5}};
  for (Vector3 e : angles) {
    Quaternion composed = Quaternion::AngleAxis(e.y, Vector3::up()) * Quaternion::AngleAxis(e.x, Vector3::right()) *
                          Quaternion::AngleAxis(e.z, Vector3::forward());
    EXPECT_TRUE(Approximately(composed, Quaternion::Euler(e))) << e.x << " " << e.y << " " << e.z;
  }
}

TEST(MathQuaternionTest, EulerAnglesRoundTripIntoZeroTo360) {
  struct Case {
    Vector3 in, out;
  };
  const Case cases[] = {
      {{10, 20, 30}, {10, 20, 30}},      {{0, 0, -90}, {0, 0, 270}}, {{-10, 0, 0}, {350, 0, 0}},
      {{45, 200, 300}, {45, 200, 300}},  {{0, 0, 0}, {0, 0, 0}},     {{0, 0, 360}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Vector3 e = Quaternion::Euler(c.in).eulerAngles();
    SCOPED_TRACE(testing::Message() << c.in.x << " " << c.in.y << " " << c.in.z);
    // The range is half open: 360 itself must come back as 0, and -90 as 270.
    for (float v : {e.x, e.y, e.z}) {
      EXPECT_GE(v, 0.0f);
      EXPECT_LT(v, 360.0f);
    }
    // Angles are in degrees and come back through inverse trigonometry, hence the wider tolerance.
    ExpectNear(c.out, e, 2e-3f);
  }
  // Straight up: the angles are not unique, but they must give the same rotation.
  for (Vector3 in : {Vector3{90, 30, 0}, Vector3{-90, 10, 20}}) {
    Quaternion q = Quaternion::Euler(in);
    EXPECT_TRUE(Approximately(q, Quaternion::Euler(q.eulerAngles()))) << in.x << " " << in.y << " " << in.z;
  }
}

TEST(MathQuaternionTest, InverseAngleAndSlerp) {
  Quaternion q = Quaternion::Euler(30, 60, 90);
  EXPECT_TRUE(Approximately(q * Quaternion::Inverse(q), Quaternion::identity()));
  ExpectNear({1, 2, 3}, Quaternion::Inverse(q) * (q * Vector3{1, 2, 3}));
  EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::Euler(0, 0, 90)), 90, 1e-3f);
  EXPECT_EQ(Quaternion::Angle(q, q), 0);
  Quaternion a = Quaternion::identity(), b = Quaternion::Euler(0, 0, 90);
  EXPECT_TRUE(Approximately(Quaternion::Slerp(a, b, 0.5f), Quaternion::Euler(0, 0, 45)));
  // A fraction above 1 is clamped to the end rotation.
  EXPECT_TRUE(Approximately(Quaternion::Slerp(a, b, 7), b));
  // -b is the same rotation; the result must still be the 45 degree one.
  Quaternion negB{-b.x, -b.y, -b.z, -b.w};
  EXPECT_TRUE(Approximately(Quaternion::Slerp(a, negB, 0.5f), Quaternion::Euler(0, 0, 45)));
}

TEST(MathMatrixTest, TrsAndInverse) {
  Quaternion rot = Quaternion::Euler(0, 0, 90);
  Matrix4x4 m = Matrix4x4::TRS({10, 20, 30}, rot, {2, 3, 4});
  Vector3 p{1, 1, 1};
  // TRS scales first, then rotates, then translates: (1, 1, 1) becomes (2, 3, 4), then (-3, 2, 4),
  // then (7, 22, 34).
  Vector3 expected = rot * Vector3::Scale(p, {2, 3, 4}) + Vector3{10, 20, 30};
  ExpectNear(expected, m.MultiplyPoint3x4(p));
  ExpectNear(expected, m.MultiplyPoint(p));
  // A direction is scaled and rotated but must not pick up the translation.
  ExpectNear(rot * Vector3{2, 3, 4}, m.MultiplyVector(p));
  ExpectNear(p, m.inverse().MultiplyPoint(m.MultiplyPoint(p)), 1e-4f);
  Matrix4x4 prod = m * m.inverse();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(prod(r, c), r == c ? 1 : 0, 1e-5f) << r << "," << c;
  EXPECT_EQ(Matrix4x4::identity() * m, m);
  EXPECT_EQ(m.transpose()(3, 0), 10);
  EXPECT_EQ(m.transpose().transpose(), m);
  // Rotation and translation leave the determinant alone, so it is the product of the scales: 2 *
  // 3 * 4.
  EXPECT_NEAR(m.determinant(), 24, 1e-4f);
  // Column-major storage: the translation is the last column.
  EXPECT_EQ(m.m[12], 10);
  // A zero scale flattens y and cannot be undone; the zero matrix stands for "no inverse".
  EXPECT_EQ(Matrix4x4::TRS({1, 1, 1}, rot, {1, 0, 1}).inverse(), Matrix4x4::zero());
}

// The camera looks along -z, and the near plane maps to -1 and the far plane to 1 in depth.
TEST(MathMatrixTest, ProjectionsMapToClipSpace) {
  Matrix4x4 ortho = Matrix4x4::Ortho(-4, 4, -2, 2, 0.1f, 100);
  ExpectNear({1, 1, -1}, ortho.MultiplyPoint({4, 2, -0.1f}));
  ExpectNear({-1, -1, 1}, ortho.MultiplyPoint({-4, -2, -100}));
  Matrix4x4 persp = Matrix4x4::Perspective(90, 2, 1, 10);
  ExpectNear({0, 0, -1}, persp.MultiplyPoint({0, 0, -1}));
  ExpectNear({0, 0, 1}, persp.MultiplyPoint({0, 0, -10}), 1e-4f);
  // 90 degrees vertically: a point at 45 degrees up lands on the top edge.
  ExpectNear({0, 1, -1}, persp.MultiplyPoint({0, 1, -1}));
  // The aspect of 2 doubles the width: at distance 1 the half height is 1 and the half width 2, so
  // x = 2 lands on the right edge.
  ExpectNear({1, 0, -1}, persp.MultiplyPoint({2, 0, -1}));
  Vector4 clip = persp * Vector4{0, 0, -5, 1};
  // Before the division, w holds the distance in front of the camera.
  EXPECT_FLOAT_EQ(clip.w, 5);
}

TEST(MathShapesTest, RectAndBounds) {
  // The arguments are x, y, width and height, so the maximum corner is (4, 6).
  Rect r{1, 2, 3, 4};
  EXPECT_EQ(r.xMax(), 4);
  EXPECT_EQ(r.yMax(), 6);
  EXPECT_EQ(r.center(), (Vector2{2.5f, 4}));
  EXPECT_TRUE(r.Contains({1, 2}));
  EXPECT_FALSE(r.Contains({4, 3}));  // maximum edge excluded
  EXPECT_FALSE(r.Contains({0.9f, 3}));

  Bounds b = Bounds::FromCenterSize({0, 0, 0}, {2, 4, 6});
  EXPECT_EQ(b.min(), (Vector3{-1, -2, -3}));
  EXPECT_EQ(b.size(), (Vector3{2, 4, 6}));
  EXPECT_TRUE(b.Contains({1, 2, 3}));  // faces included
  EXPECT_FALSE(b.Contains({1.1f, 0, 0}));
  EXPECT_TRUE(b.Intersects(Bounds::FromMinMax({1, 0, 0}, {5, 1, 1})));  // touching
  EXPECT_FALSE(b.Intersects(Bounds::FromMinMax({1.5f, 0, 0}, {5, 1, 1})));
  // Encapsulating only grows the box: y = 0 and z = 0 already lie inside, so just the maximum x
  // moves.
  b.Encapsulate(Vector3{5, 0, 0});
  EXPECT_EQ(b.min(), (Vector3{-1, -2, -3}));
  EXPECT_EQ(b.max(), (Vector3{5, 2, 3}));
  b.Encapsulate(Bounds::FromMinMax({-3, 0, 0}, {0, 0, 10}));
  EXPECT_EQ(b.min(), (Vector3{-3, -2, -3}));
  EXPECT_EQ(b.max(), (Vector3{5, 2, 10}));
}

}  // namespace
}  // namespace engine
