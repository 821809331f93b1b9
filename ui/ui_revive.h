#pragma once
// The revive offer after the player's death: close (give up), a gem or a
// rewarded ad, with the countdown of the level manager's revive timer. The
// HUD loader loads it hidden at the run's start ("Assets/Prefabs/GamePlay/
// Revive.prefab"); the level manager shows it when it offers the revive and
// hides it when the player revives, gives up or the time runs out.
//
// The countdown reads the revive time (truncated) when the panel opens, then
// the level manager's ReviveTimer rounded up while it is above 0, and "0"
// from then on.
#include <memory>

#include "core/hotfix_behaviour.h"
#include "engine/content.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "engine/ui.h"

namespace game {

class UIRevive : public HotfixBehaviour {
  ENGINE_CLASS(UIRevive, HotfixBehaviour)

  static UIRevive* Instance() { return instance_.get(); }
  static void SetInstance(UIRevive* panel) { instance_ = panel; }

  engine::Ref<engine::Button> closeReviveButton;
  engine::Ref<engine::Button> useGemButton;
  engine::Ref<engine::Button> watchAdButton;
  engine::Ref<engine::Text> countDownText;

  static constexpr const char* kTemplateAddress = "Assets/Prefabs/GamePlay/Revive.prefab";
  // Loads the template, makes a copy in the scene, takes it as Instance and
  // hides it. A template that does not load or has no UIRevive is logged
  // and leaves no panel.
  static engine::Routine Load();
  // Set up and shown; nothing without a panel.
  static void Show();
  static void Hide();
  // Binds the buttons to the current level manager (replacing earlier
  // actions), writes the revive time and activates the panel.
  void Setup();

  void Update() override;

 private:
  static inline engine::Ref<UIRevive> instance_;
  std::shared_ptr<engine::AssetRequest> template_;
};

}  // namespace game
