#include <gtest/gtest.h>

#include <cmath>

#include "engine/smooth_damp.h"

using engine::SmoothDamp;
using engine::Vector3;
using engine::mathf::Infinity;

namespace {

// The damped spring step written out in double precision.
double Reference(double current, double target, double& velocity, double smoothTime, double dt) {
  double omega = 2 / smoothTime, x = omega * dt;
  double decay = 1 / (1 + x + 0.48 * x * x + 0.235 * x * x * x);
  double change = current - target;
  double temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * decay;
  double out = target + (change + temp) * decay;
  if ((target - current > 0) == (out > target)) {
    out = target;
    velocity = 0;
  }
  return out;
}

TEST(SmoothDampTest, FollowsTheDampedSpringAndNeverPassesTheTarget) {
  float x = 0, v = 0;
  double rx = 0, rv = 0;
  for (int i = 0; i < 120; ++i) {
    x = SmoothDamp(x, 10, v, 0.125f, Infinity, 1.f / 60);
    rx = Reference(rx, 10, rv, 0.125, 1.0 / 60);
    ASSERT_NEAR(x, rx, 1e-3) << "frame " << i;
    ASSERT_LE(x, 10.f);
  }
  EXPECT_NEAR(x, 10, 1e-3);
  // About smoothTime to cover most of the way.
  float y = 0, w = 0;
  for (int i = 0; i < 8; ++i) y = SmoothDamp(y, 1, w, 0.125f, Infinity, 1.f / 64);
  EXPECT_GT(y, 0.5f);
  EXPECT_LT(y, 0.9f);
}

TEST(SmoothDampTest, EdgeCases) {
  float v = 0;
  EXPECT_EQ(SmoothDamp(3, 5, v, 0.1f, Infinity, 0), 3) << "no time passes";
  EXPECT_EQ(v, 0);
  // The speed limit holds: at most maxSpeed × dt per step from rest.
  float x = SmoothDamp(0, 100, v, 0.5f, 2, 0.1f);
  EXPECT_GT(x, 0);
  EXPECT_LE(x, 0.2f + 1e-6f);
  // A zero smooth time still moves without blowing up.
  v = 0;
  float z = SmoothDamp(0, 1, v, 0, Infinity, 0.02f);
  EXPECT_TRUE(std::isfinite(z));
  EXPECT_LE(z, 1);
  // Landing on the target stops there.
  v = 0;
  EXPECT_EQ(SmoothDamp(1, 1, v, 0.2f, Infinity, 0.02f), 1);
  EXPECT_EQ(v, 0);
}

TEST(SmoothDampTest, VectorsMoveAlongTheLineToTheTarget) {
  Vector3 p{0, 0, 0}, v{};
  const Vector3 target{3, 4, 0};
  for (int i = 0; i < 200; ++i) {
    p = SmoothDamp(p, target, v, 0.2f, Infinity, 1.f / 60);
    ASSERT_NEAR(p.x * 4, p.y * 3, 1e-4) << "on the line";
    ASSERT_LE(p.magnitude(), 5 + 1e-5f);
  }
  EXPECT_TRUE(Approximately(p, target, 1e-3f));
  // Speed limit by length.
  Vector3 q{}, u{};
  q = SmoothDamp(q, Vector3{300, 400, 0}, u, 1, 10, 0.1f);
  EXPECT_LE(q.magnitude(), 1 + 1e-5f);
}

}  // namespace
