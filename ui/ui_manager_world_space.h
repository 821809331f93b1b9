#pragma once
// The world-space HUD of the level: texts and signs shown over the play
// field. The scene singleton holds the boss warning; its animation and the
// rest of the world-space HUD come with the HUD.
#include "core/singleton.h"
#include "engine/game_object.h"
#include "engine/object.h"

namespace game {

class UIManagerWorldSpace : public Singleton<UIManagerWorldSpace> {
  ENGINE_CLASS(UIManagerWorldSpace, Singleton<UIManagerWorldSpace>)

  static UIManagerWorldSpace* Instance() { return _Instance(); }

  // The warning sign before a boss wave; none: nothing to show.
  engine::Ref<engine::GameObject> bossWarning;

  // Shows the boss warning.
  void ShowBossWarning();
};

}  // namespace game
