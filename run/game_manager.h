#pragma once
// The run's game manager: the level scene's singleton. It also hosts the
// delayed calls that have no host of their own.
#include "core/singleton.h"

namespace game {

class GameManager : public Singleton<GameManager> {
  ENGINE_CLASS(GameManager, Singleton<GameManager>)

  static GameManager* Instance() { return _Instance(); }
};

}  // namespace game
