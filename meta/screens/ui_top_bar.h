#pragma once
// The bar above every menu page: account level and experience, energy with
// the countdown to its next point, coins and gems. Its energy and coin
// buttons open the resource refill window while ads are on; with ads off
// they are disabled and the "+" marks stay hidden.
//
// The countdown reads MetaManager::EnergyTimer capped at one refill period,
// as minutes and seconds with two digits each below ten minutes ("11:59",
// "01:05"); it is hidden at full energy. While the time to the next point is
// longer than one period (no network time yet) the warning marker shows.
#include <vector>

#include "core/hotfix_behaviour.h"
#include "engine/ui.h"
#include "ui/menu/ui_button.h"

namespace game {

class UITopBar : public HotfixBehaviour {
  ENGINE_CLASS(UITopBar, HotfixBehaviour)

  engine::Ref<engine::Text> levelText;
  engine::Ref<engine::Slider> levelSlider;
  engine::Ref<engine::Text> energyText;
  engine::Ref<engine::Slider> energySlider;
  engine::Ref<engine::Text> energyTimer;
  engine::Ref<engine::Text> coinText;
  engine::Ref<engine::Text> diamondText;
  engine::Ref<engine::GameObject> energyTimeWarning;
  engine::Ref<UIButton> energyButton;
  engine::Ref<UIButton> coinButton;
  std::vector<engine::Ref<engine::GameObject>> plusIcon;

  void Refresh();
  void OpenAddEnergyPage();
  void OpenAddCoinPage();
  // The countdown's text for t seconds (capped at period first).
  static std::string TimerText(float t, int period);

  void Start() override;
  void Update() override;
};

}  // namespace game
