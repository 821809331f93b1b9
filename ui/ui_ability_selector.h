#pragma once
// The ability choice panel of a level-up: loaded hidden with the run's other
// panels ("Assets/Prefabs/GamePlay/AbilitySelector.prefab"). Its cards and
// the choice itself come with the ability offers; today the panel is loaded,
// held as Instance and hidden, so that the run knows whether it is open.
#include <memory>

#include "engine/content.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "engine/ui.h"
#include "ui/ui_base.h"

namespace game {

class UIAbilitySelector : public UIBase {
  ENGINE_CLASS(UIAbilitySelector, UIBase)

  static constexpr const char* kTemplateAddress = "Assets/Prefabs/GamePlay/AbilitySelector.prefab";

  // The loaded panel; null before loading and once it is gone.
  static UIAbilitySelector* Instance() { return GetInstance(_instance.get()); }

  // Fades and blocks input for the whole panel.
  engine::Ref<engine::CanvasGroup> canvasGroup;
  // The panel's canvas (drawn over the screen with the rest of the HUD).
  engine::Ref<engine::Canvas> canvas;

  // Loads the template, makes a copy in the scene, takes it as Instance and
  // hides it. A template that does not load or has no UIAbilitySelector is
  // logged and leaves no panel.
  static engine::Routine Load();

 private:
  static inline engine::Ref<UIAbilitySelector> _instance;
  std::shared_ptr<engine::AssetRequest> template_;
};

}  // namespace game
