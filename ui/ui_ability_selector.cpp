#include "ui/ui_ability_selector.h"

#include "ui/ui_panel_loading.h"

namespace game {

ENGINE_DEFINE_CLASS(UIAbilitySelector, "UIAbilitySelector") {
  c.Field("canvasGroup", &UIAbilitySelector::canvasGroup);
  c.Field("canvas", &UIAbilitySelector::canvas);
}

engine::Routine UIAbilitySelector::Load() {
  UIAbilitySelector* panel = nullptr;
  std::shared_ptr<engine::AssetRequest> keep;
  co_await LoadPanel<UIAbilitySelector>(kTemplateAddress, panel, keep);
  if (!panel) co_return;
  _instance = panel;
  panel->template_ = keep;
  panel->gameObject().SetActive(false);
}

}  // namespace game
