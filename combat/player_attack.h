#pragma once
// The player's armoury and attack state. For now it holds the attack state
// and the stats that scale the player's fire, which the player's damage
// multipliers, absorbing decision and analytics read; the weapons and the
// state machine that fires them come with the weapons.
#include <cstdint>

#include "core/hotfix_behaviour.h"
#include "stats/buff_event.h"
#include "stats/stat_variable.h"

namespace game {

enum class AttackState : int { NotAttacking = 0, NormalAttack = 1, CounterAttack = 2 };

class PlayerAttack : public HotfixBehaviour {
  ENGINE_CLASS(PlayerAttack, HotfixBehaviour)

  bool isNormalBulletEnabled = true;
  StatIntVar numOfCounters{1};
  StatIntVar numOfBullets{1};
  StatFloatVar bulletDmgMulti{1};
  StatFloatVar counterDmgMulti{1};
  StatFloatVar electricDmgMulti{1};
  StatFloatVar iceDmgMulti{1};
  StatFloatVar poisonDmgMulti{1};
  StatFloatVar windDmgMulti{1};
  StatFloatVar bulletSpd{1};
  StatFloatVar counterSpd{1};
  StatListIntVar combineCounterList;
  BuffEvent OnCounterAttack;
  AttackState curAttackState = AttackState::NormalAttack;
  // The state at the start of this component's latest frame step.
  AttackState prevAttackState = AttackState::NotAttacking;

  bool IsCounterShooting() const { return curAttackState == AttackState::CounterAttack; }
  // The machine has just left a counter attack.
  bool IsPrevCounterShooting() const {
    return prevAttackState == AttackState::CounterAttack && curAttackState != AttackState::CounterAttack;
  }
  // The counter weapon the current AP buys: -1 without AP or without
  // counter weapons (there are none yet).
  int32_t GetCurrCounterWeaponIndex() const { return -1; }

  void Update() override { prevAttackState = curAttackState; }
};

}  // namespace game

ENGINE_ENUM_NAMES(game::AttackState, {"NotAttacking", 0}, {"NormalAttack", 1}, {"CounterAttack", 2})
