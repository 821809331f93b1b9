#include "core/ad_service.h"

#include "engine/engine.h"
#include "engine/log.h"

namespace game {

ENGINE_DEFINE_CLASS(AdService, "AdService") {}

void AdService::LoadAd() {
  engine::LogDebug("LoadAd");
  ShowRewardedAd();
}

void AdService::ShowRewardedAd() {
  engine::AdsService& ads = engine::Engine::Get().ads();
  // Subscribed once per service, so that every event reaches every handler
  // once however many ads are shown.
  if (subscribedTo_ != ads.serial()) {
    subscribedTo_ = ads.serial();
    auto& e = ads.events();
    e.opened.push_back(&RewardedVideoAdOpenedEvent);
    e.clicked.push_back(&RewardedVideoAdClickedEvent);
    e.closed.push_back(&RewardedVideoAdClosedEvent);
    e.availabilityChanged.push_back(&RewardedVideoAvailabilityChangedEvent);
    e.started.push_back(&RewardedVideoAdStartedEvent);
    e.ended.push_back(&RewardedVideoAdEndedEvent);
    e.rewarded.push_back(&RewardedVideoAdRewardedEvent);
    e.showFailed.push_back(&RewardedVideoAdShowFailedEvent);
  }
  ads.ShowRewardedVideo(kPlacement);
}

void AdService::RewardedVideoAdRewardedEvent(const engine::AdPlacement* placement) {
  RewardResult result;
  result.isSuccessful = true;
  if (placement) {
    result.rewardAmount = static_cast<float>(placement->rewardAmount);
    result.rewardType = placement->rewardName;
  }
  curRewardResult = result;
}

void AdService::RewardedVideoAdClosedEvent() {
  if (curRewardResult) {
    // Copied first: a callback may start the next ad.
    RewardResult result = *curRewardResult;
    curRewardResult.reset();
    // The callbacks are copied before the call: they may replace themselves.
    if (result.isSuccessful) {
      if (auto success = OnAdSuccessCallback) success(result.rewardType, result.rewardAmount);
    } else if (auto failed = OnAdFailedCallback) {
      failed();
    }
  }
  curRewardResult.reset();
}

void AdService::RewardedVideoAdShowFailedEvent(const std::string& error) {
  engine::LogWarning("rewarded video failed to show: " + error);
  if (auto failed = OnAdFailedCallback) failed();
}

}  // namespace game
