#pragma once
// A copy of the character that hovers around the player and repeats its
// weapon shots while it is out. The clone buff (StatusClonePlayer) spawns,
// numbers and cycles the clones; a clone stands on its orbit:
//   angle = ((index − (n − 1) / 2) × angleBetweenClone
//            + ((cloneAngle + 360) mod 360) + 360) mod 360
// degrees from the player's up about the view axis, at cloneDistance, with
// n the player's numOfClones, so the clones fan out about the buff's anchor.
//
// States: hidden (inactive) → appearing (TryAppear: from the player to its
// place) → out (isAppear: follows its orbit and repeats every shot
// broadcast as PlayerWeaponAttack at dmgAmount of its strength) →
// disappearing (TryDisappear: back into the player) → hidden. An appear
// while it disappears cancels the way back, so the clone ends out and
// visible.
#include <cstdint>

#include "core/hotfix_behaviour.h"
#include "engine/event_bus.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/tween.h"

namespace game {

class BuffController;
class IWeapon;
class PlayerController;
class StatusClonePlayer;

class PlayerClone : public HotfixBehaviour {
  ENGINE_CLASS(PlayerClone, HotfixBehaviour)

  engine::Ref<engine::GameObject> shootPoint;
  bool isAppear = false;
  int32_t index = 0;
  engine::Vector2 playerInput{0, 0};

  // The buff that made the clone, or null once its controller is gone.
  StatusClonePlayer* owner() const;
  PlayerController* playerController() const;

  void Setup(StatusClonePlayer* owner, int32_t cloneIndex);
  void OnPlayerCounterAttack(float amount, IWeapon* weapon);
  engine::Vector3 GetClonePos() const;
  void TryAppear(float appearTime);
  void TryDisappear(float disappearTime);

  void Update() override;

 private:
  StatusClonePlayer* owner_ = nullptr;
  // The buff lives as long as its controller.
  engine::Ref<BuffController> ownerController_;
  engine::Subscription attackSub_;
  engine::Tween appearTween_, disappearTween_;
};

}  // namespace game
