/*
 * Runs a timed area attack as a state machine that CheckTimers advances once per frame. Spawning
 * resets the state, finds the owner and places the marked area; the phases then slide it to the
 * drop point, let an object fall on it and deal damage around it. aliveTimer is the clock shared
 * by the phases and restarts at each change. The position of spriteRoot serves as the aim of the
 * fall, the place of the effects and the damage centre, even after the area is hidden. Waits and
 * follow target must be assigned after the pool's spawn, because the spawn reset clears them.
 */
#include "combat/air_drop.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "combat/entity.h"
#include "combat/health.h"
#include "core/my_utils.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/tween.h"
#include "stage/camera_controller.h"

namespace game {

// radius, lifetime, dmgMulti, decayCurve and the other settings used below but not listed here are
// inherited from ExplosionConfig.
ENGINE_DEFINE_CLASS(AirDropConfig, "AirDropConfig") {
  c.Field("moveFromSource", &AirDropConfig::moveFromSource);
  c.Field("dropAreaSpdRange", &AirDropConfig::dropAreaSpdRange);
  c.Field("dropAreaAcc", &AirDropConfig::dropAreaAcc);
  c.Field("followEntitySpd", &AirDropConfig::followEntitySpd);
  c.Field("initDropAreaTime", &AirDropConfig::initDropAreaTime);
  c.Field("preDroppingTime", &AirDropConfig::preDroppingTime);
  c.Field("droppingTime", &AirDropConfig::droppingTime);
  c.Field("dropAreaColorChange", &AirDropConfig::dropAreaColorChange);
  c.Field("preDroppingColorChange", &AirDropConfig::preDroppingColorChange);
  c.Field("dropAreaScaleRange", &AirDropConfig::dropAreaScaleRange);
  c.Field("dropAreaScaleFactor", &AirDropConfig::dropAreaScaleFactor);
  c.Field("stopDelay", &AirDropConfig::stopDelay);
  c.Field("spawnDropObjOffset", &AirDropConfig::spawnDropObjOffset);
  c.Field("droppingScaleVibe", &AirDropConfig::droppingScaleVibe);
  c.Field("damagerAddon", &AirDropConfig::damagerAddon);
}

ENGINE_DEFINE_CLASS(AirDropController, "AirDropController") {
  c.Field("spriteRoot", &AirDropController::spriteRoot);
  c.Field("dropAreaRenderers", &AirDropController::dropAreaRenderers);
  c.Field("droppingFx", &AirDropController::droppingFx);
  c.Field("onDropSpawnFx", &AirDropController::onDropSpawnFx);
  c.Field("dropObjPrefab", &AirDropController::dropObjPrefab);
  c.Field("dotFx", &AirDropController::dotFx);
  c.Field("config", &AirDropController::config);
  c.Field("dropAreaFollower", &AirDropController::dropAreaFollower);
}

namespace {

// Can return null when the scene has no such pool, so callers check the result.
engine::Pool* Misc(engine::Engine& e) { return e.pools().Find("Misc"); }

// The rotation whose forward axis points along d.
engine::Quaternion LookAlong(engine::Vector3 d) {
  const engine::Vector3 f{0, 0, 1};
  const engine::Vector3 n = d.normalized();
  // A zero vector has no direction; the object then keeps the identity rotation.
  if (n.magnitude() <= 0) return engine::Quaternion::identity();
  // Rounding can push the dot product slightly past 1, for which acos returns NaN.
  const float cosA = std::clamp(engine::Vector3::Dot(f, n), -1.f, 1.f);
  engine::Vector3 axis = engine::Vector3::Cross(f, n);
  // Parallel vectors have no usable cross product: the same direction needs no turn, the opposite
  // one a half turn about y. In the general case a fall along (0, -1, 0) gives the axis (1, 0, 0)
  // and 90 degrees.
  if (axis.magnitude() < 1e-6f) return cosA > 0 ? engine::Quaternion::identity()
                                                : engine::Quaternion::AngleAxis(180, {0, 1, 0});
  return engine::Quaternion::AngleAxis(std::acos(cosA) * engine::mathf::Rad2Deg, axis.normalized());
}

}  // namespace

const AirDropConfig& AirDropController::Config() const {
  // One shared default object, so the returned reference stays valid and callers need no null
  // check.
  static const AirDropConfig kDefaults;
  const AirDropConfig* c = config.get();
  return c ? *c : kDefaults;
}

void AirDropController::Awake() {
  RecyclableDamager::Awake();
  // Keeps the scale the effect was built with. Impact multiplies this value by the radius;
  // multiplying the current scale instead would grow it with each reuse.
  if (engine::ParticleSystem* dot = dotFx.get()) defaultDotSize = dot->transform().localScale();
  if (!config && !gameObject().isTemplate())
    engine::LogError("air drop \"" + gameObject().name() + "\" has no configuration; it uses the defaults");
}

AirDropController* AirDropController::SpawnDrop(engine::Vector3 pos, engine::Transform* parent, float startWait,
                                                float preDropWait) {
  engine::Pool* misc = Misc(engine());
  if (!misc) {
    engine::LogError("cannot drop \"" + gameObject().name() + "\": the scene has no pool \"Misc\"");
    return nullptr;
  }
  engine::GameObject* copy = misc->Spawn(gameObject(), pos, engine::Quaternion::identity(), parent);
  auto* drop = copy ? copy->GetComponent<AirDropController>() : nullptr;
  if (!drop) return nullptr;
  // The waits are written now because the spawn has already run SpawnReset, which sets them to 0.
  // AfterSpawned therefore cannot rely on them.
  drop->startWaitTime = startWait;
  drop->preDropWaitTime = preDropWait;
  return drop;
}

void AirDropController::DropAt(engine::Vector3 pos, engine::Transform* parent, float startWait, float preDropWait) {
  SpawnDrop(pos, parent, startWait, preDropWait);
}

void AirDropController::DropFollow(engine::Transform* target, engine::Transform* parent, float startWait,
                                   float preDropWait) {
  // A null target drops at the origin and tracks nothing.
  const engine::Vector3 at = target ? target->position() : engine::Vector3{0, 0, 0};
  if (AirDropController* drop = SpawnDrop(at, parent, startWait, preDropWait))
    drop->followTarget = target ? &target->gameObject() : nullptr;
}

engine::Vector3 AirDropController::GetCenterPosition() const {
  engine::GameObject* root = spriteRoot.get();
  return root ? root->transform().position() : transform().position();
}

void AirDropController::SpawnReset() {
  RecyclableDamager::SpawnReset();
  state = AirDropState::WaitForStart;
  aliveTimer = 0;
  damageInterval = Config().dmgInterval;
  // The slide starts at x, and TrackGrowSlide raises the speed from there.
  dropAreaMoveSpd = Config().dropAreaSpdRange.x;
  // A drop placed by DropAt tracks nothing. The base damage is left as it
  // is: an owner sets it after spawning, and a drop spawned under no entity
  // keeps the one it had (1 for a fresh drop, or what Init gave it).
  followTarget = nullptr;
  ownerEntity = nullptr;
  startWaitTime = 0;
  preDropWaitTime = 0;
  // Impact hides the area, so a reused drop has to show it again.
  if (engine::GameObject* root = spriteRoot.get()) root->SetActive(true);
  if (engine::ParticleSystem* dot = dotFx.get()) dot->Stop(true);
  // A drop that ended its last life during the fall can still hold its object. It goes back to the
  // pool only if it is still spawned, which avoids returning it twice.
  if (engine::GameObject* obj = dropObj.get()) {
    engine::Pool* misc = Misc(engine());
    if (misc && misc->IsSpawned(*obj)) misc->Despawn(*obj);
  }
  dropObj = nullptr;
}

void AirDropController::AfterSpawned() {
  RecyclableDamager::AfterSpawned();
  const AirDropConfig& cfg = Config();
  engine::Transform& self = transform();
  // The drop was spawned at its target point, so the follower starts there and marks where the
  // area has to slide.
  if (engine::GameObject* follower = dropAreaFollower.get()) follower->transform().SetPosition(self.position());
  engine::Transform* parent = self.parent();
  // The owner is found through the parent, so this has to come before the detach below.
  ownerEntity = parent ? parent->gameObject().GetComponentInParent<Entity>() : nullptr;
  engine::GameObject* root = spriteRoot.get();
  if (Entity* owner = ownerEntity.get()) {
    self.SetParent(nullptr, true);
    if (root) root->transform().SetPosition(cfg.moveFromSource ? owner->transform().position() : self.position());
    // The owner's damage is read once at spawn; later changes to the owner do not reach this drop.
    Init(owner->GetBaseDmg(cfg.dmgType));
  } else if (cfg.moveFromSource && root) {
    const engine::Vector3 from =
        dropAreaFollower ? dropAreaFollower->transform().position() : self.position();
    // Without an owner the area enters from the top edge of the view, straight above the drop
    // point: x is kept and the viewport's y is set to 1.
    engine::Vector3 v = MyUtils::WorldPointToFixedViewport(from);
    v.y = 1;
    root->transform().SetPosition(MyUtils::MaxViewportToWorldPoint(v, 0));
  }
  // Applies the starting size at once, so the area does not show the scale of its previous life
  // during WaitForStart.
  ScaleArea(cfg.dropAreaScaleRange.x);
}

void AirDropController::ScaleArea(float factor) {
  engine::GameObject* root = spriteRoot.get();
  if (!root) return;
  // A factor of 0.5 with radius 4 and dropAreaScaleFactor 2 gives a scale of 4, so the marking
  // grows in proportion to the damage radius.
  const float s = factor * Config().radius * Config().dropAreaScaleFactor;
  root->transform().SetLocalScale({s, s, s});
}

void AirDropController::ColourArea(const engine::Gradient& gradient, float at) {
  const engine::Color c = gradient.Evaluate(at);
  for (const engine::Ref<engine::SpriteRenderer>& r : dropAreaRenderers)
    if (engine::SpriteRenderer* sprite = r.get()) sprite->color = c;
}

void AirDropController::ToPhase(AirDropState next) {
  state = next;
  // Time beyond the phase's end is dropped, not carried over: a phase of 0.05 at frames of 0.02
  // ends in its third frame, and the next one starts from 0.
  aliveTimer = 0;
}

bool AirDropController::TrackGrowSlide(float dt) {
  const AirDropConfig& cfg = Config();
  engine::GameObject* follower = dropAreaFollower.get();
  engine::GameObject* root = spriteRoot.get();
  // Track.
  if (engine::GameObject* target = followTarget.get(); target && follower) {
    engine::Transform& ft = follower->transform();
    const engine::Vector3 towards = (target->transform().position() - ft.position()).normalized();
    // Tracking happens in ToTarget alone; from WaitForPreDrop on the drop point stays fixed and
    // the target can leave the area.
    ft.SetPosition(ft.position() + towards * (cfg.followEntitySpd * dt));
  }
  // Grow.
  if (aliveTimer < cfg.initDropAreaTime) {
    // The branch guarantees a divisor above 0, since the timer is not negative and still below it.
    const float f = aliveTimer / cfg.initDropAreaTime;
    ColourArea(cfg.dropAreaColorChange, f);
    ScaleArea(engine::mathf::Lerp(cfg.dropAreaScaleRange.x, cfg.dropAreaScaleRange.y, f));
  }
  // With nothing to slide the area counts as arrived; returning false would hold the drop in
  // ToTarget for good.
  if (!root || !follower) return true;
  // Slide.
  engine::Transform& rt = root->transform();
  const engine::Vector3 v = follower->transform().position() - rt.position();
  const float lo = std::min(cfg.dropAreaSpdRange.x, cfg.dropAreaSpdRange.y);
  const float hi = std::max(cfg.dropAreaSpdRange.x, cfg.dropAreaSpdRange.y);
  // The speed grows before the step: from 5 with dropAreaAcc 10 and dt 0.1 it becomes 6 and the
  // area moves 0.6. The upper bound has to be above 0 unless the area starts on its point, because
  // at speed 0 it cannot get there.
  dropAreaMoveSpd = std::clamp(dropAreaMoveSpd + cfg.dropAreaAcc * dt, lo, hi);
  const float step = dropAreaMoveSpd * dt;
  // A distance within one step falls through to the exact position, so the area does not oscillate
  // around the follower.
  if (v.magnitude() > step) {
    rt.SetPosition(rt.position() + v.normalized() * step);
    return false;
  }
  rt.SetPosition(follower->transform().position());
  return true;
}

void AirDropController::CheckTimers() {
  RecyclableDamager::CheckTimers();
  // The base class's timers may have despawned the drop; its phases must not run on after that.
  if (!isSpawned) return;
  const AirDropConfig& cfg = Config();
  const float dt = engine().time().deltaTime;
  aliveTimer += dt;
  // The warning and the fall share one gradient. With 1 second of warning and 0.5 of falling, the
  // colour reaches 0.67 when the object appears and runs on from there to 1 at the impact.
  const float warnAndFall = cfg.preDroppingTime + cfg.droppingTime;
  switch (state) {
    case AirDropState::WaitForStart:
      if (aliveTimer >= startWaitTime) ToPhase(AirDropState::ToTarget);
      break;
    case AirDropState::ToTarget:
      // TrackGrowSlide has to stay on the left: behind the time test it would be skipped until
      // initDropAreaTime had passed, and the area would neither grow nor move before then.
      if (TrackGrowSlide(dt) && aliveTimer >= cfg.initDropAreaTime) ToPhase(AirDropState::WaitForPreDrop);
      break;
    case AirDropState::WaitForPreDrop:
      if (aliveTimer >= preDropWaitTime) ToPhase(AirDropState::PreDropping);
      break;
    case AirDropState::PreDropping:
      ColourArea(cfg.preDroppingColorChange, warnAndFall > 0 ? aliveTimer / warnAndFall : 1.f);
      if (aliveTimer >= cfg.preDroppingTime) {
        // The fall's tween starts together with the Dropping clock, and both last droppingTime, so
        // the object lands as Impact runs.
        Fall();
        ToPhase(AirDropState::Dropping);
      }
      break;
    case AirDropState::Dropping:
      ColourArea(cfg.preDroppingColorChange, warnAndFall > 0 ? (cfg.preDroppingTime + aliveTimer) / warnAndFall : 1.f);
      if (aliveTimer >= cfg.droppingTime) {
        Impact();
        ToPhase(AirDropState::Damaging);
      }
      break;
    case AirDropState::Damaging:
      // Comes before the lifetime test, so even a lifetime of 0 gets one damage pass.
      CheckExplosion();
      if (aliveTimer >= cfg.lifetime) {
        if (engine::ParticleSystem* dot = dotFx.get()) dot->Stop(true);
        ToPhase(AirDropState::Stopping);
      }
      break;
    case AirDropState::Stopping:
      if (aliveTimer >= cfg.stopDelay) Despawn();
      break;
  }
}

void AirDropController::Fall() {
  const AirDropConfig& cfg = Config();
  const engine::Vector3 area = GetCenterPosition();
  engine::Pool* misc = Misc(engine());
  // Without the pool nothing is shown falling, but the phases go on and the damage still comes.
  if (!misc) return;
  if (engine::GameObject* fx = droppingFx.get()) misc->Spawn(*fx, area, engine::Quaternion::identity());
  if (engine::GameObject* prefab = dropObjPrefab.get())
    dropObj = misc->Spawn(*prefab, area + cfg.spawnDropObjOffset, engine::Quaternion::identity());
  if (engine::GameObject* obj = dropObj.get()) {
    engine::Transform& ot = obj->transform();
    // Turned towards the area from its offset start, before the tween moves it. An offset of zero
    // leaves it unrotated.
    ot.SetRotation(LookAlong(area - ot.position()));
    engine::tweens::Move(ot, area, cfg.droppingTime);
    ot.SetLocalScale({cfg.radius, cfg.radius, cfg.radius});
  }
}

void AirDropController::Impact() {
  const AirDropConfig& cfg = Config();
  // Read from spriteRoot's transform, which keeps its position when the object is deactivated on
  // the next line.
  const engine::Vector3 area = GetCenterPosition();
  if (engine::GameObject* root = spriteRoot.get()) root->SetActive(false);
  engine::Pool* misc = Misc(engine());
  if (engine::GameObject* fx = onDropSpawnFx.get(); fx && misc) {
    if (engine::GameObject* spawned = misc->Spawn(*fx, area, engine::Quaternion::identity()))
      spawned->transform().SetLocalScale({cfg.radius, cfg.radius, cfg.radius});
    // Shake and shock wave belong to the impact effect: without onDropSpawnFx or the pool they do
    // not happen either.
    if (SimpleCameraController* cam = SimpleCameraController::Instance()) {
      if (cfg.cameraShakeAmount > engine::mathf::Epsilon) cam->ShakeScreen(cfg.cameraShakeAmount, cfg.cameraShakeDuration);
      if (cfg.useShockWave) cam->Shockwave(transform().position(), 0.25f, 0.2f);
    }
  }
  if (engine::ParticleSystem* dot = dotFx.get()) {
    dot->transform().SetPosition(area);
    dot->Play(true);
    // Computed from the size stored in Awake: a stored scale of 1 with radius 3 gives 3 on each
    // reuse.
    dot->transform().SetLocalScale(defaultDotSize * cfg.radius);
  }
  // The addon fires only if an object actually fell. Clearing dropObj keeps the next SpawnReset
  // from touching an object that the pool may have handed out again.
  if (engine::GameObject* obj = dropObj.get()) {
    if (misc && misc->IsSpawned(*obj)) misc->Despawn(*obj);
    dropObj = nullptr;
    if (cfg.damagerAddon.HasDamager()) {
      engine::GameObject* root = spriteRoot.get();
      cfg.damagerAddon.Shoot(root ? &root->transform() : &transform(), ownerEntity.get());
    }
  }
}

void AirDropController::CheckExplosion() {
  const AirDropConfig& cfg = Config();
  ForEachTargetInCircle(*this, GetCenterPosition(), cfg.radius, cfg.targetLayer,
                        [&](Health& health, engine::Collider2D&, float t) {
                          // The multiplier, the decay curve at t and the base damage are
                          // multiplied as floats and rounded once: 1.2 * 0.6 * 10 = 7.2 deals 7.
                          const int32_t damage = engine::mathf::RoundToInt(
                              cfg.dmgMulti * cfg.decayCurve.Evaluate(t) * static_cast<float>(dmgBase));
                          // Copied before Hurt, which may end the target's life, so that the log
                          // line does not read from it afterwards.
                          const std::string targetName = health.gameObject().name();
                          health.Hurt(damage, &gameObject(), nullptr);
                          engine::LogDebug(gameObject().name() + " deal " + std::to_string(damage) + " dmg to " +
                                           targetName);
                        });
}

}  // namespace game
