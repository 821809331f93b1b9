#pragma once
// Pick-up weapons: absorbed pick-ups leave counts of these in the absorb
// field's pick-up store, and the attack state machine runs one per
// configuration held beside the counter or normal weapon. Each spends one
// count per shot (the laser: per shotDuration second) and ends when its
// counts are used up.
//
// - PickUpBulletWeapon: the first shot leaves startDelay after the start,
//   the next after shootCd × the cadence curve at (shots so far) / bulletNum;
//   with no count left it ends once its timer is 0.1 s past due. A shot
//   aims like a counter shot (forward cone, near enemies first), plays the
//   player's "Counter" animation when no AP is left to accompany it, shakes,
//   hit-stops, pulses and broadcasts PlayerCounterAttack (1).
// - PickUpLaserWeapon: a laser under the player, on while counts last: n
//   counts keep it about n × shotDuration seconds; it ends at the first
//   update with no count.
// - PickUpAirDropWeapon: a drop every shootCd seconds on a random living
//   enemy (or 15 units above the player when none lives), with the same
//   0.1 s grace at the end.
#include <cstdint>
#include <vector>

#include "combat/weapon.h"
#include "engine/object.h"

namespace game {

class AbsorbBehaviour;
class AirDropController;
class BulletController;
class Health;
class LaserBoneController;

// The cadence both the bullet and the air-drop weapon share: a shot
// whenever the timer is due and a count is held, the end once no count is
// left and the timer is 0.1 s past due.
class PickUpSeriesWeapon : public WeaponLogic {
  ENGINE_CLASS(PickUpSeriesWeapon, WeaponLogic)

  bool isAttacking = false;
  float shootTimer = 0;
  // Shots fired in this attack.
  int32_t count = 0;

  void StartAttack() override;
  void UpdateAttack() override;
  void EndAttack() override;

 protected:
  PickUpSeriesWeapon() = default;
  // One shot: fire, spend the count, wait for the next.
  virtual void FireOne(AbsorbBehaviour& field) = 0;
};

class PickUpBulletWeapon : public PickUpSeriesWeapon {
  ENGINE_CLASS(PickUpBulletWeapon, PickUpSeriesWeapon)

  engine::Ref<BulletController> bullet;

  void Init() override;
  void Shoot(engine::Transform* shootPoint, float amount) override;

  std::vector<Health*> FindTargetList(int32_t num);
  void ResetTargetList();
  float GetCounterShootAngle() const { return 0; }

 protected:
  void FireOne(AbsorbBehaviour& field) override;
};

class PickUpLaserWeapon : public WeaponLogic {
  ENGINE_CLASS(PickUpLaserWeapon, WeaponLogic)

  engine::Ref<LaserBoneController> laser;
  float shotDuration = 1;
  float shootTimer = 0;

  void StartAttack() override;
  void UpdateAttack() override;
  void EndAttack() override;
};

class PickUpAirDropWeapon : public PickUpSeriesWeapon {
  ENGINE_CLASS(PickUpAirDropWeapon, PickUpSeriesWeapon)

  float shootCd = 0.2f;
  engine::Ref<AirDropController> airDrop;

  void Init() override;
  void Shoot(engine::Transform* shootPoint, float amount) override;

 protected:
  void FireOne(AbsorbBehaviour& field) override;
};

}  // namespace game
