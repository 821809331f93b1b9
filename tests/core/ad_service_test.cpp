/*
 * Checks how AdService turns the engine's rewarded-ad events into one callback per finished ad.
 * The callbacks and the pending reward are static, so SetUp points them at the fixture's outcomes
 * and TearDown clears them before the captured fixture goes. An ad advances only as the engine
 * steps: the reward event stores a result, and the close reports and clears it.
 */
#include "core/ad_service.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/log.h"

namespace game {
namespace {

struct Outcomes {
  std::vector<std::pair<std::string, float>> successes;
  int failures = 0;
};

class AdServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.ads().Init("abcdefgh1", {"REWARDED_VIDEO"});
    engine_.ads().SetPlacement({"DefaultRewardedVideo", "Revive", 2});
    // Static state outlives a test, so a reward left pending earlier is dropped.
    AdService::curRewardResult.reset();
    AdService::OnAdSuccessCallback = [this](const std::string& type, float amount) {
      outcomes_.successes.emplace_back(type, amount);
    };
    AdService::OnAdFailedCallback = [this] { outcomes_.failures++; };
  }
  void TearDown() override {
    AdService::OnAdSuccessCallback = nullptr;
    AdService::OnAdFailedCallback = nullptr;
  }
  void RunAd() {
    AdService::LoadAd();
    // Twenty frames are ample: in the first test the ad closes on the fifth.
    for (int i = 0; i < 20; ++i) engine_.Step(1.f / 60);
  }

  engine::Engine engine_;
  engine::LogCapture log_;
  Outcomes outcomes_;
};

TEST_F(AdServiceTest, AWatchedAdRewardsOnceWhenItClosesEveryTime) {
  AdService::LoadAd();
  // The reward event alone reports nothing: the close does.
  for (int i = 0; i < 4; ++i) engine_.Step(1.f / 60);
  EXPECT_TRUE(AdService::curRewardResult.has_value());
  EXPECT_TRUE(outcomes_.successes.empty());
  // The fifth step brings the close, which hands over the stored reward.
  engine_.Step(1.f / 60);
  ASSERT_EQ(outcomes_.successes.size(), 1u);
  EXPECT_EQ(outcomes_.successes[0], (std::pair<std::string, float>{"Revive", 2.f}));
  EXPECT_FALSE(AdService::curRewardResult.has_value());

  RunAd();
  RunAd();
  EXPECT_EQ(outcomes_.successes.size(), 3u) << "later ads report once each, like the first";
  EXPECT_EQ(outcomes_.failures, 0);
  EXPECT_EQ(engine_.ads().shown(), (std::vector<std::string>{"DefaultRewardedVideo", "DefaultRewardedVideo",
                                                            "DefaultRewardedVideo"}));
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Debug, "LoadAd"));
}

TEST_F(AdServiceTest, FailedAndEarlyClosedAdsAndAPlacementWithoutReward) {
  engine_.ads().SetOutcome(engine::RewardedAdOutcome::ShowFailed);
  RunAd();
  EXPECT_EQ(outcomes_.failures, 1);

  // The failure count stays at 1 from the ad before, since the outcomes are not reset in between.
  engine_.ads().SetOutcome(engine::RewardedAdOutcome::ClosedEarly);
  RunAd();
  EXPECT_EQ(outcomes_.failures, 1) << "closing early calls neither callback";
  EXPECT_TRUE(outcomes_.successes.empty());

  // A reward event without a placement: success with no name and amount 0.
  engine::Engine other;
  // This engine gets no SetPlacement call, so its reward event has no name or amount to pass on.
  other.ads().Init("abcdefgh1", {"REWARDED_VIDEO"});
  AdService::LoadAd();
  for (int i = 0; i < 20; ++i) other.Step(1.f / 60);
  ASSERT_EQ(outcomes_.successes.size(), 1u);
  EXPECT_EQ(outcomes_.successes[0], (std::pair<std::string, float>{"", 0.f}));
}

}  // namespace
}  // namespace game
