/*
 * Lets the owner's hits and counter shots set off extra effects: damage with a status buff, a swap
 * for a spawned enemy, a lightning chain or a slash. Each Callback unpacks the untyped event
 * arguments, reads its parameters and returns early where it does not apply. The three hit
 * callbacks must also pass a Probability roll before they touch the target; SpreadChance and
 * ChanceKey work out the key of that roll. The buff objects keep nothing between events, so each
 * call depends only on its arguments, its parameters and the owner's current stats.
 */
#include "stats/attack_event_buffs.h"

#include <cmath>
#include <string>

#include "combat/entity.h"
#include "combat/health.h"
#include "combat/player_attack.h"
#include "combat/player_controller.h"
#include "core/prd.h"
#include "engine/log.h"
#include "run/enemy_spawner.h"
#include "stats/buff_controller.h"
#include "stats/buff_links.h"
#include "stats/electric_effect.h"
#include "stats/spawn_event_buffs.h"

namespace game {

Health* HealthArg(const DynamicArgs& objs, size_t index) {
  Health* h = nullptr;
  if (EventArg(objs, index, h)) return h;
  return nullptr;
}

// std::any_cast matches the exact stored type, so a HurtInfo* is not found as a const HurtInfo*
// and each form needs its own test. For a record stored by value the result points into objs and
// is valid only as long as those arguments are.
const HurtInfo* HurtInfoArg(const DynamicArgs& objs, size_t index) {
  if (index >= objs.size()) return nullptr;
  const std::any& a = objs[index];
  if (const auto* v = std::any_cast<HurtInfo>(&a)) return v;
  if (const auto* p = std::any_cast<const HurtInfo*>(&a)) return *p;
  if (const auto* p = std::any_cast<HurtInfo*>(&a)) return *p;
  return nullptr;
}

// The negated test also catches NaN, which "divisor <= 0" would let through. A chance of 30 over 3
// gives 10, over 0 it stays 30.
float SpreadChance(float prob, float divisor) {
  if (!(divisor > 0)) divisor = 1;
  return prob / divisor;
}

// The finite test has to come before the rounding, since infinity and NaN have no integer value to
// convert to.
int32_t ChanceKey(float chance) {
  if (!std::isfinite(chance)) return 0;
  return engine::mathf::RoundToInt(chance);
}

// --- OnAttackApplyBuff --------------------------------------------------------------

void OnAttackApplyBuff::Callback(const DynamicArgs& objs) {
  Health* target = HealthArg(objs, 0);
  const HurtInfo* record = HurtInfoArg(objs, 1);
  // dynamic_cast of a null pointer gives null, so a missing record, an empty source and a source
  // that is no bullet all end in the same exception.
  auto* bullet = record ? dynamic_cast<IBuffBullet*>(record->dmgSource.get()) : nullptr;
  if (!bullet) throw VarError("OnAttackApplyBuff: the hit does not come from a bullet");
  BuffParams params = Params();
  StatusBuff* buff = params.Asset<StatusBuff>("buff");
  const bool isDmgBuff = params.Bool("isDmgBuff");
  const float dmgRatio = params.Float("dmgRatio");
  const float prob = params.Float("prob");
  const bool isProbPerMin = params.Bool("isProbPerMin");
  const DmgType dmgType = DmgTypeFromName(params.String("dmgType"));
  Entity& owner = OwnerRef();

  // For an owner that is not the player, or a player without a PlayerAttack, the configured chance
  // and the bullet's own interval stay unchanged.
  float p = prob;
  float cd = bullet->ShootCd();
  if (auto* player = dynamic_cast<PlayerController*>(&owner)) {
    if (PlayerAttack* attack = player->playerAttack.get()) {
      const float n = static_cast<float>(bullet->IsNormalBullet() ? attack->numOfBullets.Value()
                                                                  : attack->numOfCounters.Value());
      // Here SpreadChance divides a time: 1 s at attack speed 2 and bullet speed 1.25 becomes 0.4
      // s between shots.
      cd = SpreadChance(SpreadChance(cd, player->aSpd.Value()), attack->bulletSpd.Value());
      p = SpreadChance(prob, n);
    }
  }
  // A chance per minute of firing becomes one per shot at cd seconds a shot.
  if (isProbPerMin) p = p / (60 / cd);
  // Example: 600 per minute over 3 bullets is 200 per bullet; at 0.4 s a shot there are 150 shots
  // a minute, which leaves 1.33 and the key 1.
  const int32_t chance = ChanceKey(p);
  // This test must precede the roll, which uses the buff's name. The target is tested only after
  // it, so a hit without a Health still makes its roll.
  if (!buff) throw VarError("OnAttackApplyBuff: the parameter \"buff\" names no status buff");
  if (!Probability::CheckProb(chance, ProbReason::BulletEffect, &owner.gameObject(), buff->name())) return;
  if (!target) return;

  const int32_t base = owner.GetBaseDmg(dmgType);
  Entity* victim = target->OwnerEntity();
  BuffController* victimBuffs = victim ? victim->buffController : nullptr;
  // Two ways to deal the same amount: directly through Hurt with the buff added as configured, or
  // carried by the buff as its value. Without a BuffController on the victim the first still
  // hurts, the second does nothing.
  if (!isDmgBuff) {
    const int32_t damage = engine::mathf::RoundToInt(dmgRatio * static_cast<float>(base));
    // A ratio or base damage of 0 skips only the hit; the status buff is still added.
    if (damage > 0) {
      HurtInfo info;
      info.dmg = damage;
      info.amount = 1;
      info.dmgType = dmgType;
      info.isCrit = false;
      target->Hurt(damage, &owner.gameObject(), &info);
    }
    if (victimBuffs) victimBuffs->AddStatusBuff(buff);
  } else if (victimBuffs) {
    // Negative: the status buff takes it as damage.
    victimBuffs->AddStatusBuff(buff, VarValue(-(dmgRatio * static_cast<float>(base))));
  }
}

ENGINE_DEFINE_CLASS(OnAttackApplyBuff, "OnAttackApplyBuff") {}

// --- OnAttackApplyShift -------------------------------------------------------------

void OnAttackApplyShift::Callback(const DynamicArgs& objs) {
  Health* target = HealthArg(objs, 0);
  const HurtInfo* record = HurtInfoArg(objs, 1);
  if (!target || !record) return;
  BuffParams params = Params();
  engine::GameObject* prefab = params.Prefab("spawnPrefab");
  const int32_t prob = params.Int("prob");
  bool isPopcorn = false;
  if (!IsOrdinaryEnemy(*target, isPopcorn)) return;
  const int32_t maxHp = target->maxHp.Value();
  // The hit's own damage is not yet taken off CurrHp. With 100 maximum health, a target at 100 hit
  // for 99 goes on; one at 99, or one hit for 100, stops here. These tests come before the roll,
  // so unsuitable targets make none.
  if (target->CurrHp() < maxHp || record->dmg >= maxHp) return;
  Entity& owner = OwnerRef();
  const int32_t chance = EnemyTypeChance(prob, isPopcorn);
  if (!Probability::CheckProb(chance, ProbReason::EnemyEffect, &owner.gameObject(), this)) return;

  EnemySpawner* spawner = EnemySpawner::Instance();
  // Leaving here, before Die is called, keeps the enemy in play when nothing can replace it.
  if (!spawner) {
    engine::LogError("OnAttackApplyShift: the run has no enemy spawner to spawn the sheep with");
    return;
  }
  SpawnInfo info;
  info.prefab = prefab;
  // The position is taken while the enemy is still there; Die comes last.
  info.pos = target->transform().position();
  info.manualActive = true;
  if (engine::GameObject* sheep = spawner->DoSpawn(info)) {
    if (auto* owned = FindLink<IBuffSheep>(sheep)) owned->SetSheepOwner(&owner);
    if (Health* h = sheep->GetComponent<Health>()) h->InvincibleTimer(1);
  }
  // The enemy leaves the field as if killed; the hit's own damage cannot
  // bring it to zero any more.
  if (Entity* victim = target->OwnerEntity()) victim->Die(nullptr, nullptr);
}

ENGINE_DEFINE_CLASS(OnAttackApplyShift, "OnAttackApplyShift") {}

// --- OnAttackElectric ---------------------------------------------------------------

void OnAttackElectric::Callback(const DynamicArgs& objs) {
  Health* target = HealthArg(objs, 0);
  BuffParams params = Params();
  engine::GameObject* linePrefab = params.Prefab("linePrefab");
  if (!linePrefab) return;
  const int32_t prob = params.Int("prob");
  const float existTime = params.Float("existTime");
  const int32_t numOfTarget = params.Int("numOfTarget");
  const float dmgRatio = params.Float("dmgRatio");
  Entity& owner = OwnerRef();

  // Only a player with a PlayerAttack spreads the chance: 100 over 3 counters gives the key 33,
  // while 1 over 3 rounds to 0.
  int32_t chance = prob;
  if (auto* player = dynamic_cast<PlayerController*>(&owner))
    if (PlayerAttack* attack = player->playerAttack.get())
      chance = ChanceKey(SpreadChance(static_cast<float>(prob), static_cast<float>(attack->numOfCounters.Value())));
  if (!Probability::CheckProb(chance, ProbReason::BulletEffect, &owner.gameObject(), this)) return;

  ElectricChainPlan plan;
  plan.first = target;
  plan.numOfTarget = numOfTarget;
  plan.maxDistance = engine::mathf::Infinity;
  plan.measureFromFirst = false;
  // The damage is fixed when the chain starts; later changes to the owner's base damage do not
  // reach a chain under way.
  plan.damage = engine::mathf::RoundToInt(dmgRatio * static_cast<float>(owner.GetBaseDmg(DmgType::Electric)));
  plan.causer = &owner.gameObject();
  plan.existTime = existTime;
  plan.linePrefab = linePrefab;
  plan.stunSurvivors = false;
  // The buff controller runs the chain if there is one, otherwise the entity itself. The cast
  // gives both branches of the conditional a common pointer type.
  engine::Component* host = owner.buffController ? static_cast<engine::Component*>(owner.buffController) : &owner;
  host->StartCoroutine(ElectricChainRoutine(std::move(plan)));
}

ENGINE_DEFINE_CLASS(OnAttackElectric, "OnAttackElectric") {}

// --- OnCounterDoSlash ---------------------------------------------------------------

void OnCounterDoSlash::Callback(const DynamicArgs& objs) {
  const IBuffCounterWeapon* weapon = nullptr;
  if (!objs.empty()) {
    // The weapon may be stored under either interface pointer, and any_cast does not convert
    // between them. An IWeapon that is no counter weapon becomes null and ends the callback below.
    if (const auto* w = std::any_cast<IBuffCounterWeapon*>(&objs[0])) weapon = *w;
    else if (const auto* iw = std::any_cast<IWeapon*>(&objs[0])) weapon = dynamic_cast<IBuffCounterWeapon*>(*iw);
  }
  if (!weapon) return;
  const std::string name = weapon->ConfigName();
  const char* slash = nullptr;
  if (name.find("W_Counter1") != std::string::npos)
    slash = "slash1";
  else if (name.find("W_Counter2") != std::string::npos)
    slash = "slash2";
  else if (name.find("W_Counter3") != std::string::npos)
    slash = "slash3";
  else
    return;
  auto* damager = FindLink<IBuffDamager>(Params().Prefab(slash));
  if (!damager) return;
  Entity& owner = OwnerRef();
  // An owner without a shoot point fires from its own transform.
  damager->Shoot(owner.ShootPoint() ? owner.ShootPoint() : &owner.transform(), &owner, nullptr);
}

ENGINE_DEFINE_CLASS(OnCounterDoSlash, "OnCounterDoSlash") {}

}  // namespace game
