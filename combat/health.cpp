/*
 * Holds an entity's hit points and runs the stages of its life: spawn, hurt, death, despawn and
 * revival. Hurt lowers curHp through its reporting setter, so OnCurHpChanged informs the listeners
 * before the owner hears of the hit, and only then may Die follow. Awake must have connected the
 * stat handlers for any of this to be reported. The isDead flag makes a death happen once, until
 * SpawnReset or Revive clears it.
 */
#include "combat/health.h"

#include <algorithm>
#include <cmath>

#include "combat/bullet_config.h"
#include "combat/bullet_controller.h"
#include "combat/entity.h"
#include "combat/player_controller.h"
#include "core/save_data.h"
#include "enemies/enemy_controller.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/number_text.h"
#include "run/enemy_spawner.h"
#include "run/game_manager.h"
#include "run/wave_manager.h"
#include "stats/reused_args.h"

namespace game {

HurtInfo HurtInfo::Plain(RecyclableMainbody* source, int32_t dmg, DmgType type) {
  HurtInfo info;
  info.dmgSource = source;
  info.dmg = dmg;
  info.dmgType = type;
  info.isCrit = false;
  // The field's own default is 0, so full strength has to be set explicitly.
  info.amount = 1;
  return info;
}

ENGINE_DEFINE_CLASS(Health, "Health") {
  c.Field("maxHp", &Health::maxHp);
  c.Field("onDeathSpawn", &Health::onDeathSpawn);
  c.Field("curHp", &Health::curHp);
  c.Field("AfterSpawnEventB", &Health::AfterSpawnEventB);
  c.Field("OnHpChange", &Health::OnHpChange);
  c.Field("OnDeathEventB", &Health::OnDeathEventB);
  c.Field("OnDespawnEventB", &Health::OnDespawnEventB);
  c.Field("invincibleTimeAfterHit", &Health::invincibleTimeAfterHit);
  c.Field("spawnFx", &Health::spawnFx);
  c.Field("hurtFx", &Health::hurtFx);
  c.Field("dieFx", &Health::dieFx);
  c.Field("despawnFx", &Health::despawnFx);
  c.Field("normalBulletDmgRatio", &Health::normalBulletDmgRatio);
}

std::string DmgTypeName(DmgType type) {
  for (auto& [name, value] : engine::EnumNames<DmgType>::Get())
    if (value == static_cast<int>(type)) return std::string(name);
  return std::to_string(static_cast<int>(type));
}

engine::GameObject* SpawnInMisc(const engine::GameObject& prefab, engine::Vector3 position,
                                engine::Transform* parent) {
  engine::Engine* e = engine::Engine::Current();
  // A missing engine takes the same path as a missing pool: an error in the log and null, which
  // callers that use the result must expect.
  engine::Pool* pool = e ? e->pools().Find("Misc") : nullptr;
  if (!pool) {
    engine::LogError("cannot spawn \"" + prefab.name() + "\": the scene has no pool \"Misc\"");
    return nullptr;
  }
  return pool->Spawn(prefab, position, engine::Quaternion::identity(), parent);
}

namespace {

// The name cut before "(Clone)".
std::string CloneFreeName(const std::string& name) {
  // The first match decides, so "Slime(Clone)(Clone)" also becomes "Slime".
  size_t at = name.find("(Clone)");
  return at == std::string::npos ? name : name.substr(0, at);
}

PlayerController* RunPlayer() {
  GameManager* gm = GameManager::Instance();
  return gm ? gm->Player.get() : nullptr;
}

}  // namespace

bool Health::IsVisible() const { return ownerEntity && ownerEntity->IsVisible(); }

bool Health::IsPlayerOwned() const {
  // Keyed on the owner's class, not its address: pooled memory may hold
  // another kind of entity at the same place later.
  if (!ownerEntity) return false;
  // Dereferencing gives the owner's dynamic class. The costlier dynamic_cast then runs only when
  // that class differs from the remembered one.
  const std::type_info* type = &typeid(*ownerEntity);
  if (type != ownerType_) {
    ownerType_ = type;
    ownerIsPlayer_ = dynamic_cast<PlayerController*>(ownerEntity) != nullptr;
  }
  return ownerIsPlayer_;
}

bool Health::IsEnemyOwned() const {
  // The cast gives null for a missing owner, so the tag is read only when there is one. Both the
  // class and the tag must match.
  return dynamic_cast<EnemyController*>(ownerEntity) && ownerEntity->gameObject().CompareTag("Enemy");
}

// The pointer to member lets death and despawn share this one path. The event receives this Health
// as its argument, and without a current player nothing is raised.
void Health::RaisePlayerEvent(BuffEvent PlayerController::*event) {
  PlayerController* player = RunPlayer();
  if (!player) return;
  static thread_local ReusedArgs site;
  auto args = site.Take(this);
  (player->*event).Invoke(args.get());
}

void Health::SpawnFx(const engine::Ref<engine::GameObject>& fx, bool asChild) {
  if (engine::GameObject* prefab = fx.get())
    SpawnInMisc(*prefab, transform().position(), asChild ? &transform() : nullptr);
}

void Health::Awake() {
  maxHp.OnBaseValueChange.Add([this](int32_t o, int32_t n) { OnMaxHpChanged(o, n); }, this);
  maxHp.OnModifierChange.Add([this](int32_t o, int32_t n) { OnMaxHpChanged(o, n); }, this);
  // Only this event of curHp is listened to, which is why Revive can write the base value without
  // a report.
  curHp.OnModifierChange.Add([this](int32_t o, int32_t n) { OnCurHpChanged(o, n); }, this);
  curHp.MaxValue = &maxHp;
}

void Health::Update() {
  // The timer may end slightly below 0; IsInvincible tests for more than 0, so no clamp is needed.
  if (invincibleTimer > 0) invincibleTimer -= engine().time().deltaTime;
}

void Health::SpawnReset() {
  RecyclableMainbody::SpawnReset();
  isDead = false;
  invincibleTimer = 0;
  CurrHp(maxHp.Value());
}

void Health::AfterSpawned() {
  RecyclableMainbody::AfterSpawned();
  onSpawnEvent();
  SpawnFx(spawnFx, true);
  if (ownerEntity) ownerEntity->Born();
  // Emptied after the owner's Born but before the entity event: items added by listeners of
  // AfterSpawnEventB are kept for this life, while those added earlier in the spawn are dropped.
  despawnItemsOnDeath.clear();
  AfterSpawnEventB.Invoke({});
}

float Health::DamageRatio(const BulletController& bullet) {
  const BulletConfig* config = bullet.config.get();
  const bool normal = !config || config->type == EBulletType::Normal;
  return normal ? normalBulletDmgRatio.Value() : 1.0f;
}

bool Health::Hurt(int32_t damage, engine::GameObject* causer, const HurtInfo* hurtInfo) {
  if (isDead || IsInvincible() || damage <= 0) return false;
  // Limited to what is left: 50 damage on 30 hit points deals 30. The owner below still gets the
  // full 50, while the debug call gets 30. The inner max keeps the clamp's bounds in order if the
  // hit points are negative.
  const int32_t dealt = std::clamp(damage, 0, std::max(0, CurrHp()));
  CurrHp(CurrHp() - dealt);
  if (ownerEntity) ownerEntity->Hurt(damage, causer, hurtInfo);
  invincibleTimer = invincibleTimeAfterHit;
  SpawnFx(hurtFx, false);
  PrintHurt(dealt, causer, hurtInfo);
  // The hit points are read again, because listeners or the owner's Hurt may have changed them
  // since the subtraction.
  if (CurrHp() <= 0) Die(causer, hurtInfo);
  return true;
}

void Health::Die(engine::GameObject* causer, const HurtInfo* hurtInfo) {
  if (isDead) return;
  // A true answer calls the death off before anything is marked, raised or spawned, so a later Die
  // can still go through.
  if (ownerEntity && ownerEntity->LastDyingWishes()) return;
  // Set before the events, so a listener that calls Hurt or Die on this Health returns at once
  // instead of starting a second death.
  isDead = true;
  onDeathEvent();
  OnDeathEventB.Invoke({});
  if (IsEnemyOwned()) RaisePlayerEvent(&PlayerController::OnEnemyDeath);
  if (ownerEntity) ownerEntity->Die(causer, hurtInfo);
  SpawnFx(dieFx, false);
  // A copy: a spawned object may change the stat.
  ObjectList spawns = onDeathSpawn.Value();
  // Entries that are gone or are not game objects fail the cast and are skipped.
  for (auto& entry : spawns)
    if (auto* prefab = dynamic_cast<engine::GameObject*>(entry.get())) SpawnInMisc(*prefab, transform().position());
  std::vector<engine::Ref<engine::GameObject>> items;
  // The list is emptied before the first despawn, so code run by a despawn can add items without
  // disturbing this loop.
  items.swap(despawnItemsOnDeath);
  engine::Pool* misc = engine().pools().Find("Misc");
  for (auto& item : items) {
    engine::GameObject* go = item.get();
    if (!go) continue;
    if (misc && misc->IsSpawned(*go))
      misc->Despawn(*go);
    else
      engine::LogWarning("\"" + go->name() + "\" is not spawned from \"Misc\" and is not despawned with \"" +
                         gameObject().name() + "\"");
  }
}

void Health::AfterDespawned() {
  RecyclableMainbody::AfterDespawned();
  onDespawnEvent();
  OnDespawnEventB.Invoke({});
  if (IsEnemyOwned()) RaisePlayerEvent(&PlayerController::OnEnemyDespawn);
  // Only the effect depends on the component being enabled; the events above are raised either
  // way.
  if (enabled()) SpawnFx(despawnFx, false);
}

void Health::Revive() {
  curHp.BaseValue(maxHp.Value());  // no change report
  isDead = false;
  // The owner keeps a death flag of its own, and both must be cleared before the object is
  // switched on again.
  if (ownerEntity) ownerEntity->isDead = false;
  gameObject().SetActive(true);
}

void Health::OnMaxHpChanged(int32_t oldValue, int32_t newValue) {
  const int32_t change = newValue - oldValue;
  // With 40 hit points, a maximum raised from 100 to 120 gives 60. Lowered from 100 to 80, it
  // leaves 40 alone but cuts 90 to 80.
  if (change <= 0)
    CurrHp(std::min(CurrHp(), newValue));
  else
    CurrHp(CurrHp() + change);
}

void Health::OnCurHpChanged(int32_t oldValue, int32_t newValue) {
  const int32_t max = maxHp.Value();
  // The cap is itself a change and runs this handler in full first.
  if (newValue > max) curHp.Value(max);
  static thread_local ReusedArgs site;
  // The current value is read afresh instead of passing newValue, so after a cap the listeners see
  // the capped number.
  auto args = site.Take(CurrHp(), maxHp.Value(), oldValue);
  OnHpChange.Invoke(args.get());
  if (IsPlayerOwned()) {
    // Booked here and not in Hurt, so a loss counts whatever caused it: a fall from 80 to 65 adds
    // 15 to the wave's hurt.
    if (newValue < oldValue) WaveManager::WaveHurt(WaveManager::WaveHurt() + (oldValue - newValue));
    if (newValue > oldValue) WaveManager::WaveHeal(WaveManager::WaveHeal() + (newValue - oldValue));
  }
}

void Health::PrintHurt(int32_t /*damage*/, engine::GameObject* causer, const HurtInfo* hurtInfo) {
  GameManager* gm = GameManager::Instance();
  // Tested before any text is built, so ordinary play does not pay for the line.
  if (!gm || !gm->TestFlag() || !engine::DebugLogOn()) return;
  int runCounter = 0;
  if (RuntimeData* run = RuntimeData::Instance()) runCounter = run->RunCounter();
  // Two decimals, locale-free.
  const int64_t hundredths = static_cast<int64_t>(std::llround(engine().time().time * 100.0));
  // Padding keeps two decimals: 7.05 seconds are 705 hundredths, written as "7" and "05".
  const std::string time = "," + engine::FormatInt(hundredths / 100) + "." +
                           (hundredths % 100 < 10 ? "0" : "") + engine::FormatInt(hundredths % 100);
  std::string name;
  int side = 0, kind = 0;
  if (IsPlayerOwned()) {
    side = 1;
    kind = hurtInfo && hurtInfo->dmgType == DmgType::Bump ? 2 : 1;
    name = causer ? causer->name() : std::string();
    // A shot names the entity that fired it.
    if (kind == 1 && causer)
      if (auto* bullet = causer->GetComponent<BulletController>())
        if (Entity* shooter = bullet->Owner()) name = shooter->gameObject().name();
  } else {
    side = 2;
    // A hit without info is kind 2 here, whereas the player's branch counts it as kind 1.
    kind = hurtInfo && hurtInfo->dmgType == DmgType::Normal ? 1 : 2;
    name = gameObject().name();
  }
  const EnemySpawner* spawner = EnemySpawner::Instance();
  const std::string alive = spawner ? spawner->AliveEnemyLogStr() : std::string();
  // The time and the enemy list bring their own leading commas, and the run is counted from 1. A
  // line can read "LogDmg,1,7.05,Slime_2|Bat_1,Slime,2,1".
  engine::LogDebug("LogDmg," + std::to_string(runCounter + 1) + time + alive + "," + CloneFreeName(name) + "," +
                   std::to_string(side) + "," + std::to_string(kind));
}

}  // namespace game
