#pragma once
// Contact damage: whatever touches the body is hurt, each target at most
// once per damageInterval (the damager's per-target timers). Enemies carry
// BumpBehavior so that running into them hurts the player; the player's
// minion orbs carry OrbBumpBehavior.
//
// - BumpBehavior: the damage is the bumpDmg stat, recorded as a Bump hit.
//   Trigger enter and stay run the same check, so a body resting on a
//   target hits it again whenever the interval allows. Only objects on
//   targetLayer with a Health are hit; a missing or disabled contact
//   collider only writes "disabled collider ...". The push (knockBack) is
//   given whether or not the hurt took effect.
// - BuffBumpBehavior: dmgMulti × the owner's base damage (to the nearest,
//   halves to even; bumpDmg without an owner), and addStatusBuff on the
//   target (with the value −buffDmgMulti × base damage when buffDmgMulti is
//   above 0 and there is an owner, else its own value).
// - OrbBumpBehavior: deals 0 (Health ignores it), so only the push, the
//   buff and damagerOnHit act; then it hides for refreshTime × the player's
//   orbRefreshTimeMulti seconds.
#include <cstdint>

#include "combat/damager.h"
#include "combat/health.h"
#include "engine/collider2d.h"
#include "engine/physics2d.h"
#include "stats/buff.h"
#include "stats/stat_variable.h"

namespace game {

class Entity;

class BumpBehavior : public RecyclableDamager {
  ENGINE_CLASS(BumpBehavior, RecyclableDamager)

  StatIntVar bumpDmg{20};
  engine::LayerMask targetLayer;
  // Looks up the owner's base damage in the subclasses; the hit is a Bump.
  DmgType dmgType = DmgType::Normal;
  engine::Ref<engine::Collider2D> col;
  float knockBack = 0;

  engine::Collider2D* Col() const { return col.get(); }

  // Hits the Health on the collider's object when the interval allows.
  void HitTarget(engine::Collider2D* target);
  virtual int32_t GetDmg();
  virtual void OnHitTarget(Health* target);

  void Awake() override;
  void OnTriggerEnter2D(engine::Collider2D* other) override { CheckContact(other); }
  void OnTriggerStay2D(engine::Collider2D* other) override { CheckContact(other); }

 protected:
  void CheckContact(engine::Collider2D* other);
};

class BuffBumpBehavior : public BumpBehavior {
  ENGINE_CLASS(BuffBumpBehavior, BumpBehavior)

  // Found among the parents at creation.
  engine::Ref<Entity> owner;
  float dmgMulti = 1;
  float buffDmgMulti = -1;
  engine::Ref<StatusBuff> addStatusBuff;

  int32_t GetDmg() override;
  void OnHitTarget(Health* target) override;
  void Awake() override;
};

class OrbBumpBehavior : public BuffBumpBehavior {
  ENGINE_CLASS(OrbBumpBehavior, BuffBumpBehavior)

  // A RecyclableDamager template fired at the orb on each hit.
  engine::Ref<engine::GameObject> damagerOnHit;
  float refreshTime = 6;
  // The child "SpriteRoot" when unset.
  engine::Ref<engine::GameObject> spriteRoot;
  float timer = 0;
  bool isHidden = false;

  void Hide();
  void Show();

  int32_t GetDmg() override { return 0; }
  void OnHitTarget(Health* target) override;
  void Awake() override;
  void Update() override;
};

}  // namespace game
