#include "stage/bg_ctrl.h"

namespace game {

ENGINE_DEFINE_CLASS(BgCtrl, "BgCtrl") {}

}  // namespace game
