#pragma once
// The tasks with which enemies attack: one bullet (CommonShoot), one
// explosion (CommonBomb), a small summoned wave (CommonSummon), air drops at
// the player, over an area or along a path (AirDropAction, AirDropByArea,
// AirDropPath), warning lines along a coming attack (DrawLineDirection,
// DrawLineDirectionNonLoop), and the gate that rations enemy shots
// (CanShoot).
//
// Templates: a task takes its bullet, bomb or drop from the override
// template in its shared field when that holds one with the needed
// component, else the default template set on the task; a task left with
// no template logs an error and succeeds without firing. The owner entity
// is the Entity on the tree's object or its parents; the player is the game
// manager's. Firing tasks succeed in their first update.
#include <memory>
#include <string>

#include "engine/behavior_tree_task.h"
#include "engine/material.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/renderer.h"
#include "enemies/task_base.h"
#include "enemies/tasks/movement_tasks.h"
#include "stage/spline.h"

namespace game {

class AirDropController;
class BombController;
class BulletController;
class Entity;
class Health;

class CommonShoot : public GameAction {
  ENGINE_CLASS(CommonShoot, GameAction)

  engine::SharedBool shootAim;
  engine::SharedBool keepAiming;
  engine::SharedBool bulletAim;
  engine::SharedVector3 notAimDir;
  engine::SharedBool useLocalDir;
  engine::SharedGameObject overrideBulletPrefab;
  engine::Ref<BulletController> defaultBulletPrefab;
  engine::SharedBool isCorrectedDir = false;

  engine::Ref<BulletController> bullet;
  engine::Ref<Entity> ownerEntity;
  engine::Ref<Health> playerHealth;

  void OnAwake() override;
  void OnStart() override;
  engine::TaskStatus OnUpdate() override;
};

class CommonBomb : public GameAction {
  ENGINE_CLASS(CommonBomb, GameAction)

  engine::SharedGameObject overrideBombPrefab;
  engine::Ref<BombController> defaultBombPrefab;

  engine::Ref<BombController> bomb;
  engine::Ref<Entity> ownerEntity;

  void OnAwake() override;
  void OnStart() override;
  engine::TaskStatus OnUpdate() override;
};

// Spawns a compact-notation wave of up to three enemy kinds, named by their
// templates, with coins. Running while the run has no enemy spawner.
class CommonSummon : public GameAction {
  ENGINE_CLASS(CommonSummon, GameAction)

  engine::SharedGameObject enemyA;
  engine::SharedGameObject enemyB;
  engine::SharedGameObject enemyC;
  engine::SharedString spawnTempo;

  engine::TaskStatus OnUpdate() override;
};

// Rations enemy shots: while the living enemies would fire more (their
// rows' shoot quantities) than the wave allows (its shoot capacity), each
// enemy kind of a wave shoots capacity times out of every quantity checks,
// spread evenly, the first check passing. Enemies whose row has no shoot
// quantity are not rationed; a tree without an enemy or a row fails.
class CanShoot : public GameConditional {
  ENGINE_CLASS(CanShoot, GameConditional)

  engine::Ref<EnemyController> _enemyController;

  void OnAwake() override;
  engine::TaskStatus OnUpdate() override;
  // One check of the ration of quantity and capacity, counted under caller.
  static bool Ration(int quantity, int capacity, const std::string& caller);
};

class AirDropAction : public GameAction {
  ENGINE_CLASS(AirDropAction, GameAction)

  engine::SharedVector3 dir;
  engine::SharedBool useFollowDrop;
  engine::SharedGameObject airDropPrefab;
  engine::Ref<AirDropController> defaultAirDropPrefab;
  engine::SharedGameObject trackingTarget;

  engine::Ref<AirDropController> airDrop;

  void OnAwake() override;
  engine::TaskStatus OnUpdate() override;
};

// Drops on airDropNum cells of a grid laid over a viewport rectangle, a
// random point in each, airDropInterval seconds apart (shortened by the
// enemy's speed). Later drops are delayed calls on the owner entity and are
// dropped when it is deactivated first. An enemy at speed 0 drops at the
// intervals of speed 1.
class AirDropByArea : public GameAction {
  ENGINE_CLASS(AirDropByArea, GameAction)

  engine::SharedInt airDropNum;
  engine::SharedRect viewportRect;
  engine::SharedVector2 gridSize;
  engine::SharedVector2 minDistance;
  engine::SharedGameObject airDropPrefab;
  engine::Ref<AirDropController> defaultAirDropPrefab;
  engine::SharedFloat airDropInterval = 0.f;

  engine::Ref<AirDropController> airDrop;
  engine::Ref<Entity> ownerEntity;

  void OnAwake() override;
  engine::TaskStatus OnUpdate() override;
};

// Drops numOfDrops times along a path whose points are offsets from the
// start (the player, or the tree's object plus dir): the first at once,
// the others staggered over totalDropTime by timeCurve, placed by
// pathPosCurve. A single drop uses curve time 0; without a path every drop
// falls on the start.
class AirDropPath : public GameAction {
  ENGINE_CLASS(AirDropPath, GameAction)

  engine::SharedBool toTargetTogather;
  SharedPath path;
  engine::SharedFloat totalDropTime;
  engine::SharedAnimationCurve timeCurve;
  engine::SharedInt numOfDrops = 2;
  engine::SharedAnimationCurve pathPosCurve;
  engine::SharedVector3 dir;
  engine::SharedBool useAimDrop;
  engine::SharedGameObject initialAirDropPrefab;
  engine::SharedGameObject laterAirDropPrefab;
  engine::SharedFloat laterAirDropWaitTime = 0.f;
  engine::Ref<AirDropController> defaultInitialAirDropPrefab;
  engine::Ref<AirDropController> defaultLaterAirDropPrefab;

  engine::Ref<AirDropController> initialAirDrop;
  engine::Ref<AirDropController> laterAirDrop;
  int dropped = 0;
  engine::Vector3 dropInitialPos;
  std::unique_ptr<CatmullRom> crPath;

  void OnAwake() override;
  void OnStart() override;
  engine::TaskStatus OnUpdate() override;
  void DropAtIndex(int index);
  // One drop at a path fraction: the initial template first, the later one
  // (after laterAirDropWaitTime) from then on.
  void DropAtPath(float percentage);

 private:
  void BuildPath();
  const EnemyPath* builtFrom_ = nullptr;
};

// A warning line from the enemy along direction that grows at moveSpeed and
// re-enters from the opposite edge once it leaves the screen on the right,
// the bottom or the left (a portal marks the entry). Running until its tree
// ends it; after duration the lines stay as drawn.
class DrawLineDirection : public GameAction {
  ENGINE_CLASS(DrawLineDirection, GameAction)

  engine::SharedVector3 direction;
  engine::Vector2 lineWidth;
  engine::SharedFloat moveSpeed;
  engine::SharedFloat duration;
  engine::Color lineStartColor = engine::Color::white();
  engine::Color lineEndColor = engine::Color::white();
  engine::Ref<engine::Material> lineMaterial;
  engine::TransformRef portalPrefab;

  engine::Ref<engine::LineRenderer> lineFromOwner;
  engine::Ref<engine::LineRenderer> loopLineToTargetPos;
  float timer = 0;
  engine::Vector3 lineFromOwnerEndPos;
  engine::Vector3 loopLineStartPos;

  void OnAwake() override;
  void OnStart() override;
  engine::TaskStatus OnUpdate() override;
  void OnEnd() override;
};

// A line that grows from the enemy up to maxLength during moveDuration,
// stays for stayDuration (tree time), then vanishes and succeeds.
class DrawLineDirectionNonLoop : public GameAction {
  ENGINE_CLASS(DrawLineDirectionNonLoop, GameAction)

  engine::SharedVector3 direction = engine::Vector3{0, -1, 0};
  engine::SharedBool isCorrectedDir = true;
  engine::SharedFloat moveSpeed;
  engine::SharedFloat moveDuration;
  engine::SharedFloat stayDuration;
  engine::SharedFloat maxLength = 100.f;
  engine::SharedFloat startWidth = 0.1f;
  engine::SharedFloat endWidth = 0.1f;
  engine::SharedAnimationCurve startWidthCurve = engine::AnimationCurve::Linear(0, 1, 1, 1);
  engine::SharedAnimationCurve endWidthCurve = engine::AnimationCurve::Linear(0, 1, 1, 1);
  engine::SharedColor color1 = engine::Color::red();
  engine::SharedColor color0 = engine::Color::white();
  engine::SharedAnimationCurve startColorCurve = engine::AnimationCurve::Linear(0, 1, 1, 1);
  engine::SharedAnimationCurve endColorCurve = engine::AnimationCurve::Linear(0, 1, 1, 1);
  engine::Ref<engine::Material> material;

  engine::Ref<engine::LineRenderer> lineFromOwner;
  float timer = 0;
  float currLength = 0;

  void OnAwake() override;
  void OnStart() override;
  engine::TaskStatus OnUpdate() override;
  void OnEnd() override;
  void Reset();
};

}  // namespace game
