#pragma once
// Counter weapons: they turn the AP charged by absorbing into fire. The
// attack state machine starts the strongest one the AP buys the moment
// absorbing ends; it spends the AP and ends itself when the AP is gone.
//
// CounterBulletWeapon: a salvo of counter bullets per shot, aimed at the
// best target in a forward cone, rippled and fanned.
// - StartAttack: the timer is startDelay, no shot fired yet.
// - Each update the timer falls by the scaled frame time. Without AP the
//   attack ends once the timer has fallen to -0.1 s (0.1 s after the next
//   shot would have been due). Otherwise, at 0 or below, a shot: cost =
//   min(AP, apCost), amount = cost / apCost (below 1 only for the last,
//   partial shot); then the "Counter" animator trigger, the AP spent, the
//   HUD counted down, the owner's OnCounterAttack raised with this weapon,
//   the timer raised by shootCd / aSpd / counterSpd × the cadence curve at
//   (shots so far) / bulletNum, a screen shake, a 0.02 s hit-stop, a haptic
//   pulse when vibration is on, and PlayerCounterAttack (float amount) and
//   PlayerWeaponAttack (float amount, IWeapon*) broadcast.
// - An apCost below 1 counts as 1 and a cadence bulletNum below 1 as 1, and
//   a spend the field's multiplier rounds to nothing still takes 1 AP, so AP
//   always runs out and the attack always ends.
// CounterBulletWeaponEx: the same cadence with a plain salvo.
// CounterLaserWeapon: a bone-chain laser under the player that hurts what
// it touches while AP lasts; it drains apCost AP per second, rounded per
// frame to the nearest whole AP (halves to even). A frame's cost that
// rounds to nothing is carried until it makes a whole AP, so a small apCost
// drains slowly rather than never; an apCost below 1 counts as 1.
//
// Clones repeat the bullet weapons' Shoot from their own points; the laser's
// Shoot does nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "combat/weapon.h"
#include "engine/math.h"
#include "engine/object.h"
#include "stats/buff_links.h"

namespace game {

class Entity;
class Health;
class LaserBoneController;

// The counter weapons' targets seen from owner, best first: every living
// enemy of the level manager within 6 units by distance, then the rest by
// their angle from world up (the level manager's list is sorted so in
// place); only active ones less than 60 degrees from up count. The whole
// filtered list is left in the level manager's target list; at most num
// are returned. Empty without a level manager.
std::vector<Health*> FindTargetsInCone(const Entity& owner, int32_t num);

class CounterBulletWeapon : public WeaponLogic, public IBuffCounterWeapon {
  ENGINE_CLASS(CounterBulletWeapon, WeaponLogic)

  engine::Ref<BulletController> counterBullet;
  // Time until the next shot; negative while waiting to end.
  float shootTimer = 0;
  // Shots fired in this attack.
  int32_t count = 0;
  bool isAttacking = false;

  void Init() override;
  void StartAttack() override;
  void UpdateAttack() override;
  void EndAttack() override;
  void Shoot(engine::Transform* shootPoint, float amount) override;

  // FindTargetsInCone from the owner.
  std::vector<Health*> FindTargetList(int32_t num);
  void ResetTargetList();
  // The bullet style's angleRange y when floor(the field's totalAmount) is
  // odd, x when even.
  float GetCounterShootAngle();
  // amplitude × 1.3^(bulletNum − 2).
  float GetMaxAmplitude(int32_t bulletNum) const;

  std::string ConfigName() const override { return WeaponLogic::ConfigName(); }

 protected:
  // The configuration's AP per shot, at least 1.
  int32_t ApCost() const;
  // The direction the player's shoot point looks up the screen.
  engine::Vector3 BaseDir() const;
  // Fires counterBullet's pattern at the targets, or (tracking without a
  // target) towards p + dir × 16.
  BulletController* FirePattern(engine::Transform* shootPoint, engine::Vector3 direction, engine::Vector3 p,
                                engine::Vector3 aheadDir, const std::vector<Health*>& targets, float amount);
  void SpawnShootFx(engine::Vector3 at);
};

class CounterBulletWeaponEx : public CounterBulletWeapon {
  ENGINE_CLASS(CounterBulletWeaponEx, CounterBulletWeapon)

  void Shoot(engine::Transform* shootPoint, float amount) override;
};

class CounterLaserWeapon : public WeaponLogic, public IBuffCounterWeapon {
  ENGINE_CLASS(CounterLaserWeapon, WeaponLogic)

  // The spawned laser of the running attack.
  engine::Ref<LaserBoneController> laser;
  // Drain carried over from frames whose cost rounded to nothing.
  float owedAp = 0;

  void StartAttack() override;
  void UpdateAttack() override;
  void EndAttack() override;
  void Shoot(engine::Transform*, float) override {}

  std::string ConfigName() const override { return WeaponLogic::ConfigName(); }

  // The whole AP one frame of dt drains at apCost per second.
  int32_t FrameCost(float dt);
};

}  // namespace game
