#pragma once
// Tasks that act on the run as a whole: broadcast an event, kill every other
// enemy, send an analytics event, ask whether the final boss of a chapter
// cleared before has been reached, start a mini task, and start, hold and
// place the story dialog. Each does its work in its first update and
// succeeds, apart from the conditional HasFinalBossEaten.
#include <string>
#include <vector>

#include "core/typed_variable.h"
#include "engine/behavior_tree_task.h"
#include "enemies/task_base.h"
#include "run/mini_task_manager.h"

namespace game {

// Broadcasts the event named message, without arguments.
class Broadcast : public GameAction {
  ENGINE_CLASS(Broadcast, GameAction)
  engine::SharedString message;
  engine::TaskStatus OnUpdate() override;
};

// Kills every registered enemy but the tree's own object; it walks a copy
// of the list, so enemies dying during the walk do not disturb it.
class KillAllOtherEnemies : public GameAction {
  ENGINE_CLASS(KillAllOtherEnemies, GameAction)
  engine::TaskStatus OnUpdate() override;
};

// Sends the analytics event eventName with data's values as properties, in
// order.
class LogServiceAction : public GameAction {
  ENGINE_CLASS(LogServiceAction, GameAction)
  std::string eventName;
  std::vector<NamedVariable> data;
  engine::TaskStatus OnUpdate() override;
};

// Success when the chapter being played was cleared before and the run has
// reached its last wave; Failure otherwise.
class HasFinalBossEaten : public GameConditional {
  ENGINE_CLASS(HasFinalBossEaten, GameConditional)
  engine::TaskStatus OnUpdate() override;
};

class ShowMiniTask : public GameAction {
  ENGINE_CLASS(ShowMiniTask, GameAction)
  engine::SharedInt id;
  EMiniTaskType miniTaskType = EMiniTaskType::AbsorbCoin;
  engine::SharedInt count;
  engine::SharedBool isVisible = true;
  engine::TaskStatus OnUpdate() override;
};

class PlayDialog : public GameAction {
  ENGINE_CLASS(PlayDialog, GameAction)
  engine::SharedString dialogName;
  engine::TaskStatus OnUpdate() override;
};

// Holds (or lets go of) the live dialog; without a dialog box it does
// nothing.
class PauseDialog : public GameAction {
  ENGINE_CLASS(PauseDialog, GameAction)
  bool isPause = false;
  engine::TaskStatus OnUpdate() override;
};

// Sets the anchor heights of the top and the bottom dialog box, which every
// later line uses.
class SetDialogBoxPos : public GameAction {
  ENGINE_CLASS(SetDialogBoxPos, GameAction)
  engine::SharedFloat topBoxPos;
  engine::SharedFloat botBoxPos;
  engine::TaskStatus OnUpdate() override;
};

}  // namespace game
