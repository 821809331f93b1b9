#pragma once
// Tasks of behaviour trees and their designer fields.
//
// A task is a Reflectable class registered by name (ENGINE_DEFINE_CLASS); a
// tree asset names its task classes and sets their described fields. A task
// has these steps, each called by the tree that owns it:
//   OnAwake           once, when the tree is loaded (every task, tree order);
//   OnStart           each time the task starts running;
//   OnUpdate          once per tree tick while it runs; returns its status;
//   OnLateUpdate      once per frame after every Update, while it runs;
//   OnFixedUpdate     once per fixed step, while it runs;
//   OnEnd             when it stops running: it finished, or it was
//                     interrupted (then its status reads Inactive);
//   OnPause           when the tree is paused (true) or resumed (false);
//   OnBehaviorRestart when the tree restarts from its root (every task);
//   OnReset           the authoring tools' reset to the constructor's
//                     defaults; the runtime never calls it.
// Statuses: Running until the task finishes with Success or Failure;
// Inactive while it does not run (before its first run, after an
// interruption). An update that returns Inactive counts as Failure.
//
// A designer field of a task is usually a shared field (SharedFloat,
// SharedVector3, ...): it holds a constant, or is bound to a variable of the
// tree by name (then reads and writes go to that variable, so tasks of one
// tree can feed one another), or is absent (reads give the kind's default,
// writes are dropped). In data:
//   "speed": 2              a constant
//   "speed": {"var": "MoveSpeed"}   bound to the tree's variable MoveSpeed
//   "speed": null           absent
// A field left out of the data keeps what the task's constructor gave it.
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/behavior_tree_variables.h"
#include "engine/game_object.h"
#include "engine/reflection.h"

namespace engine {

class BehaviorTreeComponent;
class Composite;
class GameObject;
class Transform;

enum class TaskStatus { Inactive = 0, Failure = 1, Success = 2, Running = 3 };
// Which running branches a composite's conditional children may cut short
// (see Composite).
enum class AbortType { None = 0, Self = 1, LowerPriority = 2, Both = 3 };
const char* TaskStatusName(TaskStatus status);

class Task : public Reflectable {
  ENGINE_CLASS(Task, Reflectable)

  ~Task() override;

  // The designer's label of this task (its class name when none is given).
  const std::string& label() const { return label_; }
  void SetLabel(std::string label) { label_ = std::move(label); }
  // The tree that owns this task; null only for the prototypes held by a
  // tree asset, which never run.
  BehaviorTreeComponent* Owner() const { return owner_; }
  GameObject& gameObject() const;
  Transform& transform() const;
  template <class T>
  T* GetComponent() const;
  Composite* parent() const { return parent_; }
  TaskStatus status() const { return status_; }
  // This task as a composite; null for actions and conditionals.
  Composite* AsComposite() { return composite_; }

  // The tree's time for this frame: the scaled frame time times the tree's
  // speed. FrameDeltaTime is the scaled frame time alone.
  float DeltaTime() const;
  float FrameDeltaTime() const;

  virtual void OnAwake() {}
  virtual void OnStart() {}
  virtual TaskStatus OnUpdate() { return TaskStatus::Success; }
  virtual void OnLateUpdate() {}
  virtual void OnFixedUpdate() {}
  virtual void OnEnd() {}
  virtual void OnPause(bool /*paused*/) {}
  virtual void OnBehaviorRestart() {}
  virtual void OnReset() {}

 protected:
  Task() = default;

 private:
  friend class BehaviorTreeComponent;
  friend class BehaviorTreeAsset;
  friend class Composite;
  std::string label_;
  BehaviorTreeComponent* owner_ = nullptr;
  Composite* parent_ = nullptr;
  Composite* composite_ = nullptr;
  TaskStatus status_ = TaskStatus::Inactive;
};

// A task that does something; the base of the game's action tasks.
class Action : public Task {
  ENGINE_CLASS(Action, Task)

 protected:
  Action() = default;
};

// A task that tests something and answers Success or Failure.
class Conditional : public Task {
  ENGINE_CLASS(Conditional, Task)

 protected:
  Conditional() = default;
};

// A task with children. It runs them one after another: while CanExecute()
// it runs the child at CurrentChildIndex() (started, then updated each tick
// until it finishes) and is told its status by OnChildExecuted. When no child
// may run any more it finishes with EndStatus(status of the last child run,
// Inactive when none ran). A composite whose RunsChildrenTogether() is true
// starts all its children at once instead and ticks each running child, in
// order, every tick; after each child that finishes, ParallelStatus decides
// whether the composite finishes (children still running are then
// interrupted) or goes on (Running).
//
// Conditional aborts (sequential composites). At each tick, before the
// running child goes on, conditionals that already finished in this run of
// a composite are tested again (their OnUpdate); one whose answer changed
// interrupts the running branch, the composite is told through
// OnConditionalAbort(index of the child to go back to), and it goes on from
// there in the same tick:
// - abortType Self (or Both): the composite's own conditional children
//   before its running child;
// - abortType LowerPriority (or Both): once the composite has finished, its
//   conditional children while a later sibling (a lower-priority branch of
//   the same parent) runs; the parent goes back to the composite, which
//   starts again.
class Composite : public Task {
  ENGINE_CLASS(Composite, Task)

  AbortType abortType = AbortType::None;

  const std::vector<std::unique_ptr<Task>>& children() const { return children_; }
  int childCount() const { return static_cast<int>(children_.size()); }
  void AddChild(std::unique_ptr<Task> child);
  // Whether this composite takes children from data (a sub-tree reference
  // makes its own).
  virtual bool TakesChildrenFromData() const { return true; }

  virtual int CurrentChildIndex() const { return 0; }
  virtual bool CanExecute() const { return false; }
  virtual void OnChildExecuted(TaskStatus /*childStatus*/) {}
  // A conditional abort: the composite goes on from child childIndex.
  virtual void OnConditionalAbort(int /*childIndex*/) {}
  virtual TaskStatus EndStatus(TaskStatus lastChildStatus) const {
    return lastChildStatus == TaskStatus::Inactive ? TaskStatus::Success : lastChildStatus;
  }

  virtual bool RunsChildrenTogether() const { return false; }
  // statuses: every child's status now (Running for those still running).
  virtual TaskStatus ParallelStatus(const std::vector<TaskStatus>& /*statuses*/) const { return TaskStatus::Running; }

 protected:
  Composite();

 private:
  friend class BehaviorTreeComponent;
  std::vector<std::unique_ptr<Task>> children_;
  int runningChild_ = -1;                       // sequential run: the child running
  TaskStatus lastChildStatus_ = TaskStatus::Inactive;
  std::vector<TaskStatus> childStatuses_;       // running together; sequential: how each child ended in this run
};

// --- Shared fields ----------------------------------------------------------

class SharedFieldBase : public Reflectable {
 public:
  enum class Mode { Constant, Bound, Absent };

  Mode mode() const { return mode_; }
  bool IsBound() const { return mode_ == Mode::Bound; }
  // Whether the field holds anything (a constant or a binding).
  bool IsPresent() const { return mode_ != Mode::Absent; }
  // The name of the tree variable it is bound to (empty unless bound).
  const std::string& variableName() const { return variableName_; }
  virtual const VariableKind& kind() const = 0;

  // Binds the field to a variable by name; the tree connects it when it
  // loads (Connect), after checking the kind.
  void BindTo(std::string variableName) {
    mode_ = Mode::Bound;
    variableName_ = std::move(variableName);
    Disconnect();
  }
  void SetAbsent() {
    mode_ = Mode::Absent;
    variableName_.clear();
    Disconnect();
  }
  // Connects a bound field to the tree's variable of its name; false, and no
  // change, when the variable is of another kind.
  virtual bool Connect(SharedVariable* variable) = 0;
  // The variable a bound field reads and writes (null until connected).
  virtual SharedVariable* connected() const = 0;

 protected:
  virtual void Disconnect() = 0;
  Mode mode_ = Mode::Constant;
  std::string variableName_;
};

template <class T>
class SharedField : public SharedFieldBase {
 public:
  SharedField() = default;
  // A constant; how a constructor gives a default.
  SharedField(T value) : constant_(std::move(value)) {}
  SharedField& operator=(T value) {
    SetValue(std::move(value));
    return *this;
  }

  const VariableKind& kind() const override { return VariableKinds::Of<T>(); }

  // Bound: the variable's value (the kind's default until connected);
  // constant: the constant; absent: the kind's default.
  const T& Value() const {
    if (mode_ == Mode::Constant) return constant_;
    if (mode_ == Mode::Bound && variable_) return variable_->Value();
    static const T none{};
    return none;
  }
  // Bound: writes the variable; constant: replaces the constant; absent:
  // nothing.
  void SetValue(T value) {
    if (mode_ == Mode::Constant)
      constant_ = std::move(value);
    else if (mode_ == Mode::Bound && variable_)
      variable_->SetValue(std::move(value));
  }
  void SetConstant(T value) {
    mode_ = Mode::Constant;
    variableName_.clear();
    variable_ = nullptr;
    constant_ = std::move(value);
  }
  T& constantStorage() { return constant_; }

  bool Connect(SharedVariable* variable) override {
    auto* typed = variable ? variable->As<T>() : nullptr;
    if (!typed) return false;
    variable_ = typed;
    return true;
  }
  SharedVariable* connected() const override { return variable_; }

  // A copy (a tree's own task made from an asset's prototype) keeps the
  // constant or the binding's name; the binding is connected again.
  void CloneFrom(const SharedField& src, const CloneContext& ctx) {
    mode_ = src.mode_;
    variableName_ = src.variableName_;
    FieldTraits<T>::Copy(constant_, src.constant_, ctx);
    variable_ = nullptr;
  }

 protected:
  void Disconnect() override { variable_ = nullptr; }

 private:
  T constant_{};
  SharedVariableT<T>* variable_ = nullptr;
};

template <class T>
struct FieldReader<SharedField<T>> {
  static void Read(SharedField<T>& f, const nlohmann::json& j, FieldReadContext& ctx) {
    if (j.is_null()) {
      f.SetAbsent();
      return;
    }
    if (j.is_object() && j.size() == 1 && j.contains("var")) {
      if (!j["var"].is_string() || j["var"].get<std::string>().empty())
        ctx.Fail("{\"var\": name} needs the name of a tree variable");
      f.BindTo(j["var"].get<std::string>());
      return;
    }
    f.SetConstant(T{});
    ReadVariableValue(f.constantStorage(), j, ctx);
  }
};

using SharedBool = SharedField<bool>;
using SharedInt = SharedField<int32_t>;
using SharedFloat = SharedField<float>;
using SharedString = SharedField<std::string>;
using SharedVector2 = SharedField<Vector2>;
using SharedVector3 = SharedField<Vector3>;
using SharedVector4 = SharedField<Vector4>;
using SharedColor = SharedField<Color>;
using SharedRect = SharedField<Rect>;
using SharedQuaternion = SharedField<Quaternion>;
using SharedGameObject = SharedField<Ref<GameObject>>;
using SharedTransform = SharedField<TransformRef>;
using SharedObject = SharedField<Ref<Object>>;
using SharedAnimationCurve = SharedField<AnimationCurve>;
using SharedIntList = SharedField<std::vector<int32_t>>;
using SharedFloatList = SharedField<std::vector<float>>;
using SharedStringList = SharedField<std::vector<std::string>>;
using SharedVector3List = SharedField<std::vector<Vector3>>;
using SharedGameObjectList = SharedField<std::vector<Ref<GameObject>>>;

template <class T>
T* Task::GetComponent() const {
  return gameObject().GetComponent<T>();
}

}  // namespace engine

ENGINE_ENUM_NAMES(engine::TaskStatus, {"Inactive", 0}, {"Failure", 1}, {"Success", 2}, {"Running", 3})
ENGINE_ENUM_NAMES(engine::AbortType, {"None", 0}, {"Self", 1}, {"LowerPriority", 2}, {"Both", 3})
