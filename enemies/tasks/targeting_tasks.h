#pragma once
// Tasks that find where an enemy should go or aim, read values into the
// tree's variables, and watch the enemy against the screen. The player is
// the game manager's; screen positions use the camera controller's fixed
// viewport ((0, 0) bottom left, (1, 1) top right).
//
// Where the player (or a target) is missing the tasks give a defined
// result, said at each class: the finders that answer at once aim straight
// down, and the ones that must wait for a player keep running.
#include "engine/behavior_tree_task.h"
#include "engine/object.h"
#include "enemies/task_base.h"

namespace game {

class Health;
class RecyclableMainbody;

// Spreads enemies over vertical strips of the play field: picks one of the
// least crowded strips minDistance .. maxDistance strips away from its own,
// a random x inside it and a random viewport height in viewportY, claims
// that point in the level's area registry (withdrawing its own claim first)
// and writes it to targetPosition. Running while no strip qualifies (also
// without a level manager or with fewer than one strip). With both
// distances 0 the x is 0.
class FindAreaPosition : public GameAction {
  ENGINE_CLASS(FindAreaPosition, GameAction)

  engine::SharedVector3 targetPosition;
  engine::SharedInt totalArea = 3;
  engine::SharedInt minDistance = 1;
  engine::SharedInt maxDistance = 2;
  engine::SharedVector2 viewportY = engine::Vector2{1, 1};

  engine::TaskStatus OnUpdate() override;
};

// A heading back into the play field, in degrees from world right: from
// beside the screen down and inward, from above straight down, low on the
// screen a shallow rise to either side, else toward the player give or
// take 20° (straight down without a player).
class FindCrossPosition : public GameAction {
  ENGINE_CLASS(FindCrossPosition, GameAction)

  engine::SharedFloat targetAngle;

  engine::TaskStatus OnUpdate() override;
};

// The direction to the player (away with isBackwards) and its heading from
// straight down; straight down without a player.
class FindDirectionTowards : public GameAction {
  ENGINE_CLASS(FindDirectionTowards, GameAction)

  engine::SharedVector3 resultDireciton;
  engine::SharedFloat resultAngle;
  engine::SharedBool isBackwards = false;

  engine::TaskStatus OnUpdate() override;
};

// A random point near the target (near the tree's object without one).
class FindPositionNear : public GameAction {
  ENGINE_CLASS(FindPositionNear, GameAction)

  engine::SharedGameObject target;
  engine::SharedVector2 xRange;
  engine::SharedVector2 yRange;
  engine::SharedVector3 resultPosition;

  engine::TaskStatus OnUpdate() override;
};

// The point distance units from the tree's object toward the target (or
// targetPosition); the object's own position when the goal is on it.
class FindPositionTowards : public GameAction {
  ENGINE_CLASS(FindPositionTowards, GameAction)

  engine::SharedGameObject target;
  engine::SharedVector3 targetPosition;
  engine::SharedVector3 resultPosition;
  engine::SharedFloat distance;

  engine::TaskStatus OnUpdate() override;
};

// Running until there is a player, then writes its object to target.
class FindTarget : public GameAction {
  ENGINE_CLASS(FindTarget, GameAction)

  engine::SharedGameObject target;

  engine::TaskStatus OnUpdate() override;
};

// The distance to the target plus extraDistance; always Success, and
// without a target it writes nothing.
class DistanceTo : public GameAction {
  ENGINE_CLASS(DistanceTo, GameAction)

  engine::SharedGameObject target;
  engine::SharedFloat extraDistance;
  engine::SharedFloat resultDistance;

  engine::TaskStatus OnUpdate() override;
};

class GetSelf : public GameAction {
  ENGINE_CLASS(GetSelf, GameAction)

  engine::SharedGameObject target;

  engine::TaskStatus OnUpdate() override;
};

// Current over maximum hit points of the tree's object (0 for a maximum of
// 0); Failure without a Health.
class GetHpAmount : public GameAction {
  ENGINE_CLASS(GetHpAmount, GameAction)

  engine::SharedFloat storeValue = 1.f;

  engine::Ref<Health> health;

  void OnAwake() override;
  engine::TaskStatus OnUpdate() override;
};

// The world point of a widest-viewport point on the play plane.
class GetViewportPosition : public GameAction {
  ENGINE_CLASS(GetViewportPosition, GameAction)

  engine::SharedVector3 targetPosition;
  engine::SharedVector3 viewport;

  engine::TaskStatus OnUpdate() override;
};

// Watches an enemy sink to viewport height checkBound. Looping, it hides
// (with an effect), pauses and after disappearDelay comes back (with an
// effect) at its birth position after appearDelay more; else it despawns
// (an enemy without its hit points noticing, any other pooled object as
// such; anything else is left alone). Always Running.
class CheckBound : public GameAction {
  ENGINE_CLASS(CheckBound, GameAction)

  engine::SharedTransform disappearFx;
  engine::SharedFloat disappearFxScale = 1.f;
  engine::SharedTransform appearFx;
  engine::SharedFloat appearFxScale = 1.f;
  engine::SharedBool isLoop;
  engine::SharedFloat checkBound = 0.f;
  engine::SharedFloat disappearDelay = 0.3f;
  engine::SharedFloat appearDelay = 0.1f;

  engine::Ref<EnemyController> _enemyController;
  engine::Ref<RecyclableMainbody> _recyclable;

  // Also lets the tree pause, not stop, while its object is hidden.
  void OnAwake() override;
  engine::TaskStatus OnUpdate() override;
  void Reappear();
};

// Watches an enemy leave the screen entirely: then Failure with
// stopWhenOffScreen, else it hides, pauses and reappears at its birth
// position after appearDelay (Running). A tree without an enemy watches its
// object's position and is never hidden.
class CheckOffScreen : public GameAction {
  ENGINE_CLASS(CheckOffScreen, GameAction)

  engine::SharedFloat appearDelay = 0.1f;
  engine::SharedBool stopWhenOffScreen = false;

  engine::Ref<EnemyController> _enemyController;

  void OnAwake() override;
  engine::TaskStatus OnUpdate() override;
};

// Succeeds once the object crosses a viewport line drawn at each start in
// checkXValue (x, with isCheckXNotY) or checkYValue (y): leftward with
// isCheckLeft, else rightward; upward with isCheckAbove, else downward. A
// maxCheckTime above 0 also ends it after that many seconds.
class CheckViewport : public GameAction {
  ENGINE_CLASS(CheckViewport, GameAction)

  engine::SharedVector2 checkXValue;
  engine::SharedVector2 checkYValue;
  engine::SharedBool isCheckXNotY;
  engine::SharedBool isCheckLeft;
  engine::SharedBool isCheckAbove;
  engine::SharedFloat maxCheckTime = -1.f;

  float timer = 0;
  float viewportView = 0;

  void OnStart() override;
  engine::TaskStatus OnUpdate() override;
};

// Holds its tree while the player counter-shoots or holds 1000 AP or more;
// Success otherwise (also without a player).
class CheckPlayerState : public GameAction {
  ENGINE_CLASS(CheckPlayerState, GameAction)

  engine::TaskStatus OnUpdate() override;
};

}  // namespace game
