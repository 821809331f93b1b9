/*
 * Builds a private copy of a behaviour tree for one component and runs it in step with the
 * engine's updates. Load clones the asset's variables and tasks on first use, binds task fields to
 * the clones and wakes the tasks; Tick then runs from the root through Run and RunComposite until
 * the tree ends and Complete sends the end notice. Enabling, pausing, stopping and restarting go
 * through Request, which acts at once when nothing is in progress. While task code or handlers run
 * (busy_ or processing_), requests queue instead, abortTick_ cuts the current pass short where
 * needed, and Drain carries them out afterwards. So the tree is not torn down beneath a task that
 * is still on the call stack.
 */
#include "engine/behavior_tree.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scratch_list.h"

namespace engine {

ENGINE_DEFINE_CLASS(BehaviorTreeComponent, "BehaviorTreeComponent") {
  c.Field("tree", &BehaviorTreeComponent::tree);
  c.Field("behaviorName", &BehaviorTreeComponent::behaviorName);
  c.Field("speed", &BehaviorTreeComponent::speed);
  c.Field("variables", &BehaviorTreeComponent::variables);
}

// --- End notice ---

int TreeEndNotice::Add(Handler handler, const void* key) {
  int id = nextId_++;
  entries_.push_back(std::make_shared<Entry>(Entry{id, key, std::move(handler)}));
  return id;
}

// Sets the flag as well as erasing, because a Send in progress holds its own copy of the list and
// can only learn of the removal from the shared entry.
bool TreeEndNotice::Remove(int id) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if ((*it)->id == id) {
      (*it)->removed = true;
      entries_.erase(it);
      return true;
    }
  return false;
}

int TreeEndNotice::RemoveAll(const void* key) {
  int n = 0;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if ((*it)->key == key) {
      (*it)->removed = true;
      it = entries_.erase(it);
      ++n;
    } else {
      ++it;
    }
  }
  return n;
}

size_t TreeEndNotice::size() const { return entries_.size(); }

size_t TreeEndNotice::Count(const void* key) const {
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [key](auto& e) { return e->key == key; }));
}

// Walks a copy, so handlers may add or remove entries while it runs. One added during the send
// waits for the next send; one removed before its turn is skipped. The shared pointers keep a
// removed entry's handler alive while it is executing.
void TreeEndNotice::Send(BehaviorTreeComponent& tree) {
  auto snapshot = entries_;
  for (auto& e : snapshot)
    if (!e->removed) e->handler(tree);
}

// --- Loading ---

// The variables one sub-tree sees, by its own names.
struct BehaviorTreeComponent::Scope {
  // The pointers are borrowed; the component's storage_ owns the variables.
  std::vector<std::pair<std::string, SharedVariable*>> entries;
  SharedVariable* Find(const std::string& name) const {
    for (auto& [n, v] : entries)
      if (n == name) return v;
    return nullptr;
  }
};

BehaviorTreeComponent::~BehaviorTreeComponent() = default;

void BehaviorTreeComponent::EnsureLoaded() {
  if (!loaded_) Load();
}

const std::string& BehaviorTreeComponent::treeName() {
  EnsureLoaded();
  return treeName_;
}

BehaviorTreeSettings& BehaviorTreeComponent::settings() {
  EnsureLoaded();
  return settings_;
}

// The returned pointer stays valid as storage_ grows, since the vector moves the unique_ptrs and
// not the variables themselves.
SharedVariable* BehaviorTreeComponent::Own(std::unique_ptr<SharedVariable> variable) {
  storage_.push_back(std::move(variable));
  return storage_.back().get();
}

// The first variable of a name wins. A refused one still lives in storage_ and keeps working for
// the fields bound to it, but a lookup by name does not reach it.
bool BehaviorTreeComponent::AddNamed(SharedVariable* variable) {
  for (SharedVariable* v : named_)
    if (v->name() == variable->name()) return false;
  named_.push_back(variable);
  return true;
}

// With a scope, only that scope is searched: a name missing there does not fall back to the
// component's own variables.
SharedVariable* BehaviorTreeComponent::Resolve(Scope* scope, const std::string& name) {
  if (scope) return scope->Find(name);
  for (SharedVariable* v : named_)
    if (v->name() == name) return v;
  return nullptr;
}

void BehaviorTreeComponent::Load() {
  // Set before any work, because ForEachTask below calls EnsureLoaded and would otherwise load
  // again without end.
  loaded_ = true;
  // Only the outermost caller drains the queue. If loading happens inside another operation, that
  // operation drains it when it finishes.
  const bool outer = !processing_;
  processing_ = true;
  ++busy_;
  BehaviorTreeAsset* asset = tree.get();
  treeName_ = !behaviorName.empty() ? behaviorName : asset ? asset->treeName() : gameObject().name();
  if (asset) {
    settings_ = asset->settings;
    for (auto& v : asset->variables.items()) AddNamed(Own(v->Clone()));
  }
  // The component's values go over the asset's clones before any task is built. A name the tree
  // lacks becomes an extra variable.
  for (auto& v : variables.items()) {
    if (SharedVariable* existing = Resolve(nullptr, v->name())) {
      if (!existing->CopyValueFrom(*v))
        LogError("tree \"" + treeName_ + "\" on \"" + gameObject().name() + "\": the variable \"" + v->name() +
                 "\" set on the component is a " + v->kind().name + ", the tree's is a " + existing->kind().name +
                 "; the component's value is ignored");
    } else {
      AddNamed(Own(v->Clone()));
    }
  }
  if (asset && asset->root()) root_ = Build(*asset->root(), nullptr);
  // initial_[i] is the starting value of storage_[i]. It is taken after Build, which may add
  // sub-tree variables to storage_, and before OnAwake, so that changes made there are not
  // mistaken for starting values.
  for (auto& v : storage_) initial_.push_back(v->Clone());
  ForEachTask([](Task& t) { t.OnAwake(); });
  --busy_;
  if (outer) {
    Drain();
    processing_ = false;
  }
}

// Copies a task and its descendants depth first, binding shared fields by name through the scope.
// A TreeReference gets the built roots of its sub-trees as children; any other composite gets
// copies of the prototype's children in the same scope.
std::unique_ptr<Task> BehaviorTreeComponent::Build(const Task& prototype, Scope* scope) {
  std::unique_ptr<Task> task = CopyTask(prototype);
  task->owner_ = this;
  for (const FieldInfo* f : task->GetClassInfo()->AllFields()) {
    auto* shared = f->As<SharedFieldBase>(task.get());
    if (!shared || !shared->IsBound()) continue;
    SharedVariable* v = Resolve(scope, shared->variableName());
    if (!v || !shared->Connect(v)) {
      // The asset's load checks bindings; only a changed kind gets here.
      LogError("tree \"" + treeName_ + "\": task \"" + task->label() + "\": field \"" + f->name +
               "\" cannot be bound to \"" + shared->variableName() + "\" and is left absent");
      shared->SetAbsent();
    }
  }
  if (auto* ref = dynamic_cast<TreeReference*>(task.get())) {
    for (auto& sub : ref->trees) {
      if (!sub) continue;
      // Each sub-tree variable is matched to a slot in this order: the outer variable its override
      // is bound to, the override's own value, an outer variable of the same name and kind, and
      // last a clone of the sub-tree's default. For example, with no override, an outer "hp" of
      // the same kind is shared by both trees, while one of another kind leaves the sub-tree with
      // its own "hp".
      Scope own;
      for (auto& v : sub->variables.items()) {
        const VariableOverride* o = ref->FindOverride(v->name());
        // An override of another kind is dropped whole, its binding included.
        if (o && (!o->variable || o->variable->kind().type != v->kind().type)) o = nullptr;
        SharedVariable* slot = nullptr;
        if (o && !o->boundTo.empty()) {
          slot = Resolve(scope, o->boundTo);
          if (slot && slot->kind().type != v->kind().type) slot = nullptr;
        }
        // Also reached when the override names an outer variable that is absent or of another
        // kind; the override's value then serves instead.
        if (!slot && o) {
          auto value = o->variable->Clone();
          value->SetName(v->name());
          slot = Own(std::move(value));
          // If the name is already taken the slot stays out of named_, yet the sub-tree still
          // reaches it through its scope.
          AddNamed(slot);
        }
        if (!slot) {
          SharedVariable* same = Resolve(scope, v->name());
          if (same && same->kind().type == v->kind().type) {
            slot = same;
          } else {
            slot = Own(v->Clone());
            AddNamed(slot);
          }
        }
        own.entries.emplace_back(v->name(), slot);
      }
      // The scope is needed only while the sub-tree is being built, so it can live on the stack.
      if (sub->root()) ref->AddChild(Build(*sub->root(), &own));
    }
  } else if (auto* composite = dynamic_cast<const Composite*>(&prototype)) {
    auto* built = static_cast<Composite*>(task.get());
    for (auto& child : composite->children()) built->AddChild(Build(*child, scope));
  }
  return task;
}

// --- Variables ---

SharedVariable* BehaviorTreeComponent::GetVariable(std::string_view name) {
  EnsureLoaded();
  for (SharedVariable* v : named_)
    if (v->name() == name) return v;
  return nullptr;
}

const std::vector<SharedVariable*>& BehaviorTreeComponent::GetAllVariables() {
  EnsureLoaded();
  return named_;
}

bool BehaviorTreeComponent::SetVariableValue(std::string_view name, const std::any& value) {
  SharedVariable* v = GetVariable(name);
  return v && v->SetValue(value);
}

// For a name that exists, the value is copied into the existing variable and that one is returned,
// or null when the copy is refused; the variable passed in is then discarded.
SharedVariable* BehaviorTreeComponent::AddVariable(std::unique_ptr<SharedVariable> variable) {
  if (!variable) return nullptr;
  if (SharedVariable* existing = GetVariable(variable->name()))
    return existing->CopyValueFrom(*variable) ? existing : nullptr;
  // Cloned before the move below empties the pointer, and pushed together with the storage_ entry
  // so both lists keep matching indices for DoRestart.
  initial_.push_back(variable->Clone());
  SharedVariable* added = Own(std::move(variable));
  AddNamed(added);
  return added;
}

// --- Tasks ---

Task* BehaviorTreeComponent::root() {
  EnsureLoaded();
  return root_.get();
}

// Visits parents before children and siblings left to right, with an explicit stack in place of
// recursion. Children A, B, C are pushed as C, B, A, so A is popped first, and its descendants are
// visited before B.
void BehaviorTreeComponent::ForEachTask(const std::function<void(Task&)>& f) {
  EnsureLoaded();
  if (!root_) return;
  ScratchList<Task*, BehaviorTreeComponent> stack;
  stack->push_back(root_.get());
  while (!stack->empty()) {
    Task* t = stack->back();
    stack->pop_back();
    f(*t);
    if (Composite* c = t->AsComposite())
      for (auto it = c->children_.rbegin(); it != c->children_.rend(); ++it) stack->push_back(it->get());
  }
}

// --- Operations ---

void BehaviorTreeComponent::EnableBehavior() {
  EnsureLoaded();
  Request(Op::Enable);
}

void BehaviorTreeComponent::DisableBehavior(bool pause) {
  // A tree that has not been loaded cannot be running, so it is not loaded just to be stopped.
  if (!loaded_) return;
  Request(pause ? Op::Pause : Op::Stop);
}

void BehaviorTreeComponent::Restart() {
  EnsureLoaded();
  Request(Op::Restart);
}

// Runs the operation at once, or queues it when called from within task code, a handler or another
// operation. Callers must therefore not assume the state has changed on return.
void BehaviorTreeComponent::Request(Op op) {
  if (busy_ > 0 || processing_) {
    // Enabling a running tree is nothing now and would be nothing later.
    if ((op == Op::Enable || op == Op::Wake) && requests_.empty() && state_ == State::Running) return;
    requests_.push_back(op);
    // Pause, stop, restart and sleep end the current pass early; enabling and waking can wait for
    // it to finish normally.
    if (op != Op::Enable && op != Op::Wake) abortTick_ = true;
    return;
  }
  processing_ = true;
  Execute(op);
  Drain();
  processing_ = false;
}

void BehaviorTreeComponent::Drain() {
  while (!requests_.empty()) {
    Op op = requests_.front();
    // Taken off the queue before it runs, since running it may append further requests, which this
    // loop then handles in order.
    requests_.erase(requests_.begin());
    Execute(op);
  }
}

void BehaviorTreeComponent::Execute(Op op) {
  ++generation_;
  switch (op) {
    case Op::Enable: DoEnable(); break;
    case Op::Pause: DoPause(); break;
    case Op::Stop: DoStop(); break;
    case Op::Restart: DoRestart(); break;
    case Op::Wake:
      // Waking resumes a paused tree whatever paused it, but starts an idle one only if the
      // settings say so.
      if (state_ == State::Paused || (state_ == State::Idle && settings_.startWhenEnabled)) DoEnable();
      break;
    case Op::Sleep:
      if (settings_.pauseWhenDisabled)
        DoPause();
      else
        DoStop(false);
      break;
  }
}

// Starting from idle only changes the state. The root's OnStart comes with the next Tick, when Run
// finds the root not running.
void BehaviorTreeComponent::DoEnable() {
  if (!root_) return;
  if (state_ == State::Paused) {
    state_ = State::Running;
    SendPause(false);
  } else if (state_ == State::Idle) {
    state_ = State::Running;
    executionStatus_ = TaskStatus::Running;
  }
}

void BehaviorTreeComponent::DoPause() {
  if (state_ != State::Running) return;
  state_ = State::Paused;
  SendPause(true);
}

// Also stops a paused tree. root_ needs no check, because the state leaves Idle only when there is
// a root. The state is already Idle when handlers are told, and requests they make are queued
// until the caller drains them.
void BehaviorTreeComponent::DoStop(bool notify) {
  if (state_ == State::Idle) return;
  ++busy_;
  Interrupt(*root_);
  --busy_;
  state_ = State::Idle;
  executionStatus_ = TaskStatus::Inactive;
  if (notify) OnBehaviorEnd.Send(*this);
}

void BehaviorTreeComponent::DoRestart() {
  if (!root_) return;
  // Tasks hear that the pause is over before they are interrupted, so OnPause(true) is matched by
  // OnPause(false) ahead of OnEnd.
  if (state_ == State::Paused) {
    state_ = State::Running;
    SendPause(false);
  }
  ++busy_;
  Interrupt(*root_);
  // Comes after Interrupt, so values written by a task's OnEnd are reset too. Variables added by
  // AddVariable return to the value they were added with.
  if (settings_.resetValuesOnRestart)
    for (size_t i = 0; i < storage_.size() && i < initial_.size(); ++i) storage_[i]->CopyValueFrom(*initial_[i]);
  ForEachTask([](Task& t) { t.OnBehaviorRestart(); });
  --busy_;
  state_ = State::Running;
  executionStatus_ = TaskStatus::Running;
}

// The final status stays readable in executionStatus_ while handlers run. An automatic restart
// overwrites it with Running, but the tasks begin again only on the next Tick, so a tree that ends
// at once runs once per tick and does not loop here.
void BehaviorTreeComponent::Complete(TaskStatus status) {
  state_ = State::Idle;
  executionStatus_ = status;
  OnBehaviorEnd.Send(*this);
  // Handlers' requests wait in requests_; any of them, or a disabled
  // component, takes the place of the automatic restart.
  if (settings_.restartWhenComplete && requests_.empty() && state_ == State::Idle && isActiveAndEnabled()) {
    // This restart bypasses Execute, so the generation is counted here.
    ++generation_;
    DoRestart();
  }
}

// Reaches every task of the tree, running or not. busy_ makes requests from OnPause wait.
void BehaviorTreeComponent::SendPause(bool paused) {
  ++busy_;
  ForEachTask([paused](Task& t) { t.OnPause(paused); });
  --busy_;
}

// --- Ticking ---

float BehaviorTreeComponent::TreeDeltaTime() const { return engine().time().deltaTime * speed; }

// An aborted run returns Running, so Complete is skipped and Drain performs the request that
// caused the abort. If the request came from the root's own OnEnd, the root has already finished:
// Complete runs first and the request follows. processing_ stays set across both, so handlers'
// requests queue behind earlier ones.
void BehaviorTreeComponent::Tick() {
  if (!root_ || state_ != State::Running) return;
  processing_ = true;
  ++busy_;
  abortTick_ = false;
  TaskStatus status = Run(*root_);
  abortTick_ = false;
  --busy_;
  if (status != TaskStatus::Running) Complete(status);
  Drain();
  processing_ = false;
}

void BehaviorTreeComponent::StartTask(Task& task) {
  task.status_ = TaskStatus::Running;
  if (Composite* c = task.AsComposite()) {
    c->runningChild_ = -1;
    c->lastChildStatus_ = TaskStatus::Inactive;
    // Sizes the list to the children, which RunComposite relies on when it indexes statuses by
    // child. Results of an earlier run are forgotten.
    c->childStatuses_.assign(c->children_.size(), TaskStatus::Inactive);
  }
  if (settings_.logTaskChanges) LogDebug(treeName_ + ": " + task.label() + " starts");
  task.OnStart();
}

void BehaviorTreeComponent::FinishTask(Task& task, TaskStatus status) {
  task.status_ = status;
  if (settings_.logTaskChanges) LogDebug(treeName_ + ": " + task.label() + " ends with " + TaskStatusName(status));
  task.OnEnd();
}

// Ends a running subtree from the leaves up: children get OnEnd before their parent. Tasks that
// are not running are skipped, so one that already finished does not get a second OnEnd.
void BehaviorTreeComponent::Interrupt(Task& task) {
  if (task.status_ != TaskStatus::Running) return;
  if (Composite* c = task.AsComposite()) {
    for (auto& child : c->children_) Interrupt(*child);
    c->runningChild_ = -1;
  }
  task.status_ = TaskStatus::Inactive;
  if (settings_.logTaskChanges) LogDebug(treeName_ + ": " + task.label() + " is interrupted");
  task.OnEnd();
}

// Starts the task if needed, updates it once and books its end. An abort before the booking leaves
// the task marked Running, so that a following stop or restart still finds it and calls its OnEnd.
TaskStatus BehaviorTreeComponent::Run(Task& task) {
  if (task.status_ != TaskStatus::Running) {
    StartTask(task);
    if (abortTick_) return TaskStatus::Running;
  }
  TaskStatus status;
  if (Composite* c = task.AsComposite())
    status = RunComposite(*c);
  else
    status = task.OnUpdate();
  if (abortTick_) return TaskStatus::Running;
  // A task that answers Inactive counts as failed, since Inactive is kept for tasks that have not
  // run.
  if (status == TaskStatus::Inactive) status = TaskStatus::Failure;
  if (status == TaskStatus::Running) return status;
  // A request made in OnEnd stops the tick after this task is booked.
  FinishTask(task, status);
  return status;
}

TaskStatus BehaviorTreeComponent::RunComposite(Composite& c) {
  const int n = c.childCount();
  if (c.RunsChildrenTogether()) {
    auto& statuses = c.childStatuses_;
    for (int i = 0; i < n; ++i) {
      // A child that has ended is not run again; its result is kept until the composite restarts.
      if (statuses[i] != TaskStatus::Inactive && statuses[i] != TaskStatus::Running) continue;
      TaskStatus s = Run(*c.children_[i]);
      statuses[i] = s;
      if (s != TaskStatus::Running) {
        TaskStatus result = c.ParallelStatus(statuses);
        if (result != TaskStatus::Running) {
          // One child's end can decide the whole, so siblings still running are interrupted,
          // including those begun earlier in this same pass. Later children not yet started are
          // left alone.
          for (auto& child : c.children_) Interrupt(*child);
          return result;
        }
      }
      if (abortTick_) return TaskStatus::Running;
    }
    for (TaskStatus s : statuses)
      if (s == TaskStatus::Running) return TaskStatus::Running;
    // Every child has ended and the composite did not decide: it succeeds.
    TaskStatus result = c.ParallelStatus(statuses);
    return result == TaskStatus::Running ? TaskStatus::Success : result;
  }
  // Only a child left running by an earlier tick can be aborted; a composite that has just started
  // has nothing to test again.
  if (c.runningChild_ >= 0) {
    const int abortAt = ConditionalAbortIndex(c);
    if (abortTick_) return TaskStatus::Running;
    if (abortAt >= 0) {
      Interrupt(*c.children_[c.runningChild_]);
      c.runningChild_ = -1;
      c.lastChildStatus_ = TaskStatus::Inactive;
      // Results before abortAt stay valid. With child 3 running and child 1's answer changed,
      // child 3 is interrupted, the statuses from 1 on are cleared and child 0 keeps its result.
      for (int i = abortAt; i < n; ++i) c.childStatuses_[i] = TaskStatus::Inactive;
      if (settings_.logTaskChanges) LogDebug(treeName_ + ": " + c.label() + " aborts back to child " + std::to_string(abortAt));
      c.OnConditionalAbort(abortAt);
      if (abortTick_) return TaskStatus::Running;
    }
  }
  // Goes on to further children within the same tick until one stays running, the composite has no
  // more to execute, or a request aborts the pass. With no children, EndStatus receives Inactive
  // as the last status.
  while (true) {
    int index = c.runningChild_;
    if (index < 0) {
      if (!c.CanExecute()) return c.EndStatus(c.lastChildStatus_);
      index = c.CurrentChildIndex();
      if (index < 0 || index >= n) return c.EndStatus(c.lastChildStatus_);
    }
    TaskStatus s = Run(*c.children_[index]);
    if (s == TaskStatus::Running) {
      c.runningChild_ = index;
      return TaskStatus::Running;
    }
    c.runningChild_ = -1;
    c.lastChildStatus_ = s;
    c.childStatuses_[index] = s;
    c.OnChildExecuted(s);
    if (abortTick_) return TaskStatus::Running;
  }
}

// Tests again a conditional that finished in this run: true when its answer
// changed.
bool BehaviorTreeComponent::AnswerChanged(Task& conditional, TaskStatus before) {
  // Calls OnUpdate alone, without OnStart or OnEnd, and leaves the task's booked status as it was.
  // An answer of Running does not count as a change.
  TaskStatus now = conditional.OnUpdate();
  if (now == TaskStatus::Inactive) now = TaskStatus::Failure;
  return now != TaskStatus::Running && now != before;
}

// Gives the index of the first earlier child whose condition now answers differently, or -1. Only
// children before the running one are tested. Conditionals directly under c count when c aborts
// itself; those one level down count when their own composite aborts lower priorities.
int BehaviorTreeComponent::ConditionalAbortIndex(Composite& c) {
  const int running = c.runningChild_;
  auto ended = [](TaskStatus s) { return s == TaskStatus::Success || s == TaskStatus::Failure; };
  auto isConditional = [](Task& t) { return dynamic_cast<Conditional*>(&t) != nullptr; };
  const bool self = c.abortType == AbortType::Self || c.abortType == AbortType::Both;
  for (int j = 0; j < running && j < c.childCount(); ++j) {
    Task& child = *c.children_[j];
    const TaskStatus before = c.childStatuses_[j];
    if (!ended(before)) continue;
    if (self && isConditional(child)) {
      if (AnswerChanged(child, before)) return j;
      // The test just made ran task code, which may have asked for a stop; no further conditions
      // are tested then.
      if (abortTick_) return -1;
      continue;
    }
    Composite* lower = child.AsComposite();
    if (!lower || lower->RunsChildrenTogether()) continue;
    if (lower->abortType != AbortType::LowerPriority && lower->abortType != AbortType::Both) continue;
    for (int k = 0; k < lower->childCount(); ++k) {
      Task& cond = *lower->children_[k];
      const TaskStatus was = k < static_cast<int>(lower->childStatuses_.size()) ? lower->childStatuses_[k] : TaskStatus::Inactive;
      if (!ended(was) || !isConditional(cond)) continue;
      // Returns the nested composite's place in c, not the condition's place within it, because c
      // restarts from that child.
      if (AnswerChanged(cond, was)) return j;
      if (abortTick_) return -1;
    }
  }
  return -1;
}

// Visits running tasks, parent before children. Once a visit requests a stop, pause or restart,
// the remaining calls return at once.
template <class F>
void BehaviorTreeComponent::ForEachRunning(Task& task, F&& f) {
  if (task.status_ != TaskStatus::Running || abortTick_) return;
  f(task);
  if (Composite* c = task.AsComposite())
    for (auto& child : c->children_) ForEachRunning(*child, f);
}

// --- Component steps ---

void BehaviorTreeComponent::Start() {
  // Marks that the first enabling is past: OnEnable does nothing before this point, so the first
  // start is decided here and later enablings by Wake.
  started_ = true;
  EnsureLoaded();
  if (settings_.startWhenEnabled) EnableBehavior();
}

void BehaviorTreeComponent::OnEnable() {
  if (started_) Request(Op::Wake);
}

void BehaviorTreeComponent::OnDisable() {
  if (loaded_) Request(Op::Sleep);
}

void BehaviorTreeComponent::OnDestroy() {
  if (!loaded_ || !root_) return;
  // Requests still waiting are dropped, as the component is going away. The list is cleared again
  // below because an OnEnd called by Interrupt may add more. No end notice is sent.
  requests_.clear();
  if (state_ != State::Idle) {
    ++busy_;
    Interrupt(*root_);
    --busy_;
  }
  requests_.clear();
  state_ = State::Idle;
  executionStatus_ = TaskStatus::Inactive;
}

void BehaviorTreeComponent::Update() { Tick(); }

void BehaviorTreeComponent::LateUpdate() {
  if (!root_ || state_ != State::Running) return;
  // The same bracket as in Tick: requests made by the tasks are held until the walk over the tree
  // is over, then drained.
  processing_ = true;
  ++busy_;
  abortTick_ = false;
  ForEachRunning(*root_, [](Task& t) { t.OnLateUpdate(); });
  abortTick_ = false;
  --busy_;
  Drain();
  processing_ = false;
}

void BehaviorTreeComponent::FixedUpdate() {
  if (!root_ || state_ != State::Running) return;
  processing_ = true;
  ++busy_;
  abortTick_ = false;
  // Tasks that have not started or have already ended get no fixed update, and a paused tree gets
  // none at all.
  ForEachRunning(*root_, [](Task& t) { t.OnFixedUpdate(); });
  abortTick_ = false;
  --busy_;
  Drain();
  processing_ = false;
}

}  // namespace engine
