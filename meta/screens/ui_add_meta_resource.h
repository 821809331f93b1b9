#pragma once
// The resource refill window ("AddMetaResource"): a rewarded ad for a fixed
// amount of energy or coins, a limited number of times a day. The day comes
// from network time: the counters ("AdsEnergyRefreshLeft",
// "AdsCoinRefreshLeft") are refilled when a new day has begun since the
// stored midnight ("AdsRefreshTime"); without network time they stay as
// stored. A granted refill is counted, saved, reported and shown as icons
// flying to the top bar's button; then the window closes.
//
// Opened with one value, the resource: "Energy" or "Coin". Slot values:
// "body", "root" (canvas groups), "backButton", "watchButton" (menu
// buttons), "titleText", "numText", "tipLeftTimeText" (texts), "Icon"
// (image), "EnergySprite", "CoinSprite" (sprites), "EnergyIcon", "CoinIcon"
// (templates of the flying icons).
#include <string>
#include <string_view>

#include "core/serialized_script.h"
#include "core/time_utility.h"
#include "engine/reflection.h"
#include "engine/routine.h"

namespace engine {
class GameObject;
}

namespace game {

class UIAddMetaResource : public engine::Reflectable, public IUIContent {
  ENGINE_CLASS(UIAddMetaResource, engine::Reflectable)

  // The label of the advertising service in the ad events.
  static constexpr const char* kAdSdkName = "LocalRewardedAds";
  // An ad event ("button_show", "button_click", "Ad_Show") to the second
  // analytics service.
  static void LogAdEvent(std::string_view event, const std::string& placement);

  std::string resourceType;

  UIContent* Owner() const override { return owner_; }
  void SetOwner(UIContent* owner) override { owner_ = owner; }
  void OnEnter(const DynamicArgs& objects) override;
  void OnPause() override {}
  void OnResume() override {}
  void OnExit() override {}

  void RefreshDisplay();
  void WatchAds();
  void AdsSuccess(const std::string& rewardName, float rewardAmount);
  void AdsFailed();
  void AddMetaResource();
  void OnEnergyTimeLoad(TimeUtility::DateTime networkTime);
  void OnEnergyTimeFailed();
  void SetTimeLeft();
  void PageEnterTween();
  void PageExitTween();
  void Close();
  engine::Routine playAddResAnimation();
  void DestroyIcon(engine::GameObject* icon);

 private:
  UIContent* owner_ = nullptr;
};

}  // namespace game
