#pragma once
// The runtime's own tasks, by the names trees use in data (the classes are
// SequenceTask, SelectorTask, ParallelTask, ParallelCompleteTask, WaitTask).
//   Sequence          runs its children in order until one fails; Failure
//                     then, Success when all succeeded (or it has none).
//   Selector          runs its children in order until one succeeds; Success
//                     then, Failure when all failed (or it has none).
//   Parallel          starts every child at once and ticks them together;
//                     Failure as soon as one fails (the others are
//                     interrupted), Success once all have succeeded.
//   ParallelComplete  starts every child at once; ends as soon as the first
//                     child ends, with that child's status, and interrupts
//                     the others. Success when it has no children.
//   Wait              Running until waitTime seconds of tree time (scaled
//                     time times the tree's speed) have passed since it
//                     started, then Success; with randomWait the time is
//                     drawn anew at each start between randomWaitMin and
//                     randomWaitMax. A time of 0 succeeds in the first update.
//   TreeReference     see behavior_tree_asset.h.
#include "engine/behavior_tree_task.h"

namespace engine {

class SequenceTask : public Composite {
  ENGINE_CLASS(SequenceTask, Composite)

  void OnStart() override;
  int CurrentChildIndex() const override { return index_; }
  bool CanExecute() const override { return index_ < childCount() && last_ != TaskStatus::Failure; }
  void OnChildExecuted(TaskStatus childStatus) override;
  void OnConditionalAbort(int childIndex) override;

 private:
  int index_ = 0;
  TaskStatus last_ = TaskStatus::Inactive;
};

class SelectorTask : public Composite {
  ENGINE_CLASS(SelectorTask, Composite)

  void OnStart() override;
  int CurrentChildIndex() const override { return index_; }
  bool CanExecute() const override { return index_ < childCount() && last_ != TaskStatus::Success; }
  void OnChildExecuted(TaskStatus childStatus) override;
  void OnConditionalAbort(int childIndex) override;
  TaskStatus EndStatus(TaskStatus lastChildStatus) const override {
    return lastChildStatus == TaskStatus::Inactive ? TaskStatus::Failure : lastChildStatus;
  }

 private:
  int index_ = 0;
  TaskStatus last_ = TaskStatus::Inactive;
};

class ParallelTask : public Composite {
  ENGINE_CLASS(ParallelTask, Composite)

  bool RunsChildrenTogether() const override { return true; }
  TaskStatus ParallelStatus(const std::vector<TaskStatus>& statuses) const override;
};

class ParallelCompleteTask : public Composite {
  ENGINE_CLASS(ParallelCompleteTask, Composite)

  bool RunsChildrenTogether() const override { return true; }
  TaskStatus ParallelStatus(const std::vector<TaskStatus>& statuses) const override;
};

class WaitTask : public Action {
  ENGINE_CLASS(WaitTask, Action)

  SharedFloat waitTime = 1.f;
  SharedBool randomWait = false;
  SharedFloat randomWaitMin = 1.f;
  SharedFloat randomWaitMax = 1.f;

  void OnStart() override;
  TaskStatus OnUpdate() override;
  // Tree time waited so far in this run, and the time to wait.
  float elapsed() const { return elapsed_; }
  float duration() const { return duration_; }

 private:
  float elapsed_ = 0;
  float duration_ = 0;
  bool firstUpdate_ = false;
};

}  // namespace engine
