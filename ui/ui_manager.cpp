#include "ui/ui_manager.h"

namespace game {

ENGINE_DEFINE_CLASS(UIManager, "UIManager") {
  c.Field("moveInput", &UIManager::moveInput);
  c.Field("hurtFlash", &UIManager::hurtFlash);
}

}  // namespace game
