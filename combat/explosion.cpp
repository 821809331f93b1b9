/*
 * Spawns pooled explosions from a template and drives each through its delay, damage window and
 * despawn. Shoot makes the copy, whose SpawnReset lays out the time marks of the new life, and
 * then fills in owner, base damage, direction and scale. CheckTimers advances the age and decides
 * when StartExplosion, CheckExplosion and Despawn run, while Update adds movement and scaling. The
 * scale is shared state: CheckScale writes it and radius() multiplies by it, so the drawn size and
 * the damage circle change together.
 */
#include "combat/explosion.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "combat/entity.h"
#include "combat/player_controller.h"
#include "core/my_utils.h"
#include "engine/camera.h"
#include "engine/collider2d.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "stage/camera_controller.h"

namespace game {

ENGINE_DEFINE_CLASS(ExplosionConfig, "ExplosionConfig") {
  c.Field("dmgMulti", &ExplosionConfig::dmgMulti);
  c.Field("radius", &ExplosionConfig::radius);
  c.Field("targetLayer", &ExplosionConfig::targetLayer);
  c.Field("decayCurve", &ExplosionConfig::decayCurve);
  c.Field("lifetime", &ExplosionConfig::lifetime);
  c.Field("dmgInterval", &ExplosionConfig::dmgInterval);
  c.Field("initialDelay", &ExplosionConfig::initialDelay);
  c.Field("despawnDelay", &ExplosionConfig::despawnDelay);
  c.Field("initOffset", &ExplosionConfig::initOffset);
  c.Field("scaleRatio", &ExplosionConfig::scaleRatio);
  c.Field("scaleOvertimeCurve", &ExplosionConfig::scaleOvertimeCurve);
  c.Field("knockBack", &ExplosionConfig::knockBack);
  c.Field("useShockWave", &ExplosionConfig::useShockWave);
  c.Field("cameraShakeAmount", &ExplosionConfig::cameraShakeAmount);
  c.Field("cameraShakeDuration", &ExplosionConfig::cameraShakeDuration);
  c.Field("startSpeed", &ExplosionConfig::startSpeed);
  c.Field("acceSpeed", &ExplosionConfig::acceSpeed);
  c.Field("limitSpeed", &ExplosionConfig::limitSpeed);
  c.Field("dmgType", &ExplosionConfig::dmgType);
  c.Field("buffs", &ExplosionConfig::buffs);
  c.Field("isChildedToOwner", &ExplosionConfig::isChildedToOwner);
}

// Only the configuration and the two effect templates are registered. The owner, base damage,
// timers, direction and scale belong to one life and are set by Shoot, SpawnReset and the updates.
ENGINE_DEFINE_CLASS(ExplosionController, "ExplosionController") {
  c.Field("config", &ExplosionController::config);
  c.Field("explodeFx", &ExplosionController::explodeFx);
  c.Field("hitFx", &ExplosionController::hitFx);
}

float RimFraction(engine::Vector3 center, const engine::Collider2D& collider, float radius) {
  const engine::Bounds b = collider.bounds();
  const float distance = engine::Vector2::Distance({center.x, center.y}, {b.center.x, b.center.y});
  // The extents are half sizes, so their mean stands in for the body's own radius. With extents
  // (0.5, 0.5), a distance of 2 and a radius of 3, beyond is 1.5 and the result 0.5. A centre
  // inside the body gives a negative value, which ends as 0.
  const float beyond = distance - (b.extents.x + b.extents.y) * 0.5f;
  // A circle without size has only its centre and its rim.
  if (!(radius > 0)) return beyond > 0 ? 1.f : 0.f;
  return engine::mathf::Lerp(0, 1, beyond / radius);
}

void ForEachTargetInCircle(RecyclableDamager& damager, engine::Vector3 center, float radius,
                           engine::LayerMask targetLayer,
                           const std::function<void(Health&, engine::Collider2D&, float)>& hit) {
  engine::Physics2D& physics = damager.engine().physics();
  for (engine::Collider2D* collider : physics.OverlapCircleAll({center.x, center.y}, radius, targetLayer)) {
    engine::Ref<engine::Collider2D> alive = collider;
    if (!alive) continue;
    Health* health = collider->gameObject().GetComponent<Health>();
    // The null test comes first, so the interval check is asked only about a real Health. It is
    // asked per Health and not per collider, which matters for a body with several colliders.
    if (!health || !damager.CheckDamageInterval(health)) continue;
    hit(*health, *collider, RimFraction(center, *collider, radius));
  }
}

Entity* ExplosionController::Owner() const { return owner.get(); }
void ExplosionController::Owner(Entity* entity) { owner = entity; }

const ExplosionConfig& ExplosionController::Config() const {
  // One shared set of defaults, built on first use, so the returned reference stays valid and
  // callers need no null test.
  static const ExplosionConfig kDefaults;
  const ExplosionConfig* c = config.get();
  return c ? *c : kDefaults;
}

void ExplosionController::Awake() {
  RecyclableDamager::Awake();
  // Templates are exempt, so the error is logged for live objects only.
  if (!config && !gameObject().isTemplate())
    engine::LogError("explosion \"" + gameObject().name() + "\" has no configuration; it uses the defaults");
}

RecyclableDamager* ExplosionController::Shoot(engine::Transform* point, Entity* entity,
                                              const std::vector<TypedVariable>&) {
  const ExplosionConfig& cfg = Config();
  const engine::Vector3 at = point ? point->position() : engine::Vector3{0, 0, 0};
  engine::Vector3 screenDir = point ? point->up() : engine::Vector3{0, 1, 0};
  // The cast also yields null for a null entity, so a shot without a shooter is turned round like
  // an enemy's: up (0, 1, 0) becomes (0, -1, 0).
  if (!dynamic_cast<PlayerController*>(entity)) screenDir = screenDir * -1.f;
  engine::Vector3 d = screenDir;
  if (engine::Camera* cam = engine::Camera::main()) d = MyUtils::GetCorrectedDir(*cam, at, screenDir);
  engine::GameObject* copy = SpawnInMisc(gameObject(), at + d * cfg.initOffset);
  if (!copy) return nullptr;
  ExplosionController* live = nullptr;
  // An object may carry several explosion controllers. The one of exactly this template's class is
  // wanted, the last if there are more, and any other explosion controller serves only as a
  // fallback.
  for (auto* e : copy->GetComponents<ExplosionController>())
    if (e->GetClassInfo() == GetClassInfo()) live = e;
  if (!live) live = copy->GetComponent<ExplosionController>();
  if (!live) return nullptr;
  if (cfg.isChildedToOwner && entity) copy->transform().SetParent(&entity->transform(), true);
  // Owner and base damage must be set after the spawn, because SpawnReset clears both. Without an
  // entity the base damage stays 1.
  live->Owner(entity);
  if (entity) live->InitDmg(entity->GetBaseDmg(cfg.dmgType));
  live->dir = d;
  live->scale = cfg.scaleRatio;
  // Set after the parenting, so the local scale ends at scaleRatio whichever parent the copy has.
  copy->transform().SetLocalScale({live->scale, live->scale, live->scale});
  return live;
}

void ExplosionController::SpawnReset() {
  RecyclableDamager::SpawnReset();
  const ExplosionConfig& cfg = Config();
  // A pooled explosion keeps nothing of its last shooter.
  owner = nullptr;
  dmgBase = 1;
  aliveTimer = 0;
  prevAliveTimer = 0;
  damageInterval = cfg.dmgInterval;
  // The marks are ages that build on each other: a delay of 0.5, a lifetime of 1 and a despawn
  // delay of 0.25 give 0.5, 1.5 and 1.75.
  explodeStartTime = cfg.initialDelay;
  explodeEndTime = cfg.initialDelay + cfg.lifetime;
  despawnStartTime = explodeEndTime + cfg.despawnDelay;
  currSpeed = cfg.startSpeed;
}

void ExplosionController::Update() {
  RecyclableDamager::Update();
  // CheckTimers can despawn the object, and a despawned one must not be moved or scaled.
  if (!isSpawned) return;
  CheckMove();
  CheckScale();
}

void ExplosionController::CheckTimers() {
  RecyclableDamager::CheckTimers();
  prevAliveTimer = aliveTimer;
  aliveTimer += engine().time().deltaTime;
  // True only in the frame whose step crosses the start mark, so the start effects come once. With
  // a start of 0, the step from 0 to 0.02 crosses it and the next, from 0.02, does not.
  if (prevAliveTimer <= explodeStartTime && explodeStartTime < aliveTimer) StartExplosion();
  // The second alternative catches a frame that jumps over the whole window: with marks 0.5 and
  // 0.6, a step from 0.45 to 0.65 still makes one damage pass. The despawn test comes last so that
  // this pass is not lost.
  if (aliveTimer >= explodeStartTime && (aliveTimer <= explodeEndTime || prevAliveTimer <= explodeStartTime))
    CheckExplosion();
  if (aliveTimer >= despawnStartTime) Despawn();
}

void ExplosionController::CheckMove() {
  const ExplosionConfig& cfg = Config();
  const float dt = engine().time().deltaTime;
  if (std::fabs(currSpeed * dt) > engine::mathf::Epsilon) transform().Translate(dir * (currSpeed * dt));
  // The new speed counts from the next frame, so the first move uses startSpeed unclamped. Taking
  // min and max lets limitSpeed be given in either order, as std::clamp needs its lower bound
  // first.
  currSpeed = std::clamp(currSpeed + cfg.acceSpeed * dt, std::min(cfg.limitSpeed.x, cfg.limitSpeed.y),
                         std::max(cfg.limitSpeed.x, cfg.limitSpeed.y));
}

void ExplosionController::CheckScale() {
  const ExplosionConfig& cfg = Config();
  // The curve runs over delay plus lifetime, not the lifetime alone: with 0.5 and 1.5, an age of 1
  // reads it at 0.5. It then holds its end value until the despawn. An end mark of 0 goes straight
  // to 1 and avoids the division.
  const float at = explodeEndTime > 0 ? engine::mathf::Clamp01(aliveTimer / explodeEndTime) : 1.f;
  scale = cfg.scaleRatio * cfg.scaleOvertimeCurve.Evaluate(at);
  transform().SetLocalScale({scale, scale, scale});
}

void ExplosionController::PlayCameraEffects(engine::Vector3 at) const {
  const ExplosionConfig& cfg = Config();
  SimpleCameraController* cam = SimpleCameraController::Instance();
  if (!cam) return;
  if (cfg.cameraShakeAmount > engine::mathf::Epsilon) cam->ShakeScreen(cfg.cameraShakeAmount, cfg.cameraShakeDuration);
  if (cfg.useShockWave) cam->Shockwave(at, 0.25f, 0.2f);
}

void ExplosionController::StartExplosion() {
  engine::GameObject* fx = explodeFx.get();
  if (!fx) return;
  SpawnInMisc(*fx, transform().position());
  PlayCameraEffects(transform().position());
}

void ExplosionController::CheckExplosion() {
  const ExplosionConfig& cfg = Config();
  const engine::Vector3 center = GetCenterPosition();
  ForEachTargetInCircle(*this, center, radius(), cfg.targetLayer,
                        [&](Health& health, engine::Collider2D&, float t) {
                          // With dmgMulti 1.2, a curve value of 0.5 and a base damage of 20, this
                          // gives 12. Rounding comes last, so small factors are not lost on the
                          // way.
                          const int32_t damage = engine::mathf::RoundToInt(
                              cfg.dmgMulti * (cfg.decayCurve.Evaluate(t) * static_cast<float>(dmgBase)));
                          const HurtInfo info = HurtInfo::Plain(this, damage, cfg.dmgType);
                          engine::Ref<Health> target = &health;
                          health.Hurt(damage, &gameObject(), &info);
                          engine::LogDebug(gameObject().name() + " deal " + std::to_string(damage) + " dmg to " +
                                           health.gameObject().name());
                          if (!target) return;
                          // The vector passed on points from the centre to the target, with
                          // knockBack as its length; a negative value turns it toward the centre.
                          if (!engine::mathf::Approximately(cfg.knockBack, 0))
                            if (Entity* entity = health.OwnerEntity())
                              entity->Knockback((health.transform().position() - center).normalized() * cfg.knockBack);
                          if (engine::GameObject* fx = hitFx.get())
                            SpawnInMisc(*fx, health.transform().position(), &health.transform());
                        });
}

}  // namespace game
