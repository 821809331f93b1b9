/*
 * Steps a tree's composites through their children and times waits. Sequence and Selector share
 * one scheme: OnStart resets a cursor and the last child status, OnChildExecuted updates both, and
 * CanExecute reads them to tell whether another child may run. The parallel composites keep no
 * cursor and work out their status from the list of child statuses passed in.
 */
#include "engine/behavior_tree_tasks.h"

#include "engine/behavior_tree.h"
#include "engine/engine.h"

namespace engine {

ENGINE_DEFINE_CLASS(Task, "Task") {}
ENGINE_DEFINE_CLASS(Action, "Action") {}
ENGINE_DEFINE_CLASS(Conditional, "Conditional") {}
ENGINE_DEFINE_CLASS(Composite, "Composite") { c.Field("abortType", &Composite::abortType); }
ENGINE_DEFINE_CLASS(SequenceTask, "Sequence") {}
ENGINE_DEFINE_CLASS(SelectorTask, "Selector") {}
ENGINE_DEFINE_CLASS(ParallelTask, "Parallel") {}
ENGINE_DEFINE_CLASS(ParallelCompleteTask, "ParallelComplete") {}
ENGINE_DEFINE_CLASS(WaitTask, "Wait") {
  c.Field("waitTime", &WaitTask::waitTime);
  c.Field("randomWait", &WaitTask::randomWait);
  c.Field("randomWaitMin", &WaitTask::randomWaitMin);
  c.Field("randomWaitMax", &WaitTask::randomWaitMax);
}

const char* TaskStatusName(TaskStatus status) {
  switch (status) {
    case TaskStatus::Inactive: return "Inactive";
    case TaskStatus::Failure: return "Failure";
    case TaskStatus::Success: return "Success";
    case TaskStatus::Running: return "Running";
  }
  return "?";
}

Task::~Task() = default;

GameObject& Task::gameObject() const { return owner_->gameObject(); }
Transform& Task::transform() const { return owner_->transform(); }

float Task::DeltaTime() const { return owner_ ? owner_->TreeDeltaTime() : 0.f; }
float Task::FrameDeltaTime() const { return owner_ ? owner_->engine().time().deltaTime : 0.f; }

Composite::Composite() { composite_ = this; }

void Composite::AddChild(std::unique_ptr<Task> child) {
  // The parent is set first because child is null once it has been moved into the list.
  child->parent_ = this;
  children_.push_back(std::move(child));
}

void SequenceTask::OnStart() {
  index_ = 0;
  last_ = TaskStatus::Inactive;
}

void SequenceTask::OnChildExecuted(TaskStatus childStatus) {
  // The cursor advances even after a failure; last_ is what stops the sequence. If child 0 of 3
  // fails, index_ is 1 but CanExecute is false.
  ++index_;
  last_ = childStatus;
}

void SequenceTask::OnConditionalAbort(int childIndex) {
  index_ = childIndex;
  // A Failure left over from before the abort would keep CanExecute false, so the child at
  // childIndex could not run again.
  last_ = TaskStatus::Inactive;
}

void SelectorTask::OnConditionalAbort(int childIndex) {
  index_ = childIndex;
  // Here it is an old Success that would block the restart.
  last_ = TaskStatus::Inactive;
}

void SelectorTask::OnStart() {
  index_ = 0;
  last_ = TaskStatus::Inactive;
}

void SelectorTask::OnChildExecuted(TaskStatus childStatus) {
  ++index_;
  last_ = childStatus;
}

TaskStatus ParallelTask::ParallelStatus(const std::vector<TaskStatus>& statuses) const {
  // A failure anywhere outranks children still running: {Running, Failure} gives Failure. An empty
  // list gives Success.
  bool all = true;
  for (TaskStatus s : statuses) {
    if (s == TaskStatus::Failure) return TaskStatus::Failure;
    if (s != TaskStatus::Success) all = false;
  }
  return all ? TaskStatus::Success : TaskStatus::Running;
}

TaskStatus ParallelCompleteTask::ParallelStatus(const std::vector<TaskStatus>& statuses) const {
  if (statuses.empty()) return TaskStatus::Success;
  // List order breaks ties: {Running, Failure, Success} returns Failure.
  for (TaskStatus s : statuses)
    if (s == TaskStatus::Success || s == TaskStatus::Failure) return s;
  return TaskStatus::Running;
}

void WaitTask::OnStart() {
  elapsed_ = 0;
  // Drawn once per start, so the limit stays fixed while the wait runs.
  duration_ = randomWait.Value() ? Owner()->engine().random().Range(randomWaitMin.Value(), randomWaitMax.Value())
                                 : waitTime.Value();
  firstUpdate_ = true;
}

TaskStatus WaitTask::OnUpdate() {
  // The tick that starts the wait counts no time: the wait begins now.
  if (!firstUpdate_) elapsed_ += DeltaTime();
  firstUpdate_ = false;
  // With duration_ 1 and ticks of 0.5, elapsed_ reads 0, 0.5, 1 and the third update succeeds. A
  // zero or negative duration succeeds at once.
  return elapsed_ >= duration_ ? TaskStatus::Success : TaskStatus::Running;
}

}  // namespace engine
