#pragma once
// Rewarded videos. A requester sets both callbacks, then calls LoadAd; the
// outcome reaches it when the ad closes: success with the reward's name and
// amount when the reward event came first, failure when the ad could not be
// shown. An ad closed before its reward calls neither callback.
#include <functional>
#include <optional>
#include <string>

#include "core/hotfix_behaviour.h"
#include "engine/ads.h"

namespace game {

class AdService : public HotfixBehaviour {
  ENGINE_CLASS(AdService, HotfixBehaviour)
 public:
  struct RewardResult {
    bool isSuccessful = false;
    std::string rewardType;
    float rewardAmount = 0;
  };

  static inline bool isLoadingAd = false;
  static inline std::function<void(const std::string&, float)> OnAdSuccessCallback;
  static inline std::function<void()> OnAdFailedCallback;
  static inline std::optional<RewardResult> curRewardResult;

  static constexpr const char* kPlacement = "DefaultRewardedVideo";

  static void LoadAd();
  static void ShowRewardedAd();

  static void RewardedVideoAdOpenedEvent() {}
  static void RewardedVideoAdClickedEvent(const engine::AdPlacement&) {}
  static void RewardedVideoAdClosedEvent();
  static void RewardedVideoAvailabilityChangedEvent(bool) {}
  static void RewardedVideoAdStartedEvent() {}
  static void RewardedVideoAdEndedEvent() {}
  static void RewardedVideoAdRewardedEvent(const engine::AdPlacement* placement);
  static void RewardedVideoAdShowFailedEvent(const std::string& error);

 private:
  // The service the handlers are subscribed to (by serial); 0: none yet.
  static inline uint64_t subscribedTo_ = 0;
};

}  // namespace game
