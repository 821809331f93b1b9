#pragma once
// Tasks that move the tree's object: along a heading, along a designer path,
// by separate x and y speeds, to a viewport point, toward a target, sideways,
// in a straight line that wraps once, and from the bottom of the screen back
// to the top. Movement goes through the enemy when the tree has one (so it
// flips to face its way), else translates the object in world space.
//
// Speeds are world units per second; a step is speed × speedMultiplier ×
// the scaled frame time × the tree's speed, unless a task says otherwise.
// The movers with a speedUpViewportY double their step while the object
// stands above that fixed-viewport height (0.9 by default, 0.7 for
// MoveTowards). None of these tasks ends by itself unless it says so.
#include <memory>

#include "engine/behavior_tree_task.h"
#include "engine/math.h"
#include "enemies/task_base.h"
#include "run/spawn_grid.h"
#include "stage/spline.h"

namespace game {

// A tree variable holding a movement path ("MovePath", written by the
// spawner). Its data kind is "Path".
using SharedPath = engine::SharedField<std::shared_ptr<EnemyPath>>;

// Moves along a heading in degrees (0 down, 90 right). The heading in use
// lives in storeAngle, normally a tree variable the bound tasks also turn:
// it is drawn at each start and restart as angle plus a random addition
// (optionally mirrored), and read again at every update, plus
// updateAngleAdd (signed by the mirroring). Without a storeAngle the drawn
// heading is used, and an error is logged when the tree loads.
class MoveByAngle : public GameAction {
  ENGINE_CLASS(MoveByAngle, GameAction)

  engine::SharedBool checkCanMove = true;
  engine::SharedFloat speed;
  engine::SharedFloat speedMultiplier = 1.f;
  engine::SharedFloat angle;
  engine::SharedFloat updateAngleAdd = 0.f;
  engine::SharedVector2 randomAngleAdd;
  engine::SharedBool useRandomInvert = false;
  engine::SharedFloat storeAngle;
  engine::SharedBool isCorrectedDir = false;
  engine::SharedFloat speedUpViewportY = 0.9f;
  engine::SharedVector3 writeDirection;
  engine::SharedBool useRotationByAngle = false;

  float moveAngle = 0;
  float invertSign = 1;

  void OnAwake() override;
  void OnStart() override { Reset(); }
  void OnBehaviorRestart() override { Reset(); }
  engine::TaskStatus OnUpdate() override;
  void Reset();
};

// Follows the path's spline, looping, offset on x or y by where the object
// stood against the path's middle when it first took the path. A path of
// fewer than 3 waypoints (or none) leaves it running in place; a path of
// zero length holds the object on its point.
class MoveByPath : public GameAction {
  ENGINE_CLASS(MoveByPath, GameAction)

  engine::SharedBool checkCanMove = true;
  engine::SharedFloat speed;
  engine::SharedFloat speedMultiplier = 1.f;
  SharedPath path;
  engine::SharedBool useFaceMoveDir = false;

  std::unique_ptr<CatmullRom> crPath;
  float curPercentage = 0;
  engine::Vector3 offset;

  void OnStart() override { Reset(); }
  void OnBehaviorRestart() override { Reset(); }
  engine::TaskStatus OnUpdate() override;
  void Reset() { curPercentage = 0; }

 private:
  // The path the spline was made from; a new path makes a new spline.
  const EnemyPath* builtFrom_ = nullptr;
};

// Moves by (speedMultiX, −speedMultiY) × speed, not normalised: a positive
// y multiplier moves down. Always held still while the tree may not move.
class MoveByXySpd : public GameAction {
  ENGINE_CLASS(MoveByXySpd, GameAction)

  engine::SharedFloat speed;
  engine::SharedFloat speedMultiX = 1.f;
  engine::SharedFloat speedMultiY = 1.f;
  engine::SharedFloat speedUpViewportY = 0.9f;

  engine::TaskStatus OnUpdate() override;
};

// Once the object has sunk to viewport height disappearBound it is put back
// at height appearBound of the widest viewport (x and z kept); the result
// is then Success, Failure or Running as the flags say.
class MoveLoop : public GameAction {
  ENGINE_CLASS(MoveLoop, GameAction)

  engine::SharedBool returnSuccessOnMove = false;
  engine::SharedBool returnFailureOnMove = false;
  engine::SharedFloat disappearBound = 0.f;
  engine::SharedFloat appearBound = 1.f;

  engine::TaskStatus OnUpdate() override;
};

// Moves sideways toward the wider half of the screen for duration seconds
// of tree time, then succeeds. An interrupted run keeps its direction and
// time for the next start.
class MoveSideways : public GameAction {
  ENGINE_CLASS(MoveSideways, GameAction)

  engine::SharedFloat moveSpeed;
  engine::SharedFloat speedMultiplier = 1.f;
  engine::SharedFloat duration = 1.f;

  float timer = 0;
  engine::Vector3 moveDir;

  engine::TaskStatus OnUpdate() override;
};

// Eases another object (target) from where it stood at the start to a
// fixed-viewport point over moveTime seconds of scaled time (the tree's
// speed does not count), then places it there and succeeds. An empty
// easeCurve eases linearly; without a target it logs an error and succeeds.
class MoveToMaxViewportPos : public GameAction {
  ENGINE_CLASS(MoveToMaxViewportPos, GameAction)

  engine::SharedGameObject target;
  engine::SharedFloat moveTime;
  engine::SharedFloat viewportPosX = 0.5f;
  engine::SharedFloat viewportPosY = 0.5f;
  engine::SharedAnimationCurve easeCurve;

  float timer = 0;
  engine::Vector3 curPos;

  void OnStart() override;
  engine::TaskStatus OnUpdate() override;
};

// Goes to a point drawn in the viewport ranges at each start and restart;
// succeeds within arriveDistance of it.
class MoveToViewport : public GameAction {
  ENGINE_CLASS(MoveToViewport, GameAction)

  engine::SharedBool checkCanMove = true;
  engine::SharedFloat moveSpeed;
  engine::SharedFloat speedMultiplier = 1.f;
  engine::SharedFloat arriveDistance = 0.5f;
  engine::SharedVector2 horizontalRange = engine::Vector2{0.5f, 0.5f};
  engine::SharedVector2 verticalRange = engine::Vector2{0.75f, 0.75f};

  engine::Vector3 targetViewport;
  engine::Vector3 targetPosition;

  void OnStart() override { Reset(); }
  void OnBehaviorRestart() override { Reset(); }
  engine::TaskStatus OnUpdate() override;
  void Reset();
};

// Goes toward the target (or targetPosition without one) without passing
// it; succeeds within arriveDistance.
class MoveTowards : public GameAction {
  ENGINE_CLASS(MoveTowards, GameAction)

  engine::SharedGameObject target;
  engine::SharedVector3 targetPosition;
  engine::SharedFloat moveSpeed;
  engine::SharedFloat speedMultiplier = 1.f;
  engine::SharedFloat arriveDistance;
  engine::SharedFloat speedUpViewportY = 0.7f;
  engine::SharedBool useSpeedUpAboveY = true;

  engine::TaskStatus OnUpdate() override;
};

// Goes toward the target (or targetPosition) for duration seconds of tree
// time, then succeeds; arriving does not end it. The speed-up doubles the
// step after it was cut to the remaining distance, so near the destination
// the object may pass it.
class MoveTowardsByTime : public GameAction {
  ENGINE_CLASS(MoveTowardsByTime, GameAction)

  engine::SharedGameObject target;
  engine::SharedVector3 targetPosition;
  engine::SharedFloat moveSpeed;
  engine::SharedFloat speedMultiplier = 1.f;
  engine::SharedFloat duration = 1.f;
  engine::SharedFloat speedUpViewportY = 0.9f;

  float timer = 0;

  void OnBehaviorRestart() override { timer = 0; }
  engine::TaskStatus OnUpdate() override;
};

// Moves along targetDirection (not normalised) for moveDuration seconds of
// scaled time (the tree's speed does not count). The first time in a run
// the object leaves the screen on the right, the bottom or the left it
// re-enters at the mirrored point of the widest viewport, pulled back by
// one direction.
class MoveTowardsDirLoop : public GameAction {
  ENGINE_CLASS(MoveTowardsDirLoop, GameAction)

  engine::SharedVector3 targetDirection;
  engine::SharedFloat moveSpeed;
  engine::SharedFloat speedMultiplier = 1.f;
  engine::SharedFloat moveDuration;

  float timer = 0;
  bool isLooped = false;

  void OnStart() override;
  engine::TaskStatus OnUpdate() override;
};

}  // namespace game
