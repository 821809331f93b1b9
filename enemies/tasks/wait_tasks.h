#pragma once
// Tasks that hold a branch of a tree until something happens in the run:
// a container absorbed whole, AP charged, a drag long enough, the steering
// area pressed, a dialog line reached, a mini task done, a named event, the
// object inside a screen window, or the move permission. Each returns
// Running while it waits and Success once its condition holds; none fails.
//
// Event-driven tasks only raise a flag in their handler; their next update
// turns it into Success.
// - WaitForDialogState and WaitForMiniTask listen from the tree's load for
//   the tree's life and clear the flag at each start, so a broadcast while
//   the task is not running is forgotten at its next start.
// - WaitForEvent listens at each start and stops at its event; one stopped
//   before its event leaves its listener, and its next start adds another.
// - WaitForAbsorbAll listens from each start to its end; once it has seen
//   its container it succeeds at every later start too.
// Polling tasks read their condition afresh in each update. The player is
// the game manager's.
#include <memory>
#include <string>
#include <vector>

#include "engine/behavior_tree_task.h"
#include "engine/collider2d.h"
#include "engine/event_bus.h"
#include "enemies/task_base.h"
#include "run/dialog_manager.h"
#include "run/mini_task_manager.h"

namespace game {

class AbsorbableContainer;

class WaitForAbsorbAll : public GameAction {
  ENGINE_CLASS(WaitForAbsorbAll, GameAction)

  // Part of the container's object name; empty matches every container.
  engine::SharedString targetName;
  bool isDone = false;

  void OnStart() override;
  engine::TaskStatus OnUpdate() override;
  void OnEnd() override;

 private:
  void OnAbsorbedAll(AbsorbableContainer* container, engine::GameObject* absorber);
  engine::Subscription sub_;
};

class WaitForAbsorbAp : public GameAction {
  ENGINE_CLASS(WaitForAbsorbAp, GameAction)

  engine::SharedInt ap;
  // Waits for the player to hold less than ap, or to stop absorbing.
  engine::SharedBool isInvert = false;

  engine::TaskStatus OnUpdate() override;
};

class WaitForDialogState : public GameAction {
  ENGINE_CLASS(WaitForDialogState, GameAction)

  // The line whose state is awaited; DialogStart and DialogEnd finish for
  // any line.
  int32_t index = -1;
  DialogState waitForState = DialogState::DialogStart;
  bool isFinished = false;

  void OnAwake() override;
  void OnStart() override;
  engine::TaskStatus OnUpdate() override;

 private:
  void OnState(int32_t dialogIndex);
  engine::Subscription sub_;
};

// Counts every movement of the player (its path, not its displacement).
class WaitForDrag : public GameAction {
  ENGINE_CLASS(WaitForDrag, GameAction)

  engine::SharedFloat dragDistance = 1.f;
  float curDragDistance = 0;

  void OnStart() override;
  void OnLateUpdate() override;
  engine::TaskStatus OnUpdate() override;
};

class WaitForEvent : public GameAction {
  ENGINE_CLASS(WaitForEvent, GameAction)

  engine::SharedString eventName;
  bool isEventTriggered = false;

  void OnStart() override;
  engine::TaskStatus OnUpdate() override;

 private:
  // Listeners left by starts whose event has not come yet.
  std::vector<std::unique_ptr<engine::Subscription>> subs_;
};

// Waits until the object (its position, or with a collider its bounds)
// overlaps a fixed-viewport window; the test is strict, so an object just
// on the window's edge keeps waiting.
class WaitForInBound : public GameAction {
  ENGINE_CLASS(WaitForInBound, GameAction)

  engine::SharedBool isEnabled = true;
  engine::SharedVector2 horizontalBound = engine::Vector2{0, 1};
  engine::SharedVector2 verticalBound = engine::Vector2{0, 1};
  engine::Ref<engine::Collider2D> collider;

  engine::TaskStatus OnUpdate() override;
};

class WaitForMiniTask : public GameAction {
  ENGINE_CLASS(WaitForMiniTask, GameAction)

  int32_t id = -1;
  EMiniTaskEvent waitForEvent = EMiniTaskEvent::Complete;
  bool isFinished = false;

  void OnAwake() override;
  void OnStart() override;
  engine::TaskStatus OnUpdate() override;

 private:
  void OnMiniTask(int32_t miniTaskId, int32_t count);
  engine::Subscription sub_;
};

// Waits for the HUD's steering area to be pressed (or released).
class WaitForTouch : public GameAction {
  ENGINE_CLASS(WaitForTouch, GameAction)

  bool isWaitForPress = false;

  engine::TaskStatus OnUpdate() override;
};

class WaitCanMove : public GameAction {
  ENGINE_CLASS(WaitCanMove, GameAction)

  engine::SharedBool waitValue = true;

  engine::TaskStatus OnUpdate() override;
};

}  // namespace game
