#include "engine/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace engine {
namespace {

std::vector<float> Draws(Random& rng) {
  std::vector<float> out;
  for (int i = 0; i < 20; ++i) {
    out.push_back(static_cast<float>(rng.Range(0, 1000)));
    out.push_back(rng.Range(-5.0f, 5.0f));
    out.push_back(rng.Value());
  }
  return out;
}

TEST(RandomTest, SameSeedSameSequence) {
  Random a(1234), b(99);
  b.InitState(1234);
  EXPECT_EQ(Draws(a), Draws(b));
  a.InitState(1234);
  Random c(1234);
  EXPECT_EQ(Draws(a), Draws(c));
  Random d(1235);
  c.InitState(1234);
  EXPECT_NE(Draws(c), Draws(d));
}

// Replays and saved runs depend on the exact sequence; a change of generator
// or of the mapping to ranges must show up here.
TEST(RandomTest, SequenceIsPinned) {
  Random rng(42);
  std::vector<int> ints;
  for (int i = 0; i < 8; ++i) ints.push_back(rng.Range(0, 1000));
  EXPECT_EQ(ints, (std::vector<int>{413, 969, 3, 539, 650, 594, 684, 522}));
}

TEST(RandomTest, IntRangeExcludesUpperBound) {
  Random rng(7);
  int counts[3] = {};
  for (int i = 0; i < 30000; ++i) {
    int v = rng.Range(0, 3);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 3);
    ++counts[v];
  }
  for (int c : counts) EXPECT_NEAR(c, 10000, 500);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(rng.Range(-2, -1), -2);
  EXPECT_EQ(rng.Range(5, 5), 5);
  EXPECT_EQ(rng.Range(5, 2), 5);
  // The widest range must neither overflow nor leave it.
  bool sawNegative = false, sawPositive = false;
  for (int i = 0; i < 100; ++i) {
    int v = rng.Range(INT_MIN, INT_MAX);
    EXPECT_LT(v, INT_MAX);
    sawNegative |= v < 0;
    sawPositive |= v > 0;
  }
  EXPECT_TRUE(sawNegative && sawPositive);
}

TEST(RandomTest, FloatRangesIncludeBothBounds) {
  Random rng(1);
  // Each end is one value in 2^24 + 1; the sequence is fixed, so this loop
  // always stops at the same draw (after about 15 million).
  float lowest = 1, highest = 0;
  for (long i = 0; i < 100000000L && !(lowest == 0.0f && highest == 1.0f); ++i) {
    float v = rng.Value();
    lowest = v < lowest ? v : lowest;
    highest = v > highest ? v : highest;
  }
  EXPECT_EQ(lowest, 0.0f);
  EXPECT_EQ(highest, 1.0f);

  for (int i = 0; i < 1000; ++i) {
    float v = rng.Range(-2.0f, 3.0f);
    ASSERT_GE(v, -2.0f);
    ASSERT_LE(v, 3.0f);
    float w = rng.Range(3.0f, -2.0f);  // reversed bounds
    ASSERT_GE(w, -2.0f);
    ASSERT_LE(w, 3.0f);
  }
  EXPECT_EQ(rng.Range(0.1f, 0.1f), 0.1f);
  float wide = rng.Range(-3e38f, 3e38f);
  EXPECT_TRUE(wide >= -3e38f && wide <= 3e38f);
}

TEST(RandomTest, InsideUnitCircle) {
  Random rng(3);
  int quadrants[4] = {};
  for (int i = 0; i < 2000; ++i) {
    Vector2 p = rng.InsideUnitCircle();
    ASSERT_LE(p.sqrMagnitude(), 1.0f);
    ++quadrants[(p.x < 0 ? 1 : 0) + (p.y < 0 ? 2 : 0)];
  }
  for (int q : quadrants) EXPECT_GT(q, 400);
}

}  // namespace
}  // namespace engine
