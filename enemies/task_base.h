#pragma once
// Bases of the game's behaviour-tree tasks and the rules they share.
// - Action tasks derive from GameAction, conditional tasks from
//   GameConditional.
// - Designer fields are mostly shared fields (engine/behavior_tree_task.h):
//   a constant or a binding to a tree variable of the same kind; the
//   constructor gives the defaults; private state starts at zero, false or
//   empty.
// - The owner tree is the game's BehaviorTree: its speed, its enemy and its
//   move permission are read through it. Components of the owner are looked
//   up on the tree's object in the awake step.
// - Movement goes through the enemy when the tree has one (so it flips to
//   face its way), else translates the tree's object in world space; tasks
//   with a checkCanMove field hold still (and keep running) while CanMove()
//   is false.
// - Time: timers that follow the tree's tempo use DeltaTime() (scaled frame
//   time times the tree's speed); the others FrameDeltaTime().
// - Headings are degrees about z from straight down: 0 down, 90 right (+x),
//   -90 left, 180 up.
// - A moving, watching or waiting task returns Running until its goal is met
//   and finishes with Success; Failure only where a task says so.
// - State drawn at random or built up by progress is drawn again in the
//   start step and in OnBehaviorRestart, so a restarted tree begins afresh.
// - No task reacts to OnPause: an enemy is paused by disabling its trees and
//   resumed by enabling and restarting them, so a task sees a pause as an
//   interruption followed by a fresh start.
#include "engine/behavior_tree_task.h"
#include "engine/math.h"

namespace game {

class BehaviorTree;
class EnemyController;

// The tree that owns a task as the game's tree; null for a plain runtime tree.
BehaviorTree* OwnerTree(const engine::Task& task);
// The owner tree's speed (1 without a tree).
float TreeSpeed(const engine::Task& task);
// Whether the owner tree may move its object (true without an enemy).
bool CanMove(const engine::Task& task);
// Moves the owner tree's object by a world delta, through its enemy when it
// has one.
void MoveOwner(const engine::Task& task, engine::Vector3 delta);
// The direction of a heading: straight down turned by degrees about z.
engine::Vector3 HeadingToDirection(float degrees);
// The heading of a direction: the signed angle from straight down, positive
// toward +x.
float DirectionToHeading(engine::Vector3 direction);

class GameAction : public engine::Action {
  ENGINE_CLASS(GameAction, engine::Action)

  BehaviorTree* Bt() const { return OwnerTree(*this); }
  float TreeSpeed() const { return game::TreeSpeed(*this); }
  bool CanMove() const { return game::CanMove(*this); }
  EnemyController* Enemy() const;
  void Move(engine::Vector3 delta) const { MoveOwner(*this, delta); }

 protected:
  GameAction() = default;
};

class GameConditional : public engine::Conditional {
  ENGINE_CLASS(GameConditional, engine::Conditional)

  BehaviorTree* Bt() const { return OwnerTree(*this); }
  float TreeSpeed() const { return game::TreeSpeed(*this); }
  bool CanMove() const { return game::CanMove(*this); }
  EnemyController* Enemy() const;

 protected:
  GameConditional() = default;
};

}  // namespace game
