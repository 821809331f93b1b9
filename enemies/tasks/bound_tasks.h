#pragma once
// Tasks that keep an object moving under another task inside a rectangle of
// the screen. Each runs beside a mover in the same tree, watches the
// object's extent in fixed-viewport units every update (its 2D collider's
// bounds, or its position without one) and, when the object touches a side
// while moving toward it, changes the mover's shared variable:
// - BoundAngleAdd turns the heading by addAngle, hides the object and
//   brings it back with restarted trees (after OnReflectWait seconds);
// - BoundPingPong flips the sign of one speed multiplier and restarts the
//   trees;
// - BoundReflect mirrors the heading off the side at once and squashes the
//   sprite, interrupting nothing.
// A horizontal bound (x, y) is the left side at viewport x = x and the right
// side at x = y; a vertical bound (x, y) the bottom at y = x and the top at
// y = y. All three run until their tree ends them.
#include <vector>

#include "engine/behavior_tree_task.h"
#include "engine/collider2d.h"
#include "engine/math.h"
#include "engine/object.h"
#include "enemies/task_base.h"

namespace game {

class AbsorbablePickup;
class BehaviorTree;
class Entity;
class RecyclableMainbody;

// The object's extent on the fixed viewport: lower-left and upper-right.
struct ViewportExtent {
  engine::Vector3 min;
  engine::Vector3 max;
};

class BoundAngleAdd : public GameAction {
  ENGINE_CLASS(BoundAngleAdd, GameAction)

  engine::SharedFloat angle;
  float addAngle = 0;
  engine::SharedFloat OnReflectWait = 0.f;
  engine::SharedBool reflectHorizontal;
  engine::SharedVector2 horizontalBound = engine::Vector2{0, 1};
  engine::SharedBool reflectVertical;
  engine::SharedVector2 verticalBound = engine::Vector2{0, 1};
  // Count a side only once the whole object has passed it.
  engine::SharedBool addAngleAfterDisappear = false;

  engine::Ref<engine::Collider2D> collider;
  engine::Ref<EnemyController> _enemyController;
  engine::Ref<RecyclableMainbody> _recyclable;

  // Also lets the tree pause, not stop, while its object is hidden.
  void OnAwake() override;
  engine::TaskStatus OnUpdate() override;
  void CheckBound();
  // Hides the enemy (or the absorbable pick-up) with its trees stopped and
  // schedules AfterPause.
  void Pause();
  // Brings it back with its trees restarted from their roots (for an enemy
  // that plays tree groups, the trees of the group that plays).
  void AfterPause();

 private:
  std::vector<BehaviorTree*> Trees() const;
  engine::GameObject* Body() const;
};

class BoundPingPong : public GameAction {
  ENGINE_CLASS(BoundPingPong, GameAction)

  engine::SharedFloat speedMultiX;
  engine::SharedFloat reflectXMulti = -1.f;
  engine::SharedFloat speedMultiY;
  engine::SharedFloat reflectYMulti = -1.f;
  engine::SharedFloat OnReflectWait = 0.f;
  engine::SharedBool reflectHorizontal;
  engine::SharedVector2 horizontalBound = engine::Vector2{0, 1};
  engine::SharedBool reflectVertical;
  engine::SharedVector2 verticalBound = engine::Vector2{0, 1};

  engine::Ref<engine::Collider2D> collider;
  engine::Ref<EnemyController> _enemyController;

  void OnAwake() override;
  engine::TaskStatus OnUpdate() override;
  // Stops the enemy's trees (it stays shown) and schedules AfterPause.
  void Pause();
  // Enables and restarts the enemy's trees (for an enemy that plays tree
  // groups, the trees of the group that plays).
  void AfterPause();
};

class BoundReflect : public GameAction {
  ENGINE_CLASS(BoundReflect, GameAction)

  engine::SharedFloat angle;
  engine::SharedBool reflectHorizontal;
  engine::SharedVector2 horizontalBound = engine::Vector2{0, 1};
  engine::SharedBool reflectVertical;
  engine::SharedVector2 verticalBound = engine::Vector2{0, 1};

  // Left, right, down, up.
  engine::Vector3 boundNormals[4] = {engine::Vector3::left(), engine::Vector3::right(), engine::Vector3::down(),
                                     engine::Vector3::up()};
  engine::Ref<engine::Collider2D> collider;
  engine::Ref<Entity> ownerEntity;

  void OnAwake() override;
  engine::TaskStatus OnUpdate() override;
};

}  // namespace game
