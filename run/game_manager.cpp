#include "run/game_manager.h"

namespace game {

ENGINE_DEFINE_CLASS(GameManager, "GameManager") {}

}  // namespace game
