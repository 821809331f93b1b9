#pragma once
// The panels that go with the ability offers. Today only their loading and
// their instances are here; what they show comes with the ability offers.
//
// - UIBossAbility: the boss ability panel, loaded hidden with the run's
//   other panels ("Assets/Prefabs/GamePlay/BossAbility.prefab").
// - UIExistAbility: the owned-abilities panel of the HUD
//   (UIManager::existAbilityUI), which the pause panel shows.
// - UILevelUp: the level-up panel of the HUD (UIManager::levelUpUI).
#include <memory>

#include "core/hotfix_behaviour.h"
#include "engine/content.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "engine/ui.h"
#include "ui/ui_base.h"

namespace game {

class UIBossAbility : public HotfixBehaviour {
  ENGINE_CLASS(UIBossAbility, HotfixBehaviour)

  static constexpr const char* kTemplateAddress = "Assets/Prefabs/GamePlay/BossAbility.prefab";

  // The loaded panel; null before loading and once it is gone.
  static UIBossAbility* Instance() { return instance_.get(); }

  // The panel's canvas (drawn over the screen with the rest of the HUD).
  engine::Ref<engine::Canvas> canvas;

  // Loads the template, makes a copy in the scene, takes it as Instance and
  // hides it. A template that does not load or has no UIBossAbility is
  // logged and leaves no panel.
  static engine::Routine Load();

 private:
  static inline engine::Ref<UIBossAbility> instance_;
  std::shared_ptr<engine::AssetRequest> template_;
};

class UIExistAbility : public UIBase {
  ENGINE_CLASS(UIExistAbility, UIBase)

  // Nothing sets it: the game reaches the panel through the HUD.
  static UIExistAbility* Instance() { return GetInstance(_instance.get()); }

 private:
  static inline engine::Ref<UIExistAbility> _instance;
};

class UILevelUp : public UIBase {
  ENGINE_CLASS(UILevelUp, UIBase)

  // The HUD's level-up panel.
  static UILevelUp* Instance();
};

}  // namespace game
