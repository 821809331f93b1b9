#pragma once
// The player's armoury and the state machine that decides, frame by frame,
// which of its weapons fire; it also owns the stats that scale the player's
// fire (bullets and counters per shot, damage multipliers per damage type,
// the two fire-rate multipliers).
//
// - While the character absorbs nothing fires and no weapon is updated.
// - The first frame after absorbing: the strongest counter weapon the AP
//   buys starts (CounterAttack), or else the normal weapon restarts
//   (NormalAttack, its timer reset) when it exists and is enabled; then one
//   pick-up weapon starts per kind of pick-up held (CounterAttack).
// - A counter attack lasts until every weapon taking part has ended; then
//   the state is NotAttacking when the finger is up and the field enabled
//   (absorbing resumes through the player), else NormalAttack, the normal
//   weapon going on with the timer it had. Only the weapons' end callbacks
//   bring the machine out of CounterAttack.
// - Counter weapons stay paired with their configurations: a configuration
//   whose script yields no weapon keeps an empty place (with an error at
//   creation) that is never bought, so the other indices still match. A
//   pick-up configuration without a weapon is remembered as such (one
//   error) and never joins an attack; its pick-ups stay held.
// - While the component is switched off its frame step does not run, so no
//   weapon updates, starts or ends.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "combat/weapon.h"
#include "combat/weapon_config.h"
#include "core/hotfix_behaviour.h"
#include "engine/object.h"
#include "engine/renderer.h"
#include "stats/buff_event.h"
#include "stats/stat_variable.h"

namespace game {

class AbsorbBehaviour;
class PlayerController;

enum class AttackState : int { NotAttacking = 0, NormalAttack = 1, CounterAttack = 2 };

class PlayerAttack : public HotfixBehaviour {
  ENGINE_CLASS(PlayerAttack, HotfixBehaviour)

  // --- Parts (set in the template; taken from the same object when unset) ---
  engine::Ref<AbsorbBehaviour> absorbBehaviour;
  engine::Ref<PlayerController> playerController;
  engine::Ref<engine::SpriteRenderer> weaponRenderer;
  engine::Ref<engine::SpriteRenderer> backWeaponRenderer;

  bool isNormalBulletEnabled = true;
  engine::Ref<WeaponConfig> normalConfig;
  // The counter weapons, weakest first.
  std::vector<engine::Ref<WeaponConfig>> counterConfigs;

  // --- Stats ---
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
  // Indices into counterConfigs of the counter weapons beyond the first
  // that are unlocked.
  StatListIntVar combineCounterList;

  // Raised with the firing weapon (IWeapon*) at every counter shot.
  BuffEvent OnCounterAttack;

  // --- State ---
  AttackState curAttackState = AttackState::NormalAttack;
  // The state at the start of this component's latest frame step.
  AttackState prevAttackState = AttackState::NotAttacking;
  bool isPrevAbsorbing = false;
  std::unique_ptr<IWeapon> normalWeapon;
  // In the order of counterConfigs; empty where a configuration made none.
  std::vector<std::unique_ptr<IWeapon>> counterWeapons;
  // Made on first use and kept for the run; empty for a configuration whose
  // script yields no weapon.
  std::map<const WeaponConfig*, std::unique_ptr<IWeapon>> pickUpWeapons;
  // The weapons of the running counter attack (not owned).
  std::vector<IWeapon*> curCounterWeapons;
  // Index of the counter weapon chosen last.
  int32_t triggerCounterWeapon = 0;

  // --- Read-only values ---
  bool IsAbsorbing() const;
  bool IsAbsorbControl() const;
  bool IsCounterShooting() const { return curAttackState == AttackState::CounterAttack; }
  // The machine has just left a counter attack.
  bool IsPrevCounterShooting() const {
    return prevAttackState == AttackState::CounterAttack && curAttackState != AttackState::CounterAttack;
  }

  // (Re)builds the normal weapon from normalConfig; empty without one or
  // when its script yields no weapon.
  void SetupNormalWeapon();
  // (Re)builds the counter weapons from counterConfigs, paired by index,
  // and forgets the pick-up weapons and the running attack.
  void SetupCounterWeapons();
  // The counter weapon the current AP buys: -1 without AP or without
  // counter weapons; else the last index whose triggerAp the AP reaches and
  // that is the first or unlocked in combineCounterList, 0 when none does.
  int32_t GetCurrCounterWeaponIndex();
  WeaponConfig* GetCurrCounterWeapon();
  void OnNormalAttackEnd(IWeapon*) {}
  void OnCounterAttackEnd(IWeapon* weapon);

  void Awake() override;
  void Update() override;

 private:
  void FindParts();
  void CheckAttack();
  void StartPickUpAttack();
};

}  // namespace game

ENGINE_ENUM_NAMES(game::AttackState, {"NotAttacking", 0}, {"NormalAttack", 1}, {"CounterAttack", 2})
