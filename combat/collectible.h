#pragma once
// A pick-up that drifts down the screen and gives the player its buffs when
// the player touches it. It drifts in fixed-viewport coordinates, so it keeps
// its place on screen while the camera drifts sideways. A touch by anything
// but the player (the tag "Player" with a PlayerController and a
// BuffController) is only logged.
#include <vector>

#include "core/recyclable.h"
#include "engine/collider2d.h"
#include "engine/math.h"
#include "stats/buff.h"

namespace game {

class Collectible : public RecyclableMainbody {
  ENGINE_CLASS(Collectible, RecyclableMainbody)

  // Downward drift in viewport heights per second.
  float moveYSpd = 2;
  engine::Ref<engine::GameObject> collectFxPrefab;
  std::vector<engine::Ref<Buff>> buffs;
  engine::Vector3 viewportPos;

  void AfterSpawned() override;
  void Update() override;
  void OnTriggerEnter2D(engine::Collider2D* other) override;
};

}  // namespace game
