/*
 * Loads the world-space HUD through the shared LoadPanel helper and shows its boss warning, which
 * a delayed call hides again through a reference that may have become empty by then.
 */
#include "ui/ui_manager_world_space.h"

#include "core/my_utils.h"
#include "ui/ui_panel_loading.h"

namespace game {

ENGINE_DEFINE_CLASS(UIManagerWorldSpace, "UIManagerWorldSpace") {
  c.Field("bossWarning", &UIManagerWorldSpace::bossWarning);
}

engine::Routine UIManagerWorldSpace::Load() {
  UIManagerWorldSpace* hud = nullptr;
  std::shared_ptr<engine::AssetRequest> keep;
  co_await LoadPanel<UIManagerWorldSpace>(kTemplateAddress, hud, keep);
  // LoadPanel has already logged the failure.
  if (!hud) co_return;
  instance_ = hud;
  hud->template_ = keep;
}

void UIManagerWorldSpace::ShowBossWarning() {
  engine::GameObject* warning = bossWarning.get();
  if (!warning) return;
  warning->SetActive(true);
  engine::Ref<engine::GameObject> sign(warning);
  MyUtils::DelayInvoke(this, kBossWarningTime, [sign] {
    if (engine::GameObject* w = sign.get()) w->SetActive(false);
  });
}

}  // namespace game
