#pragma once
// Status effects that act when they are applied instead of changing a
// stat, and the lightning chain they share with the electric attack buff.
//
// ApplyElectricEffect: lightning jumps from the affected entity to other
// living enemies within maxDistance of it (random ones, not yet in the
// chain), hurting each link by |round(value)| of Electric damage (halves to
// even); the links that survive are flashed, shaken, stunned for 0.3 s
// (speed 0, then 1) and get the hit effect. A line is drawn through the
// chain for existTime seconds. The chain runs on the run player's buff
// controller, so it outlives the affected entity; applying again starts
// another chain beside the running one.
//
// ApplyWindEffect: the affected entity is pushed upward by knockBack, with
// an optional effect at its position.
//
// Neither adds its modifier to a stat: the modifier only carries the value
// (the configuration's, or the one given with the add). Reset does nothing:
// a chain or push under way runs to its end.
#include <cstdint>
#include <string>

#include "engine/object.h"
#include "engine/routine.h"
#include "stats/buff_logic.h"

namespace game {

class Health;
class EnemyController;

// One lightning chain.
struct ElectricChainPlan {
  // The first link; none: a random living enemy.
  engine::Ref<Health> first;
  int32_t numOfTarget = 1;
  // Links lie nearer than this to the first link.
  float maxDistance = 0;
  // Whether maxDistance is measured from the first link (else from
  // nowhere: every link is at distance 0).
  bool measureFromFirst = false;
  int32_t damage = 0;
  // The object named as the hurt's causer.
  engine::Ref<engine::GameObject> causer;
  float existTime = 0;
  engine::Ref<engine::GameObject> linePrefab;
  // Survivors are flashed, shaken, stunned and get hitFx.
  bool stunSurvivors = false;
  engine::Ref<engine::GameObject> hitFx;
};

// Runs one chain: links found, line spawned (none when the template has no
// line drawer), damage dealt in the first step, the line following the links
// for existTime, then returned to the pool "Misc". With no first link and
// no living enemy it ends at once without effect.
engine::Routine ElectricChainRoutine(ElectricChainPlan plan);

// Parameters: existTime (float, seconds the line is drawn), numOfTarget
// (int, links including the affected entity), maxDistance (float), linePrefab
// (template with a line drawer), hitFx (effect template, none when no
// scene-object template).
class ApplyElectricEffect : public StatusBuffLogic {
  ENGINE_CLASS(ApplyElectricEffect, StatusBuffLogic)

  engine::RoutineHandle curBuffRoutine;

  void Apply() override;
  void Reset() override;
  // Black flashes over time seconds (one per 0.15 s) and a shake of the
  // sprite root.
  static void Flash(EnemyController& enemy, float time);
  static void Shake(EnemyController& enemy, float time);
};

// Parameters: knockBack (float, upward push), fx (effect template, none when
// no scene-object template).
class ApplyWindEffect : public StatusBuffLogic {
  ENGINE_CLASS(ApplyWindEffect, StatusBuffLogic)

  void Apply() override;
  void Reset() override;
};

}  // namespace game
