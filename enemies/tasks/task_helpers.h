#pragma once
// Small helpers the game's tasks share: where the tree's object stands on
// the screen, the speed-up near the top, reading a scene object from a
// shared field, the engine's random numbers and the run's player.
#include "core/my_utils.h"
#include "engine/behavior_tree.h"
#include "engine/behavior_tree_task.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/math.h"
#include "run/game_manager.h"

namespace game::tasks {

// The fixed-viewport position of the tree's object.
inline engine::Vector3 OwnerViewport(const engine::Task& task) {
  return MyUtils::WorldPointToFixedViewport(task.transform().position());
}

// A step doubled while the tree's object stands above viewport height y.
inline float SpeedUpAbove(const engine::Task& task, float step, float viewportY) {
  return OwnerViewport(task).y > viewportY ? step * 2 : step;
}

// The scene object a shared field holds; null when absent, unset or gone.
inline engine::GameObject* ObjectOf(const engine::SharedGameObject& field) { return field.Value().get(); }

// The engine's generator, through the task's tree.
inline engine::Random& Rng(const engine::Task& task) { return task.Owner()->engine().random(); }

// The run's player; null outside a run or before it is made.
inline PlayerController* Player() {
  GameManager* gm = GameManager::Instance();
  return gm ? gm->Player.get() : nullptr;
}

}  // namespace game::tasks
