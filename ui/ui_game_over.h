#pragma once
// The panel that closes a run, won or lost: its title ("GameOver" or
// "LevelClear"), the rewards revealed one by one, and the account's
// experience bar filling to its new value, then the home button back to the
// menu. The HUD loader loads it hidden at the run's start ("Assets/Prefabs/
// GamePlay/GameOver.prefab"); the level manager shows it once at the end of
// the run and pauses the game right after, so everything here runs in
// unscaled time.
//
// Show: the texts and the bar at their values before the reward, the reward
// entries at scale 0, the home button disabled. After openTime the entries
// pop to full size in order (rewardShowTime each, OutElastic); with a level
// gained the bar fills to full (showExpFullTime), the level-up effect shows,
// and after levelUpWaitTime the new level restarts the bar at 0 (several
// levels gained show one fill and the final level); then the bar fills to
// its new fraction (showExpTime) and the home button is enabled.
#include <memory>
#include <vector>

#include "core/hotfix_behaviour.h"
#include "engine/content.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "engine/ui.h"
#include "run/level_manager.h"

namespace game {

class UIGameOver : public HotfixBehaviour {
  ENGINE_CLASS(UIGameOver, HotfixBehaviour)

  static UIGameOver* Instance() { return instance_.get(); }

  engine::Ref<engine::Canvas> canvas;
  engine::Ref<engine::Text> titleText;
  engine::Ref<engine::Button> homeButton;
  float rewardShowTime = 0.3f;
  std::vector<engine::Ref<engine::RectTransform>> rewardRects;
  float openTime = 2.4f;
  engine::Ref<engine::Text> expText;
  engine::Ref<engine::Text> goldText;
  engine::Ref<engine::Text> lvlText;
  engine::Ref<engine::Slider> expSlider;
  engine::Ref<engine::GameObject> lvlUpFx;
  float showExpTime = 2;
  float showExpFullTime = 2;
  float levelUpWaitTime = 1;
  GameOverInfo info;

  static constexpr const char* kTemplateAddress = "Assets/Prefabs/GamePlay/GameOver.prefab";
  // Loads the template, makes a copy in the scene, takes it as Instance and
  // hides it. A template that does not load or has no UIGameOver is logged
  // and leaves no panel.
  static engine::Routine Load();
  // Stores the result and sets the panel up; nothing without a panel.
  static void Show(const GameOverInfo& info);
  void Setup();
  void OnOpenAnimFinished();
  engine::Routine ShowRewards();
  // The home button: back to the menu.
  void FinishGame();
  // The reveal has finished and the home button can be pressed.
  bool IsRevealed() const;

 private:
  static inline engine::Ref<UIGameOver> instance_;
  std::shared_ptr<engine::AssetRequest> template_;
  engine::Tween openDelay_;
};

}  // namespace game
