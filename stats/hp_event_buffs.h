#pragma once
// Event buffs that follow the owner's hit points, all meant for its
// OnHpChange event (arguments: current, maximum and previous hit points):
//   OnHpBlowup   an enemy swells as it loses hit points; at zero it flashes
//                red, shakes, and explodes when it despawns;
//   OnHpHealMore every rise of hit points is raised by a percentage;
//   OnHpRage     the owner's base damage rises as its hit points fall;
//   OnHpShoot    an enemy fires bullets at steps of lost hit points set by
//                a curve;
//   OnHpSpeedUp  when an enemy's hit points first fall to a percentage of
//                the maximum, it speeds up (after a pause, when one is set);
//   OnHurtLockHp hit points never stay below a fraction of the maximum.
//
// A maximum of 0 hit points counts as full health for the shares these
// read, so no share is ever undefined. When a buff is dropped (its owner's
// buff controller reset, or the buff removed), what it put on the owner
// goes with it: OnHpRage's modifier leaves the base damage, OnHpBlowup
// gives the owner back its size and takes its explosion off the despawn
// notice, so a pooled enemy starts every life as it was made. A raised
// despawn delay stays.
#include <cstdint>

#include "engine/math.h"
#include "engine/object.h"
#include "stats/buff_logic.h"

namespace game {

class Health;

// Parameters: maxScaleMultiplier (float, scale factor at zero hit points),
// explosion (damager template fired when the dead owner despawns),
// explodeDelay (float, lower bound forced on the despawn delay). Fails in
// Setup unless the owner is an enemy.
class OnHpBlowup : public EventBuffLogic {
  ENGINE_CLASS(OnHpBlowup, EventBuffLogic)

  engine::Vector3 defaultScale{1, 1, 1};
  bool isDone = false;

  ~OnHpBlowup() override;
  void Setup(Entity* owner, EventBuff* config) override;
  void Callback(const DynamicArgs& objs) override;
  void Flash();
  void Shake();
  void Explode();

 private:
  void StopListening();
  engine::Ref<Health> listenedHealth_;
  uint64_t listenerId_ = 0;
  bool setUp_ = false;
};

// Parameter: healMoreAmount (float, percent of each rise added to it). The
// extra is stored silently (no further OnHpChange), capped at the maximum.
class OnHpHealMore : public EventBuffLogic {
  ENGINE_CLASS(OnHpHealMore, EventBuffLogic)

  void Callback(const DynamicArgs& objs) override;
};

// Parameter: maxDmgPercentAdd (float, the PercentAdd on base damage at zero
// hit points; it falls linearly to 0 at full health).
class OnHpRage : public EventBuffLogic {
  ENGINE_CLASS(OnHpRage, EventBuffLogic)

  StatModifierPtr dmgMod;

  ~OnHpRage() override;
  void Setup(Entity* owner, EventBuff* config) override;
  void Callback(const DynamicArgs& objs) override;
};

// Parameters: bullet (bullet template), bulletNum (int, shots over the
// whole hit-point range when the curve reaches 1), direction (Vector3),
// isTracking, isAiming (bools), shootCurve (curve from the lost share of hit
// points to the share of bulletNum fired so far).
class OnHpShoot : public EventBuffLogic {
  ENGINE_CLASS(OnHpShoot, EventBuffLogic)

  void Callback(const DynamicArgs& objs) override;
  void Shoot();
  // The run's player, or null.
  Entity* GetDefaultTarget() const;
};

// Parameters: speedModifier (float, the speed after the change),
// hpPercentThreshold (int, percent of the maximum), speedUpDelay (float,
// seconds of pause before the speed-up; below the smallest positive float
// the speed-up comes at once and stops the enemy's routines). Fails on a
// crossing when the owner is not an enemy.
class OnHpSpeedUp : public EventBuffLogic {
  ENGINE_CLASS(OnHpSpeedUp, EventBuffLogic)

  // Hit points seen at the previous change.
  int32_t prevHp = 0;

  void Setup(Entity* owner, EventBuff* config) override;
  void Callback(const DynamicArgs& objs) override;
};

// Parameter: lockHpRate (float, the floor as a fraction of the maximum).
// Hit points below it are set back to round(rate × maximum) + 1, never
// above the maximum (so a rate of 1 or more holds the owner at full health
// instead of raising it for ever).
class OnHurtLockHp : public EventBuffLogic {
  ENGINE_CLASS(OnHurtLockHp, EventBuffLogic)

  void Setup(Entity* owner, EventBuff* config) override;
  void Callback(const DynamicArgs& objs) override;
};

// The share hp / max clamped to [0, 1]; 1 for a maximum of 0 or less.
float HpShare(int32_t hp, int32_t max);

}  // namespace game
