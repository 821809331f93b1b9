/*
 * Serves a composite's children from a stack drawn at random that outlives a single run. OnStart
 * refills it only when it is empty, CurrentChildIndex reads its back, and OnChildExecuted pops
 * that entry and stores the child's status. CanExecute decides from both whether another child
 * follows.
 */
#include "enemies/random_selector.h"

#include <utility>

#include "engine/behavior_tree.h"
#include "engine/engine.h"

namespace game {

using engine::TaskStatus;

ENGINE_DEFINE_CLASS(RandomSelector, "RandomSelector") {
  c.Field("seed", &RandomSelector::seed);
  c.Field("useSeed", &RandomSelector::useSeed);
}

void RandomSelector::OnAwake() {
  if (useSeed) own_ = std::make_unique<engine::Random>(static_cast<uint32_t>(seed));
  childIndexList.clear();
  for (int i = 0; i < childCount(); ++i) childIndexList.push_back(i);
}

engine::Random& RandomSelector::Generator() { return own_ ? *own_ : Owner()->engine().random(); }

// Picks j among the first i entries and swaps the pick behind them, so no child is drawn twice.
// With {0, 1, 2} and draws 0, 1, 0 the stack becomes {0, 1, 2}, and child 2 runs first.
void RandomSelector::ShuffleChildren() {
  if (!childrenExecutionOrder.empty()) return;
  for (int i = static_cast<int>(childIndexList.size()); i > 0; --i) {
    int j = Generator().Range(0, i);
    childrenExecutionOrder.push_back(childIndexList[j]);
    std::swap(childIndexList[j], childIndexList[i - 1]);
  }
}

void RandomSelector::OnStart() { ShuffleChildren(); }

int RandomSelector::CurrentChildIndex() const {
  return childrenExecutionOrder.empty() ? -1 : childrenExecutionOrder.back();
}

bool RandomSelector::CanExecute() const {
  return !childrenExecutionOrder.empty() && executionStatus != TaskStatus::Success;
}

void RandomSelector::OnChildExecuted(TaskStatus childStatus) {
  if (!childrenExecutionOrder.empty()) childrenExecutionOrder.pop_back();
  executionStatus = childStatus;
}

TaskStatus RandomSelector::EndStatus(TaskStatus /*lastChildStatus*/) const {
  return executionStatus == TaskStatus::Inactive ? TaskStatus::Failure : executionStatus;
}

// A Success kept here would make CanExecute refuse the next run's first child.
void RandomSelector::OnEnd() { executionStatus = TaskStatus::Inactive; }

void RandomSelector::OnConditionalAbort(int /*childIndex*/) {
  executionStatus = TaskStatus::Inactive;
  ShuffleChildren();
}

void RandomSelector::OnReset() {
  seed = 0;
  useSeed = false;
}

}  // namespace game
