/*
 * Answers a task's questions about its owner tree and moves the tree's object for it. Most answers
 * need the game's own tree type, so under a plain runtime tree a task has no enemy and may move
 * freely; the speed is read from any owner tree.
 */
#include "enemies/task_base.h"

#include "core/my_utils.h"
#include "enemies/behavior_tree_component.h"
#include "enemies/bt_enemy_link.h"

namespace game {

ENGINE_DEFINE_CLASS(GameAction, "GameAction") {}
ENGINE_DEFINE_CLASS(GameConditional, "GameConditional") {}

BehaviorTree* OwnerTree(const engine::Task& task) { return dynamic_cast<BehaviorTree*>(task.Owner()); }

float TreeSpeed(const engine::Task& task) { return task.Owner() ? task.Owner()->speed : 1.f; }

bool CanMove(const engine::Task& task) {
  BehaviorTree* bt = OwnerTree(task);
  return bt ? bt->CanBtMove() : true;
}

void MoveOwner(const engine::Task& task, engine::Vector3 delta) {
  if (!task.Owner()) return;
  BehaviorTree* bt = OwnerTree(task);
  if (BtEnemyLink* enemy = bt ? bt->enemyLink() : nullptr)
    enemy->BtMove(delta);
  else
    task.transform().Translate(delta);
}

engine::Vector3 HeadingToDirection(float degrees) {
  // A turn of 90 degrees takes (0, -1, 0) to (1, 0, 0). DirectionToHeading measures from the same
  // zero vector, so the two must change together.
  return (engine::Quaternion::Euler(0, 0, degrees) * engine::Vector3{0, -1, 0}).normalized();
}

float DirectionToHeading(engine::Vector3 direction) { return MyUtils::SignedAngle(engine::Vector3{0, -1, 0}, direction); }

EnemyController* GameAction::Enemy() const {
  BehaviorTree* bt = Bt();
  return bt ? bt->enemyController() : nullptr;
}

EnemyController* GameConditional::Enemy() const {
  BehaviorTree* bt = Bt();
  return bt ? bt->enemyController() : nullptr;
}

}  // namespace game
