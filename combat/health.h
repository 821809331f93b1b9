#pragma once
// Hit points of one entity and the pooled life of its object. Every damage
// source ends in Hurt and every death goes through Die. Health tells its
// owning entity about birth, hurt and death through the entity's steps,
// raises its engine events and entity events at each stage, spawns the
// stage's effects from the pool "Misc", and books the player's hurt and heal
// for the wave statistics.
//
// - Current hit points are a runtime stat bounded by maxHp: a heal by
//   modifier is clamped by the fold, and a value set directly is capped by
//   the change handler, which then runs once for the cap and once for the
//   setting (OnHpChange twice).
// - A raised maximum raises the current hit points by the same amount; a
//   lowered one only caps them.
// - Hurts of a dead or invincible entity and of zero or negative damage are
//   ignored and report false: nothing is raised or spawned, and the
//   invincibility is not restarted.
// - Invincibility counts down in scaled time.
// - Revive refills the hit points without reporting the change.
// - Missing effect templates, a missing owner and missing entity events are
//   skipped silently.
// - A Health registers itself nowhere; the enemy controller adds an enemy's
//   Health to the level manager's lists.
#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/recyclable.h"
#include "engine/math.h"
#include "engine/object.h"
#include "stats/buff_event.h"
#include "stats/multicast.h"
#include "stats/runtime_stat_variable.h"
#include "stats/stat_variable.h"

namespace game {

class BulletController;
class Entity;
class PlayerController;

// The kind of a hit. The names double as texts: analytics report a hurt's
// type by name, and damage-number templates are named after it.
enum class DmgType : int {
  Normal = 0,
  Counter = 1,
  Fire = 2,
  Electric = 3,
  Ice = 4,
  Poison = 5,
  None = 6,
  Bump = 7,
  Wind = 8,
  Other = 9,
};

// "Normal", "Counter", ...; the number for a value without a name.
std::string DmgTypeName(DmgType type);

// One hit, made by every hit site with all fields set.
struct HurtInfo {
  // The damager that dealt the hit (bullet, explosion, laser bone, contact
  // body), or none.
  engine::Ref<RecyclableMainbody> dmgSource;
  int32_t dmg = 0;
  DmgType dmgType = DmgType::Normal;
  bool isCrit = false;
  // Strength factor of the source (a bullet's amount; 1 for most others).
  float amount = 0;

  // A plain hit of full strength that is no critical hit.
  static HurtInfo Plain(RecyclableMainbody* source, int32_t dmg, DmgType type);
};

// Spawns a template from the pool "Misc" (effects, death spawns); null, with
// an error in the log, when the scene has no such pool.
engine::GameObject* SpawnInMisc(const engine::GameObject& prefab, engine::Vector3 position,
                                engine::Transform* parent = nullptr);

class Health : public RecyclableMainbody {
  ENGINE_CLASS(Health, RecyclableMainbody)

  using LifeEvent = Multicast<>;

  // Given by the enemy spawner at birth; keys the entity's damage numbers.
  int32_t healthId = 0;
  StatIntVar maxHp{100};
  // Templates spawned where the entity dies.
  StatListObjVar onDeathSpawn;
  RuntimeStatIntVar curHp{0};
  // Entity events (the buff controller makes them).
  BuffEvent AfterSpawnEventB;
  BuffEvent OnHpChange;  // (current, maximum, old) as boxed ints
  BuffEvent OnDeathEventB;
  BuffEvent OnDespawnEventB;
  // Invincibility granted by each hit that deals damage.
  float invincibleTimeAfterHit = 0;
  engine::Ref<engine::GameObject> spawnFx;
  engine::Ref<engine::GameObject> hurtFx;
  engine::Ref<engine::GameObject> dieFx;
  engine::Ref<engine::GameObject> despawnFx;
  // Set by the entity at its creation.
  Entity* ownerEntity = nullptr;
  // Engine events: each spawn, the death (coins bound to an enemy listen),
  // after each despawn.
  LifeEvent onSpawnEvent;
  LifeEvent onDeathEvent;
  LifeEvent onDespawnEvent;
  StatFloatVar normalBulletDmgRatio{1};
  bool isDead = false;
  float invincibleTimer = 0;
  // Pooled objects despawned into "Misc" when the entity dies.
  std::vector<engine::Ref<engine::GameObject>> despawnItemsOnDeath;

  Health() = default;

  int32_t CurrHp() { return curHp.Value(); }
  // Sets the value of curHp, so the change handler runs.
  void CurrHp(int32_t value) { curHp.Value(value); }
  Entity* OwnerEntity() const { return ownerEntity; }
  void OwnerEntity(Entity* owner) { ownerEntity = owner; }
  LifeEvent& OnSpawnEvent() { return onSpawnEvent; }
  LifeEvent& OnDeathEvent() { return onDeathEvent; }
  LifeEvent& OnDespawnEvent() { return onDespawnEvent; }
  bool IsDead() const { return isDead; }
  bool IsInvincible() const { return invincibleTimer > 0; }
  // The owner's visibility; false without an owner.
  bool IsVisible() const;
  float InvincibleTimer() const { return invincibleTimer; }
  void InvincibleTimer(float value) { invincibleTimer = value; }

  // The ratio a bullet's damage is taken at: normalBulletDmgRatio for a
  // bullet whose configuration is of the Normal type (one without a
  // configuration counts as Normal), 1 for any other.
  float DamageRatio(const BulletController& bullet);
  // Deals damage (hurtInfo may be null); true when it did.
  bool Hurt(int32_t damage, engine::GameObject* causer, const HurtInfo* hurtInfo);
  // Kills the entity; both arguments may be null.
  void Die(engine::GameObject* causer, const HurtInfo* hurtInfo);
  // Brings the player back after its death, at full hit points.
  void Revive();
  // The debug line of one hurt; written only while the game manager's test
  // flag is on (never outside the editor):
  //   LogDmg,<run>,<game time, 2 decimals><living enemies>,<name>,<side>,<kind>
  // the living enemies as the enemy spawner writes them (",Slime_2|Bat_1"),
  // nothing without a spawner. The player's hurts are side 1, kind 2 for a
  // bump and 1 otherwise, named for the causer (a bullet for its shooter);
  // others' are side 2, kind 1 for a normal hit and 2 otherwise, named for
  // the hurt object. Names are cut before "(Clone)".
  void PrintHurt(int32_t damage, engine::GameObject* causer, const HurtInfo* hurtInfo);

  void Awake() override;
  void Update() override;
  void SpawnReset() override;
  void AfterSpawned() override;
  void AfterDespawned() override;

  void OnMaxHpChanged(int32_t oldValue, int32_t newValue);
  void OnCurHpChanged(int32_t oldValue, int32_t newValue);

 private:
  bool IsPlayerOwned() const;
  bool IsEnemyOwned() const;
  // Whether ownerEntity is the player, worked out again when its class changes.
  mutable const std::type_info* ownerType_ = nullptr;
  mutable bool ownerIsPlayer_ = false;
  void RaisePlayerEvent(BuffEvent PlayerController::*event);
  void SpawnFx(const engine::Ref<engine::GameObject>& fx, bool asChild);
};

}  // namespace game

ENGINE_ENUM_NAMES(game::DmgType, {"Normal", 0}, {"Counter", 1}, {"Fire", 2}, {"Electric", 3}, {"Ice", 4},
                  {"Poison", 5}, {"None", 6}, {"Bump", 7}, {"Wind", 8}, {"Other", 9})
