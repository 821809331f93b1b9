#pragma once
// A selector that runs its children in random order until one succeeds, and
// keeps its drawn order across runs: a shuffle bag. A permutation of the
// children is drawn only when the children left over from the last one have
// all run; a run that ends early (a child succeeded, or the tree interrupted
// it) leaves the rest for the next run, which tries only those. It ends with
// the status of the last child run (Failure when none ran). A conditional
// abort back to it works the same way: the rest of the bag comes first.
//
// With useSeed the draws come from a generator of its own seeded with seed,
// so a tree repeats its orders whatever else draws numbers; otherwise from
// the engine's generator.
#include <memory>
#include <vector>

#include "engine/behavior_tree_task.h"
#include "engine/random.h"

namespace game {

class RandomSelector : public engine::Composite {
  ENGINE_CLASS(RandomSelector, engine::Composite)

  int32_t seed = 0;
  bool useSeed = false;
  // The child indices, rearranged by each draw.
  std::vector<int> childIndexList;
  // The children still to run, the next one at the back (a stack).
  std::vector<int> childrenExecutionOrder;
  engine::TaskStatus executionStatus = engine::TaskStatus::Inactive;

  void OnAwake() override;
  void OnStart() override;
  int CurrentChildIndex() const override;
  bool CanExecute() const override;
  void OnChildExecuted(engine::TaskStatus childStatus) override;
  engine::TaskStatus EndStatus(engine::TaskStatus lastChildStatus) const override;
  void OnEnd() override;
  // Forgets the last child's status and draws a new order when the current
  // one has run out.
  void OnConditionalAbort(int childIndex) override;
  void OnReset() override;

 private:
  void ShuffleChildren();
  engine::Random& Generator();
  std::unique_ptr<engine::Random> own_;
};

}  // namespace game
