#pragma once
// One bullet, the player's or an enemy's: a pooled scene object with a
// BulletController and a shared BulletConfig.
//
// Firing (called on a template, never on a live bullet): one pattern Shoot
// lays out a volley by angle and side offset, repeats it, spaces the bullets
// in time (delayed bullets go through delayed calls hosted by the shooting
// entity, or the game manager without one), hands each its target and spawns
// them from the pool "Misc". The result is the last bullet fired at once;
// none when every bullet of the call was delayed.
//
// A live bullet's frame: CheckRotate (tracking or constant turn),
// CheckReflectBound (screen-edge bounces), CheckMove (this frame's travel;
// none in the first frame), CheckTimers (damage interval, lifetime),
// CheckDespawn (owner and wave rules), Move (one ray per ray point of
// exactly this frame's travel, then the translation). Because the first
// frame moves by zero while its ray has the full length, a bullet can hit in
// its first frame. Trigger contacts of the bullet and of its BulletColliders
// are the second way in.
//
// One hit: the damage is nearest(ratio × nearest(dmgMulti × owner's base
// damage)), then times the amount (at least 1 for a non-zero hit); a
// critical hit (rolled on every hit that passes the damage interval, before
// the damage is known) becomes nearest(int(critDmgMulti × damage) / 100). A
// zero result glances the bullet off (mirrored about the unit normal from
// the target to the bullet, at half speed) and the target is not hit again
// in this life.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "combat/bullet_config.h"
#include "combat/damager.h"
#include "engine/collider2d.h"
#include "engine/event_bus.h"
#include "engine/game_object.h"
#include "engine/math.h"
#include "engine/object.h"
#include "stats/buff_links.h"
#include "stats/multicast.h"

namespace game {

class Absorbable;
class BulletParent;
class EnemyController;
class Entity;
class Health;
class PlayerController;

class BulletController : public RecyclableDamager, public IBuffBullet {
  ENGINE_CLASS(BulletController, RecyclableDamager)

  using BulletEvent = Multicast<>;
  using TargetList = std::vector<Health*>;

  // The fields are laid out by use, not by meaning: what a live bullet's
  // frame reads (move, turn, timers, despawn rules, the hit test and the
  // configuration) comes first, right after the bases, so a frame over
  // thousands of bullets touches few cache lines of each; what only spawns,
  // despawns and hits read follows.

  // Set in the template.
  engine::Ref<BulletConfig> config;
  // The trigger collider: the first 2D collider on the bullet or below.
  engine::Ref<engine::Collider2D> col;
  engine::Ref<Entity> owner;
  engine::Vector3 dir{0, 0, 0};
  float currSpeed = 0;
  float currMove = 0;
  engine::Vector3 currMoveVec{0, 0, 0};
  float aliveTimer = 0;
  bool isReadyToDespawn = false;
  bool isTracking = false;
  // Set in the template. Origins of the hit rays; the collider's object when
  // left empty.
  std::vector<engine::Ref<engine::GameObject>> raycastPoints;

 protected:
  // The owner the kinds below were worked out for, by address and id.
  const Entity* kindOf_ = nullptr;
  uint64_t kindId_ = 0;
  PlayerController* ownerPlayer_ = nullptr;
  EnemyController* ownerEnemy_ = nullptr;

 public:
  engine::Ref<Health> trackingTarget;
  // The goal without a target; also the target's last known position.
  engine::Vector3 trackingPosition{0, 0, 0};

 protected:
  // The last frame's turn in degrees, with its cosine and sine.
  float turnAngle_ = 0, turnCos_ = 1, turnSin_ = 0;

 public:
  float bulletAmount = 1;
  float bulletScale = 1;
  // Set in the template. Base damage of a bullet without an owner.
  int32_t damage = 1;
  // Targets glanced off in this life.
  std::vector<engine::Ref<Health>> reflectIgnoreList;
  // Set in the template.
  engine::Ref<engine::GameObject> hitFx;
  engine::Ref<engine::GameObject> critFx;
  BulletEvent onSpawnEvent;
  BulletEvent onLifeoverEvent;
  BulletEvent onDespawnEvent;

  Entity* Owner() const;
  void Owner(Entity* entity);
  engine::Vector3 Dir() const { return dir; }
  void Dir(engine::Vector3 value) { dir = value; }
  float BulletScale() const { return bulletScale; }
  void BulletScale(float value) { bulletScale = value; }
  float BulletAmount() const { return bulletAmount; }
  void BulletAmount(float value) { bulletAmount = value; }
  int32_t Damage() const { return damage; }
  void Damage(int32_t value) { damage = value; }
  float CurrSpeed() const { return currSpeed; }
  engine::Collider2D* Col() const { return col.get(); }
  BulletEvent& OnSpawnEvent() { return onSpawnEvent; }
  BulletEvent& OnLifeoverEvent() { return onLifeoverEvent; }
  BulletEvent& OnDespawnEvent() { return onDespawnEvent; }
  bool IsFirstFrame() const { return aliveTimer <= 0; }

  // --- Firing (on a template) ---
  using RecyclableDamager::Shoot;
  // Pattern firing along direction; targetList (null or empty: none) hands
  // out targets in turn.
  BulletController* Shoot(engine::Transform* point, engine::Vector3 direction, Entity* entity,
                          const TargetList* targetList, float amount) override;
  // Pattern firing whose bullets home on a fixed world position.
  virtual BulletController* Shoot(engine::Transform* point, engine::Vector3 direction, Entity* entity,
                                  engine::Vector3 targetPosition, float amount);
  // Pattern firing aimed at aimTarget, re-aimed as each bullet is fired.
  virtual BulletController* ShootAim(engine::Transform* point, engine::Transform* aimTarget, Entity* entity,
                                     const TargetList* targetList, float amount);
  // Spawns and sets up one bullet.
  virtual BulletController* ShootSingle(engine::Transform* point, engine::Vector3 direction, Entity* entity,
                                        Health* target, float amount);
  // Fires the style's parent bullet; null without one.
  virtual BulletParent* SpawnBulletParent(engine::Transform* point, engine::Vector3 direction, Entity* entity,
                                          const TargetList* targetList);
  // The angle (degrees) and side offset of bullet index of a volley.
  virtual float GetShootAngle(const BulletStyle& bulletStyle, int32_t index);
  virtual engine::Vector3 GetShootSpreadOffset(const BulletStyle& bulletStyle, engine::Vector3 direction,
                                               int32_t index);

  // --- IBuffBullet ---
  bool IsNormalBullet() const override;
  float ShootCd() const override;

  // --- Life ---
  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  void AfterSpawned() override;
  void AfterDespawned() override;
  void CheckTimers() override;
  void OnTriggerEnter2D(engine::Collider2D* other) override { CheckCollider(other); }
  void OnTriggerStay2D(engine::Collider2D* other) override { CheckCollider(other); }

  // Starts a life: timer, speed, collider, scale, ignore list.
  virtual void Init();
  virtual void CheckRotate();
  virtual void CheckReflectBound();
  virtual void CheckMove();
  // Deals one hit; whether it was dealt.
  virtual bool CheckHitTarget(engine::Collider2D* target);

  void CheckDespawn();
  void Move();
  // A hit, then whether the bullet stays.
  void HitTarget(engine::Collider2D* target);
  // The trigger path of hits.
  void CheckCollider(engine::Collider2D* hit);
  int32_t GetDamage();
  bool IsCrit();
  void ApplyBuffEffectsTo(Health* target);
  // The signed turn of this frame toward a position, degrees.
  float CheckTracking(engine::Vector3 targetPosition);
  void SpawnDisappearFx();
  void CheckBulletEvents(EBulletEvent eventType, BulletEvent::Handler call);
  void ShootAddon();
  void OnAbsorbedBegin(Absorbable* absorbed, engine::GameObject* absorb);
  void OnAbsorbedEnd(Absorbable* absorbed, engine::GameObject* absorb);

 protected:
  // One bullet of a volley: what is fixed at the call.
  struct VolleyShot {
    int32_t index = 0;
    float angle = 0;
    // The shot direction rotated by angle (and mirrored); unused when the
    // volley re-aims at each firing.
    engine::Vector3 direction{0, 0, 0};
    engine::Ref<Health> target;
    // Kinds' own values: a curve bullet's goal and side.
    engine::Vector3 goal{0, 0, 0};
    float side = 1;
  };
  // How one call's volley differs from the plain pattern.
  struct VolleyPlan {
    // Mirror directions by the shot point's world scale.
    bool mirror = false;
    // The unrotated direction at the moment a bullet is fired (ShootAim
    // re-aims); null: the call's direction.
    std::function<engine::Vector3()> aim;
    // Called once per bullet at the call.
    std::function<void(VolleyShot&)> prepare;
    // Starts the new bullet's life after ShootSingle; null: Init().
    std::function<void(BulletController&, const VolleyShot&)> start;
  };
  // The volley loop: every bullet of every repeat, at once or delayed, then
  // the shot sound. point is the volley's point (a parent's root already).
  BulletController* RunVolley(engine::Transform* point, engine::Vector3 direction, Entity* entity,
                              const TargetList* targetList, float amount, const VolleyPlan& plan);
  BulletController* FireShot(engine::Transform* point, engine::Vector3 direction, Entity* entity,
                             const VolleyShot& shot, float amount, const VolleyPlan& plan);
  // The parent bullet's root when the style has a parent, else point.
  engine::Transform* VolleyPoint(engine::Transform* point, engine::Vector3 direction, Entity* entity,
                                 const TargetList* targetList, engine::Vector3* trackingPosition = nullptr);
  // The configuration, or a default one (with an error once) when the
  // template has none. Inline: a live bullet's frame asks for it at every
  // step.
  const BulletConfig& Config() const {
    if (const BulletConfig* c = config.get()) return *c;
    return FallbackConfig();
  }
  static const BulletConfig& FallbackConfig();
  // The shot point carried along the main camera's view ray onto z = 0.
  static engine::Vector3 OnPlayPlane(engine::Vector3 position);
  static engine::Vector3 RotateZ(engine::Vector3 v, float degrees);
  // Points the up axis along d.
  void LookAlong(engine::Vector3 d);
  // The parent of a fired bullet: the volley's point, the owner or none.
  void ParentAfterShot(BulletController& bullet, engine::Transform* point, Entity* entity) const;
  // Parents under the own pool's root (or nothing).
  void ParentUnderPool();
  // Despawns this life after delay seconds of scaled time, hosted by host
  // (null: the game manager); nothing when the bullet has a new life by then.
  void DespawnLater(float delay, engine::Component* host, bool withDisappearFx);
  void PlaySound(const std::string& name) const;
  // The speed change of a frame: acceleration, then the speed bounds.
  void ChangeSpeed();

  // The owner as a player or an enemy (null when it is not one), worked out
  // once per owner (kindOf_ and below) instead of at every hit and every
  // frame.
  PlayerController* OwnerPlayer();
  EnemyController* OwnerEnemy();
  void LearnOwnerKind(Entity* o);

  // Counts the lives, so delayed work of an old life is dropped.
  uint64_t lifeId_ = 0;
  engine::Subscription absorbBeginSub_;
  engine::Subscription absorbEndSub_;
};

// A bullet that carries a whole volley: its bullets hang under root.
class BulletParent : public BulletController {
  ENGINE_CLASS(BulletParent, BulletController)

  engine::Ref<engine::GameObject> root;

  engine::Transform* Root();
};

// An extra trigger collider on a child of a bullet: its contacts count as
// the bullet's.
class BulletCollider : public engine::Component {
  ENGINE_CLASS(BulletCollider, engine::Component)

  // Found in the parents when unset.
  engine::Ref<BulletController> ownerBullet;

  void Awake() override;
  void OnTriggerEnter2D(engine::Collider2D* other) override;
  void OnTriggerStay2D(engine::Collider2D* other) override;
};

}  // namespace game
