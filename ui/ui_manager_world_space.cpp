#include "ui/ui_manager_world_space.h"

namespace game {

ENGINE_DEFINE_CLASS(UIManagerWorldSpace, "UIManagerWorldSpace") {
  c.Field("bossWarning", &UIManagerWorldSpace::bossWarning);
}

void UIManagerWorldSpace::ShowBossWarning() {
  if (engine::GameObject* warning = bossWarning.get()) warning->SetActive(true);
}

}  // namespace game
