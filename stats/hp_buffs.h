#pragma once
// Status buffs on hit points: Heal and damage over time (HpDot).
//
// Heal adds a modifier scaled by the run player's healing multiplier, read
// once at Setup (also when the owner is an enemy; 1 when the run has no
// player), normally to the current hit points, so each add heals at once,
// clamped to [0, maximum]. A value given with a later add replaces the
// product unscaled.
//
// HpDot hurts its owner's Health every triggerTime seconds of game time
// while the time scheduled so far is below existTime; the first tick comes
// at once. The damage of a tick is |value| rounded to the nearest integer
// (halves to even), of the damage type the parameter dmgType names exactly
// (other text gives None). An add while it ticks restarts it with a tick at
// once; two damage-over-time assets on one owner tick side by side. The
// ticks run on the owner and end when it is deactivated, and the lasting
// effect goes with them however they end. A triggerTime of 0
// or less (or not a number) deals its first tick only and ends, with a
// warning, instead of ticking every frame for ever.
#include "engine/object.h"
#include "engine/routine.h"
#include "stats/buff_logic.h"

namespace game {

class Heal : public StatusBuffLogic {
  ENGINE_CLASS(Heal, StatusBuffLogic)

  StatModifierPtr Setup(BuffController* owner, StatusBuff* config) override;
  // Adds the modifier to the stat named by the configuration.
  void Apply() override;
  // Removes one copy when the owner has the stat (a runtime stat keeps
  // none, so healed hit points stay).
  void Reset() override;
};

// Parameters: triggerTime, existTime (floats, seconds), addFxPrefab,
// buffFxPrefab, triggerFxPrefab (effect templates, none when no scene-object
// template), dmgType (text). The stat named by varName must exist on the
// owner (it is looked up on every apply); modType is not used.
class HpDot : public StatusBuffLogic {
  ENGINE_CLASS(HpDot, StatusBuffLogic)

  engine::Ref<engine::GameObject> buffFx;
  StatVariable* targetStat = nullptr;
  engine::RoutineHandle curBuffRoutine;
  // Seconds of ticks scheduled so far.
  float totalTime = 0;

  void Apply() override;
  // Scheduled time back to 0, ticks stopped, lasting effect despawned.
  void Reset() override;

 private:
  struct TickPlan {
    float triggerTime = 0;
    float existTime = 0;
    engine::Ref<engine::GameObject> triggerFx;
    DmgType dmgType{};
  };
  engine::Routine TickRoutine(TickPlan plan);
  // One tick of damage; false when there is no Health to hurt.
  bool Tick(const TickPlan& plan);
};

}  // namespace game
