/*
 * Passes a utility mask to GameUtilityManager, either directly or from an event callback. For the
 * delayed case, OnUpdate stores a subscription in listeners_ under a fresh id, and OnEvent uses
 * that id to remove the entry before running the mask.
 */
#include "enemies/tasks/game_utility_tasks.h"

#include <algorithm>

#include "engine/engine.h"
#include "run/game_utility_manager.h"

namespace game {

using engine::TaskStatus;

ENGINE_DEFINE_CLASS(GameUtility, "GameUtility") { c.Field("utilityType", &GameUtility::utilityType); }

ENGINE_DEFINE_CLASS(AddGameUtilityListener, "AddGameUtilityListener") {
  c.Field("utilityType", &AddGameUtilityListener::utilityType);
  c.Field("listenToEvent", &AddGameUtilityListener::listenToEvent);
}

TaskStatus GameUtility::OnUpdate() {
  GameUtilityManager::Do(utilityType);
  return TaskStatus::Success;
}

TaskStatus AddGameUtilityListener::OnUpdate() {
  // The id finds the entry later even when others have been erased and positions have shifted. The
  // mask is copied, so a later change to utilityType leaves waiting listeners as they were.
  const uint64_t id = nextId_++;
  const GameUtilityType mask = utilityType;
  engine::Subscription subscription = engine::Engine::Get().events().Subscribe<>(
      listenToEvent.Value(), [this, id, mask] { OnEvent(id, mask); });
  listeners_.push_back({id, std::move(subscription)});
  return TaskStatus::Success;
}

size_t AddGameUtilityListener::PendingListeners() const { return listeners_.size(); }

void AddGameUtilityListener::OnEvent(uint64_t id, GameUtilityType mask) {
  // Stop listening first: the actions may broadcast the same event again.
  std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
  GameUtilityManager::Do(mask);
}

}  // namespace game
