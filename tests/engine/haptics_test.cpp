/*
 * Plays pulses at known frames and reads the records back, checking clamping, frame stamps and the
 * cap.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/engine.h"
#include "engine/haptics.h"

namespace {

constexpr float kDt = 1.f / 60.f;

TEST(Haptics, PulsesAreRecordedClamped) {
  engine::Engine e;
  e.Step(kDt);
  e.haptics().PlayTransient(0.5f, 1);
  e.Step(kDt);
  // Out-of-range values move to the nearest end, so 3 becomes 1 and -1 becomes 0; a NaN intensity
  // becomes 0.
  e.haptics().PlayTransient(3, -1);
  e.haptics().PlayTransient(std::numeric_limits<float>::quiet_NaN(), 0.25f);
  const auto& r = e.haptics().records();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].intensity, 0.5f);
  EXPECT_EQ(r[0].sharpness, 1);
  EXPECT_EQ(r[0].frame, 1u);
  EXPECT_EQ(r[1].intensity, 1);
  EXPECT_EQ(r[1].sharpness, 0);
  EXPECT_EQ(r[1].frame, 2u);
  EXPECT_NEAR(r[1].time, 2 * kDt, 1e-6);
  EXPECT_EQ(r[2].intensity, 0);
  // Three records exist already, so these calls overshoot the cap by three.
  for (size_t i = 0; i < engine::Haptics::kMaxRecords; ++i) e.haptics().PlayTransient(1, 1);
  EXPECT_EQ(r.size(), engine::Haptics::kMaxRecords);
  e.haptics().ClearRecords();
  EXPECT_TRUE(r.empty());
}

}  // namespace
