/*
 * Fires bullets and runs their lives. As a template, a bullet's Shoot and ShootAim pass through
 * VolleyPoint and RunVolley to FireShot and ShootSingle, which spawn copies of its own object. As
 * a live copy it turns, bounces, ages and moves in Update. Hits arrive from the rays in Move or
 * from contacts that BulletCollider hands to CheckCollider, and both meet in HitTarget. Copies are
 * pooled, so Init and AfterDespawned reset state between lives, and lifeId_ keeps a delayed
 * despawn from striking a later life.
 */
#include "combat/bullet_controller.h"

#include <algorithm>
#include <cmath>

#include "combat/absorbable.h"
#include "combat/entity.h"
#include "combat/health.h"
#include "combat/player_controller.h"
#include "core/msg_type.h"
#include "core/my_utils.h"
#include "core/prd.h"
#include "core/sound_manager.h"
#include "enemies/bt_group_controller.h"
#include "enemies/enemy_controller.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/number_text.h"
#include "run/enemy_spawner.h"
#include "run/game_manager.h"
#include "stats/buff_controller.h"
#include "stats/reused_args.h"

namespace game {

ENGINE_DEFINE_CLASS(BulletController, "BulletController") {
  c.Field("config", &BulletController::config);
  c.Field("raycastPoints", &BulletController::raycastPoints);
  c.Field("hitFx", &BulletController::hitFx);
  c.Field("critFx", &BulletController::critFx);
  c.Field("damage", &BulletController::damage);
}

ENGINE_DEFINE_CLASS(BulletParent, "BulletParent") { c.Field("root", &BulletParent::root); }

ENGINE_DEFINE_CLASS(BulletCollider, "BulletCollider") { c.Field("ownerBullet", &BulletCollider::ownerBullet); }

using engine::Vector3;
namespace mathf = engine::mathf;

namespace {

constexpr float kEpsilon = mathf::Epsilon;

std::string Text(Vector3 v) {
  return "(" + engine::FormatFloat(v.x) + ", " + engine::FormatFloat(v.y) + ", " + engine::FormatFloat(v.z) + ")";
}

std::string NameOf(const engine::Object* o) {
  if (const auto* go = dynamic_cast<const engine::GameObject*>(o)) return go->name();
  if (const auto* c = dynamic_cast<const engine::Component*>(o)) return c->gameObject().name();
  return "null";
}

float FrameTime() { return engine::Engine::Get().time().deltaTime; }

// Without a spawner the wave counts as not clear, so the wave rule in CheckDespawn cannot fire.
bool WaveIsClear() {
  EnemySpawner* spawner = EnemySpawner::Instance();
  return spawner && spawner->IsWaveClear();
}

bool IsChangingPhase(const EnemyController& enemy) {
  BtGroupController* group = enemy.BtGroup();
  return group && group->curPhase == BtGroupPhase::ChangePhase;
}

}  // namespace

// --- Values ----------------------------------------------------------------

Entity* BulletController::Owner() const { return owner.get(); }
void BulletController::Owner(Entity* entity) { owner = entity; }

// Keeps the results of the two dynamic casts until the owner changes. The instance id is compared
// as well as the pointer, because a new entity can be allocated at the address of a destroyed one.
void BulletController::LearnOwnerKind(Entity* o) {
  if (o == kindOf_ && (!o || o->instanceId() == kindId_)) return;
  kindOf_ = o;
  kindId_ = o ? o->instanceId() : 0;
  ownerPlayer_ = dynamic_cast<PlayerController*>(o);
  ownerEnemy_ = dynamic_cast<EnemyController*>(o);
}

PlayerController* BulletController::OwnerPlayer() {
  LearnOwnerKind(owner.get());
  return ownerPlayer_;
}

EnemyController* BulletController::OwnerEnemy() {
  LearnOwnerKind(owner.get());
  return ownerEnemy_;
}

const BulletConfig& BulletController::FallbackConfig() {
  static const BulletConfig fallback;
  return fallback;
}

bool BulletController::IsNormalBullet() const { return Config().type == EBulletType::Normal; }
float BulletController::ShootCd() const { return Config().shootCd; }

Vector3 BulletController::OnPlayPlane(Vector3 position) {
  engine::Camera* cam = engine::Camera::main();
  return cam ? MyUtils::WorldPointToWorldPointLockZ(*cam, position, 0) : position;
}

// Positive degrees turn counter-clockwise: (0, 1) by 90 becomes (-1, 0).
Vector3 BulletController::RotateZ(Vector3 v, float degrees) {
  if (degrees == 0) return v;
  return engine::Quaternion::AngleAxis(degrees, {0, 0, 1}) * v;
}

void BulletController::LookAlong(Vector3 d) {
  // The turn about z that takes the up axis onto d, built from d's cosine and
  // sine by the half-angle identities (no angle in between: this runs for
  // every turning bullet every frame).
  const float len = std::sqrt(d.x * d.x + d.y * d.y);
  // Written as a negation so that a NaN length also ends here, instead of spreading into the
  // rotation.
  if (!(len > 0)) {
    transform().SetRotation(engine::Quaternion::identity());
    return;
  }
  // Turning the up axis by A gives (-sin A, cos A), which is read backwards here. For d = (1, 0)
  // the cosine is 0 and the sine -1, a turn of -90 degrees.
  const float cosA = d.y / len, sinA = -d.x / len;
  const float halfCos = std::sqrt(std::max(0.f, (1 + cosA) * 0.5f));
  // Past 120 degrees the half cosine drops below 0.5 and nears zero at a half turn, where dividing
  // by it would lose precision or fail. There the half sine comes from the cosine instead and
  // takes its sign from sinA.
  const float halfSin = halfCos > 0.5f ? sinA / (2 * halfCos)
                                       : std::copysign(std::sqrt(std::max(0.f, (1 - cosA) * 0.5f)), sinA);
  transform().SetRotation(engine::Quaternion{0, 0, halfSin, halfCos});
}

void BulletController::PlaySound(const std::string& name) const {
  if (name.empty()) return;
  if (SoundManager* sound = SoundManager::Instance()) sound->Play(name);
}

// --- Firing ----------------------------------------------------------------

float BulletController::GetShootAngle(const BulletStyle& style, int32_t index) {
  const int32_t n = style.bulletNum;
  const float a = style.angleRange.x, b = style.angleRange.y;
  auto randomT = [this] { return engine().random().Value(); };
  // Place in the volley from 0 to 1: five bullets get 0, 0.25, 0.5, 0.75 and 1. A lone bullet gets
  // 0, which also avoids a division by zero.
  const float along = n < 2 ? 0.f : static_cast<float>(index) / static_cast<float>(n - 1);
  switch (style.arrange) {
    case BulletStyle::EArrange::Random:
      return mathf::Lerp(a, b, randomT());
    case BulletStyle::EArrange::Equal:
      return mathf::Lerp(a, b, along);
    // Sweeps from a to b and back within one volley: five bullets over -30 to 30 fly at -30, 0,
    // 30, 0 and -30.
    case BulletStyle::EArrange::Yoyo: {
      float t = 2 * along;
      if (t >= 1) t = 2 - t;
      return mathf::Lerp(a, b, t);
    }
    case BulletStyle::EArrange::ByDir:
      return 0;
    // The last bullet takes the middle of the range, the others a random angle in it.
    case BulletStyle::EArrange::RandomExceptLast:
      return index == n - 1 ? mathf::Lerp(a, b, 0.5f) : mathf::Lerp(a, b, randomT());
    case BulletStyle::EArrange::RandomExceptFirst:
      return index == 0 ? mathf::Lerp(a, b, 0.5f) : mathf::Lerp(a, b, randomT());
    // Two fans with a gap around the middle: five bullets over -40 to 40 fly at -40, -30, 0, 30
    // and 40. With an even count no bullet takes the middle.
    case BulletStyle::EArrange::EqualSplit:
      if (n < 2) return a;
      if (along < 0.5f) return mathf::Lerp(a, 0, along);
      if (along > 0.5f) return mathf::Lerp(0, b, along);
      return mathf::Lerp(a, b, 0.5f);
  }
  return 0;
}

// Offsets run to the left of the direction for positive values. Three bullets fired upward with a
// range of -1 to 1 start 1 to the right, in the centre and 1 to the left. A single bullet is not
// shifted, whatever the range.
Vector3 BulletController::GetShootSpreadOffset(const BulletStyle& style, Vector3 direction, int32_t index) {
  if (style.bulletNum < 2) return {0, 0, 0};
  const float t = static_cast<float>(index) / static_cast<float>(style.bulletNum - 1);
  return RotateZ(direction, 90) * mathf::Lerp(style.spreadWidthRange.x, style.spreadWidthRange.y, t);
}

// A volley parent takes precedence over the owner flag. When parentPrefab is set, point is
// normally the spawned parent's root, as VolleyPoint has replaced it. With neither setting the
// bullet stays where the spawn put it.
void BulletController::ParentAfterShot(BulletController& bullet, engine::Transform* point, Entity* entity) const {
  const BulletConfig& cfg = Config();
  if (cfg.bulletStyle.parentPrefab) {
    bullet.transform().SetParent(point, true);
  } else if (HasFlag(cfg.spawnType, EBulletSpawnType::SetParentToOwner)) {
    bullet.transform().SetParent(entity ? &entity->transform() : nullptr, true);
  }
}

// Spawns one copy of this template and fills in its shot data, but leaves Init to the caller,
// which may still want to add tracking. Returns null if the spawn fails or the copy has no
// BulletController. Without a point the shot starts from the origin.
BulletController* BulletController::ShootSingle(engine::Transform* point, Vector3 direction, Entity* entity,
                                                Health* target, float amount) {
  const BulletConfig& cfg = Config();
  const Vector3 at = OnPlayPlane(point ? point->position() : Vector3{0, 0, 0}) + direction * cfg.initOffset;
  engine::GameObject* go = SpawnInMisc(gameObject(), at);
  if (!go) return nullptr;
  auto* bullet = go->GetComponent<BulletController>();
  if (!bullet) return nullptr;
  bullet->Dir(direction);
  bullet->Owner(entity);
  // The size shrinks more slowly than the amount: 0.5 gives 0.65 of the ratio, and 0 still gives
  // 0.3.
  bullet->BulletScale(mathf::Lerp(0.3f, 1, amount) * cfg.bulletScaleRatio);
  bullet->BulletAmount(amount);
  bullet->isTracking = target != nullptr;
  bullet->trackingTarget = target;
  bullet->LookAlong(direction);
  PlaySound(cfg.shootSingleSound);
  ParentAfterShot(*bullet, point, entity);
  return bullet;
}

BulletParent* BulletController::SpawnBulletParent(engine::Transform* point, Vector3 direction, Entity* entity,
                                                  const TargetList* targetList) {
  engine::GameObject* prefab = Config().bulletStyle.parentPrefab.get();
  auto* parentTemplate = prefab ? prefab->GetComponent<BulletParent>() : nullptr;
  if (!parentTemplate) {
    if (prefab) engine::LogError("bullet parent \"" + prefab->name() + "\" has no BulletParent");
    return nullptr;
  }
  Health* target = targetList && !targetList->empty() ? targetList->front() : nullptr;
  // The parent is fired from its own template, so its speed, lifetime and other settings come from
  // its own configuration and not from this bullet's. It follows the first target of the list at
  // most.
  BulletController* fired = parentTemplate->ShootSingle(point, direction, entity, target, 1);
  auto* parent = dynamic_cast<BulletParent*>(fired);
  // ShootSingle leaves this to its caller; without it the parent would not take on the scale just
  // set.
  if (parent) parent->Init();
  return parent;
}

// Chooses the transform the volley is fired from: the root of a freshly spawned parent, or the
// given point when no parent is configured or its spawn fails. A tracking position sends the
// parent itself toward that place.
engine::Transform* BulletController::VolleyPoint(engine::Transform* point, Vector3 direction, Entity* entity,
                                                 const TargetList* targetList, Vector3* trackingPosition) {
  if (!Config().bulletStyle.parentPrefab) return point;
  BulletParent* parent = SpawnBulletParent(point, direction, entity, targetList);
  if (!parent) return point;
  if (trackingPosition) {
    parent->isTracking = true;
    parent->trackingPosition = *trackingPosition;
  }
  return parent->Root();
}

BulletController* BulletController::FireShot(engine::Transform* point, Vector3 direction, Entity* entity,
                                             const VolleyShot& shot, float amount, const VolleyPlan& plan) {
  // With an aim the direction is asked for at the moment of firing, so a delayed bullet follows a
  // target that has moved since the call. The stored shot.direction is then passed over and its
  // angle is applied to the fresh aim.
  const Vector3 base = plan.aim ? plan.aim() : direction;
  const Vector3 d = plan.aim ? RotateZ(base, shot.angle) : shot.direction;
  BulletController* bullet = ShootSingle(point, d, entity, shot.target.get(), amount);
  if (!bullet) return nullptr;
  // The scale was set after the spawn, so Init has to run once more to apply it. A start function
  // takes over that duty and must call Init itself.
  if (plan.start)
    plan.start(*bullet, shot);
  else
    bullet->Init();
  engine::Transform& t = bullet->transform();
  // The shift is taken across the volley's base direction, not the bullet's own turned one, so
  // that the bullets of a fan start on one straight line.
  t.SetPosition(t.position() + GetShootSpreadOffset(Config().bulletStyle, base, shot.index));
  return bullet;
}

BulletController* BulletController::RunVolley(engine::Transform* point, Vector3 direction, Entity* entity,
                                              const TargetList* targetList, float amount, const VolleyPlan& plan) {
  const BulletConfig& cfg = Config();
  const BulletStyle& style = cfg.bulletStyle;
  float speedFactor = 1;
  // An enemy at speed 2 fires its bullets at half the spacing. The interval between volleys is not
  // affected.
  if (auto* enemy = dynamic_cast<EnemyController*>(entity)) speedFactor = enemy->Speed();
  // A frozen (or reversed) enemy would divide by zero: its volley keeps the
  // plain spacing.
  if (!(speedFactor > kEpsilon)) speedFactor = 1;
  // A point flipped in x has its shots flipped too, after the angle has been applied, so that the
  // whole pattern is mirrored.
  const bool mirrored = plan.mirror && point && point->lossyScale().x < -kEpsilon;
  const size_t targetCount = targetList ? targetList->size() : 0;
  BulletController* last = nullptr;
  // Delayed shots outlive this call, so they hold references that turn null when the template, the
  // point or the shooter is destroyed, rather than bare pointers.
  engine::Ref<BulletController> self(this);
  engine::Ref<engine::GameObject> pointObject(point ? &point->gameObject() : nullptr);
  engine::Ref<Entity> shooter(entity);
  for (int32_t r = 0; r < style.repeatNum; ++r) {
    // Counted from the call, not from the end of the volley before, so volleys overlap when one
    // lasts longer than repeatInterval.
    float delay = style.repeatInterval * static_cast<float>(r);
    for (int32_t i = 0; i < style.bulletNum; ++i) {
      VolleyShot shot;
      shot.index = i;
      // Random angles are drawn now, for delayed shots as well.
      shot.angle = GetShootAngle(style, i);
      shot.direction = RotateZ(direction, shot.angle);
      if (mirrored) shot.direction.x = -shot.direction.x;
      const float step = style.intervalCurve.Evaluate(static_cast<float>(i + 1) / static_cast<float>(style.bulletNum));
      // Targets are dealt out in turn: with two of them, five bullets take the first, second,
      // first, second and first. Each repeat starts again from the first.
      if (targetCount > 0) shot.target = (*targetList)[static_cast<size_t>(i) % targetCount];
      if (plan.prepare) plan.prepare(shot);
      if (delay < kEpsilon) {
        if (BulletController* b = FireShot(point, direction, entity, shot, amount, plan)) last = b;
      } else {
        // hadShooter tells a volley fired without an entity, which may go on, from one whose
        // entity has since been destroyed, which must stop. The plan is copied, so the scheduled
        // call does not depend on this stack frame.
        MyUtils::Invoke(
            delay,
            [self, pointObject, shooter, hadShooter = entity != nullptr, direction, shot, amount, plan] {
              BulletController* t = self.get();
              // Dropped with the shooter that hosts it.
              if (!t || (hadShooter && (!shooter || !shooter->gameObject().activeInHierarchy()))) return;
              // The volley's point went with its object (a parent bullet
              // despawned keeps its object; a destroyed one does not).
              if (!pointObject) return;
              t->FireShot(&pointObject->transform(), direction, shooter.get(), shot, amount, plan);
            },
            entity);
      }
      delay += step * style.fixedInterval / speedFactor;
    }
  }
  // Sounds once per call, while shootSingleSound plays for each bullet as it leaves.
  PlaySound(cfg.shootSound);
  return last;
}

BulletController* BulletController::Shoot(engine::Transform* point, Vector3 direction, Entity* entity,
                                          const TargetList* targetList, float amount) {
  engine::Transform* at = VolleyPoint(point, direction, entity, targetList);
  VolleyPlan plan;
  plan.mirror = true;
  return RunVolley(at, direction, entity, targetList, amount, plan);
}

BulletController* BulletController::Shoot(engine::Transform* point, Vector3 direction, Entity* entity,
                                          Vector3 targetPosition, float amount) {
  engine::Transform* at = VolleyPoint(point, direction, entity, nullptr, &targetPosition);
  VolleyPlan plan;
  // Sends all bullets of the call to one fixed place. No target is set, so CheckRotate steers by
  // trackingPosition.
  plan.start = [targetPosition](BulletController& b, const VolleyShot&) {
    b.isTracking = true;
    b.trackingPosition = targetPosition;
    b.Init();
  };
  return RunVolley(at, direction, entity, nullptr, amount, plan);
}

BulletController* BulletController::ShootAim(engine::Transform* point, engine::Transform* aimTarget, Entity* entity,
                                             const TargetList* targetList, float amount) {
  engine::Ref<engine::GameObject> pointObject(point ? &point->gameObject() : nullptr);
  engine::Ref<engine::GameObject> aimObject(aimTarget ? &aimTarget->gameObject() : nullptr);
  Vector3 lastAim{0, 1, 0};
  // Keeps the last usable direction for when the point or the aim target is gone, or the two
  // coincide; before the first success that is straight up.
  auto aim = [pointObject, aimObject, lastAim]() mutable {
    if (pointObject && aimObject) {
      const Vector3 from = OnPlayPlane(pointObject->transform().position());
      const Vector3 d = (aimObject->transform().position() - from).normalized();
      if (d.magnitude() > 0) lastAim = d;
    }
    return lastAim;
  };
  // Called before the lambda is copied into the plan, so the copies held by delayed shots fall
  // back on this first aim and not on straight up.
  const Vector3 now = aim();
  engine::Transform* at = VolleyPoint(point, now, entity, nullptr);
  VolleyPlan plan;
  plan.aim = aim;
  return RunVolley(at, now, entity, targetList, amount, plan);
}

// --- Life ------------------------------------------------------------------

void BulletController::Awake() {
  RecyclableDamager::Awake();
  // A bullet without a configuration is reported but keeps going, since the code below still reads
  // Config().
  if (!config) engine::LogError("bullet \"" + gameObject().name() + "\" has no configuration");
  col = gameObject().GetComponentInChildren<engine::Collider2D>(true);
  const DamagerAddon& addon = Config().damagerAddon;
  // Added once per object and kept through its pooled lives; adding it at each spawn would fire
  // the second damager several times over.
  if (addon.HasDamager()) CheckBulletEvents(addon.eventType, [this] { ShootAddon(); });
  absorbBeginSub_ = engine().events().Subscribe(MsgType::BeAbsorbedBegin, this, &BulletController::OnAbsorbedBegin);
  absorbEndSub_ = engine().events().Subscribe(MsgType::BeAbsorbedEnd, this, &BulletController::OnAbsorbedEnd);
}

void BulletController::OnDestroy() {
  absorbBeginSub_.Unsubscribe();
  absorbEndSub_.Unsubscribe();
}

void BulletController::AfterSpawned() {
  RecyclableDamager::AfterSpawned();
  // Delayed despawns scheduled in an earlier life compare this number and drop out.
  ++lifeId_;
  onSpawnEvent();
  Init();
}

// Runs at the spawn and again once the shot data is set. Direction, owner and tracking are left
// alone, so they may be set before it. The ignore list is cleared here so that targets glanced off
// in one life can be hit in the next.
void BulletController::Init() {
  aliveTimer = 0;
  currSpeed = Config().startSpeed;
  if (engine::Collider2D* c = col.get()) c->SetEnabled(true);
  isReadyToDespawn = false;
  transform().SetLocalScale({bulletScale, bulletScale, bulletScale});
  reflectIgnoreList.clear();
}

// The order matters: the direction has to be final before CheckMove builds the step from it, and
// Move comes last to cast along that step and take it. Move still runs in a frame where the timers
// despawned the bullet, and then relies on the disabled collider to hold back its rays.
void BulletController::Update() {
  CheckRotate();
  CheckReflectBound();
  CheckMove();
  CheckTimers();
  CheckDespawn();
  Move();
}

// Returns the turn for this frame in signed degrees, held to maxRotateSpeed. A target 90 degrees
// off, with a limit of 180 per second and a frame of 0.02 seconds, gives 3.6. At the target itself
// there is no direction to turn to, so the result is 0.
float BulletController::CheckTracking(Vector3 targetPosition) {
  const Vector3 v = targetPosition - transform().position();
  if (v.magnitude() < kEpsilon) return 0;
  const float a = MyUtils::SignedAngle(dir, v);
  return mathf::Sign(a) * std::min(std::fabs(a), Config().maxRotateSpeed * FrameTime());
}

void BulletController::CheckRotate() {
  float turn = 0;
  if (isTracking) {
    Health* target = trackingTarget.get();
    const Vector3 goal = target ? target->transform().position() : trackingPosition;
    turn = CheckTracking(goal);
    // Remembered while the target exists, so that once it is gone the bullet flies on to the place
    // where it was last seen.
    trackingPosition = goal;
  } else if (const float speed = Config().rotateSpeed; speed != 0) {
    turn = speed * FrameTime();
  }
  if (turn == 0) return;  // the up axis already points along dir
  // A steady turn repeats its angle frame after frame: its cosine and sine
  // are kept.
  if (turn != turnAngle_) {
    turnAngle_ = turn;
    const float radians = turn * mathf::Deg2Rad;
    turnCos_ = std::cos(radians);
    turnSin_ = std::sin(radians);
  }
  dir = {turnCos_ * dir.x - turnSin_ * dir.y, turnSin_ * dir.x + turnCos_ * dir.y, dir.z};
  LookAlong(dir);
}

void BulletController::CheckReflectBound() {
  const BulletConfig& cfg = Config();
  // Without a finite bound no test can fire.
  if (!std::isfinite(cfg.reflectBoundH.x) && !std::isfinite(cfg.reflectBoundH.y) &&
      !std::isfinite(cfg.reflectBoundV.x) && !std::isfinite(cfg.reflectBoundV.y))
    return;
  engine::Camera* cam = engine::Camera::main();
  if (!cam) return;
  const Vector3 position = transform().position();
  const Vector3 p = cam->WorldToViewportPoint(position);
  // The test and the flip are done in screen space, where the edges are straight in x and y; the
  // result is turned back into a world direction below.
  Vector3 s = MyUtils::GetScreenDir(*cam, position, dir);
  bool fired = false;
  auto flip = [&fired](float& c) {
    c = -c;
    fired = true;
  };
  // A flip also needs the bullet to be heading outward. Without that, a bullet still beyond the
  // edge after a bounce would flip again each frame and stay stuck there. In a corner both axes
  // can flip at once.
  if (p.x <= cfg.reflectBoundH.x && s.x < -kEpsilon) flip(s.x);
  if (p.x >= cfg.reflectBoundH.y && s.x > kEpsilon) flip(s.x);
  if (p.y <= cfg.reflectBoundV.x && s.y < -kEpsilon) flip(s.y);
  if (p.y >= cfg.reflectBoundV.y && s.y > kEpsilon) flip(s.y);
  if (!fired) return;
  const Vector3 old = dir;
  dir = MyUtils::GetCorrectedDir(*cam, position, s);
  LookAlong(dir);
  if (engine::DebugLogOn()) engine::LogDebug("reflect from " + Text(old) + " to " + Text(dir));
}

void BulletController::CheckMove() {
  currMove = currSpeed * FrameTime();
  // The bullet stands still in its first frame, but currMove keeps its length, so the rays in Move
  // already reach ahead.
  currMoveVec = IsFirstFrame() ? Vector3{0, 0, 0} : dir * currMove;
  // Comes after the step, so the new speed counts from the next frame: at speed 5, acceleration 10
  // and a frame of 0.02 seconds, this step is 0.1 long and the speed then becomes 5.2.
  ChangeSpeed();
}

void BulletController::ChangeSpeed() {
  const BulletConfig& cfg = Config();
  currSpeed = std::max(cfg.limitSpeed.x, std::min(cfg.limitSpeed.y, currSpeed + cfg.acceSpeed * FrameTime()));
}

void BulletController::CheckTimers() {
  RecyclableDamager::CheckTimers();
  aliveTimer += FrameTime();
  // The base timers may have despawned the bullet already. The event and the effect come before
  // Despawn, while the bullet is still in place.
  if (isSpawned && aliveTimer >= Config().lifetime) {
    onLifeoverEvent();
    SpawnDisappearFx();
    Despawn();
  }
}

void BulletController::CheckDespawn() {
  if (isReadyToDespawn) return;
  Entity* o = owner.get();
  // The rules below depend on an owner that exists; a bullet without one ends by its lifetime, a
  // hit or a level bound.
  if (!o) return;
  const EBulletDespawnType flags = Config().despawnType;
  EnemyController* enemy = OwnerEnemy();
  const bool ownerGone = !o->isActiveAndEnabled();
  // Needs both: the wave is clear and the owner is inactive or disabled. Bullets of an owner still
  // active survive a cleared wave.
  if (HasFlag(flags, EBulletDespawnType::OnWaveClear) && ownerGone && WaveIsClear()) {
    isReadyToDespawn = true;
    SpawnDisappearFx();
    Despawn();
    return;
  }
  if (HasFlag(flags, EBulletDespawnType::OnOwnerDeath) && (ownerGone || (enemy && enemy->IsDyingWishMade()))) {
    isReadyToDespawn = true;
    SpawnDisappearFx();
    Despawn();
    return;
  }
  if (HasFlag(flags, EBulletDespawnType::OnOwnerChangePhase) && enemy && IsChangingPhase(*enemy)) {
    // Set before the delayed call, so that the frames of the waiting second do not each schedule
    // another one.
    isReadyToDespawn = true;
    DespawnLater(1, nullptr, true);
  }
}

// The life number is captured with the reference. If the bullet is hit after 0.3 seconds and fired
// again as its next life, the pending call finds a different number and leaves the new bullet
// alone.
void BulletController::DespawnLater(float delay, engine::Component* host, bool withDisappearFx) {
  engine::Ref<BulletController> self(this);
  const uint64_t life = lifeId_;
  MyUtils::Invoke(
      delay,
      [self, life, withDisappearFx] {
        BulletController* b = self.get();
        if (!b || b->lifeId_ != life || !b->isSpawned) return;
        if (withDisappearFx) b->SpawnDisappearFx();
        b->Despawn();
      },
      host);
}

void BulletController::Move() {
  const BulletConfig& cfg = Config();
  engine::Physics2D& physics = engine().physics();
  const engine::Vector2 along{dir.x, dir.y};
  auto cast = [&](const engine::GameObject& point) {
    const Vector3 origin = point.transform().position();
    // The ray covers this frame's whole step from the position before the move, so a fast bullet
    // cannot jump over a thin target.
    engine::RaycastHit2D hit = physics.Raycast({origin.x, origin.y}, along, currMove, cfg.targetLayer);
    if (!hit) return;
    engine::GameObject& hitObject = hit.collider->gameObject();
    Entity* o = owner.get();
    if (&hitObject == &gameObject()) {
      engine::LogWarning("hit self " + hitObject.name());
    } else if (o && &hitObject == &o->gameObject()) {
      engine::LogWarning("hit owner " + o->gameObject().name());
    } else {
      HitTarget(hit.collider);
    }
  };
  if (raycastPoints.empty()) {
    // The one ray from the collider's object, which lives as long as the
    // collider does.
    engine::Collider2D* c = col.get();
    if (c && c->enabled()) cast(c->gameObject());
  } else {
    for (const auto& pointRef : raycastPoints) {
      engine::Collider2D* c = col.get();
      // Checked again for each point, because a hit from the previous ray may have despawned the
      // bullet and switched its collider off.
      if (!c || !c->enabled()) break;
      if (const engine::GameObject* point = pointRef.get()) cast(*point);
    }
  }
  transform().Translate(currMoveVec);
}

void BulletController::CheckCollider(engine::Collider2D* hit) {
  // An absorbed bullet is disabled but can still receive contacts through BulletCollider; they are
  // dropped here.
  if (!enabled() || !hit) return;
  if (!engine::DebugLogOn()) {
    // A contact on a layer the bullet does not aim at, and no level bound it
    // despawns at, does nothing below but name a disabled collider in the
    // debug log: passed over without reading the bullet's own collider.
    const BulletConfig& cfg = Config();
    const engine::GameObject& other = hit->gameObject();
    if (!cfg.targetLayer.Contains(other.layer()) &&
        !(HasFlag(cfg.despawnType, EBulletDespawnType::OnHitLevelBound) && other.CompareTag("LevelBounds")))
      return;
  }
  engine::Collider2D* c = col.get();
  if (!c || !c->enabled()) {
    if (engine::DebugLogOn()) engine::LogDebug("disabled collider " + NameOf(c));
    return;
  }
  const BulletConfig& cfg = Config();
  engine::GameObject& other = hit->gameObject();
  if (other.CompareTag("LevelBounds") && HasFlag(cfg.despawnType, EBulletDespawnType::OnHitLevelBound)) {
    // An enemy bullet flying down through a bound in the upper half is coming into the level, not
    // leaving it, so the bound lets it pass.
    const bool enemyEntering = OwnerEnemy() && other.transform().position().y > 0 && dir.y < 0;
    if (!enemyEntering) {
      // The bullet can hit nothing more but flies on for a second, so that it leaves the view
      // instead of vanishing at the edge.
      c->SetEnabled(false);
      DespawnLater(1, this, false);
      return;
    }
  }
  if (cfg.targetLayer.Contains(other.layer())) HitTarget(hit);
}

// A contact that CheckHitTarget turns down leaves the bullet flying. After a counted hit it
// despawns, unless the flags let it pierce; under OnAmountZero an amount of 0.1 or less counts as
// used up.
void BulletController::HitTarget(engine::Collider2D* target) {
  if (!CheckHitTarget(target)) return;
  const EBulletDespawnType flags = Config().despawnType;
  if (HasFlag(flags, EBulletDespawnType::NotDespawnOnHitTarget)) return;
  if (HasFlag(flags, EBulletDespawnType::OnAmountZero) && bulletAmount > 0.1f) return;
  Despawn();
}

// Rolls anew on each call, and bullets without a player as owner do not crit.
bool BulletController::IsCrit() {
  PlayerController* player = OwnerPlayer();
  if (!player) return false;
  return Probability::CheckProb(player->critRate.Value(), ProbReason::Crit, &player->gameObject(),
                                std::string_view{});
}

// The owner's base damage is read at the hit, not at the shot, so changes in flight count. A
// multiplier of 1.5 on a base of 8 gives 12. Without an owner the bullet's own damage field is
// used.
int32_t BulletController::GetDamage() {
  Entity* o = owner.get();
  if (!o) return damage;
  const BulletConfig& cfg = Config();
  return mathf::RoundToInt(cfg.dmgMulti * static_cast<float>(o->GetBaseDmg(cfg.dmgType)));
}

void BulletController::ApplyBuffEffectsTo(Health* target) {
  Entity* entity = target ? target->OwnerEntity() : nullptr;
  BuffController* buffs = entity ? entity->buffController : nullptr;
  // A Health without an entity has no buff controller to receive them.
  if (!buffs) return;
  for (const auto& buff : Config().buffs)
    if (Buff* b = buff.get()) buffs->AddBuff(b);
}

// Returns true when damage was dealt. The refusals come first and change nothing on the bullet,
// except the glance at zero damage, which turns and slows it.
bool BulletController::CheckHitTarget(engine::Collider2D* target) {
  if (!target) return false;
  engine::GameObject& targetObject = target->gameObject();
  if (targetObject.CompareTag("Sheep")) return false;
  // The collider may sit on a child of the object that carries the health.
  Health* health = targetObject.GetComponentInParent<Health>();
  if (!health) {
    engine::LogError("invalid health");
    return false;
  }
  for (const auto& ignored : reflectIgnoreList)
    if (ignored.get() == health) {
      if (engine::DebugLogOn()) engine::LogDebug("hit ignore list: " + targetObject.name());
      return false;
    }
  if (health->IsDead()) {
    if (engine::DebugLogOn()) engine::LogDebug("hit dead guy: " + targetObject.name());
    return false;
  }
  if (!CheckDamageInterval(health)) return false;

  const BulletConfig& cfg = Config();
  const bool crit = IsCrit();
  const int32_t base = GetDamage();
  const float ratio = cfg.type == EBulletType::Normal ? health->normalBulletDmgRatio.Value() : 1.f;
  int32_t d = mathf::RoundToInt(ratio * static_cast<float>(base));
  // Rounding must not turn a weak hit into a glance: 5 damage at an amount of 0.05 rounds to 0 and
  // is raised to 1. A true 0 from the ratio stays 0.
  if (d > 0) d = std::max(1, mathf::RoundToInt(bulletAmount * static_cast<float>(d)));
  if (d == 0) {
    // Glance off: mirror the direction about the unit normal from the
    // target to the bullet.
    const Vector3 n = (transform().position() - targetObject.transform().position()).normalized();
    // A bullet flying (0, -1) onto a target straight below it has the normal (0, 1) and leaves as
    // (0, 1).
    dir = (dir - n * (2 * Vector3::Dot(n, dir))).normalized();
    LookAlong(dir);
    // The bullet still overlaps the target it bounced off, so without this the next contact would
    // turn it round again.
    reflectIgnoreList.emplace_back(health);
    currSpeed *= 0.5f;
    return false;
  }
  PlayerController* player = OwnerPlayer();
  if (crit && player) {
    // The multiplier is a percentage: 150 on a damage of 12 gives 1800, then 18.
    const int32_t product = player->critDmgMulti.Value() * d;
    d = mathf::RoundToInt(static_cast<float>(product) / 100.f);
  }
  HurtInfo info;
  info.dmgSource = this;
  info.dmg = d;
  info.dmgType = cfg.dmgType;
  info.isCrit = crit;
  info.amount = bulletAmount;
  if (player) {
    static thread_local ReusedArgs site;
    // Listeners are called before Hurt and so see the health as it was. The pointer leads to a
    // local, so it must not be kept after the call.
    auto args = site.Take(health, static_cast<const HurtInfo*>(&info));
    player->OnHitTarget.Invoke(args.get());
  }
  health->Hurt(d, &gameObject(), &info);
  Entity* victim = health->OwnerEntity();
  if (victim) victim->TweenScale(cfg.hitTween.x, cfg.hitTween.y, true);
  if (!cfg.buffs.empty()) ApplyBuffEffectsTo(health);
  if (victim) {
    engine::Collider2D* own = col.get();
    const Vector3 from = own ? own->bounds().center : transform().position();
    // Pushes from the bullet's collider centre toward the target's, weaker for a bullet with a
    // smaller amount.
    const Vector3 force = (target->bounds().center - from).normalized() * (cfg.knockback * bulletAmount);
    victim->Knockback(force);
  }
  const Vector3 at = transform().position();
  // A crit without critFx shows no effect; it does not fall back on hitFx. The normal effect is
  // scaled to the bullet.
  if (crit) {
    if (engine::GameObject* fx = critFx.get()) SpawnInMisc(*fx, at);
  } else if (engine::GameObject* fx = hitFx.get()) {
    if (engine::GameObject* made = SpawnInMisc(*fx, at)) made->transform().SetLocalScale({bulletScale, bulletScale, bulletScale});
  }
  PlaySound(crit ? cfg.critSound : cfg.hitSound);
  return true;
}

void BulletController::SpawnDisappearFx() {
  if (engine::GameObject* fx = Config().onDisappearFx.get()) SpawnInMisc(*fx, transform().position());
}

// The flags are tested one by one, so a handler set for both Spawn and Despawn runs twice in one
// life.
void BulletController::CheckBulletEvents(EBulletEvent eventType, BulletEvent::Handler call) {
  if (HasFlag(eventType, EBulletEvent::Spawn)) onSpawnEvent.Add(call);
  if (HasFlag(eventType, EBulletEvent::Lifeover)) onLifeoverEvent.Add(call);
  if (HasFlag(eventType, EBulletEvent::Despawn)) onDespawnEvent.Add(call);
}

void BulletController::ShootAddon() {
  const DamagerAddon& addon = Config().damagerAddon;
  if (addon.HasDamager()) addon.Shoot(&transform(), owner.get());
}

// The message reaches all subscribed bullets, so each first checks that it is the one meant.
// Disabling the component stops its own movement, and leaving its parent stops it being carried
// along.
void BulletController::OnAbsorbedBegin(Absorbable* absorbed, engine::GameObject*) {
  if (!absorbed || &absorbed->gameObject() != &gameObject()) return;
  SetEnabled(false);
  ParentUnderPool();
}

void BulletController::OnAbsorbedEnd(Absorbable* absorbed, engine::GameObject*) {
  if (!absorbed || &absorbed->gameObject() != &gameObject()) return;
  // Enabled again before the despawn, so that the pooled object does not start its next life
  // switched off.
  SetEnabled(true);
  Despawn();
}

// Keeps the world position. Without a pool or a pool root the bullet goes to the top level of the
// scene.
void BulletController::ParentUnderPool() {
  engine::Pool* pool = poolName.empty() ? nullptr : engine().pools().Find(poolName);
  engine::GameObject* root = pool ? pool->root() : nullptr;
  transform().SetParent(root ? &root->transform() : nullptr, true);
}

void BulletController::AfterDespawned() {
  RecyclableDamager::AfterDespawned();
  // Raised while the owner is still set, so the second damager can be fired in the owner's name.
  onDespawnEvent();
  isTracking = false;
  trackingTarget = nullptr;
  if (engine::Collider2D* c = col.get()) c->SetEnabled(false);
  // Moves the bullet out from under a volley parent or owner, which could otherwise take the
  // pooled object with it when destroyed.
  ParentUnderPool();
}

// --- Parent and extra colliders --------------------------------------------

engine::Transform* BulletParent::Root() {
  engine::GameObject* r = root.get();
  return r ? &r->transform() : &transform();
}

void BulletCollider::Awake() {
  // A bullet assigned beforehand is kept; otherwise the nearest one at or above this object is
  // used.
  if (!ownerBullet) ownerBullet = gameObject().GetComponentInParent<BulletController>();
}

void BulletCollider::OnTriggerEnter2D(engine::Collider2D* other) {
  if (BulletController* b = ownerBullet.get()) b->CheckCollider(other);
}

// Contacts that last are passed on as well, so a target refused on entry, for instance by the
// damage interval, can be hit later while still touching.
void BulletCollider::OnTriggerStay2D(engine::Collider2D* other) {
  if (BulletController* b = ownerBullet.get()) b->CheckCollider(other);
}

}  // namespace game
