/*
 * Turns buff events into objects in the field: split children, a last bullet, drops and effects.
 * The three plain spawners do all their work in Callback, reading their parameters there and
 * ending in SpawnFromMisc. The two death buffs keep state between calls and so need Setup first.
 * OnDeathDivide spawns its children hidden in Setup, lets them out in Callback, and uses released_
 * to tell the destructor whether they are still its own to return. OnDeathShoot raises the despawn
 * delay in Setup, starts its effects in Callback and leaves the shot to a despawn listener, which
 * must come off before the buff dies.
 */
#include "stats/spawn_event_buffs.h"

#include <algorithm>
#include <exception>
#include <string>

#include "combat/entity.h"
#include "combat/health.h"
#include "combat/player_controller.h"
#include "core/entity_rows.h"
#include "core/game_res.h"
#include "core/my_utils.h"
#include "core/prd.h"
#include "enemies/behavior_tree_component.h"
#include "enemies/enemy_controller.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/number_text.h"
#include "engine/tween.h"
#include "run/enemy_spawner.h"
#include "run/game_manager.h"
#include "stage/camera_controller.h"
#include "stats/buff_links.h"

namespace game {

namespace {

// Falls back to the entity's own transform, so a caller always gets a point to shoot from.
engine::Transform* ShootPointOf(Entity& entity) {
  engine::Transform* point = entity.ShootPoint();
  return point ? point : &entity.transform();
}

// The run's curve of that name; null without game resources or the curve.
const engine::AnimationCurve* RunCurve(std::string_view name) {
  GameRes* res = GameRes::Instance();
  return res ? res->GetCurve(name) : nullptr;
}

}  // namespace

// Adding 2 before the integer division rounds a third upwards: a Popcorn enemy with prob 9 gets 3,
// with prob 10 gets 12 / 3 = 4.
int32_t EnemyTypeChance(int32_t prob, bool isPopcorn) {
  if (!isPopcorn) return prob;
  int32_t chance = (prob + 2) / 3;
  // The lower bound first: prob 0 still gives 1.
  if (chance < 1) return 1;
  if (chance > prob) return prob;
  return chance;
}

// Searches the enemy table for the owner's entityId and decides by the first row that matches.
// isPopcorn is cleared first, so it is false whenever the result is false, also without game
// resources or an owner.
bool IsOrdinaryEnemy(const Health& health, bool& isPopcorn) {
  isPopcorn = false;
  GameRes* res = GameRes::Instance();
  Entity* entity = health.OwnerEntity();
  if (!res || !entity) return false;
  for (auto& row : res->Enemies) {
    if (!row || row->id() != entity->entityId) continue;
    EEnemyType type = row->enemyType();
    if (type == EEnemyType::Boss || type == EEnemyType::MiniBoss) return false;
    isPopcorn = type == EEnemyType::Popcorn;
    return true;
  }
  return false;
}

// --- OnDeathDivide ------------------------------------------------------------------

OnDeathDivide::~OnDeathDivide() {
  if (released_) return;
  // Children that never came out wait hidden, spawned; without this buff
  // nothing would ever return them to their pool.
  engine::Engine* e = engine::Engine::Current();
  // During engine shutdown there are no pools left to return anything to.
  if (!e) return;
  for (auto& ref : childList) {
    Health* child = ref.get();
    // An active child is already in play and no longer belongs to this buff.
    if (!child || child->gameObject().activeSelf()) continue;
    engine::GameObject& go = child->gameObject();
    engine::Pool* pool = e->pools().Find(child->poolName);
    // Only an object its pool still counts as spawned may go back; one returned by other means is
    // passed over.
    if (!pool || !pool->IsSpawned(go)) continue;
    // A destructor must not let an exception out, as that would end the program; catching inside
    // the loop also lets the remaining children be returned.
    try {
      pool->Despawn(go);
    } catch (const std::exception& ex) {
      engine::LogError(std::string("OnDeathDivide could not return a waiting child: ") + ex.what());
    }
  }
}

void OnDeathDivide::Setup(Entity* owner, EventBuff* config) {
  EventBuffLogic::Setup(owner, config);
  auto* enemy = dynamic_cast<EnemyController*>(owner);
  if (!enemy || !enemy->childPrefab) return;
  const int32_t divideNum = Params().Int("divideNum");
  childList.clear();
  // From here the destructor is responsible for the hidden children, until Callback lets them out.
  released_ = false;
  EnemySpawner* spawner = EnemySpawner::Instance();
  if (!spawner && divideNum > 0) {
    engine::LogError("OnDeathDivide: the run has no enemy spawner to spawn children with");
    return;
  }
  for (int32_t i = 0; i < divideNum; ++i) {
    SpawnInfo info;
    info.prefab = enemy->childPrefab;
    info.pos = enemy->transform().position();
    info.manualActive = true;
    engine::GameObject* spawned = spawner->DoSpawn(info);
    // A failed spawn takes no place in the list, so the even and odd positions that choose a
    // child's direction stay consecutive.
    if (!spawned) continue;
    childList.emplace_back(spawned->GetComponent<Health>());
    spawned->SetActive(false);
  }
}

void OnDeathDivide::Callback(const DynamicArgs&) {
  if (childList.empty()) return;
  engine::GameObject* fx = Params().Prefab("divideFx");
  Entity& owner = OwnerRef();
  engine::Pool* enemyPool = owner.engine().pools().Find("Enemy");
  engine::GameObject* poolRoot = enemyPool ? enemyPool->root() : nullptr;
  // Set before the first child is shown, so a buff dropped from here on leaves the children in the
  // field.
  released_ = true;
  for (size_t i = 0; i < childList.size(); ++i) {
    Health* child = childList[i].get();
    if (!child) continue;
    engine::Transform& t = child->transform();
    // Where the parent died...
    t.SetParent(&owner.transform(), false);
    t.SetLocalPosition({0, 0, 0});
    // ... and back among the enemies.
    t.SetParent(poolRoot ? &poolRoot->transform() : nullptr, true);
    child->gameObject().SetActive(true);
    child->InvincibleTimer(0.2f);
    // The child may be gone when the delay ends, so a reference is held and MirrorStoredAngle
    // accepts null. The lambda does not capture this buff, which may be dropped by then.
    engine::Ref<Health> held(child);
    const int index = static_cast<int>(i);
    // The delay is hosted by the child's side rather than by the dying owner.
    Entity* host = child->OwnerEntity();
    MyUtils::DelayInvoke(host ? static_cast<engine::Component*>(host) : child, 0.2f,
                         [held, index] { MirrorStoredAngle(held.get(), index); });
  }
  if (fx) SpawnFromMisc(*fx, owner.transform().position(), engine::Quaternion::identity());
}

void OnDeathDivide::ModifyMoveAngle(Health* child) {
  for (size_t i = 0; i < childList.size(); ++i)
    if (childList[i].get() == child) return MirrorStoredAngle(child, static_cast<int>(i));
}

void OnDeathDivide::MirrorStoredAngle(Health* child, int index) {
  if (!child) return;
  auto* enemy = dynamic_cast<EnemyController*>(child->OwnerEntity());
  if (!enemy) return;
  // Positions 0, 1, 2, 3 give quadrants 1, 2, 1, 2.
  const int quadrant = index % 2 == 0 ? 1 : 2;
  for (BehaviorTree* tree : enemy->Bts()) {
    auto* angle = tree->GetVariable<float>("__StoreAngle");
    if (!angle) continue;
    angle->SetValue(MyUtils::ConvertAngleQuadrant(angle->Value(), quadrant));
  }
}

ENGINE_DEFINE_CLASS(OnDeathDivide, "OnDeathDivide") {}

// --- OnDeathShoot -------------------------------------------------------------------

OnDeathShoot::~OnDeathShoot() { StopListening(); }

// May be called at any time and repeatedly: an id of 0 means nothing is registered, and a health
// that no longer exists is skipped. The listener captures this buff, so the destructor relies on
// this call.
void OnDeathShoot::StopListening() {
  if (Health* h = listenedHealth_.get(); h && listenerId_) h->OnDespawnEvent().Remove(listenerId_);
  listenedHealth_ = nullptr;
  listenerId_ = 0;
}

void OnDeathShoot::Setup(Entity* owner, EventBuff* config) {
  EventBuffLogic::Setup(owner, config);
  auto* enemy = dynamic_cast<EnemyController*>(owner);
  if (!enemy) throw VarError("OnDeathShoot: the owner must be an enemy (it needs a despawn delay)");
  const float shootDelay = Params().Float("shootDelay");
  isDone = false;
  // The delay is only ever raised: with 0.5 on the enemy, a shootDelay of 1.2 makes it 1.2, while
  // 0.3 leaves 0.5.
  enemy->despawnDelay = std::max(enemy->despawnDelay, shootDelay);
}

void OnDeathShoot::Callback(const DynamicArgs&) {
  if (isDone) return;
  Entity& owner = OwnerRef();
  Health* health = owner.GetHealth();
  // Marked before the effects start, so a second death event cannot start them or register a shot
  // again, even if a step below fails.
  isDone = true;
  Flash();
  Shake();
  if (!health) {
    engine::LogError("OnDeathShoot: \"" + owner.gameObject().name() + "\" has no hit points to wait for");
    return;
  }
  StopListening();
  listenedHealth_ = health;
  listenerId_ = health->OnDespawnEvent().Add([this] {
    // A broken parameter must not break the despawn that called us.
    try {
      Shoot();
    } catch (const std::exception& e) {
      engine::LogError(std::string("OnDeathShoot failed: ") + e.what());
      // Shoot reads its parameters before it unhooks itself, so a failure there would otherwise
      // leave the listener registered.
      StopListening();
    }
  });
}

void OnDeathShoot::Flash() {
  auto* enemy = dynamic_cast<EnemyController*>(owner_.get());
  if (!enemy) return;
  const engine::Color color = Params().Color("flashColor");
  // One pulse lasts 0.1 seconds, so a despawn delay of 0.5 gives 5 loops. A very short delay
  // rounds to 0 and is raised to one loop below.
  const int loops = engine::mathf::RoundToInt(enemy->despawnDelay / 0.1f);
  engine::Tween tween;
  if (const engine::AnimationCurve* pulse = RunCurve("pulse"))
    tween = enemy->Flash(0.1f, color, *pulse, 1);
  else
    tween = enemy->Flash(0.1f, color, engine::kDefaultEase, 1);
  if (tween) tween.SetLoops(std::max(1, loops), engine::LoopType::Restart);
}

void OnDeathShoot::Shake() {
  auto* enemy = dynamic_cast<EnemyController*>(owner_.get());
  engine::Transform* root = enemy ? enemy->SpriteRoot() : nullptr;
  if (!root) return;
  // The resting position is taken before the shake moves the root. It is put back on completion
  // and on kill alike, since a shake cut short would leave the sprite off its place.
  const engine::Vector3 home = root->localPosition();
  engine::Ref<engine::GameObject> rootObject(&root->gameObject());
  auto restore = [rootObject, home] {
    if (engine::GameObject* go = rootObject.get()) go->transform().SetLocalPosition(home);
  };
  // The shake ends 0.1 seconds before the despawn delay does, so a delay of 0.5 shakes for 0.4;
  // delays under 0.1 give a length of 0, not a negative one.
  engine::tweens::ShakePosition(*root, std::max(0.f, enemy->despawnDelay - 0.1f), 0.1f, 20, 0, false, false)
      .OnComplete(restore)
      .OnKill(restore);
}

Entity* OnDeathShoot::GetDefaultTarget() const {
  GameManager* gm = GameManager::Instance();
  return gm ? gm->Player.get() : nullptr;
}

void OnDeathShoot::Shoot() {
  BuffParams params = Params();
  auto* bullet = FindLink<IBuffBullet>(params.Prefab("bullet"));
  engine::Vector3 dir = params.Vector3("direction");
  const bool isTracking = params.Bool("isTracking");
  const bool isAiming = params.Bool("isAiming");
  const engine::Vector2 range = params.Vector2("shootAngleRange");
  Entity& owner = OwnerRef();
  // Unhooked before firing, so one death gives at most one shot.
  StopListening();

  engine::Transform* point = ShootPointOf(owner);
  const engine::Vector3 origin = point->position();
  Entity* target = GetDefaultTarget();
  // Without a target the configured direction stays in use, even when aiming is on.
  if (isAiming && target) dir = (target->transform().position() - origin).normalized();
  const engine::Vector3 down{0, -1, 0};
  const float angle = MyUtils::GetNormalizedAngleEx(MyUtils::SignedAngle(down, dir));
  // std::clamp needs its lower bound first, so the range is sorted here: (45, -45) becomes -45 to
  // 45.
  const float minShootAngle = std::min(range.x, range.y);
  const float maxShootAngle = std::max(range.x, range.y);
  if (angle < minShootAngle || angle > maxShootAngle) {
    engine::LogDebug("beyond angle range: " + engine::FormatFloat(angle));
    const float clamped = std::clamp(angle, minShootAngle, maxShootAngle);
    // An angle outside the range is pulled to the nearer bound and the direction rebuilt from it:
    // with bounds -45 and 45, an angle of 60 turns straight down by 45 degrees about z. A
    // direction inside the range is left untouched.
    dir = engine::Quaternion::Euler(0, 0, clamped) * down;
  }
  std::vector<Health*> targets;
  if (isTracking && target && target->GetHealth()) targets.push_back(target->GetHealth());
  if (!bullet) {
    engine::LogError("OnDeathShoot: the parameter \"bullet\" names no bullet template");
    return;
  }
  // The target list is a local, so the pointer is valid only during this call; null stands for a
  // bullet that does not track.
  bullet->Shoot(point, dir, &owner, targets.empty() ? nullptr : &targets, 1);
}

ENGINE_DEFINE_CLASS(OnDeathShoot, "OnDeathShoot") {}

// --- OnEnemyDeathSpawn --------------------------------------------------------------

void OnEnemyDeathSpawn::Callback(const DynamicArgs& objs) {
  Health* enemy = nullptr;
  // The event's first argument must be the dead enemy's Health; anything else is ignored.
  if (!EventArg(objs, 0, enemy) || !enemy) return;
  BuffParams params = Params();
  engine::GameObject* prefab = params.Prefab("spawnPrefab");
  const int32_t prob = params.Int("prob");
  const float minViewportY = params.Float("minViewportY");
  bool isPopcorn = false;
  if (!IsOrdinaryEnemy(*enemy, isPopcorn)) return;
  Entity& owner = OwnerRef();
  const int32_t chance = EnemyTypeChance(prob, isPopcorn);
  // Rolled only after the type check, so bosses and enemies without a row never reach the roll.
  if (!Probability::CheckProb(chance, ProbReason::EnemyDeathSpawn, &owner.gameObject(), this)) return;
  engine::Vector3 pos = enemy->transform().position();
  if (engine::Camera* camera = owner.engine().mainCamera()) {
    const float floorY = MyUtils::ViewportToWorldPointLockZ(*camera, {0, minViewportY, 0}, 0).y;
    // An enemy that dies below the minimum height drops at that height; x is kept.
    pos.y = std::max(pos.y, floorY);
  }
  if (!prefab) {
    engine::LogError("OnEnemyDeathSpawn: the parameter \"spawnPrefab\" names no template");
    return;
  }
  SpawnFromMisc(*prefab, pos, engine::Quaternion::identity());
}

ENGINE_DEFINE_CLASS(OnEnemyDeathSpawn, "OnEnemyDeathSpawn") {}

// --- OnEventSpawn -------------------------------------------------------------------

void OnEventSpawn::Callback(const DynamicArgs&) {
  BuffParams params = Params();
  // Held as a reference because the template is used only after the delay and may be gone by then.
  engine::Ref<engine::GameObject> prefab = params.Prefab("spawnPrefab");
  engine::Vector3 offset = params.Vector3("spawnOffset");
  const bool useRandOffset = params.Bool("useRandOffset");
  const float spawnDelay = params.Float("spawnDelay");
  const engine::Vector3 boundMin = params.Vector3("viewportBoundMin");
  const engine::Vector3 boundMax = params.Vector3("viewportBoundMax");
  Entity& owner = OwnerRef();
  if (useRandOffset) {
    engine::Random& rng = owner.engine().random();
    // Each axis draws its own number, so an offset of (2, 1, 0) lands anywhere within 2 units
    // sideways and 1 unit up or down.
    offset.x *= rng.Range(-1.f, 1.f);
    offset.y *= rng.Range(-1.f, 1.f);
    offset.z *= rng.Range(-1.f, 1.f);
  }
  engine::Vector3 pos = owner.transform().position() + offset;
  // Without the camera controller there is no viewport to hold it in.
  if (SimpleCameraController::Instance()) {
    const engine::Vector3 lo = MyUtils::MaxViewportToWorldPoint(boundMin, 0);
    const engine::Vector3 hi = MyUtils::MaxViewportToWorldPoint(boundMax, 0);
    // The corners are sorted per axis, so swapped viewport bounds still give std::clamp a valid
    // range. z is not held.
    pos.x = std::clamp(pos.x, std::min(lo.x, hi.x), std::max(lo.x, hi.x));
    pos.y = std::clamp(pos.y, std::min(lo.y, hi.y), std::max(lo.y, hi.y));
  }
  if (!prefab) {
    engine::LogError("OnEventSpawn: the parameter \"spawnPrefab\" names no template");
    return;
  }
  // The lambda carries the position and the template but not this buff, so it can run after the
  // buff is dropped.
  MyUtils::Invoke(spawnDelay, [prefab, pos] {
    if (engine::GameObject* p = prefab.get()) SpawnFromMisc(*p, pos, engine::Quaternion::identity());
  });
}

ENGINE_DEFINE_CLASS(OnEventSpawn, "OnEventSpawn") {}

// --- OnBornSpawn --------------------------------------------------------------------

void OnBornSpawn::Callback(const DynamicArgs&) {
  engine::GameObject* prefab = Params().Prefab("spawnPrefab");
  Entity& owner = OwnerRef();
  if (!prefab) {
    engine::LogError("OnBornSpawn: the parameter \"spawnPrefab\" names no template");
    return;
  }
  // Passing the owner's transform as the parent makes the object follow the owner, unlike the
  // other spawns here.
  SpawnFromMisc(*prefab, owner.transform().position(), engine::Quaternion::identity(), &owner.transform());
}

ENGINE_DEFINE_CLASS(OnBornSpawn, "OnBornSpawn") {}

}  // namespace game
