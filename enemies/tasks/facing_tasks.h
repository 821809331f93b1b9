#pragma once
// Tasks that turn things rather than move them.
// - FaceAngle turns an entity's visuals (the first child of its sprite root)
//   to a heading while it runs, and back to 0 when it starts and ends.
// - FaceTowards2D keeps a marker (a child of the object it circles) on a
//   circle of radius around its parent, on the side of a target.
// - RotateAngle turns a transform by targetAngleAbs degrees at rotateSpeed
//   degrees a second of scaled time (the tree's speed does not count), the
//   last step shortened so the whole turn is exact, then succeeds. An
//   interrupted turn goes on from where it stood the next time.
#include "engine/behavior_tree_task.h"
#include "engine/object.h"
#include "enemies/task_base.h"

namespace game {

class Entity;

class FaceAngle : public GameAction {
  ENGINE_CLASS(FaceAngle, GameAction)

  engine::SharedBool isEnabled = true;
  engine::SharedFloat angle;

  engine::Ref<Entity> ownerEntity;

  void OnAwake() override;
  void OnStart() override { SetAngle(0); }
  engine::TaskStatus OnUpdate() override;
  void OnEnd() override { SetAngle(0); }
  void SetAngle(float value);
  // The first child of the owner entity's sprite root; null without either.
  engine::Transform* GetTargetTransform() const;
};

class FaceTowards2D : public GameAction {
  ENGINE_CLASS(FaceTowards2D, GameAction)

  engine::SharedGameObject surroundObject;
  engine::SharedGameObject target;
  engine::SharedFloat radius;

  engine::TaskStatus OnUpdate() override;
  // The target's position, or the marker's own without a target.
  engine::Vector3 GetTargetPosition() const;
};

class RotateAngle : public GameAction {
  ENGINE_CLASS(RotateAngle, GameAction)

  engine::SharedGameObject targetGameObject;
  engine::SharedTransform targetTransform;
  engine::SharedFloat targetAngleAbs;
  engine::SharedFloat rotateSpeed;
  engine::SharedBool isClockwise = true;
  engine::SharedVector3 rotateAxis = engine::Vector3{0, 0, 1};

  float totalAngle = 0;

  engine::TaskStatus OnUpdate() override;
  // targetGameObject's transform, else targetTransform, else the tree's own.
  engine::Transform* GetTargetTransform() const;
};

}  // namespace game
