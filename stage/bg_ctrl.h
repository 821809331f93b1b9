#pragma once
// The background stage's controller, the level scene's singleton. The main
// camera tells it every frame how far the camera has drifted sideways.
#include "core/singleton.h"

namespace game {

class BgCtrl : public Singleton<BgCtrl> {
  ENGINE_CLASS(BgCtrl, Singleton<BgCtrl>)

  static BgCtrl* Instance() { return _Instance(); }

  // The main camera's sideways position as a fraction of its largest drift
  // (about −1 .. 1).
  float horizontalRaito = 0;

  void UpdateCameraX(float ratio) { horizontalRaito = ratio; }
};

}  // namespace game
