/*
 * Carries out the attacks a behaviour tree orders: shots, bombs, summoned waves, air drops and
 * drawn lines. The shot, bomb and drop tasks choose their template in OnAwake and do all their
 * work in one OnUpdate, which ends in Success even without a template, so the tree carries on.
 * Later drops are scheduled with a delay instead of being waited for. The two line tasks run over
 * many frames, redrawing lines that are made hidden in OnAwake, shown from OnStart and hidden
 * again in OnEnd. CanShoot is the one task that answers with Failure, to withhold a shot.
 */
#include "enemies/tasks/attack_tasks.h"

#include <cmath>
#include <string>
#include <vector>

#include "combat/air_drop.h"
#include "combat/bomb.h"
#include "combat/bullet_controller.h"
#include "combat/entity.h"
#include "combat/health.h"
#include "combat/player_controller.h"
#include "core/entity_rows.h"
#include "core/my_utils.h"
#include "core/prd.h"
#include "enemies/enemy_controller.h"
#include "enemies/tasks/task_helpers.h"
#include "engine/behavior_tree.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/number_text.h"
#include "run/enemy_spawner.h"
#include "run/game_manager.h"
#include "run/level_manager.h"
#include "run/wave_notation.h"

namespace game {

using engine::TaskStatus;
using engine::Vector3;
using tasks::ObjectOf;
using tasks::Player;

ENGINE_DEFINE_CLASS(CommonShoot, "CommonShoot") {
  c.Field("shootAim", &CommonShoot::shootAim);
  c.Field("keepAiming", &CommonShoot::keepAiming);
  c.Field("bulletAim", &CommonShoot::bulletAim);
  c.Field("notAimDir", &CommonShoot::notAimDir);
  c.Field("useLocalDir", &CommonShoot::useLocalDir);
  c.Field("overrideBulletPrefab", &CommonShoot::overrideBulletPrefab);
  c.Field("defaultBulletPrefab", &CommonShoot::defaultBulletPrefab);
  c.Field("isCorrectedDir", &CommonShoot::isCorrectedDir);
}
ENGINE_DEFINE_CLASS(CommonBomb, "CommonBomb") {
  c.Field("overrideBombPrefab", &CommonBomb::overrideBombPrefab);
  c.Field("defaultBombPrefab", &CommonBomb::defaultBombPrefab);
}
ENGINE_DEFINE_CLASS(CommonSummon, "CommonSummon") {
  c.Field("enemyA", &CommonSummon::enemyA);
  c.Field("enemyB", &CommonSummon::enemyB);
  c.Field("enemyC", &CommonSummon::enemyC);
  c.Field("spawnTempo", &CommonSummon::spawnTempo);
}
ENGINE_DEFINE_CLASS(CanShoot, "CanShoot") {}
ENGINE_DEFINE_CLASS(AirDropAction, "AirDropAction") {
  c.Field("dir", &AirDropAction::dir);
  c.Field("useFollowDrop", &AirDropAction::useFollowDrop);
  c.Field("airDropPrefab", &AirDropAction::airDropPrefab);
  c.Field("defaultAirDropPrefab", &AirDropAction::defaultAirDropPrefab);
  c.Field("trackingTarget", &AirDropAction::trackingTarget);
}
ENGINE_DEFINE_CLASS(AirDropByArea, "AirDropByArea") {
  c.Field("airDropNum", &AirDropByArea::airDropNum);
  c.Field("viewportRect", &AirDropByArea::viewportRect);
  c.Field("gridSize", &AirDropByArea::gridSize);
  c.Field("minDistance", &AirDropByArea::minDistance);
  c.Field("airDropPrefab", &AirDropByArea::airDropPrefab);
  c.Field("defaultAirDropPrefab", &AirDropByArea::defaultAirDropPrefab);
  c.Field("airDropInterval", &AirDropByArea::airDropInterval);
}
ENGINE_DEFINE_CLASS(AirDropPath, "AirDropPath") {
  c.Field("toTargetTogather", &AirDropPath::toTargetTogather);
  c.Field("path", &AirDropPath::path);
  c.Field("totalDropTime", &AirDropPath::totalDropTime);
  c.Field("timeCurve", &AirDropPath::timeCurve);
  c.Field("numOfDrops", &AirDropPath::numOfDrops);
  c.Field("pathPosCurve", &AirDropPath::pathPosCurve);
  c.Field("dir", &AirDropPath::dir);
  c.Field("useAimDrop", &AirDropPath::useAimDrop);
  c.Field("initialAirDropPrefab", &AirDropPath::initialAirDropPrefab);
  c.Field("laterAirDropPrefab", &AirDropPath::laterAirDropPrefab);
  c.Field("laterAirDropWaitTime", &AirDropPath::laterAirDropWaitTime);
  c.Field("defaultInitialAirDropPrefab", &AirDropPath::defaultInitialAirDropPrefab);
  c.Field("defaultLaterAirDropPrefab", &AirDropPath::defaultLaterAirDropPrefab);
}
ENGINE_DEFINE_CLASS(DrawLineDirection, "DrawLineDirection") {
  c.Field("direction", &DrawLineDirection::direction);
  c.Field("lineWidth", &DrawLineDirection::lineWidth);
  c.Field("moveSpeed", &DrawLineDirection::moveSpeed);
  c.Field("duration", &DrawLineDirection::duration);
  c.Field("lineStartColor", &DrawLineDirection::lineStartColor);
  c.Field("lineEndColor", &DrawLineDirection::lineEndColor);
  c.Field("lineMaterial", &DrawLineDirection::lineMaterial);
  c.Field("portalPrefab", &DrawLineDirection::portalPrefab);
}
ENGINE_DEFINE_CLASS(DrawLineDirectionNonLoop, "DrawLineDirectionNonLoop") {
  c.Field("direction", &DrawLineDirectionNonLoop::direction);
  c.Field("isCorrectedDir", &DrawLineDirectionNonLoop::isCorrectedDir);
  c.Field("moveSpeed", &DrawLineDirectionNonLoop::moveSpeed);
  c.Field("moveDuration", &DrawLineDirectionNonLoop::moveDuration);
  c.Field("stayDuration", &DrawLineDirectionNonLoop::stayDuration);
  c.Field("maxLength", &DrawLineDirectionNonLoop::maxLength);
  c.Field("startWidth", &DrawLineDirectionNonLoop::startWidth);
  c.Field("endWidth", &DrawLineDirectionNonLoop::endWidth);
  c.Field("startWidthCurve", &DrawLineDirectionNonLoop::startWidthCurve);
  c.Field("endWidthCurve", &DrawLineDirectionNonLoop::endWidthCurve);
  c.Field("color1", &DrawLineDirectionNonLoop::color1);
  c.Field("color0", &DrawLineDirectionNonLoop::color0);
  c.Field("startColorCurve", &DrawLineDirectionNonLoop::startColorCurve);
  c.Field("endColorCurve", &DrawLineDirectionNonLoop::endColorCurve);
  c.Field("material", &DrawLineDirectionNonLoop::material);
}

namespace {

// The component T of the override template, else the default template.
template <class T>
T* ChooseTemplate(const engine::SharedGameObject& override, const engine::Ref<T>& fallback) {
  // An override object without a T is passed over like an empty override. The fallback may be
  // empty too, so callers test the result.
  if (engine::GameObject* go = ObjectOf(override))
    if (T* t = go->GetComponent<T>()) return t;
  return fallback.get();
}

// Parents are searched as well, so the tree may sit on a child of its entity.
Entity* FindOwnerEntity(const engine::Task& task) { return task.gameObject().GetComponentInParent<Entity>(); }

// Logs a task left without the template it fires.
void NoTemplate(const engine::Task& task, const char* what) {
  engine::LogError(std::string(task.label()) + " on \"" + task.gameObject().name() + "\": no " + what +
                   " template; nothing is fired");
}

// A curve time of index among count steps (0 for a single step).
float Share(int index, int count) { return count > 0 ? static_cast<float>(index) / static_cast<float>(count) : 0.f; }

// The line hangs under the task's object and starts disabled with two points, so nothing shows
// until OnStart. The task needs its owner tree by now, since the new object is made through that
// tree's engine.
engine::LineRenderer* MakeLine(engine::Task& task, const char* name, const engine::Ref<engine::Material>& material,
                               engine::Color start, engine::Color end) {
  engine::GameObject* go = task.Owner()->engine().CreateGameObject(name, &task.transform());
  auto* line = go->AddComponent<engine::LineRenderer>();
  line->SetPositionCount(2);
  line->sharedMaterial = material;
  line->startColor = start;
  line->endColor = end;
  line->SetEnabled(false);
  return line;
}

void SetWidth(engine::LineRenderer* line, float width) {
  if (!line) return;
  line->startWidth = width;
  line->endWidth = width;
}

}  // namespace

// --- CommonShoot ---------------------------------------------------------------

void CommonShoot::OnAwake() {
  bullet = ChooseTemplate(overrideBulletPrefab, defaultBulletPrefab);
  // There may be no player yet at this point; OnUpdate asks again while the reference is empty.
  if (PlayerController* player = Player()) playerHealth = player->GetHealth();
}

void CommonShoot::OnStart() {
  if (!ownerEntity) ownerEntity = FindOwnerEntity(*this);
}

TaskStatus CommonShoot::OnUpdate() {
  BulletController* b = bullet.get();
  Entity* owner = ownerEntity.get();
  if (!b) {
    NoTemplate(*this, "bullet");
    return TaskStatus::Success;
  }
  if (!owner) {
    engine::LogError(label() + " on \"" + gameObject().name() + "\": no entity to shoot for");
    return TaskStatus::Success;
  }
  PlayerController* player = Player();
  if (player && !playerHealth) playerHealth = player->GetHealth();
  BulletController::TargetList targets;
  if (bulletAim.Value() && playerHealth) targets.push_back(playerHealth.get());
  // Without bulletAim, or without a known player health, null is passed instead of an empty list.
  const BulletController::TargetList* list = targets.empty() ? nullptr : &targets;
  // An entity without a shoot point fires from its own transform. The aimed direction below is
  // measured from this same point.
  engine::Transform* point = owner->ShootPoint() ? owner->ShootPoint() : &owner->transform();

  // ShootAim gets the player's transform instead of a fixed direction. keepAiming counts only
  // together with shootAim and a living reference to the player; otherwise the shot is worked out
  // below.
  if (shootAim.Value() && keepAiming.Value() && player) {
    b->ShootAim(point, &player->transform(), owner, list, 1);
    return TaskStatus::Success;
  }
  // The modes exclude each other in this order: shootAim, isCorrectedDir, useLocalDir, and
  // notAimDir as it stands when none is set. An aimed shot from (1, 2, 0) at a player at (4, -2,
  // 0) has the difference (3, -4, 0) and flies along (0.6, -0.8, 0).
  Vector3 direction = notAimDir.Value();
  if (shootAim.Value()) {
    // Without a player the bullet goes its unaimed way.
    if (player) direction = (player->transform().position() - point->position()).normalized();
  } else if (isCorrectedDir.Value()) {
    if (engine::Camera* cam = Owner()->engine().mainCamera())
      direction = MyUtils::GetCorrectedDir(*cam, point->position(), direction);
  } else if (useLocalDir.Value()) {
    // The point's own downward side: an unrotated shoot point fires along (0, -1, 0).
    direction = -point->up();
  }
  b->Shoot(point, direction, owner, list, 1);
  return TaskStatus::Success;
}

// --- CommonBomb ----------------------------------------------------------------

void CommonBomb::OnAwake() { bomb = ChooseTemplate(overrideBombPrefab, defaultBombPrefab); }

void CommonBomb::OnStart() {
  if (!ownerEntity) ownerEntity = FindOwnerEntity(*this);
}

TaskStatus CommonBomb::OnUpdate() {
  if (BombController* b = bomb.get())
    b->Shoot(&transform(), ownerEntity.get(), std::vector<TypedVariable>{});
  else
    NoTemplate(*this, "bomb");
  return TaskStatus::Success;
}

// --- CommonSummon --------------------------------------------------------------

TaskStatus CommonSummon::OnUpdate() {
  EnemySpawner* spawner = EnemySpawner::Instance();
  // The tree waits here and tries again at the next update until a spawner exists.
  if (!spawner) return TaskStatus::Running;
  // The wave names its enemies by template name; an empty slot becomes an empty string.
  auto nameOf = [](const engine::SharedGameObject& f) {
    engine::GameObject* go = ObjectOf(f);
    return go ? go->name() : std::string();
  };
  QuickWave wave;
  wave.spawnTempo = spawnTempo.Value();
  wave.enemyA = nameOf(enemyA);
  wave.enemyB = nameOf(enemyB);
  wave.enemyC = nameOf(enemyC);
  std::shared_ptr<WaveData> data = wave.GetWaveData(spawner->gridSize, spawner->marginSize);
  // A description that yields no wave data spawns nothing, and the task still succeeds.
  if (data) spawner->SpawnWave(data.get(), true);
  return TaskStatus::Success;
}

// --- CanShoot ------------------------------------------------------------------

void CanShoot::OnAwake() { _enemyController = GetComponent<EnemyController>(); }

// Lets roughly capacity out of quantity shooters fire. When all of them fit, the answer is true
// without a roll; otherwise the chance is the share that fits, so capacity 3 and quantity 12 give
// a quarter of MaxProbability.
bool CanShoot::Ration(int quantity, int capacity, const std::string& caller) {
  if (quantity < 1 || quantity <= capacity) return true;
  // Widened to 64 bits before multiplying, because MaxProbability times capacity could overflow an
  // int. The division comes last so that the whole-number share is not cut down to 0.
  const int prob = static_cast<int>((static_cast<int64_t>(Probability::MaxProbability) * capacity) / quantity);
  return Probability::CheckStatic(prob, ProbReason::EnemyShoot, engine::Ref<engine::GameObject>(), caller);
}

TaskStatus CanShoot::OnUpdate() {
  EnemyController* enemy = _enemyController.get();
  EnemyData* row = enemy ? enemy->GetEnemyData() : nullptr;
  // Without an enemy or its row the shot is withheld.
  if (!row) return TaskStatus::Failure;
  int32_t shootQuantity = 0;
  int32_t id = 0;
  // An exception while reading the row ends as Failure of this task instead of leaving OnUpdate.
  try {
    shootQuantity = row->shootQuantity();
    id = row->id();
  } catch (const std::exception& e) {
    engine::LogError("CanShoot on \"" + gameObject().name() + "\": " + e.what());
    return TaskStatus::Failure;
  }
  // A row with a quantity below 1 takes no part in the rationing and may fire, as may every enemy
  // while there is no level manager.
  if (shootQuantity < 1) return TaskStatus::Success;
  LevelManager* level = LevelManager::Instance();
  if (!level) return TaskStatus::Success;
  // Row 12 in wave 3 gives "12_3": enemies of one row in the same wave pass the same key to the
  // probability check.
  const std::string caller = std::to_string(id) + "_" + std::to_string(EnemySpawner::WaveCounter());
  return Ration(level->GetShootQuantity(), level->GetShootCapacity(), caller) ? TaskStatus::Success
                                                                               : TaskStatus::Failure;
}

// --- AirDropAction -------------------------------------------------------------

void AirDropAction::OnAwake() { airDrop = ChooseTemplate(airDropPrefab, defaultAirDropPrefab); }

TaskStatus AirDropAction::OnUpdate() {
  AirDropController* drop = airDrop.get();
  if (!drop) {
    NoTemplate(*this, "air-drop");
    return TaskStatus::Success;
  }
  // The tracking target comes first, then the player. With neither, the drop lands at the owner's
  // position plus dir, and useFollowDrop has no effect.
  engine::GameObject* target = ObjectOf(trackingTarget);
  if (!target)
    if (PlayerController* player = Player()) target = &player->gameObject();
  if (!target)
    drop->DropAt(transform().position() + dir.Value(), &transform(), 0, 0);
  else if (useFollowDrop.Value())
    drop->DropFollow(&target->transform(), &transform(), 0, 0);
  else
    drop->DropAt(target->transform().position(), &transform(), 0, 0);
  return TaskStatus::Success;
}

// --- AirDropByArea -------------------------------------------------------------

void AirDropByArea::OnAwake() {
  airDrop = ChooseTemplate(airDropPrefab, defaultAirDropPrefab);
  ownerEntity = FindOwnerEntity(*this);
}

TaskStatus AirDropByArea::OnUpdate() {
  AirDropController* drop = airDrop.get();
  if (!drop) {
    NoTemplate(*this, "air-drop");
    return TaskStatus::Success;
  }
  float speed = 1;
  if (auto* enemy = dynamic_cast<EnemyController*>(ownerEntity.get())) speed = enemy->Speed();
  // Written as a negated test so that NaN is caught along with zero and negative speeds; the speed
  // divides the delay below.
  if (!(speed > 0)) speed = 1;
  const engine::Vector2 grid = gridSize.Value();
  const engine::Vector2 gap = minDistance.Value();
  const Vector2Int cells{static_cast<int>(std::lround(grid.x)), static_cast<int>(std::lround(grid.y))};
  const Vector2Int apart{static_cast<int>(std::lround(gap.x)), static_cast<int>(std::lround(gap.y))};
  const std::vector<Vector2Int> coords = MyUtils::FindAreaCoords(airDropNum.Value(), cells, apart);
  const engine::Rect rect = viewportRect.Value();
  engine::Random& rng = tasks::Rng(*this);
  engine::Ref<engine::GameObject> parent(&gameObject());
  engine::Ref<AirDropController> tmpl(drop);
  for (size_t i = 0; i < coords.size(); ++i) {
    // A random offset inside the cell, so drops do not line up on the grid. Two separate
    // statements fix the order of the draws.
    const float u = rng.Value();
    const float v = rng.Value();
    // Cell 1 of 4 with u = 0.5 lies at 1.5 / 4 = 0.375 of the rectangle; with x = 0.2 and width
    // 0.6 that is viewport x 0.425.
    const float x = engine::mathf::Lerp(rect.x, rect.x + rect.width, (static_cast<float>(coords[i].x) + u) / grid.x);
    const float y = engine::mathf::Lerp(rect.y, rect.y + rect.height, (static_cast<float>(coords[i].y) + v) / grid.y);
    const Vector3 pos = MyUtils::MaxViewportToWorldPoint({x, y, 0}, 0);
    // A faster enemy drops in quicker succession: with interval 0.3 and speed 2, the drop at index
    // 2 waits 0.3 seconds. Index 0 has no delay and falls at once.
    const float delay = airDropInterval.Value() * static_cast<float>(i) / speed;
    if (delay < engine::mathf::Epsilon) {
      drop->DropAt(pos, &transform(), 0, 0);
      continue;
    }
    // The call may run after the template or the tree's object is gone, so it holds Refs and
    // leaves the drop out if either is empty. The position is already fixed and goes along by
    // value.
    MyUtils::DelayInvoke(ownerEntity.get(), delay, [tmpl, parent, pos] {
      if (tmpl && parent) tmpl->DropAt(pos, &parent->transform(), 0, 0);
    });
  }
  return TaskStatus::Success;
}

// --- AirDropPath ---------------------------------------------------------------

void AirDropPath::OnAwake() {
  initialAirDrop = ChooseTemplate(initialAirDropPrefab, defaultInitialAirDropPrefab);
  laterAirDrop = ChooseTemplate(laterAirDropPrefab, defaultLaterAirDropPrefab);
  // Without a template of their own the later drops use the initial one.
  if (!laterAirDrop) laterAirDrop = initialAirDrop;
  BuildPath();
}

// Rebuilds only when the field refers to another path object than last time, so it is cheap to
// call before every use and picks up a rebound variable. A change inside the same path object is
// not noticed.
void AirDropPath::BuildPath() {
  const EnemyPath* p = path.Value().get();
  if (p == builtFrom_) return;
  builtFrom_ = p;
  crPath = p ? p->GetPath() : nullptr;
}

void AirDropPath::OnStart() {
  dropped = 0;
  PlayerController* player = useAimDrop.Value() ? Player() : nullptr;
  // The origin is fixed once per start, and the path points are added to it. A player who moves
  // afterwards does not shift the drops.
  dropInitialPos = player ? player->transform().position() : transform().position() + dir.Value();
}

TaskStatus AirDropPath::OnUpdate() {
  if (!initialAirDrop) {
    NoTemplate(*this, "air-drop");
    return TaskStatus::Success;
  }
  BuildPath();
  const int n = numOfDrops.Value();
  // All drops are ordered in this one update; their delays spread them out. A count of 0 or less
  // drops nothing.
  for (int i = 0; i < n; ++i) DropAtIndex(i);
  return TaskStatus::Success;
}

void AirDropPath::DropAtIndex(int index) {
  AirDropController* initial = initialAirDrop.get();
  AirDropController* later = laterAirDrop.get();
  if (!initial) return;
  const int n = numOfDrops.Value();
  const EnemyPath* p = path.Value().get();
  const bool loop = p && p->isLoop;
  const float delayShare = timeCurve.Value().Evaluate(Share(index, n - 1));
  // An open path divides by n - 1 so that the last drop reaches its end: 5 drops sit at 0, 0.25,
  // 0.5, 0.75 and 1. On a loop, 1 would be the starting point again, so it divides by n: 0, 0.2,
  // 0.4, 0.6 and 0.8. Those shares then go through the curve.
  const float pathShare = pathPosCurve.Value().Evaluate(loop ? Share(index, n) : Share(index, n - 1));
  // Without a path every drop lands on the origin itself.
  const Vector3 point = crPath ? crPath->GetPointAtTime(pathShare, EndOfPathInstruction::Loop) : Vector3{};
  const Vector3 position = dropInitialPos + point;
  // The first drop uses the initial template and falls without delay, whatever the time curve
  // says.
  if (index == 0) {
    initial->DropAt(position, &transform(), 0, 0);
    return;
  }
  if (!later) return;
  // With a total of 2, a curve value of 0.5 and a wait of 0.5, the spread is 1. toTargetTogather
  // passes that 1 as the last argument and ignores the wait; otherwise 1.5 goes into the argument
  // before it.
  const float spread = delayShare * totalDropTime.Value();
  if (toTargetTogather.Value())
    later->DropAt(position, &transform(), 0, spread);
  else
    later->DropAt(position, &transform(), spread + laterAirDropWaitTime.Value(), 0);
}

// Makes one drop per call at a place the caller chooses, so the caller sets the rhythm and neither
// curve is used. The count since OnStart decides the template: the first call takes the initial
// one, the others the later one.
void AirDropPath::DropAtPath(float percentage) {
  BuildPath();
  const Vector3 point = crPath ? crPath->GetPointAtTime(percentage, EndOfPathInstruction::Loop) : Vector3{};
  const Vector3 position = dropInitialPos + point;
  if (dropped == 0) {
    if (AirDropController* initial = initialAirDrop.get()) initial->DropAt(position, &transform(), 0, 0);
  } else if (AirDropController* later = laterAirDrop.get()) {
    later->DropAt(position, &transform(), laterAirDropWaitTime.Value(), 0);
  }
  ++dropped;
}

// --- DrawLineDirection ---------------------------------------------------------

void DrawLineDirection::OnAwake() {
  lineFromOwner = MakeLine(*this, "lineFromOwner", lineMaterial, lineStartColor, lineEndColor);
  // The second line stays hidden until the first one leaves the view, then continues it from the
  // opposite side.
  loopLineToTargetPos = MakeLine(*this, "loopLineToTargetPos", lineMaterial, lineStartColor, lineEndColor);
}

void DrawLineDirection::OnStart() {
  if (engine::LineRenderer* line = lineFromOwner.get()) line->SetEnabled(true);
  if (engine::LineRenderer* loop = loopLineToTargetPos.get()) loop->SetEnabled(false);
  SetWidth(lineFromOwner.get(), lineWidth.x);
  SetWidth(loopLineToTargetPos.get(), lineWidth.x);
  timer = 0;
  // The tip starts at the object and then travels on its own, while the line's other end follows
  // the object.
  lineFromOwnerEndPos = transform().position();
}

TaskStatus DrawLineDirection::OnUpdate() {
  const float dt = FrameDeltaTime();
  timer += dt;
  // When the time is up the lines freeze and the task keeps running, so something else in the tree
  // has to end it. Returning here also keeps a zero duration out of the division below.
  if (timer >= duration.Value()) return TaskStatus::Running;
  engine::LineRenderer* line = lineFromOwner.get();
  engine::LineRenderer* loop = loopLineToTargetPos.get();
  if (!line || !loop) return TaskStatus::Running;
  // The width runs from lineWidth.x to lineWidth.y: for (0.2, 0.6) it is 0.4 at half time.
  const float width = engine::mathf::Lerp(lineWidth.x, lineWidth.y, timer / duration.Value());
  SetWidth(line, width);
  SetWidth(loop, width);
  const Vector3 dir = direction.Value();
  // The direction is not normalized, so its length scales the speed: (0, -2, 0) at moveSpeed 3 and
  // dt 0.1 moves the tip by 0.6.
  const Vector3 step = dir * (moveSpeed.Value() * dt);
  line->SetPosition(0, transform().position() + Vector3{0, 0, 1.2f});
  lineFromOwnerEndPos += step;
  line->SetPosition(1, lineFromOwnerEndPos);
  // Once the second line shows, both tips simply move on. Returning before the edge test means the
  // line is placed, and the portal spawned, once per start.
  if (loop->enabled()) {
    loop->SetPosition(1, loop->GetPosition(1) + step);
    return TaskStatus::Running;
  }
  const Vector3 v = MyUtils::WorldPointToFixedViewport(lineFromOwnerEndPos);
  // The right, bottom and left edges count as ways out; the top edge is not tested.
  if (v.x >= 1 || v.y <= 0 || v.x <= 0) {
    // Mirrored through the centre of the view: a tip leaving at (0.3, 0) comes back in at (0.7,
    // 1).
    const Vector3 mirrored{1 - v.x, 1 - v.y, v.z};
    if (engine::DebugLogOn())
      engine::LogDebug("!!! EndUpViewPortPos : (" + engine::FormatFloat(mirrored.x) + ", " +
                       engine::FormatFloat(mirrored.y) + ", " + engine::FormatFloat(mirrored.z) + ")");
    // Set back by dir so that the line begins before the mirrored point.
    loopLineStartPos = MyUtils::MaxViewportToWorldPoint(mirrored, 0) - dir;
    loop->SetEnabled(true);
    loop->SetPosition(0, loopLineStartPos);
    // Both ends start on one point, so the line has no length until the next update moves its tip.
    loop->SetPosition(1, loopLineStartPos);
    if (engine::Transform* portal = portalPrefab.get()) {
      // The start was set back by one dir, so the portal ends up half a dir beyond the mirrored
      // point.
      if (engine::GameObject* go = SpawnInMisc(portal->gameObject(), loopLineStartPos + dir * 1.5f)) {
        // Through the bottom the portal faces along +x; through a side its
        // right axis points along +z.
        go->transform().SetRotation(v.y <= 0 ? engine::Quaternion::Euler(0, 90, 0)
                                             : engine::Quaternion::Euler(0, -90, 0));
      }
    }
  }
  return TaskStatus::Running;
}

// OnUpdate never finishes the task, so the lines are taken down here when the tree ends or
// interrupts it.
void DrawLineDirection::OnEnd() {
  if (engine::LineRenderer* loop = loopLineToTargetPos.get()) {
    loop->SetPosition(0, loopLineStartPos);
    loop->SetPosition(1, loopLineStartPos);
    loop->SetEnabled(false);
  }
  if (engine::LineRenderer* line = lineFromOwner.get()) line->SetEnabled(false);
}

// --- DrawLineDirectionNonLoop --------------------------------------------------

void DrawLineDirectionNonLoop::OnAwake() {
  // These are the colours at curve time 0; OnUpdate computes them anew for each frame it draws.
  const engine::Color c0 = color0.Value();
  const engine::Color c1 = color1.Value();
  lineFromOwner = MakeLine(*this, "lineFromOwner", material,
                           engine::Color::Lerp(c0, c1, startColorCurve.Value().Evaluate(0)),
                           engine::Color::Lerp(c0, c1, endColorCurve.Value().Evaluate(0)));
}

// Runs at the start, at the finish and in OnEnd, so it has to bear being called twice in a row.
// With no points left nothing is drawn until OnUpdate sets two again.
void DrawLineDirectionNonLoop::Reset() {
  if (engine::LineRenderer* line = lineFromOwner.get()) {
    line->startWidth = startWidth.Value();
    line->endWidth = endWidth.Value();
    line->SetPositionCount(0);
  }
  timer = 0;
  currLength = 0;
}

void DrawLineDirectionNonLoop::OnStart() {
  Reset();
  if (engine::LineRenderer* line = lineFromOwner.get()) line->SetEnabled(true);
}

TaskStatus DrawLineDirectionNonLoop::OnUpdate() {
  engine::LineRenderer* line = lineFromOwner.get();
  // This timer follows the tree's speed, whereas DrawLineDirection counts plain frame time.
  timer += DeltaTime();
  const float total = moveDuration.Value() + stayDuration.Value();
  // A total of zero ends the task on its first update, before the division by total below.
  if (timer >= total) {
    Reset();
    if (line) line->SetEnabled(false);
    return TaskStatus::Success;
  }
  if (!line) return TaskStatus::Running;
  // The curves span moving and staying together: with 1 second of moving and 3 of staying, growth
  // is over at t = 0.25.
  const float t = timer / total;
  const engine::Color c0 = color0.Value();
  const engine::Color c1 = color1.Value();
  line->SetPositionCount(2);
  line->startWidth = startWidth.Value() * startWidthCurve.Value().Evaluate(t);
  line->endWidth = endWidth.Value() * endWidthCurve.Value().Evaluate(t);
  line->startColor = engine::Color::Lerp(c0, c1, startColorCurve.Value().Evaluate(t));
  line->endColor = engine::Color::Lerp(c0, c1, endColorCurve.Value().Evaluate(t));
  const Vector3 start = transform().position();
  // The start follows the object, and the whole line shifts with it, also while it stays at its
  // length.
  line->SetPosition(0, start);
  // Growth stops at the end of the moving time or at maxLength, whichever comes first, and the
  // length is then held. The clamp stops a long frame from overshooting: 4.8 plus 10 * 0.05
  // becomes 5 for a maxLength of 5.
  if (timer < moveDuration.Value() && currLength < maxLength.Value())
    currLength = engine::mathf::Clamp(currLength + moveSpeed.Value() * DeltaTime(), 0.f, maxLength.Value());
  Vector3 dir = direction.Value();
  // Corrected anew each frame because the result depends on the start point, which may have moved.
  // Without a main camera the plain direction is used.
  if (isCorrectedDir.Value())
    if (engine::Camera* cam = Owner()->engine().mainCamera()) dir = MyUtils::GetCorrectedDir(*cam, start, dir);
  line->SetPosition(1, start + dir * currLength);
  return TaskStatus::Running;
}

// Also covers an interrupted line, which never reaches the cleanup at the end of its time in
// OnUpdate.
void DrawLineDirectionNonLoop::OnEnd() {
  Reset();
  if (engine::LineRenderer* line = lineFromOwner.get()) line->SetEnabled(false);
}

}  // namespace game
