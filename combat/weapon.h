#pragma once
// Player weapons: the logic objects made from a WeaponConfig's script slot.
// The attack state machine (PlayerAttack) only calls the IWeapon interface;
// what a weapon does when it starts, updates, shoots and ends is its own.
//
// WeaponLogic keeps what every weapon stores (owner, configuration, end
// callback) and finds the owner's parts. MakeWeapon is the one way a weapon
// is made: the slot's class, used only when it is an IWeapon, given its
// owner, configuration and callback, then Init().
//
// NormalBulletWeapon is the character's steady fire while it steers:
// - it fires only while the owner's animator (layer 0) is in the state
//   "idle" or "idle_rush"; in any other state its timer stands still (an
//   owner without an animator is never held back);
// - the timer counts scaled time down; at 0 or below it shoots with amount
//   1 and adds shootCd / aSpd / bulletSpd, so what it overshot carries over;
//   StartAttack resets it to 0, so the next update fires at once;
// - one shot is numOfBullets bullets in parallel lanes 0.3 units apart,
//   centred on the shoot point, all flying the same corrected up direction;
//   the shot plays "bullet" once and broadcasts PlayerWeaponAttack with
//   (float 1, IWeapon* this).
// A fire-rate multiplier (aSpd, bulletSpd, counterSpd) of 0 or less counts
// as 1, so a broken stat never stops a weapon for good nor makes it fire
// every frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/serialized_script.h"
#include "engine/object.h"
#include "engine/reflection.h"

namespace engine {
class Sprite;
class Transform;
}  // namespace engine

namespace game {

class AbsorbBehaviour;
class BulletController;
class Entity;
class PlayerAttack;
class PlayerController;
class WeaponConfig;

using WeaponEndCallback = std::function<void(IWeapon*)>;

// Makes the weapon named by config's weaponScript for owner; null, with an
// error naming the configuration, when there is no configuration or its
// script yields no IWeapon. An Init that fails is logged; the weapon is
// still returned.
std::unique_ptr<IWeapon> MakeWeapon(WeaponConfig* config, Entity* owner, WeaponEndCallback onEnd);

// A fire-rate multiplier as a divisor: values of 0 or less (or no number)
// count as 1.
float RateDivisor(float rate);

// Takes cost AP through the field's Add (its multiplier and listeners see
// the spending). A spend the multiplier rounds to nothing still takes 1 AP,
// so AP held always runs out.
void SpendAp(AbsorbBehaviour& field, int32_t cost);

class WeaponLogic : public engine::Reflectable, public IWeapon {
  ENGINE_CLASS(WeaponLogic, engine::Reflectable)

  Entity* Owner() const override { return owner_.get(); }
  void SetOwner(Entity* owner) override;
  WeaponConfig* Config() const override { return config_.get(); }
  void SetConfig(WeaponConfig* config) override;
  WeaponEndCallback OnEndCallback() const override { return onEnd_; }
  void SetOnEndCallback(WeaponEndCallback callback) override { onEnd_ = std::move(callback); }

  void Init() override {}
  void StartAttack() override {}
  void UpdateAttack() override {}
  // Calls the end callback with this weapon when one is set.
  void EndAttack() override;
  void Shoot(engine::Transform*, float) override {}

  // The owner as the player; the player's field and attack component.
  PlayerController* playerController() const;
  AbsorbBehaviour* absorbBehaviour() const;
  PlayerAttack* playerAttack() const;
  // The owner's transform; null without an owner.
  engine::Transform* transform() const;
  // The BulletController of Config().bulletObj; null (with an error naming
  // the configuration) when there is none.
  BulletController* ConfigBullet() const;
  // Its name, for messages.
  std::string ConfigName() const;

 protected:
  WeaponLogic() = default;

  engine::Ref<Entity> owner_;
  engine::Ref<WeaponConfig> config_;
  WeaponEndCallback onEnd_;
};

class NormalBulletWeapon : public WeaponLogic {
  ENGINE_CLASS(NormalBulletWeapon, WeaponLogic)

  float shootTimer = 0;
  engine::Ref<BulletController> normalBullet;

  // The sprite under "weaponSprite" in the configuration's script slot;
  // fails when the slot has no such value.
  engine::Sprite* weaponSprite() const;

  // Takes the bullet; both weapon renderers of the owner's PlayerAttack show
  // weaponSprite and the back one is switched off.
  void Init() override;
  void StartAttack() override { shootTimer = 0; }
  void UpdateAttack() override;
  void Shoot(engine::Transform* shootPoint, float amount) override;
  // spreadAngle × ((bulletNum − 1) / 2), the division in integers.
  float GetMaxSpreadAngle(int32_t bulletNum) const;

  // The lateral offset (along world right) of bullet index of n in one shot.
  static float LaneOffset(int32_t index, int32_t n);
};

}  // namespace game
