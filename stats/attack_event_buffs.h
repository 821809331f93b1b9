#pragma once
// Event buffs of the player that act when it attacks.
//   OnAttackApplyBuff  a bullet hit may, by pseudo-random chance, deal extra
//                      damage of a chosen type and put a status buff on the
//                      target, or put on a status buff that carries that
//                      damage as its (negative) value (OnHitTarget);
//   OnAttackApplyShift a hit on an unhurt ordinary enemy may turn it into a
//                      sheep that belongs to the player (OnHitTarget);
//   OnAttackElectric   a hit may start a lightning chain over random living
//                      enemies (OnHitTarget; on another event the chain
//                      starts at a random enemy);
//   OnCounterDoSlash   each counter shot also fires the slash its counter
//                      weapon calls for (OnCounterAttack).
//
// OnHitTarget carries [the target's Health, the HurtInfo of the hit]; it
// runs before the hit's own damage is dealt.
//
// Chances: nominal chances on the scale of 1000 are keys of the chance
// table. On the player a volley's chance is spread over its bullets, and a
// chance per minute is turned into a chance per shot by the weapon's shot
// interval. A count of 0 bullets or counters, or an attack or bullet speed
// of 0 or less, counts as 1 there (the hit proves one shot left), and a
// chance that still comes out as no finite number counts as 0, so every
// divisor gives a defined key.
#include <cstdint>

#include "stats/buff_logic.h"

namespace game {

class Health;
struct HurtInfo;

// Parameters: buff (status buff asset, none otherwise), isDmgBuff (bool),
// dmgRatio (float, multiple of the owner's base damage), prob (float,
// nominal chance), isProbPerMin (bool), dmgType (text naming a damage
// type). Fails on a hit whose record does not come from a bullet.
class OnAttackApplyBuff : public EventBuffLogic {
  ENGINE_CLASS(OnAttackApplyBuff, EventBuffLogic)

  void Callback(const DynamicArgs& objs) override;
};

// Parameters: spawnPrefab (sheep enemy template), prob (int, nominal
// chance). Bosses, mini bosses, enemies without a table row, hurt targets
// and hits that kill anyway never shift.
class OnAttackApplyShift : public EventBuffLogic {
  ENGINE_CLASS(OnAttackApplyShift, EventBuffLogic)

  void Callback(const DynamicArgs& objs) override;
};

// Parameters: existTime (float), numOfTarget (int), dmgRatio (float,
// multiple of the owner's Electric base damage), linePrefab (template with a
// line drawer), prob (int, nominal chance; on the player spread over its
// counters). Distance plays no part in choosing links.
class OnAttackElectric : public EventBuffLogic {
  ENGINE_CLASS(OnAttackElectric, EventBuffLogic)

  void Callback(const DynamicArgs& objs) override;
};

// Parameters: slash1, slash2, slash3 (damager templates, none otherwise),
// fired for a counter weapon whose configuration's name contains
// "W_Counter1", "W_Counter2" or "W_Counter3" (the first that matches).
class OnCounterDoSlash : public EventBuffLogic {
  ENGINE_CLASS(OnCounterDoSlash, EventBuffLogic)

  void Callback(const DynamicArgs& objs) override;
};

// The Health at index of an event's arguments, or null.
Health* HealthArg(const DynamicArgs& objs, size_t index);
// The HurtInfo at index (by value or by pointer), or null.
const HurtInfo* HurtInfoArg(const DynamicArgs& objs, size_t index);

// A nominal chance divided by a count that may be 0: the count counts as 1
// then (see above).
float SpreadChance(float prob, float divisor);
// The key of the chance table for a computed chance: rounded to the
// nearest integer (halves to even); 0 for no finite number.
int32_t ChanceKey(float chance);

}  // namespace game
