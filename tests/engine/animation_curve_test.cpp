#include "engine/animation_curve.h"

#include <gtest/gtest.h>

#include <limits>

namespace engine {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(AnimationCurveTest, EmptyAndSingleKey) {
  EXPECT_EQ(AnimationCurve().Evaluate(3), 0);
  AnimationCurve one({Keyframe{2, 7}});
  EXPECT_EQ(one.Evaluate(-100), 7);
  EXPECT_EQ(one.Evaluate(2), 7);
  EXPECT_EQ(one.Evaluate(100), 7);
  EXPECT_EQ(AnimationCurve::Linear(1, 5, 1, 9).length(), 1);
}

TEST(AnimationCurveTest, LinearCurveIsLinear) {
  AnimationCurve c = AnimationCurve::Linear(1, 10, 3, 30);
  for (float t : {1.0f, 1.5f, 2.0f, 2.25f, 3.0f}) EXPECT_NEAR(c.Evaluate(t), 10 * t, 1e-4f) << t;
}

TEST(AnimationCurveTest, HermiteScalesTangentsByTheSpan) {
  AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
  EXPECT_FLOAT_EQ(ease.Evaluate(0.5f), 0.5f);
  EXPECT_FLOAT_EQ(ease.Evaluate(0.25f), 0.15625f);
  // Slopes +1 out of the first key and -1 into the second over a span of 2:
  // a bump of height 0.5 in the middle (0.25 if the span were ignored).
  AnimationCurve bump({Keyframe{0, 0, 0, 1}, Keyframe{2, 0, -1, 0}});
  EXPECT_FLOAT_EQ(bump.Evaluate(1), 0.5f);
  // Three keys: the middle one is reached exactly, each side uses its own segment.
  AnimationCurve three({Keyframe{0, 0, 0, 1}, Keyframe{1, 1, 1, -2}, Keyframe{3, -3, -2, 0}});
  EXPECT_EQ(three.Evaluate(1), 1);
  EXPECT_NEAR(three.Evaluate(0.5f), 0.5f, 1e-6f);
  EXPECT_NEAR(three.Evaluate(2), -1, 1e-6f);
}

TEST(AnimationCurveTest, InfiniteTangentSteps) {
  AnimationCurve step({Keyframe{0, 1, 0, kInf}, Keyframe{1, 5, 0, 0}, Keyframe{2, 9, -kInf, 0}});
  EXPECT_EQ(step.Evaluate(0), 1);
  EXPECT_EQ(step.Evaluate(0.99f), 1);
  EXPECT_EQ(step.Evaluate(1), 5);  // a key's own time takes its value
  EXPECT_EQ(step.Evaluate(1.5f), 5);
  EXPECT_EQ(step.Evaluate(2), 9);
}

TEST(AnimationCurveTest, WrapModesOutsideTheKeys) {
  struct Case {
    WrapMode mode;
    float before, after;  // values at t = -0.5 and t = 2.5 of a line 0..2
  };
  const Case cases[] = {
      {WrapMode::Loop, 1.5f, 0.5f},       {WrapMode::PingPong, 0.5f, 1.5f}, {WrapMode::Clamp, 0, 2},
      {WrapMode::Once, 0, 2},             {WrapMode::Default, 0, 2},        {WrapMode::ClampForever, 0, 2},
  };
  for (const Case& c : cases) {
    AnimationCurve curve = AnimationCurve::Linear(0, 0, 2, 2);
    curve.preWrapMode = c.mode;
    curve.postWrapMode = c.mode;
    SCOPED_TRACE(WrapModeName(c.mode));
    EXPECT_NEAR(curve.Evaluate(-0.5f), c.before, 1e-5f);
    EXPECT_NEAR(curve.Evaluate(2.5f), c.after, 1e-5f);
  }
  // Each side follows its own mode; several periods away still wrap.
  AnimationCurve mixed = AnimationCurve::Linear(0, 0, 2, 2);
  mixed.preWrapMode = WrapMode::Clamp;
  mixed.postWrapMode = WrapMode::Loop;
  EXPECT_EQ(mixed.Evaluate(-5), 0);
  EXPECT_NEAR(mixed.Evaluate(10.5f), 0.5f, 1e-5f);
  mixed.postWrapMode = WrapMode::PingPong;
  EXPECT_NEAR(mixed.Evaluate(6.5f), 1.5f, 1e-5f);
}

TEST(AnimationCurveTest, KeysStaySortedByTime) {
  AnimationCurve c({Keyframe{2, 20}, Keyframe{0, 0}});
  EXPECT_EQ(c.keys()[0].time, 0);
  EXPECT_EQ(c.AddKey(Keyframe{1, 10}), 1);
  EXPECT_EQ(c.AddKey(Keyframe{3, 30}), 3);
  EXPECT_EQ(c.AddKey(Keyframe{-1, -10}), 0);
  EXPECT_EQ(c.AddKey(Keyframe{1, 99}), -1);  // a key at that time already exists
  ASSERT_EQ(c.length(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(c.keys()[i].value, (i - 1) * 10.0f);
}

TEST(AnimationCurveTest, WrapModeNames) {
  const std::pair<const char*, WrapMode> names[] = {
      {"Default", WrapMode::Default}, {"Once", WrapMode::Once},         {"Loop", WrapMode::Loop},
      {"PingPong", WrapMode::PingPong}, {"ClampForever", WrapMode::ClampForever},
  };
  for (const auto& [name, mode] : names) {
    EXPECT_EQ(WrapModeName(mode), name);
    WrapMode parsed = WrapMode::Loop;
    EXPECT_TRUE(ParseWrapMode(name, parsed)) << name;
    EXPECT_EQ(parsed, mode);
  }
  EXPECT_EQ(WrapModeName(WrapMode::Clamp), "Once");  // one value, two names
  WrapMode m = WrapMode::Loop;
  EXPECT_TRUE(ParseWrapMode("Clamp", m));
  EXPECT_EQ(m, WrapMode::Once);
  for (const char* bad : {"loop", "", " Loop", "2", "Repeat"}) {
    m = WrapMode::PingPong;
    EXPECT_FALSE(ParseWrapMode(bad, m)) << bad;
    EXPECT_EQ(m, WrapMode::PingPong);
  }
  EXPECT_EQ(WrapModeName(static_cast<WrapMode>(3)), "3");
}

}  // namespace
}  // namespace engine
