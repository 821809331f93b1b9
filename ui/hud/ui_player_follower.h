#pragma once
// A HUD anchor that keeps itself over the player: after every frame it takes
// the player's viewport point in the main camera (depth 0.5) and sits at
// that point of the HUD, so UI placed below it stays over the player. It
// does nothing while there is no player or the player's component is
// disabled.
#include "core/singleton.h"
#include "engine/math.h"

namespace game {

class UIPlayerFollower : public Singleton<UIPlayerFollower> {
  ENGINE_CLASS(UIPlayerFollower, Singleton<UIPlayerFollower>)

  static UIPlayerFollower* Instance() { return _Instance(); }

  // The player's last viewport point, z 0.5.
  engine::Vector3 viewport;
  engine::Vector3 Viewport() const { return viewport; }

  void LateUpdate() override;
};

}  // namespace game
