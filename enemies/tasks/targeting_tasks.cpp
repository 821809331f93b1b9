/*
 * Gives a behavior tree its answers about positions, the player and the screen. The finders
 * compute a value and write it to a tree variable, so the task that uses the value has to run
 * after them; the watches compare the object's viewport position with a bound at each update.
 * FindAreaPosition also shares the level manager's record of claimed positions, through which
 * enemies spread over the width of the level. CheckBound and CheckOffScreen hide the enemy and
 * bring it back through delayed calls, which test a reference first because the enemy or its tree
 * may be gone by then.
 */
#include "enemies/tasks/targeting_tasks.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "combat/absorb_behaviour.h"
#include "combat/health.h"
#include "combat/player_attack.h"
#include "combat/player_controller.h"
#include "core/my_utils.h"
#include "core/recyclable.h"
#include "enemies/behavior_tree_component.h"
#include "enemies/enemy_controller.h"
#include "enemies/tasks/task_helpers.h"
#include "engine/behavior_tree.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/number_text.h"
#include "run/game_manager.h"
#include "run/level_manager.h"

namespace game {

using engine::TaskStatus;
using engine::Vector2;
using engine::Vector3;
using tasks::ObjectOf;
using tasks::Player;
using tasks::Rng;
using tasks::OwnerViewport;

ENGINE_DEFINE_CLASS(FindAreaPosition, "FindAreaPosition") {
  c.Field("targetPosition", &FindAreaPosition::targetPosition);
  c.Field("totalArea", &FindAreaPosition::totalArea);
  c.Field("minDistance", &FindAreaPosition::minDistance);
  c.Field("maxDistance", &FindAreaPosition::maxDistance);
  c.Field("viewportY", &FindAreaPosition::viewportY);
}
ENGINE_DEFINE_CLASS(FindCrossPosition, "FindCrossPosition") { c.Field("targetAngle", &FindCrossPosition::targetAngle); }
ENGINE_DEFINE_CLASS(FindDirectionTowards, "FindDirectionTowards") {
  c.Field("resultDireciton", &FindDirectionTowards::resultDireciton);
  c.Field("resultAngle", &FindDirectionTowards::resultAngle);
  c.Field("isBackwards", &FindDirectionTowards::isBackwards);
}
ENGINE_DEFINE_CLASS(FindPositionNear, "FindPositionNear") {
  c.Field("target", &FindPositionNear::target);
  c.Field("xRange", &FindPositionNear::xRange);
  c.Field("yRange", &FindPositionNear::yRange);
  c.Field("resultPosition", &FindPositionNear::resultPosition);
}
ENGINE_DEFINE_CLASS(FindPositionTowards, "FindPositionTowards") {
  c.Field("target", &FindPositionTowards::target);
  c.Field("targetPosition", &FindPositionTowards::targetPosition);
  c.Field("resultPosition", &FindPositionTowards::resultPosition);
  c.Field("distance", &FindPositionTowards::distance);
}
ENGINE_DEFINE_CLASS(FindTarget, "FindTarget") { c.Field("target", &FindTarget::target); }
ENGINE_DEFINE_CLASS(DistanceTo, "DistanceTo") {
  c.Field("target", &DistanceTo::target);
  c.Field("extraDistance", &DistanceTo::extraDistance);
  c.Field("resultDistance", &DistanceTo::resultDistance);
}
ENGINE_DEFINE_CLASS(GetSelf, "GetSelf") { c.Field("target", &GetSelf::target); }
ENGINE_DEFINE_CLASS(GetHpAmount, "GetHpAmount") { c.Field("storeValue", &GetHpAmount::storeValue); }
ENGINE_DEFINE_CLASS(GetViewportPosition, "GetViewportPosition") {
  c.Field("targetPosition", &GetViewportPosition::targetPosition);
  c.Field("viewport", &GetViewportPosition::viewport);
}
ENGINE_DEFINE_CLASS(CheckBound, "CheckBound") {
  c.Field("disappearFx", &CheckBound::disappearFx);
  c.Field("disappearFxScale", &CheckBound::disappearFxScale);
  c.Field("appearFx", &CheckBound::appearFx);
  c.Field("appearFxScale", &CheckBound::appearFxScale);
  c.Field("isLoop", &CheckBound::isLoop);
  c.Field("checkBound", &CheckBound::checkBound);
  c.Field("disappearDelay", &CheckBound::disappearDelay);
  c.Field("appearDelay", &CheckBound::appearDelay);
}
ENGINE_DEFINE_CLASS(CheckOffScreen, "CheckOffScreen") {
  c.Field("appearDelay", &CheckOffScreen::appearDelay);
  c.Field("stopWhenOffScreen", &CheckOffScreen::stopWhenOffScreen);
}
ENGINE_DEFINE_CLASS(CheckViewport, "CheckViewport") {
  c.Field("checkXValue", &CheckViewport::checkXValue);
  c.Field("checkYValue", &CheckViewport::checkYValue);
  c.Field("isCheckXNotY", &CheckViewport::isCheckXNotY);
  c.Field("isCheckLeft", &CheckViewport::isCheckLeft);
  c.Field("isCheckAbove", &CheckViewport::isCheckAbove);
  c.Field("maxCheckTime", &CheckViewport::maxCheckTime);
}
ENGINE_DEFINE_CLASS(CheckPlayerState, "CheckPlayerState") {}

namespace {

// Spawns an effect template from the pool "Misc" at a position, unrotated,
// at a uniform scale.
void SpawnFx(const engine::SharedTransform& fx, Vector3 at, float scale) {
  engine::Transform* prefab = fx.Value().get();
  // An effect left unset is allowed and spawns nothing.
  if (!prefab) return;
  if (engine::GameObject* go = SpawnInMisc(prefab->gameObject(), at)) go->transform().SetLocalScale(Vector3::one() * scale);
}

// Hides the enemy's object, pauses it and brings it back after a delay of
// scaled time (hosted by the game manager, so it runs while the enemy's
// object is inactive).
void HideAndReappear(EnemyController& enemy, float delay, std::function<void()> reappear) {
  // The callback runs long after this call has returned, so whatever it captures has to be checked
  // before use; both callers test a Ref first.
  enemy.gameObject().SetActive(false);
  enemy.Pause();
  MyUtils::Invoke(delay, std::move(reappear));
}

}  // namespace

// --- FindAreaPosition ----------------------------------------------------------

TaskStatus FindAreaPosition::OnUpdate() {
  LevelManager* level = LevelManager::Instance();
  if (!level) return TaskStatus::Running;
  // The old claim is dropped first so that the enemy does not count itself in the crowd. When the
  // task then returns Running, the enemy holds no claim until a later update succeeds.
  level->UnregisterAreaEnemy(&gameObject());
  const int areas = totalArea.Value();
  // At least one strip is needed, since the width is divided by this number.
  if (areas < 1) return TaskStatus::Running;
  const float minX = level->MinBoundX();
  const float width = (level->MaxBoundX() - minX) / static_cast<float>(areas);
  auto stripOf = [&](float x) {
    // With bounds -6 and 6 and 4 areas a strip is 3 wide, so x 1 gives floor(7 / 3) = 2. The clamp
    // puts positions outside the bounds into the edge strips, which keeps the result a valid index
    // into crowd.
    const int strip = width > 0 ? static_cast<int>(std::floor((x - minX) / width)) : 0;
    return std::clamp(strip, 0, areas - 1);
  };
  const int current = stripOf(transform().position().x);

  // Claims count while their object lives (a tree of the level holds it)
  // and is active.
  std::set<const engine::GameObject*> live;
  for (BehaviorTree* bt : Owner()->engine().FindObjectsOfType<BehaviorTree>(true))
    if (bt->gameObject().activeInHierarchy()) live.insert(&bt->gameObject());
  std::vector<int> crowd(static_cast<size_t>(areas), 0);
  // The recorded pointer is only compared with the live set and not followed, so a claim left by
  // an object that no longer exists is simply not counted.
  for (const auto& [object, pos] : level->EnemyAreaDict())
    if (live.count(object)) ++crowd[static_cast<size_t>(stripOf(pos.x))];

  std::vector<int> candidates;
  int least = 0;
  for (int a = 0; a < areas; ++a) {
    const int d = std::abs(a - current);
    // Distances are counted in strips from the current one: standing in strip 2 with both limits
    // at 1 leaves strips 1 and 3.
    if (d < minDistance.Value() || d > maxDistance.Value()) continue;
    const int n = crowd[static_cast<size_t>(a)];
    // A less crowded strip throws out the ones collected so far, and equal ones join. Crowds of 2,
    // 1, 1 give {0}, then {1}, then {1, 2}. The empty test makes the first strip in reach set
    // least, whatever its count.
    if (candidates.empty() || n < least) {
      candidates.clear();
      least = n;
    }
    if (n == least) candidates.push_back(a);
  }
  // No strip lies within the limits, so the search is made again at the next update.
  if (candidates.empty()) return TaskStatus::Running;

  // The upper end of a whole-number draw is left out, so the size itself can be passed without
  // running past the last index.
  const int strip = candidates[static_cast<size_t>(Rng(*this).Range(0, static_cast<int>(candidates.size())))];
  // The random fraction places the point inside the strip: minX -6, width 3, strip 2 and fraction
  // 0.5 give x 1.5.
  float x = minX + width * (static_cast<float>(strip) + Rng(*this).Value());
  // With both distances at 0 the drawn x is replaced by world x 0, whichever strip the enemy
  // stands in.
  if (minDistance.Value() == 0 && maxDistance.Value() == 0) x = 0;
  const Vector2 vy = viewportY.Value();
  const float y = MyUtils::FixedViewportToWorldPoint({0.5f, Rng(*this).Range(vy.x, vy.y), 0}, 0).y;
  const Vector3 result{x, y, 0};
  targetPosition.SetValue(result);
  // The claim holds the destination and not the present position, so other enemies count this one
  // where it is heading.
  level->RegisterAreaEnemy(&gameObject(), result);
  return TaskStatus::Success;
}

// --- Finders that answer at once -----------------------------------------------

TaskStatus FindCrossPosition::OnUpdate() {
  const Vector3 v = OwnerViewport(*this);
  float result;
  // Angles here are measured from the right, so -90 is straight down, and an object off one side
  // is sent down and back toward the screen. The sides are tested before the heights, so an object
  // beyond a top corner is treated as off the side.
  if (v.x > 1) {
    result = -150;
  } else if (v.x < 0) {
    result = -30;
  } else if (v.y > 1) {
    result = -90;
  } else if (v.y < 0.45f) {
    // The lower the object, the steeper the climb: 5 degrees at height 0.45, 12.5 at 0.35 and 20
    // at 0.25. The even draw below mirrors it to the left, making 12.5 into 167.5.
    const float a = engine::mathf::Lerp(20, 5, (v.y - 0.25f) / (0.45f - 0.25f));
    result = Rng(*this).Range(0, 2) == 0 ? a : 180 - a;
  } else if (PlayerController* player = Player()) {
    const Vector3 toPlayer = (player->transform().position() - transform().position()).normalized();
    // The aim at the player is scattered by up to 20 degrees to either side.
    result = MyUtils::SignedAngle(Vector3::right(), toPlayer) + Rng(*this).Range(-20.f, 20.f);
  } else {
    // With no player to aim at, the angle is straight down.
    result = -90;
  }
  targetAngle.SetValue(result);
  return TaskStatus::Success;
}

TaskStatus FindDirectionTowards::OnUpdate() {
  PlayerController* player = Player();
  // Without a player the direction is down, which gives an angle of 0 unless it is reversed.
  Vector3 dir = player ? (player->transform().position() - transform().position()).normalized() : Vector3::down();
  // Reversed before either result is written, so the direction and the angle agree.
  if (isBackwards.Value()) dir = -dir;
  resultDireciton.SetValue(dir);
  // Measured from down, the same convention as the heading of MoveByAngle, and not from the right
  // as in FindCrossPosition.
  resultAngle.SetValue(MyUtils::SignedAngle(Vector3::down(), dir));
  return TaskStatus::Success;
}

TaskStatus FindPositionNear::OnUpdate() {
  engine::GameObject* go = ObjectOf(target);
  // Without a target the point is drawn around the object itself.
  const Vector3 centre = go ? go->transform().position() : transform().position();
  const Vector2 xr = xRange.Value();
  const Vector2 yr = yRange.Value();
  // The axes are drawn separately, so the points fill a rectangle around the centre, and its z is
  // kept.
  resultPosition.SetValue(centre + Vector3{Rng(*this).Range(xr.x, xr.y), Rng(*this).Range(yr.x, yr.y), 0});
  return TaskStatus::Success;
}

TaskStatus FindPositionTowards::OnUpdate() {
  engine::GameObject* go = ObjectOf(target);
  const Vector3 goal = go ? go->transform().position() : targetPosition.Value();
  const Vector3 own = transform().position();
  // The distance is not limited by the goal: with the goal 2 units away and a distance of 5, the
  // result lies 3 units beyond it.
  resultPosition.SetValue(own + (goal - own).normalized() * distance.Value());
  return TaskStatus::Success;
}

TaskStatus FindTarget::OnUpdate() {
  PlayerController* player = Player();
  // Running makes the tree wait here until a player exists, so tasks after this one in a sequence
  // find the target set.
  if (!player) return TaskStatus::Running;
  target.SetValue(engine::Ref<engine::GameObject>(&player->gameObject()));
  return TaskStatus::Success;
}

TaskStatus DistanceTo::OnUpdate() {
  engine::GameObject* go = ObjectOf(target);
  // The task succeeds without writing, so resultDistance keeps its earlier value.
  if (!go) return TaskStatus::Success;
  // extraDistance shifts the result and may be negative: 4 units apart with -1 gives 3.
  resultDistance.SetValue(Vector3::Distance(transform().position(), go->transform().position()) +
                          extraDistance.Value());
  return TaskStatus::Success;
}

TaskStatus GetSelf::OnUpdate() {
  target.SetValue(engine::Ref<engine::GameObject>(&gameObject()));
  return TaskStatus::Success;
}

// Looked up once when the tree loads; OnUpdate fails if there is none.
void GetHpAmount::OnAwake() { health = GetComponent<Health>(); }

TaskStatus GetHpAmount::OnUpdate() {
  Health* h = health.get();
  if (!h) return TaskStatus::Failure;
  const int32_t max = h->maxHp.Value();
  // The result is a fraction of the maximum, so 30 of 120 gives 0.25. The casts avoid whole-number
  // division, and a maximum of zero or less gives 0.
  storeValue.SetValue(max > 0 ? static_cast<float>(h->CurrHp()) / static_cast<float>(max) : 0.f);
  return TaskStatus::Success;
}

TaskStatus GetViewportPosition::OnUpdate() {
  targetPosition.SetValue(MyUtils::MaxViewportToWorldPoint(viewport.Value(), 0));
  return TaskStatus::Success;
}

// --- Screen watches ------------------------------------------------------------

void CheckBound::OnAwake() {
  _enemyController = GetComponent<EnemyController>();
  _recyclable = GetComponent<RecyclableMainbody>();
  // Hiding the enemy then also pauses its tree, so this check does not run again and queue a
  // second return while the object is inactive. The setting belongs to the whole tree and affects
  // its other tasks too.
  Owner()->settings().pauseWhenDisabled = true;
}

TaskStatus CheckBound::OnUpdate() {
  if (OwnerViewport(*this).y > checkBound.Value()) return TaskStatus::Running;
  EnemyController* enemy = _enemyController.get();
  if (isLoop.Value()) {
    if (!enemy) return TaskStatus::Running;
    // Spawned before the object is hidden, at the place where it leaves.
    SpawnFx(disappearFx, transform().position(), disappearFxScale.Value());
    engine::Ref<engine::BehaviorTreeComponent> tree(Owner());
    // The lambda holds the task by bare pointer, so it tests the tree that the task belongs to
    // before touching it.
    HideAndReappear(*enemy, disappearDelay.Value(), [this, tree] {
      if (tree) Reappear();
    });
    return TaskStatus::Running;
  }
  if (enemy) {
    // The enemy leaves without its hit points reporting a despawn of their own.
    Health* health = enemy->GetHealth();
    if (health) health->SetEnabled(false);
    enemy->Despawn();
    // Switched on again at once so that the object does not stay with its Health disabled after
    // the despawn.
    if (health) health->SetEnabled(true);
  } else if (RecyclableMainbody* body = _recyclable.get()) {
    // Objects without an enemy controller leave through their recyclable body instead.
    body->Despawn();
  }
  return TaskStatus::Running;
}

void CheckBound::Reappear() {
  // The effect announces the return and the enemy follows after appearDelay, so delays of 1 and
  // 0.5 keep it hidden for 1.5 seconds in all.
  SpawnFx(appearFx, transform().position(), appearFxScale.Value());
  // A local copy is captured so that the delayed call does not need this task to exist any more.
  engine::Ref<EnemyController> enemy = _enemyController;
  MyUtils::Invoke(appearDelay.Value(), [enemy] {
    if (enemy) enemy->Reappear();
  });
}

void CheckOffScreen::OnAwake() {
  _enemyController = GetComponent<EnemyController>();
  Owner()->settings().pauseWhenDisabled = true;
}

TaskStatus CheckOffScreen::OnUpdate() {
  EnemyController* enemy = _enemyController.get();
  const Vector3 pos = transform().position();
  // Without an enemy both corners are the object's position, and the test below becomes a test of
  // a single point.
  const Vector3 max = MyUtils::WorldPointToFixedViewport(enemy ? enemy->GetBoundMax() : pos);
  const Vector3 min = MyUtils::WorldPointToFixedViewport(enemy ? enemy->GetBoundMin() : pos);
  // An overlap on both axes counts as on screen, so an enemy reaching from x -0.1 to 0.05 is still
  // seen if its height overlaps too. Bounds that merely touch an edge count as off.
  if (min.y < 1 && max.y > 0 && max.x > 0 && min.x < 1) return TaskStatus::Running;
  // Stopping takes precedence over hiding: the enemy stays as it is and the tree gets the Failure.
  if (stopWhenOffScreen.Value()) return TaskStatus::Failure;
  if (enemy) {
    engine::Ref<EnemyController> ref(enemy);
    HideAndReappear(*enemy, appearDelay.Value(), [ref] {
      if (ref) ref->Reappear();
    });
  }
  return TaskStatus::Running;
}

void CheckViewport::OnStart() {
  timer = 0;
  const Vector2 range = isCheckXNotY.Value() ? checkXValue.Value() : checkYValue.Value();
  // The threshold is drawn once per start, so it stays fixed while the object moves toward it.
  viewportView = Rng(*this).Range(range.x, range.y);
}

TaskStatus CheckViewport::OnUpdate() {
  // A limit of zero or less means no limit. Running out of time returns the same Success as a
  // crossing, so the tree cannot tell them apart.
  if (maxCheckTime.Value() > 0) {
    timer += FrameDeltaTime();
    if (timer > maxCheckTime.Value()) return TaskStatus::Success;
  }
  const Vector3 v = OwnerViewport(*this);
  bool crossed;
  float value;
  if (isCheckXNotY.Value()) {
    value = v.x;
    // Reaching the threshold exactly counts as crossing it: with 0.3 and isCheckLeft, x 0.3
    // succeeds.
    crossed = isCheckLeft.Value() ? value <= viewportView : value >= viewportView;
  } else {
    value = v.y;
    crossed = isCheckAbove.Value() ? value >= viewportView : value <= viewportView;
  }
  if (crossed) return TaskStatus::Success;
  // The switch is tested first so that the text is not built at each update while debug logging is
  // off.
  if (engine::DebugLogOn()) engine::LogDebug("viewPortPos:" + engine::FormatFloat(value));
  return TaskStatus::Running;
}

TaskStatus CheckPlayerState::OnUpdate() {
  PlayerController* player = Player();
  // Without a player there is nothing to wait for.
  if (!player) return TaskStatus::Success;
  PlayerAttack* attack = player->playerAttack.get();
  const bool counter = attack && attack->IsCounterShooting();
  // A missing attack or absorb component counts as false, and currAp of exactly 1000 already
  // counts as true. Either condition alone holds the tree at this task.
  const bool charged = player->absorbBehaviour && player->absorbBehaviour->currAp.Value() >= 1000;
  return counter || charged ? TaskStatus::Running : TaskStatus::Success;
}

}  // namespace game
