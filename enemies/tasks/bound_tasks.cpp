/*
 * Turns objects round at the sides of a screen rectangle by rewriting the shared heading or speed
 * multiplier that moves them. Each update measures the object's extent and counts a side only when
 * the object has reached it and is still moving toward it, so a value that now points away does
 * not fire again. BoundAngleAdd and BoundPingPong then pass through Pause, AfterWait and
 * AfterPause, which stop the trees and later restart them, while BoundReflect only writes the new
 * heading and runs on. OnAwake has to come first, since it finds the components the checks and
 * pauses use.
 */
#include "enemies/tasks/bound_tasks.h"

#include <cmath>

#include "combat/absorbable.h"
#include "combat/entity.h"
#include "core/my_utils.h"
#include "core/recyclable.h"
#include "enemies/behavior_tree_component.h"
#include "enemies/enemy_controller.h"
#include "engine/log.h"

namespace game {

using engine::TaskStatus;
using engine::Vector2;
using engine::Vector3;

// The strings are the names the fields are registered under. The component references are left out
// because OnAwake looks them up.
ENGINE_DEFINE_CLASS(BoundAngleAdd, "BoundAngleAdd") {
  c.Field("angle", &BoundAngleAdd::angle);
  c.Field("addAngle", &BoundAngleAdd::addAngle);
  c.Field("OnReflectWait", &BoundAngleAdd::OnReflectWait);
  c.Field("reflectHorizontal", &BoundAngleAdd::reflectHorizontal);
  c.Field("horizontalBound", &BoundAngleAdd::horizontalBound);
  c.Field("reflectVertical", &BoundAngleAdd::reflectVertical);
  c.Field("verticalBound", &BoundAngleAdd::verticalBound);
  c.Field("addAngleAfterDisappear", &BoundAngleAdd::addAngleAfterDisappear);
}

ENGINE_DEFINE_CLASS(BoundPingPong, "BoundPingPong") {
  c.Field("speedMultiX", &BoundPingPong::speedMultiX);
  c.Field("reflectXMulti", &BoundPingPong::reflectXMulti);
  c.Field("speedMultiY", &BoundPingPong::speedMultiY);
  c.Field("reflectYMulti", &BoundPingPong::reflectYMulti);
  c.Field("OnReflectWait", &BoundPingPong::OnReflectWait);
  c.Field("reflectHorizontal", &BoundPingPong::reflectHorizontal);
  c.Field("horizontalBound", &BoundPingPong::horizontalBound);
  c.Field("reflectVertical", &BoundPingPong::reflectVertical);
  c.Field("verticalBound", &BoundPingPong::verticalBound);
}

ENGINE_DEFINE_CLASS(BoundReflect, "BoundReflect") {
  c.Field("angle", &BoundReflect::angle);
  c.Field("reflectHorizontal", &BoundReflect::reflectHorizontal);
  c.Field("horizontalBound", &BoundReflect::horizontalBound);
  c.Field("reflectVertical", &BoundReflect::reflectVertical);
  c.Field("verticalBound", &BoundReflect::verticalBound);
}

namespace {

// Without a collider both corners are the object's position, so its leading and trailing edges
// coincide.
ViewportExtent ExtentOf(const engine::Task& task, const engine::Collider2D* collider) {
  if (!collider) {
    const Vector3 v = MyUtils::WorldPointToFixedViewport(task.transform().position());
    return {v, v};
  }
  const engine::Bounds b = collider->bounds();
  return {MyUtils::WorldPointToFixedViewport(b.min()), MyUtils::WorldPointToFixedViewport(b.max())};
}

// Runs after after `wait` seconds of scaled time (on the game manager), or
// at once; dropped when the task's tree is gone by then.
void AfterWait(engine::Task& task, float wait, std::function<void()> after) {
  // With no wait the callback runs inside this call, so Pause returns with AfterPause already
  // done.
  if (wait <= 0) {
    after();
    return;
  }
  // The callbacks capture their task as a raw pointer, so this reference to the tree decides
  // whether they may still run.
  engine::Ref<engine::BehaviorTreeComponent> tree(task.Owner());
  MyUtils::Invoke(wait, [tree, after = std::move(after)] {
    if (tree) after();
  });
}

void RestartTrees(const std::vector<BehaviorTree*>& trees) {
  for (BehaviorTree* bt : trees) {
    // Pause disabled these trees, so each is enabled again before it is restarted.
    bt->EnableBehavior();
    bt->Restart();
  }
}

}  // namespace

// --- BoundAngleAdd -------------------------------------------------------------

void BoundAngleAdd::OnAwake() {
  collider = GetComponent<engine::Collider2D>();
  _enemyController = GetComponent<EnemyController>();
  _recyclable = GetComponent<RecyclableMainbody>();
  Owner()->settings().pauseWhenDisabled = true;
}

TaskStatus BoundAngleAdd::OnUpdate() {
  CheckBound();
  return TaskStatus::Running;
}

void BoundAngleAdd::CheckBound() {
  const Vector3 dir = HeadingToDirection(angle.Value());
  const ViewportExtent ext = ExtentOf(*this, collider.get());
  const bool after = addAngleAfterDisappear.Value();
  const Vector2 h = horizontalBound.Value();
  const Vector2 v = verticalBound.Value();
  const bool horizontal = reflectHorizontal.Value();
  const bool vertical = reflectVertical.Value();
  // Normally the leading edge is tested, with addAngleAfterDisappear the trailing one. With a
  // right side at 1, an object spanning x 0.9 to 1.05 and moving right fires in the first mode
  // (1.05 >= 1) but in the second only once its left edge reaches 1.
  const bool right = (after ? ext.min.x : ext.max.x) >= h.y && dir.x > 0 && horizontal;
  const bool left = (after ? ext.max.x : ext.min.x) <= h.x && dir.x < 0 && horizontal;
  const bool top = (after ? ext.min.y : ext.max.y) >= v.y && dir.y > 0 && vertical;
  const bool bottom = (after ? ext.max.y : ext.min.y) <= v.x && dir.y < 0 && vertical;
  // Touching two sides in a corner still gives a single pause and a single turn.
  if (!right && !left && !top && !bottom) return;
  Pause();
  // fmod keeps the heading within one turn and keeps its sign: 350 + 30 becomes 20, and -350 - 30
  // becomes -20.
  angle.SetValue(std::fmod(angle.Value() + addAngle, 360.f));
}

// Looks for an enemy first, then an absorbable pick-up, in the same order as Body, so that the
// trees stopped and the object hidden belong together. Anything else has no trees here.
std::vector<BehaviorTree*> BoundAngleAdd::Trees() const {
  if (EnemyController* enemy = _enemyController.get()) return enemy->Bts();
  if (auto* pickup = dynamic_cast<AbsorbablePickup*>(_recyclable.get()))
    return pickup->gameObject().GetComponents<BehaviorTree>();
  return {};
}

engine::GameObject* BoundAngleAdd::Body() const {
  if (EnemyController* enemy = _enemyController.get()) return &enemy->gameObject();
  if (auto* pickup = dynamic_cast<AbsorbablePickup*>(_recyclable.get())) return &pickup->gameObject();
  return nullptr;
}

void BoundAngleAdd::Pause() {
  engine::GameObject* body = Body();
  // Without a body nothing is hidden or scheduled, but CheckBound still turns the heading.
  if (!body) return;
  for (BehaviorTree* bt : Trees()) bt->DisableBehavior();
  body->SetActive(false);
  AfterWait(*this, OnReflectWait.Value(), [this] { AfterPause(); });
}

void BoundAngleAdd::AfterPause() {
  // Looked up again because the body may have been destroyed during the wait.
  engine::GameObject* body = Body();
  if (!body) return;
  // An enemy that plays tree groups restarts the group that plays, not
  // every tree it carries.
  if (EnemyController* enemy = _enemyController.get())
    enemy->RestartTrees();
  else
    RestartTrees(Trees());
  body->SetActive(true);
}

// --- BoundPingPong -------------------------------------------------------------

void BoundPingPong::OnAwake() {
  collider = GetComponent<engine::Collider2D>();
  _enemyController = GetComponent<EnemyController>();
  if (!_enemyController)
    engine::LogError("BoundPingPong \"" + label() + "\" on \"" + gameObject().name() +
                     "\": no EnemyController; it turns its multipliers without restarting any tree");
}

TaskStatus BoundPingPong::OnUpdate() {
  const ViewportExtent ext = ExtentOf(*this, collider.get());
  const Vector2 h = horizontalBound.Value();
  const Vector2 v = verticalBound.Value();
  const float mx = speedMultiX.Value();
  const float my = speedMultiY.Value();
  bool changed = false;
  // A multiplier of 0 matches neither side. The else makes X win in a corner; Y can turn in a
  // later update if its side is still touched.
  if (((ext.max.x >= h.y && mx > 0) || (ext.min.x <= h.x && mx < 0)) && reflectHorizontal.Value()) {
    // The factor may also change the speed: 2 with a factor of -0.5 becomes -1, which moves left
    // and no longer matches the right side.
    speedMultiX.SetValue(mx * reflectXMulti.Value());
    changed = true;
  } else if (((ext.max.y >= v.y && my > 0) || (ext.min.y <= v.x && my < 0)) && reflectVertical.Value()) {
    speedMultiY.SetValue(my * reflectYMulti.Value());
    changed = true;
  }
  if (changed) Pause();
  return TaskStatus::Running;
}

void BoundPingPong::Pause() {
  EnemyController* enemy = _enemyController.get();
  if (!enemy) return;
  for (BehaviorTree* bt : enemy->Bts()) bt->DisableBehavior();
  AfterWait(*this, OnReflectWait.Value(), [this] { AfterPause(); });
}

void BoundPingPong::AfterPause() {
  if (EnemyController* enemy = _enemyController.get()) enemy->RestartTrees();
}

// --- BoundReflect --------------------------------------------------------------

void BoundReflect::OnAwake() {
  collider = GetComponent<engine::Collider2D>();
  if (!ownerEntity) ownerEntity = gameObject().GetComponentInParent<Entity>();
}

TaskStatus BoundReflect::OnUpdate() {
  const Vector3 dir = HeadingToDirection(angle.Value());
  const ViewportExtent ext = ExtentOf(*this, collider.get());
  const Vector2 h = horizontalBound.Value();
  const Vector2 v = verticalBound.Value();
  const bool horizontal = reflectHorizontal.Value();
  const bool vertical = reflectVertical.Value();
  // The normals point into the rectangle, so a negative dot product means the object is heading
  // out through that side.
  auto toward = [&](int side) { return Vector3::Dot(dir, boundNormals[side]) < 0; };
  int normal = -1;  // the index of the side's inward normal
  // The left and right sides are pulled in to at least 0.05 from the screen edge: a bound of 1
  // acts as 0.95, while 0.8 stays 0.8. The top and bottom bounds are used as given.
  if (ext.max.x >= std::min(h.y, 0.95f) && toward(0) && horizontal)
    normal = 0;
  else if (ext.min.x <= std::max(h.x, 0.05f) && toward(1) && horizontal)
    normal = 1;
  else if (ext.max.y >= v.y && toward(2) && vertical)
    normal = 2;
  else if (ext.min.y <= v.x && toward(3) && vertical)
    normal = 3;
  if (normal < 0) return TaskStatus::Running;

  const Vector3 n = boundNormals[normal];
  // Mirrors the heading by removing its part along the normal twice. For dir (0.6, 0.8) at the
  // right side, n is (-1, 0) and the dot product is -0.6, giving (-0.6, 0.8).
  const Vector3 reflected = dir - n * (2 * Vector3::Dot(dir, n));
  // The heading is stored as the signed angle from straight down.
  angle.SetValue(MyUtils::SignedAngle(Vector3::down(), reflected));
  // Indexes 2 and 3 are the top and bottom, so those hits scale by 1.1 and side hits by 0.9.
  if (Entity* entity = ownerEntity.get()) entity->TweenScale(normal >= 2 ? 1.1f : 0.9f, 0.3f, false);
  return TaskStatus::Running;
}

}  // namespace game
