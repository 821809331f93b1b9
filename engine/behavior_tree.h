#pragma once
// The behaviour-tree component: runs one tree of tasks on its scene object.
//
// A tree has a name, its variables (from its asset, with the component's
// designer values over them) and its settings (from its asset; code may
// change them). It is loaded on first use (EnsureLoaded): its own tasks are
// made from the asset's prototypes, bound fields connected to its variables,
// sub-trees expanded, and every task's OnAwake runs once, in tree order.
//
// Running. A running tree ticks once a frame, in the component's Update:
// from the root down, each running task is updated; a task that finishes lets
// its parent go on in the same tick, so a chain of tasks that finish at once
// runs through in one frame. Time is the scaled frame time times `speed`
// (Task::DeltaTime). While it runs, its running tasks also get OnLateUpdate
// after every Update and OnFixedUpdate at each fixed step.
//
// The operations and what they do:
// - EnableBehavior: a paused tree resumes (every task gets OnPause(false))
//   and goes on where it stood; an idle tree (never started, stopped or
//   completed) starts from its root at its next tick; a running tree is left
//   as it is.
// - DisableBehavior(pause = true): a running tree pauses: its running tasks
//   stay running but get no steps, every task gets OnPause(true), and no end
//   notice is sent. An idle tree stays idle.
// - DisableBehavior(pause = false), stop: the running tasks are interrupted,
//   deepest first (each gets OnEnd and reads Inactive), the tree becomes idle
//   with status Inactive, and the end notice is sent. An idle tree is left
//   alone and sends nothing.
// - Restart: restart from the root. A paused tree is resumed first. Running
//   tasks are interrupted as by a stop but no end notice is sent; with
//   resetValuesOnRestart every variable takes back the value it had when the
//   tree was loaded; every task gets OnBehaviorRestart; the root starts at
//   the tree's next tick (which comes only while the component is enabled).
// - Completion: when the root finishes with Success or Failure the tree
//   becomes idle with that status and the end notice is sent. Then, with
//   restartWhenComplete, unless a handler of the notice already restarted,
//   stopped or disabled the tree, it restarts as by Restart, so a tree that
//   finishes at once runs once a frame.
// The end notice is sent with the tree, after its tasks are settled, to the
// handlers as they were when it began; a handler removed meanwhile is not
// called. Handlers may enable, disable or restart any tree, this one too; a
// request on this tree waits until the notice has been sent (see below),
// and any such request, like a disabled component, takes the place of the
// automatic restart.
//
// The component's own steps: Start loads the tree and, with
// startWhenEnabled, enables it. Enabling the component again resumes a
// paused tree, and with startWhenEnabled starts an idle one. Disabling the
// component (or deactivating or destroying its object) pauses the tree with
// pauseWhenDisabled, else stops it as above but without the end notice: the
// tree did not end, its object went away (so no handler runs while a scene
// is torn down). Destroying the component interrupts whatever still runs,
// paused tasks too, also without a notice.
//
// In mid-tick. When a task step (or anything it calls, an event handler for
// example) enables, disables or restarts the tree that is running that step,
// the request waits until the step returns: then the tick ends at once (no
// further task of this tree gets a step in this tick, and the status the
// step returned is dropped, so the asking task still counts as running), and
// the requests are carried out in the order they were made, exactly as
// above. So a task that stops or restarts its own tree is interrupted (gets
// OnEnd) after its step; one that pauses it stays running and is updated
// again once the tree resumes; one that pauses, resumes and restarts it in
// one step (a task that hides its object and brings it back with fresh
// trees) gets OnPause(true), OnPause(false), then OnEnd, and every task
// OnBehaviorRestart, and the tree begins afresh at its next tick. A task that
// disables its own component or deactivates its object is asking the same
// way. The same waiting applies while the tree is busy with its own steps
// (OnEnd, OnPause, OnBehaviorRestart, OnAwake) or sends its end notice: a
// request made then is carried out when the current one is finished.
// Requests on other trees take effect at once.
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/behavior_tree_asset.h"
#include "engine/behavior_tree_task.h"
#include "engine/behavior_tree_variables.h"
#include "engine/game_object.h"

namespace engine {

class BehaviorTreeComponent;

// The end-of-tree notice: handlers added and removed by id, or all those of
// one key (the object they belong to).
class TreeEndNotice {
 public:
  using Handler = std::function<void(BehaviorTreeComponent&)>;

  int Add(Handler handler, const void* key = nullptr);
  bool Remove(int id);
  // Removes every handler added with key; returns how many.
  int RemoveAll(const void* key);
  size_t size() const;
  size_t Count(const void* key) const;
  void Send(BehaviorTreeComponent& tree);

 private:
  struct Entry {
    int id;
    const void* key;
    Handler handler;
    bool removed = false;
  };
  std::vector<std::shared_ptr<Entry>> entries_;
  int nextId_ = 1;
};

class BehaviorTreeComponent : public Component {
  ENGINE_CLASS(BehaviorTreeComponent, Component)

 public:
  enum class State { Idle, Running, Paused };

  // --- Designer fields ---
  Ref<BehaviorTreeAsset> tree;
  // The tree's name; empty: the asset's tree name.
  std::string behaviorName;
  // Time factor of the tree: its tasks' time is the scaled frame time times this.
  float speed = 1;
  // Values over the asset's variables: one of the same name and kind gives
  // its value, a new name adds a variable; one of another kind is ignored
  // with an error.
  VariableList variables;

  ~BehaviorTreeComponent() override;

  // --- Data ---
  void EnsureLoaded();
  bool loaded() const { return loaded_; }
  const std::string& treeName();
  BehaviorTreeSettings& settings();

  // --- Running ---
  void EnableBehavior();
  void DisableBehavior(bool pause = false);
  void Restart();
  State state() const { return state_; }
  bool IsRunning() const { return state_ == State::Running; }
  bool IsPaused() const { return state_ == State::Paused; }
  // Inactive before the first start and after a stop; Running while running
  // or paused; the root's status after completion.
  TaskStatus executionStatus() const { return executionStatus_; }
  // This frame's tree time: scaled frame time times speed.
  float TreeDeltaTime() const;

  TreeEndNotice OnBehaviorEnd;

  // --- Variables ---
  // The tree's variable of that exact name; null when it has none.
  SharedVariable* GetVariable(std::string_view name);
  template <class T>
  SharedVariableT<T>* GetVariable(std::string_view name) {
    SharedVariable* v = GetVariable(name);
    return v ? v->As<T>() : nullptr;
  }
  // Every variable the tree addresses by name, in order (the asset's, then
  // the component's new ones, then those sub-trees added).
  const std::vector<SharedVariable*>& GetAllVariables();
  // Sets a variable by name from an untyped value of its kind (a text as
  // std::string); false when there is none or the value is of another kind.
  bool SetVariableValue(std::string_view name, const std::any& value);
  // Adds a variable. When one of the name exists: of the same kind it takes
  // the value and is returned; of another kind nothing changes and the
  // result is null.
  SharedVariable* AddVariable(std::unique_ptr<SharedVariable> variable);

  // --- Tasks ---
  Task* root();
  // Every task of the tree of type T (sub-trees included), in tree order.
  template <class T>
  std::vector<T*> FindTasks() {
    std::vector<T*> out;
    ForEachTask([&](Task& t) {
      if (auto* typed = dynamic_cast<T*>(&t)) out.push_back(typed);
    });
    return out;
  }
  void ForEachTask(const std::function<void(Task&)>& f);

  // --- Component steps ---
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;

 private:
  // Wake and Sleep: the component was enabled or disabled.
  enum class Op { Enable, Pause, Stop, Restart, Wake, Sleep };
  struct Scope;

  void Request(Op op);
  void Execute(Op op);
  void Drain();
  void DoEnable();
  void DoPause();
  void DoStop(bool notify = true);
  void DoRestart();
  void Complete(TaskStatus status);

  void Load();
  std::unique_ptr<Task> Build(const Task& prototype, Scope* scope);
  SharedVariable* Resolve(Scope* scope, const std::string& name);
  SharedVariable* Own(std::unique_ptr<SharedVariable> variable);
  bool AddNamed(SharedVariable* variable);

  void Tick();
  TaskStatus Run(Task& task);
  TaskStatus RunComposite(Composite& c);
  int ConditionalAbortIndex(Composite& c);
  bool AnswerChanged(Task& conditional, TaskStatus before);
  void StartTask(Task& task);
  void FinishTask(Task& task, TaskStatus status);
  void Interrupt(Task& task);
  template <class F>
  void ForEachRunning(Task& task, F&& f);
  void SendPause(bool paused);

  bool loaded_ = false;
  bool started_ = false;
  std::string treeName_;
  BehaviorTreeSettings settings_;
  std::unique_ptr<Task> root_;
  std::vector<std::unique_ptr<SharedVariable>> storage_;
  std::vector<std::unique_ptr<SharedVariable>> initial_;  // values at load, by storage index
  std::vector<SharedVariable*> named_;

  State state_ = State::Idle;
  TaskStatus executionStatus_ = TaskStatus::Inactive;
  int busy_ = 0;
  bool abortTick_ = false;
  bool processing_ = false;  // carrying out operations; new ones wait
  uint64_t generation_ = 0;  // counts carried-out operations
  std::vector<Op> requests_;
};

}  // namespace engine
