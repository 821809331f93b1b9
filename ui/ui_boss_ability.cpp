#include "ui/ui_boss_ability.h"

#include "ui/ui_manager.h"
#include "ui/ui_panel_loading.h"

namespace game {

ENGINE_DEFINE_CLASS(UIBossAbility, "UIBossAbility") { c.Field("canvas", &UIBossAbility::canvas); }

ENGINE_DEFINE_CLASS(UIExistAbility, "UIExistAbility") {}

ENGINE_DEFINE_CLASS(UILevelUp, "UILevelUp") {}

engine::Routine UIBossAbility::Load() {
  UIBossAbility* panel = nullptr;
  std::shared_ptr<engine::AssetRequest> keep;
  co_await LoadPanel<UIBossAbility>(kTemplateAddress, panel, keep);
  if (!panel) co_return;
  instance_ = panel;
  panel->template_ = keep;
  panel->gameObject().SetActive(false);
}

UILevelUp* UILevelUp::Instance() {
  UIManager* hud = UIManager::Instance();
  return hud ? hud->levelUpUI.get() : nullptr;
}

}  // namespace game
