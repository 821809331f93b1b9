/*
 * Chooses and runs the player's weapons around the absorbing phase. Each Update watches for the
 * frame in which absorbing stops; that frame picks a counter weapon by AP, or else the normal
 * weapon, and adds the held pick-up weapons. Later frames update whatever curAttackState selects,
 * and nothing is updated while absorbing. Counter and pick-up weapons run side by side in
 * curCounterWeapons, and their end callback empties that list and moves the state on.
 */
#include "combat/player_attack.h"

#include <algorithm>

#include "combat/absorb_behaviour.h"
#include "combat/player_controller.h"
#include "engine/log.h"

namespace game {

ENGINE_DEFINE_CLASS(PlayerAttack, "PlayerAttack") {
  c.Field("absorbBehaviour", &PlayerAttack::absorbBehaviour);
  c.Field("playerController", &PlayerAttack::playerController);
  c.Field("weaponRenderer", &PlayerAttack::weaponRenderer);
  c.Field("backWeaponRenderer", &PlayerAttack::backWeaponRenderer);
  c.Field("isNormalBulletEnabled", &PlayerAttack::isNormalBulletEnabled);
  c.Field("normalConfig", &PlayerAttack::normalConfig);
  c.Field("counterConfigs", &PlayerAttack::counterConfigs);
  c.Field("numOfCounters", &PlayerAttack::numOfCounters);
  c.Field("numOfBullets", &PlayerAttack::numOfBullets);
  c.Field("bulletDmgMulti", &PlayerAttack::bulletDmgMulti);
  c.Field("counterDmgMulti", &PlayerAttack::counterDmgMulti);
  c.Field("electricDmgMulti", &PlayerAttack::electricDmgMulti);
  c.Field("iceDmgMulti", &PlayerAttack::iceDmgMulti);
  c.Field("poisonDmgMulti", &PlayerAttack::poisonDmgMulti);
  c.Field("windDmgMulti", &PlayerAttack::windDmgMulti);
  c.Field("bulletSpd", &PlayerAttack::bulletSpd);
  c.Field("counterSpd", &PlayerAttack::counterSpd);
  c.Field("combineCounterList", &PlayerAttack::combineCounterList);
  c.Field("OnCounterAttack", &PlayerAttack::OnCounterAttack);
}

// --- Parts and values ---

void PlayerAttack::FindParts() {
  // A reference that is already set is kept; only an empty one is looked up on this object.
  if (!absorbBehaviour) absorbBehaviour = GetComponent<AbsorbBehaviour>();
  if (!playerController) playerController = GetComponent<PlayerController>();
}

bool PlayerAttack::IsAbsorbing() const {
  PlayerController* player = playerController.get();
  return player && player->IsAbsorbing();
}

bool PlayerAttack::IsAbsorbControl() const {
  PlayerController* player = playerController.get();
  return player && player->IsAbsorbControl();
}

// --- Creation ---

void PlayerAttack::Awake() {
  // The parts come first because the weapons are made with the player controller found here.
  FindParts();
  SetupNormalWeapon();
  SetupCounterWeapons();
}

void PlayerAttack::SetupCounterWeapons() {
  counterWeapons.clear();
  for (const engine::Ref<WeaponConfig>& config : counterConfigs) {
    WeaponConfig* cfg = config.get();
    if (!cfg) engine::LogError("player attack \"" + gameObject().name() + "\": a counter weapon has no configuration");
    // A missing configuration still takes a place, so positions match counterConfigs and the
    // indices in combineCounterList stay right.
    counterWeapons.push_back(cfg ? MakeWeapon(cfg, playerController.get(), [this](IWeapon* w) { OnCounterAttackEnd(w); })
                                 : nullptr);
  }
  pickUpWeapons.clear();
  // The running list holds plain pointers to weapons owned by the two containers cleared above, so
  // it must be emptied with them.
  curCounterWeapons.clear();
  if (curAttackState == AttackState::CounterAttack) curAttackState = AttackState::NormalAttack;
}

void PlayerAttack::SetupNormalWeapon() {
  normalWeapon.reset();
  if (WeaponConfig* config = normalConfig.get())
    normalWeapon = MakeWeapon(config, playerController.get(), [this](IWeapon* w) { OnNormalAttackEnd(w); });
}

// --- Choosing the counter weapon ---

int32_t PlayerAttack::GetCurrCounterWeaponIndex() {
  AbsorbBehaviour* field = absorbBehaviour.get();
  const int32_t ap = field ? field->currAp.Value() : 0;
  if (ap <= 0 || counterWeapons.empty()) return -1;
  const std::vector<int32_t>& unlocked = combineCounterList.Value();
  // Weapon 0 is the fallback for any positive AP, even below its own triggerAp, and needs no
  // unlocking.
  int32_t result = counterWeapons[0] ? 0 : -1;
  for (size_t i = 0; i < counterWeapons.size(); ++i) {
    if (!counterWeapons[i]) continue;
    WeaponConfig* config = counterWeapons[i]->Config();
    if (!config || ap < config->triggerAp) continue;
    const int32_t index = static_cast<int32_t>(i);
    // The last match wins, so the order of the configurations matters, not the size of triggerAp.
    // With triggers 1, 3 and 5, AP 4 and indices 1 and 2 unlocked, the result is 1; with just 2
    // unlocked it is 0.
    if (index == 0 || std::find(unlocked.begin(), unlocked.end(), index) != unlocked.end()) result = index;
  }
  return result;
}

WeaponConfig* PlayerAttack::GetCurrCounterWeapon() {
  const int32_t index = GetCurrCounterWeaponIndex();
  // An index of 0 or more always names an existing weapon, since empty places are never chosen.
  return index < 0 ? nullptr : counterWeapons[static_cast<size_t>(index)]->Config();
}

// --- The frame ---

void PlayerAttack::Update() {
  // Saved before CheckAttack can change the state, so the two values show a change made in this
  // frame.
  prevAttackState = curAttackState;
  CheckAttack();
}

void PlayerAttack::CheckAttack() {
  const bool absorbing = IsAbsorbing();
  const bool ended = !absorbing && isPrevAbsorbing;
  // Stored before the early return; otherwise the end of absorbing would never be noticed.
  isPrevAbsorbing = absorbing;
  if (absorbing) return;
  if (ended) {
    curCounterWeapons.clear();
    if (AbsorbBehaviour* field = absorbBehaviour.get()) field->CheckAbsorbableList();
    // The AP is read after the field has checked its list, so a change made there counts in the
    // choice.
    const int32_t index = GetCurrCounterWeaponIndex();
    if (index >= 0) {
      curAttackState = AttackState::CounterAttack;
      triggerCounterWeapon = index;
      IWeapon* weapon = counterWeapons[static_cast<size_t>(index)].get();
      // Listed before it starts, so that a weapon ending inside StartAttack can be found and
      // removed by its callback.
      curCounterWeapons.push_back(weapon);
      weapon->StartAttack();
    } else if (normalWeapon && isNormalBulletEnabled) {
      curAttackState = AttackState::NormalAttack;
      normalWeapon->StartAttack();
    }
    // Runs after the choice above and adds to it. If a pick-up weapon starts, the state becomes
    // CounterAttack, and a normal weapon just started gets no updates until the list is empty.
    StartPickUpAttack();
  }
  switch (curAttackState) {
    case AttackState::NormalAttack:
      if (isNormalBulletEnabled && normalWeapon) normalWeapon->UpdateAttack();
      break;
    case AttackState::CounterAttack:
      // A weapon that ends during its update leaves the list at once.
      for (size_t i = 0; i < curCounterWeapons.size(); ++i) curCounterWeapons[i]->UpdateAttack();
      break;
    case AttackState::NotAttacking:
      break;
  }
}

void PlayerAttack::StartPickUpAttack() {
  AbsorbBehaviour* field = absorbBehaviour.get();
  if (!field || field->IsPickUpEmpty()) return;
  for (const HotfixSO* held : field->GetPickUps()) {
    if (!field->HasPickUp(held)) continue;
    auto* config = dynamic_cast<const WeaponConfig*>(held);
    if (!config) {
      engine::LogError("pick-up \"" + held->name() + "\" is no weapon configuration");
      continue;
    }
    // One weapon is made per configuration and used again in later attacks. A null result is kept
    // too and skipped each time.
    auto it = pickUpWeapons.find(config);
    if (it == pickUpWeapons.end())
      it = pickUpWeapons
               .emplace(config, MakeWeapon(const_cast<WeaponConfig*>(config), playerController.get(),
                                           [this](IWeapon* w) { OnCounterAttackEnd(w); }))
               .first;
    IWeapon* weapon = it->second.get();
    if (!weapon) continue;
    curCounterWeapons.push_back(weapon);
    curAttackState = AttackState::CounterAttack;
    weapon->StartAttack();
  }
}

void PlayerAttack::OnCounterAttackEnd(IWeapon* weapon) {
  auto it = std::find(curCounterWeapons.begin(), curCounterWeapons.end(), weapon);
  if (it != curCounterWeapons.end()) curCounterWeapons.erase(it);
  // The state changes once the last running weapon has ended, so a counter weapon that finishes
  // early does not cut off a pick-up weapon.
  if (curCounterWeapons.empty())
    curAttackState = IsAbsorbControl() ? AttackState::NotAttacking : AttackState::NormalAttack;
}

}  // namespace game
