#pragma once
// Explosions: pooled damagers that hurt every target inside a circle during
// a time window, less toward the rim. They are fired through the damager's
// Shoot on a template, by event buffs, contact damage, damager addons and
// enemy behaviours.
//
// Timeline of one life (seconds since the spawn):
//   waiting   0 .. initialDelay            moves and scales only
//   window    initialDelay .. + lifetime   the start effects once, then the
//                                          damage every frame, each target at
//                                          most once per dmgInterval
//   lingering .. + despawnDelay            moves and scales only
//   then it despawns.
// A window of length 0 still damages once, so the default configuration
// opens, damages and despawns in its first frame. The start effects (the
// camera shake and the shock wave) come only with an explode effect.
//
// Damage of a target: nearest(dmgMulti × decayCurve(t) × dmgBase), with t
// the distance from the centre to the target's bounds, less their average
// half size, as a fraction of the radius (0 .. 1). No critical hits and no
// buffs; the target's Hurt decides whether dead targets or sheep count.
//
// Every spawn starts without an owner and with base damage 1; Shoot sets
// both.
#include <cstdint>
#include <functional>
#include <vector>

#include "combat/damager.h"
#include "combat/health.h"
#include "core/hotfix_behaviour.h"
#include "engine/animation_curve.h"
#include "engine/math.h"
#include "engine/physics2d.h"

namespace game {

class Entity;

class ExplosionConfig : public HotfixSO {
  ENGINE_CLASS(ExplosionConfig, HotfixSO)

  float dmgMulti = 1;
  float radius = 3;
  engine::LayerMask targetLayer;
  engine::AnimationCurve decayCurve = engine::AnimationCurve::Constant(0, 1, 1);
  float lifetime = 0;
  float dmgInterval = 0.1f;
  float initialDelay = 0;
  float despawnDelay = 0;
  float initOffset = 0;
  float scaleRatio = 1;
  engine::AnimationCurve scaleOvertimeCurve = engine::AnimationCurve::Constant(0, 1, 1);
  float knockBack = 0;
  bool useShockWave = true;
  float cameraShakeAmount = 0;
  float cameraShakeDuration = 0.2f;
  float startSpeed = 0;
  float acceSpeed = 0;
  engine::Vector2 limitSpeed{-engine::mathf::Infinity, engine::mathf::Infinity};
  DmgType dmgType = DmgType::Normal;
  // Kept in the asset; explosions do not read it.
  std::vector<int32_t> buffs;
  bool isChildedToOwner = false;
};

// One damage pass over a circle, shared by explosions and air drops: every
// collider of targetLayer overlapping it with a Health that the damager's
// interval accepts. hit gets the Health, the collider and t (0 at the
// centre, 1 at the rim).
void ForEachTargetInCircle(RecyclableDamager& damager, engine::Vector3 center, float radius,
                           engine::LayerMask targetLayer,
                           const std::function<void(Health&, engine::Collider2D&, float)>& hit);
// t of a collider: its distance from center less its bounds' average half
// size, as a fraction of radius, clamped to [0, 1].
float RimFraction(engine::Vector3 center, const engine::Collider2D& collider, float radius);

class ExplosionController : public RecyclableDamager {
  ENGINE_CLASS(ExplosionController, RecyclableDamager)
  using RecyclableDamager::Shoot;

  engine::Ref<ExplosionConfig> config;
  engine::Ref<engine::GameObject> explodeFx;
  engine::Ref<engine::GameObject> hitFx;
  engine::Ref<Entity> owner;
  int32_t dmgBase = 1;
  float aliveTimer = 0;
  float prevAliveTimer = 0;
  float explodeStartTime = 0;
  float explodeEndTime = 0;
  float despawnStartTime = 0;
  float currSpeed = 0;
  engine::Vector3 dir{0, 1, 0};
  float scale = 1;

  Entity* Owner() const;
  void Owner(Entity* entity);
  float radius() const { return Config().radius * scale; }
  // The configuration, or the defaults when the template has none.
  const ExplosionConfig& Config() const;

  RecyclableDamager* Shoot(engine::Transform* point, Entity* entity,
                           const std::vector<TypedVariable>& vars) override;
  void InitDmg(int32_t dmg) { dmgBase = dmg; }
  engine::Vector3 GetCenterPosition() const { return transform().position(); }

  void Awake() override;
  void SpawnReset() override;
  void Update() override;
  void CheckTimers() override;
  virtual void CheckMove();
  virtual void CheckScale();
  virtual void StartExplosion();
  virtual void CheckExplosion();

 protected:
  // The camera effects of the window's start.
  void PlayCameraEffects(engine::Vector3 at) const;
};

}  // namespace game
