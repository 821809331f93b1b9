#pragma once
// Tree tasks that run game utility actions: GameUtility runs its mask at
// once; AddGameUtilityListener waits for the event named by listenToEvent
// (an event without arguments) and runs its mask once when it arrives, then
// stops listening. Both succeed in their first update. Each run of the
// listener task adds one listener of its own; a listener still waiting when
// its tree goes away is dropped.
#include <vector>

#include "enemies/task_base.h"
#include "engine/event_bus.h"
#include "run/game_utility_type.h"

namespace game {

class GameUtility : public GameAction {
  ENGINE_CLASS(GameUtility, GameAction)

  GameUtilityType utilityType = GameUtilityType::None;

  engine::TaskStatus OnUpdate() override;
};

class AddGameUtilityListener : public GameAction {
  ENGINE_CLASS(AddGameUtilityListener, GameAction)

  GameUtilityType utilityType = GameUtilityType::None;
  engine::SharedString listenToEvent;

  engine::TaskStatus OnUpdate() override;
  // Listeners still waiting for their event.
  size_t PendingListeners() const;

 private:
  struct Listener {
    uint64_t id;
    engine::Subscription subscription;
  };
  void OnEvent(uint64_t id, GameUtilityType mask);
  std::vector<Listener> listeners_;
  uint64_t nextId_ = 1;
};

}  // namespace game
