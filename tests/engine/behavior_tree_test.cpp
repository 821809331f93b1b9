/*
 * Runs behaviour trees written as JSON inside a real engine and checks what their tasks did. Small
 * task classes registered here append "label:step" lines to a log that the fixture owns, and
 * helper functions build the documents that name those classes. A test mounts a document, spawns a
 * component on it, steps the engine and compares the log, statuses and variables. Requests made
 * from inside a task's own update are tested as well, because they take effect only after that
 * update returns. Tables of cases share one fixture, so their loops clear the log and destroy each
 * spawned object between rows.
 */
#include "engine/behavior_tree.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "engine/behavior_tree_tasks.h"
#include "engine/engine.h"
#include "support/package_writer.h"

namespace engine {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace of
// TaskStatus. With it, a failed comparison shows the status name instead of raw bytes or a number.
[[maybe_unused]] static void PrintTo(TaskStatus s, std::ostream* os) { *os << TaskStatusName(s); }
}  // namespace engine

namespace bt_test {

using engine::BehaviorTreeAsset;
using engine::BehaviorTreeComponent;
using engine::TaskStatus;

// A quarter second is exact in binary, so four steps add up to exactly 1 and the time tests can
// name the precise frame.
constexpr float kDt = 0.25f;

// Every probe writes "<label>:<step>" here while a test runs.
std::vector<std::string>* gLog = nullptr;
// Does nothing while no log is set, so tasks may call it outside a test's lifetime.
void Record(const std::string& label, const std::string& step) {
  if (gLog) gLog->push_back(label + ":" + step);
}

// An action that runs `runningFrames` updates and then ends with `result`;
// onUpdate lets a test act from inside the update step.
class Probe : public engine::Action {
  ENGINE_CLASS(Probe, engine::Action)

  TaskStatus result = TaskStatus::Success;
  // Counts updates that return Running. With 2, updates one and two return Running and the third
  // returns the result, so a probe started in frame 1 ends in frame 3.
  int32_t runningFrames = 0;
  // Runs after the update is counted and recorded but before the status is returned. A test can
  // therefore put its own line between "update" and whatever the tree does next.
  std::function<void(Probe&)> onUpdate;
  std::function<void(Probe&)> onLateUpdate;
  int updates = 0;
  int lateUpdates = 0;
  int fixedUpdates = 0;

  // Awake lines are written when the tree loads, before any step. Tests that compare the whole log
  // call Take first to get rid of them.
  void OnAwake() override { Record(label(), "awake"); }
  // Resets the update count, so updates tells how far the current run has got. lateUpdates and
  // fixedUpdates are not reset and add up over all runs.
  void OnStart() override {
    updates = 0;
    Record(label(), "start");
  }
  TaskStatus OnUpdate() override {
    ++updates;
    Record(label(), "update");
    if (onUpdate) onUpdate(*this);
    // Evaluated after the callback, so a callback that changes result or runningFrames affects
    // this very update.
    return updates > runningFrames ? result : TaskStatus::Running;
  }
  void OnLateUpdate() override {
    ++lateUpdates;
    if (onLateUpdate) onLateUpdate(*this);
  }
  void OnFixedUpdate() override { ++fixedUpdates; }
  // The status tells how the task ended: Success or Failure when it finished by itself, Inactive
  // when it was interrupted. Tests search for "end:Inactive" to find probes that were cut short.
  void OnEnd() override { Record(label(), std::string("end:") + engine::TaskStatusName(status())); }
  void OnPause(bool paused) override { Record(label(), paused ? "pause" : "resume"); }
  void OnBehaviorRestart() override { Record(label(), "restart"); }
};
// The quoted name is what a document writes under "task", and the field names are the keys it may
// use under "fields".
ENGINE_DEFINE_CLASS(Probe, "TestProbe") {
  c.Field("result", &Probe::result);
  c.Field("runningFrames", &Probe::runningFrames);
}

// A sequence that records its own steps.
class LoggedSequence : public engine::SequenceTask {
  ENGINE_CLASS(LoggedSequence, engine::SequenceTask)
  void OnStart() override {
    // The override replaces the sequence's own start step, so the base version has to be called
    // for the composite to begin properly.
    SequenceTask::OnStart();
    Record(label(), "start");
  }
  void OnEnd() override { Record(label(), std::string("end:") + engine::TaskStatusName(status())); }
  void OnPause(bool paused) override { Record(label(), paused ? "pause" : "resume"); }
  void OnBehaviorRestart() override { Record(label(), "restart"); }
};
// Adds no fields of its own to the registration.
ENGINE_DEFINE_CLASS(LoggedSequence, "TestLoggedSequence") {}

// Writes from × factor into to at every update; runs for ever.
class CopyFloat : public engine::Action {
  ENGINE_CLASS(CopyFloat, engine::Action)
  engine::SharedFloat from = 1.f;
  // Has no initial value, so it reads 0 until it is written. Unless the data binds it to a
  // variable, a write stays inside this task.
  engine::SharedFloat to;
  float factor = 2;
  TaskStatus OnUpdate() override {
    to.SetValue(from.Value() * factor);
    return TaskStatus::Running;
  }
};
// A shared field accepts a constant, null or {"var": name} in the data, while factor is a plain
// float and can only take a value.
ENGINE_DEFINE_CLASS(CopyFloat, "TestCopyFloat") {
  c.Field("from", &CopyFloat::from);
  c.Field("to", &CopyFloat::to);
  c.Field("factor", &CopyFloat::factor);
}

// Holds one field of each kind, to read them from data.
class AllKinds : public engine::Action {
  ENGINE_CLASS(AllKinds, engine::Action)
  engine::SharedRect rect;
  engine::SharedGameObject prefab;
  engine::SharedTransform parent;
  engine::SharedIntList order;
  // Given a default here so that a document which leaves the field out can show that the
  // constructor's value survives loading.
  engine::SharedString text = std::string("none");
};
ENGINE_DEFINE_CLASS(AllKinds, "TestAllKinds") {
  c.Field("rect", &AllKinds::rect);
  c.Field("prefab", &AllKinds::prefab);
  c.Field("parent", &AllKinds::parent);
  c.Field("order", &AllKinds::order);
  c.Field("text", &AllKinds::text);
}

// The label and result go into the JSON unescaped. Node("a", "Failure", 1) makes a probe that
// returns Running once and fails on its second update; the result is given by its status name.
std::string Node(const std::string& label, const char* result = "Success", int running = 0) {
  return R"({"task": "TestProbe", "name": ")" + label + R"(", "fields": {"result": ")" + result +
         R"(", "runningFrames": )" + std::to_string(running) + "}}";
}
// Joins ready-made child documents. Without a label no "name" member is written, and no "fields"
// member is written either, so a caller can insert one without a duplicate key.
std::string Composite(const std::string& cls, const std::vector<std::string>& children, const std::string& label = "") {
  std::string out = R"({"task": ")" + cls + "\"";
  if (!label.empty()) out += R"(, "name": ")" + label + "\"";
  out += R"(, "children": [)";
  for (size_t i = 0; i < children.size(); ++i) out += (i ? ", " : "") + children[i];
  return out + "]}";
}
// extra is pasted in front of "root", so it must be whole members and end with a comma, as in
// "settings": {...}, followed by a space.
std::string Doc(const std::string& root, const std::string& extra = "") {
  return R"({"type": "behaviortree", )" + extra + R"("root": )" + root + "}";
}

namespace fs = std::filesystem;

struct BehaviorTreeTest : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("bt_test_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Declared before log, so it is destroyed after it. Tasks can still be ended while the engine
  // shuts down, at a time when the log no longer exists.
  engine::Engine e;
  std::vector<std::string> log;
  // Numbers the packages so that one test can mount several times without writing into a directory
  // already in use.
  int packages = 0;

  BehaviorTreeTest() { gLog = &log; }
  ~BehaviorTreeTest() override {
    // Cleared before the members go away: Record then ignores whatever tasks report during the
    // engine's teardown instead of appending to a destroyed vector.
    gLog = nullptr;
    fs::remove_all(dir);
  }

  void Mount(const testing_support::PackageFiles& files) {
    std::string name = "pkg" + std::to_string(packages++);
    testing_support::WritePackage(dir / name, name, "1", files);
    e.content().Mount(dir / name);
  }
  BehaviorTreeAsset* Asset(const std::string& address) { return e.content().Load<BehaviorTreeAsset>(address); }
  // A scene object with a tree of the asset at address.
  BehaviorTreeComponent* Spawn(const std::string& address, const std::string& name = "Enemy") {
    // The tree is assigned after the component was added to an active object. Nothing is loaded at
    // this point, which lets a test set the component's fields or its probes before the first
    // step.
    auto* bt = e.CreateGameObject(name)->AddComponent<BehaviorTreeComponent>();
    bt->tree = Asset(address);
    return bt;
  }
  // Mounts one tree document as "Assets/T.asset" and spawns it.
  BehaviorTreeComponent* Make(const std::string& doc) {
    Mount({{"Assets/T.asset", doc}});
    return Spawn("Assets/T.asset");
  }
  // An empty result means that the load succeeded. Only AssetError is turned into text.
  std::string LoadError(const std::string& address) {
    try {
      e.content().LoadObject(address);
    } catch (const engine::AssetError& err) {
      return err.what();
    }
    return "";
  }
  // Searches probes alone, so a LoggedSequence with the label is not found. It works before the
  // first step too, which lets tests install callbacks ahead of any update. Returns null when no
  // probe carries the label.
  static Probe* P(BehaviorTreeComponent* bt, const std::string& label) {
    for (Probe* p : bt->FindTasks<Probe>())
      if (p->label() == label) return p;
    return nullptr;
  }
  // Hands over the lines so far and leaves the log empty. Many tests ignore the result and call it
  // just to discard the lines of the setup.
  std::vector<std::string> Take() { return std::exchange(log, {}); }
  // Lines that contain part.
  std::vector<std::string> Lines(const std::string& part) const {
    std::vector<std::string> out;
    for (auto& l : log)
      if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
  }
};

using V = std::vector<std::string>;

// --- Composites -------------------------------------------------------------

struct CompositeCase {
  const char* name;
  std::string root;
  TaskStatus expected;
  int frame;        // the frame in which the tree completes
  V starts;         // probes started, in order
  V interrupted;    // probes interrupted when the composite ended
};

TEST_F(BehaviorTreeTest, CompositesEndWithTheStatusesTheyPromise) {
  // The frame follows from the running counts. In "parallel fails at the first failure", b fails
  // on its second update, so the tree ends in frame 2 and a, with five running frames, is
  // interrupted. In "sequence waits", a succeeds on its third update and b starts and ends in that
  // same frame.
  const std::vector<CompositeCase> cases = {
      {"sequence of instant tasks runs through in one frame", Composite("Sequence", {Node("a"), Node("b")}),
       TaskStatus::Success, 1, {"a", "b"}, {}},
      {"sequence stops at the first failure", Composite("Sequence", {Node("a"), Node("b", "Failure"), Node("c")}),
       TaskStatus::Failure, 1, {"a", "b"}, {}},
      {"sequence waits for a running child", Composite("Sequence", {Node("a", "Success", 2), Node("b")}),
       TaskStatus::Success, 3, {"a", "b"}, {}},
      {"empty sequence succeeds", Composite("Sequence", {}), TaskStatus::Success, 1, {}, {}},
      {"selector stops at the first success", Composite("Selector", {Node("a", "Failure"), Node("b"), Node("c")}),
       TaskStatus::Success, 1, {"a", "b"}, {}},
      {"selector fails when all fail", Composite("Selector", {Node("a", "Failure"), Node("b", "Failure", 1)}),
       TaskStatus::Failure, 2, {"a", "b"}, {}},
      {"empty selector fails", Composite("Selector", {}), TaskStatus::Failure, 1, {}, {}},
      {"parallel ends when all have succeeded", Composite("Parallel", {Node("a", "Success", 2), Node("b")}),
       TaskStatus::Success, 3, {"a", "b"}, {}},
      {"parallel fails at the first failure", Composite("Parallel", {Node("a", "Success", 5), Node("b", "Failure", 1)}),
       TaskStatus::Failure, 2, {"a", "b"}, {"a"}},
      {"parallel complete ends with its first child to end",
       Composite("ParallelComplete", {Node("a", "Failure", 5), Node("b", "Success", 1), Node("c", "Failure", 3)}),
       TaskStatus::Success, 2, {"a", "b", "c"}, {"a", "c"}},
      {"parallel complete takes a failure too", Composite("ParallelComplete", {Node("a", "Success", 5), Node("b", "Failure")}),
       TaskStatus::Failure, 1, {"a", "b"}, {"a"}},
      {"nested composites", Composite("Sequence", {Composite("Selector", {Node("a", "Failure"), Node("b")}), Node("c", "Failure")}),
       TaskStatus::Failure, 1, {"a", "b", "c"}, {}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    Mount({{"Assets/C" + std::to_string(i) + ".asset", Doc(c.root)}});
    auto* bt = Spawn("Assets/C" + std::to_string(i) + ".asset");
    int done = 0;
    // Stops at the first frame that leaves the tree idle. Eight frames are more than any row
    // needs; a tree that never ends leaves done at 0, which matches no row.
    for (int f = 1; f <= 8 && !done; ++f) {
      e.Step(kDt);
      if (bt->state() == BehaviorTreeComponent::State::Idle) done = f;
    }
    EXPECT_EQ(done, c.frame);
    EXPECT_EQ(bt->executionStatus(), c.expected);
    V starts, interrupted;
    // The text before the first colon is the probe's label. Lines for awake, update and normal
    // ends match neither suffix and drop out.
    for (auto& l : log) {
      if (l.ends_with(":start")) starts.push_back(l.substr(0, l.find(':')));
      if (l.ends_with(":end:Inactive")) interrupted.push_back(l.substr(0, l.find(':')));
    }
    EXPECT_EQ(starts, c.starts);
    EXPECT_EQ(interrupted, c.interrupted);
    // The step after Destroy lets the object go, and the log is cleared last so that anything
    // written on the way out is not counted for the next row.
    e.Destroy(&bt->gameObject());
    e.Step(kDt);
    log.clear();
  }
}

TEST_F(BehaviorTreeTest, AwakeRunsOnceForEveryTaskWhenTheTreeLoads) {
  auto* bt = Make(Doc(Composite("Sequence", {Node("a"), Composite("Selector", {Node("b")})})));
  // Spawning and assigning the tree must not load it yet. EnsureLoaded does so, and the later
  // steps must not wake the tasks again.
  EXPECT_TRUE(log.empty());
  bt->EnsureLoaded();
  // In tree order. The two plain composites wake as well but record nothing, so only the probes
  // show up.
  EXPECT_EQ(log, (V{"a:awake", "b:awake"}));
  e.Step(kDt);
  e.Step(kDt);
  EXPECT_EQ(Lines("awake").size(), 2u);
}

TEST_F(BehaviorTreeTest, ATreeThatCompletesStaysIdleUnlessItRestartsWhenComplete) {
  Mount({{"Assets/Once.asset", Doc(Node("a"))},
         {"Assets/Loop.asset", Doc(Node("a"), R"("settings": {"restartWhenComplete": true}, )")}});
  auto* once = Spawn("Assets/Once.asset");
  auto* loop = Spawn("Assets/Loop.asset");
  int onceEnds = 0, loopEnds = 0;
  once->OnBehaviorEnd.Add([&](BehaviorTreeComponent& t) {
    EXPECT_EQ(&t, once);
    ++onceEnds;
  });
  // The probe succeeds on its first update, so this tree completes in each of the three steps and
  // sends three notices, while the other sends one and stays idle.
  loop->OnBehaviorEnd.Add([&](BehaviorTreeComponent&) { ++loopEnds; });
  for (int i = 0; i < 3; ++i) e.Step(kDt);
  EXPECT_EQ(onceEnds, 1);
  EXPECT_EQ(once->executionStatus(), TaskStatus::Success);
  EXPECT_EQ(once->state(), BehaviorTreeComponent::State::Idle);
  // Once a frame: it ends, restarts, and runs again at its next tick.
  EXPECT_EQ(loopEnds, 3);
  EXPECT_EQ(loop->state(), BehaviorTreeComponent::State::Running);
  // The count starts anew with each run, so after three runs it is 1 and not 3.
  EXPECT_EQ(P(loop, "a")->updates, 1);
}

TEST_F(BehaviorTreeTest, ResetValuesOnRestartBringsBackTheLoadedValues) {
  // Out has no value in the data and so loads as 0, which is what a reset must bring back.
  const std::string vars = R"("variables": {"In": {"kind": "Float", "value": 3}, "Out": {"kind": "Float"}}, )";
  const std::string root = R"({"task": "TestCopyFloat", "fields": {"from": {"var": "In"}, "to": {"var": "Out"}}})";
  Mount({{"Assets/Keep.asset", Doc(root, vars)},
         {"Assets/Reset.asset", Doc(root, vars + R"("settings": {"resetValuesOnRestart": true}, )")}});
  for (const char* address : {"Assets/Keep.asset", "Assets/Reset.asset"}) {
    SCOPED_TRACE(address);
    auto* bt = Spawn(address);
    e.Step(kDt);
    EXPECT_EQ(bt->GetVariable<float>("Out")->Value(), 6.f);
    // Out was 3 * 2 = 6. With values kept, In stays 5 over the restart and the next update writes
    // 10. With the reset, In goes back to 3 and Out to 0, so the next update writes 6 again.
    bt->GetVariable<float>("In")->SetValue(5.f);
    bt->Restart();
    bool reset = std::string(address) == "Assets/Reset.asset";
    EXPECT_EQ(bt->GetVariable<float>("In")->Value(), reset ? 3.f : 5.f);
    EXPECT_EQ(bt->GetVariable<float>("Out")->Value(), reset ? 0.f : 6.f);
    e.Step(kDt);
    EXPECT_EQ(bt->GetVariable<float>("Out")->Value(), reset ? 6.f : 10.f);
  }
}

// --- Stop, pause, restart -----------------------------------------------------

TEST_F(BehaviorTreeTest, StopInterruptsRunningTasksDeepestFirstAndSendsTheEndNoticeOnce) {
  auto* bt = Make(Doc(Composite("TestLoggedSequence", {Node("a", "Success", 10), Node("b")}, "s")));
  int ends = 0;
  bt->OnBehaviorEnd.Add([&](BehaviorTreeComponent&) { ++ends; });
  e.Step(kDt);
  Take();
  bt->DisableBehavior();
  // The child ends before its parent. b had not started, so it gets no end line.
  EXPECT_EQ(log, (V{"a:end:Inactive", "s:end:Inactive"}));
  EXPECT_EQ(P(bt, "a")->status(), TaskStatus::Inactive);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Inactive);
  EXPECT_EQ(ends, 1);
  bt->DisableBehavior();  // idle: nothing more
  // The step must not run the stopped tree: the notice count stays at 1 and so does a's update
  // count.
  e.Step(kDt);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(P(bt, "a")->updates, 1);
  // Enabling starts it from the root again.
  Take();
  bt->EnableBehavior();
  e.Step(kDt);
  EXPECT_EQ(log, (V{"s:start", "a:start", "a:update"}));
}

TEST_F(BehaviorTreeTest, PauseFreezesRunningTasksAndResumeGoesOnWhereTheyStood) {
  auto* bt = Make(Doc(Composite("TestLoggedSequence", {Node("a", "Success", 2), Node("b")}, "s")));
  int ends = 0;
  bt->OnBehaviorEnd.Add([&](BehaviorTreeComponent&) { ++ends; });
  e.Step(kDt);
  Take();
  bt->DisableBehavior(true);
  EXPECT_TRUE(bt->IsPaused());
  // Pause goes to all three tasks in tree order, even to b, which has not started. An
  // interruption, by contrast, reaches only tasks that are running.
  EXPECT_EQ(log, (V{"s:pause", "a:pause", "b:pause"}));
  e.Step(kDt);
  e.Step(kDt);
  // Neither the update nor the late update count moves during the two paused steps.
  EXPECT_EQ(P(bt, "a")->updates, 1);
  EXPECT_EQ(P(bt, "a")->lateUpdates, 1);
  Take();
  bt->EnableBehavior();
  EXPECT_EQ(log, (V{"s:resume", "a:resume", "b:resume"}));
  Take();
  e.Step(kDt);
  e.Step(kDt);
  // There is no start line for s or a, as both go on from where they were. a had one update before
  // the pause, so its second returns Running and its third succeeds, and b then runs in the same
  // frame.
  EXPECT_EQ(log, (V{"a:update", "a:update", "a:end:Success", "b:start", "b:update", "b:end:Success", "s:end:Success"}));
  // The one notice comes from the completion; neither the pause nor the resume sent one.
  EXPECT_EQ(ends, 1);
}

TEST_F(BehaviorTreeTest, RestartInterruptsWithoutEndNoticeAndStartsFromTheRootAtTheNextTick) {
  auto* bt = Make(Doc(Composite("TestLoggedSequence", {Node("a"), Node("b", "Success", 10)}, "s")));
  int ends = 0;
  bt->OnBehaviorEnd.Add([&](BehaviorTreeComponent&) { ++ends; });
  e.Step(kDt);
  Take();
  bt->Restart();
  // First the running tasks are interrupted, deepest first, then the restart call goes to every
  // task in tree order. That includes a, which had already succeeded and so has no end line.
  EXPECT_EQ(log, (V{"b:end:Inactive", "s:end:Inactive", "s:restart", "a:restart", "b:restart"}));
  EXPECT_EQ(ends, 0);
  // The tree counts as running right away, although no task starts before the next step.
  EXPECT_TRUE(bt->IsRunning());
  Take();
  e.Step(kDt);
  EXPECT_EQ(log, (V{"s:start", "a:start", "a:update", "a:end:Success", "b:start", "b:update"}));
  // A paused tree is resumed first.
  bt->DisableBehavior(true);
  Take();
  bt->Restart();
  // Resuming comes before the interruption, so tasks that were paused see a matching resume before
  // they are ended.
  EXPECT_EQ(log.front(), "s:resume");
  EXPECT_TRUE(bt->IsRunning());
}

TEST_F(BehaviorTreeTest, DisablingTheComponentPausesOrStopsByItsSetting) {
  Mount({{"Assets/Pause.asset", Doc(Node("a", "Success", 10), R"("settings": {"pauseWhenDisabled": true}, )")},
         {"Assets/Stop.asset", Doc(Node("a", "Success", 10))},
         {"Assets/Manual.asset", Doc(Node("a", "Success", 10), R"("settings": {"startWhenEnabled": false}, )")}});
  auto* pausing = Spawn("Assets/Pause.asset", "P");
  auto* stopping = Spawn("Assets/Stop.asset", "S");
  auto* manual = Spawn("Assets/Manual.asset", "M");
  int stoppedEnds = 0;
  stopping->OnBehaviorEnd.Add([&](BehaviorTreeComponent&) { ++stoppedEnds; });
  e.Step(kDt);
  EXPECT_TRUE(pausing->IsRunning());
  EXPECT_TRUE(stopping->IsRunning());
  EXPECT_EQ(manual->state(), BehaviorTreeComponent::State::Idle);
  // One tree is switched off through its object and the other through the component, so both ways
  // of disabling are covered.
  pausing->gameObject().SetActive(false);
  stopping->SetEnabled(false);
  EXPECT_TRUE(pausing->IsPaused());
  EXPECT_EQ(stopping->state(), BehaviorTreeComponent::State::Idle);
  EXPECT_EQ(P(stopping, "a")->status(), TaskStatus::Inactive);
  EXPECT_EQ(stoppedEnds, 0);  // its object went away; the tree did not end
  e.Step(kDt);
  pausing->gameObject().SetActive(true);
  stopping->SetEnabled(true);
  e.Step(kDt);
  // The paused one went on; the stopped one started again.
  EXPECT_EQ(P(pausing, "a")->updates, 2);
  // The counter reads 1 because the task started afresh and reset it, while the paused probe kept
  // its count and went on to 2.
  EXPECT_EQ(P(stopping, "a")->updates, 1);
  // Without startWhenEnabled only code starts it.
  manual->SetEnabled(false);
  // Switching the component off and on would start a tree with the default setting. Here it must
  // stay idle until EnableBehavior is called.
  manual->SetEnabled(true);
  e.Step(kDt);
  EXPECT_EQ(manual->state(), BehaviorTreeComponent::State::Idle);
  manual->EnableBehavior();
  e.Step(kDt);
  EXPECT_EQ(P(manual, "a")->updates, 1);
}

TEST_F(BehaviorTreeTest, EndNoticeHandlersAreAddedAndRemovedAndMayActOnTheTree) {
  auto* bt = Make(Doc(Node("a")));
  // The address of key serves purely as a tag that groups handlers; its value is not read.
  int key = 0, calls = 0, second = 0;
  bt->OnBehaviorEnd.Add([&](BehaviorTreeComponent&) { ++calls; }, &key);
  // Removes the first handler again, so the one added next is the sole handler under this tag.
  // That is why calls ends at 1 and not 2.
  bt->OnBehaviorEnd.RemoveAll(&key);
  bt->OnBehaviorEnd.Add([&](BehaviorTreeComponent&) { ++calls; }, &key);
  EXPECT_EQ(bt->OnBehaviorEnd.Count(&key), 1u);
  int secondId = 0;
  // The first handler removes the second one: it is not called, even now.
  bt->OnBehaviorEnd.Add([&](BehaviorTreeComponent&) { bt->OnBehaviorEnd.Remove(secondId); }, nullptr);
  // The handler above holds secondId by reference, so it sees the id assigned here by the time the
  // notice is sent.
  secondId = bt->OnBehaviorEnd.Add([&](BehaviorTreeComponent&) { ++second; });
  e.Step(kDt);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(second, 0);
  // A handler that restarts the tree it was told about.
  int restarts = 0;
  bt->OnBehaviorEnd.Add([&](BehaviorTreeComponent& t) {
    // Restarts after the first and second end but not after the third. Three steps therefore each
    // end the tree, restarts reaches 3, and the fourth step finds it idle.
    if (restarts++ < 2) t.Restart();
  });
  bt->Restart();
  for (int i = 0; i < 4; ++i) e.Step(kDt);
  EXPECT_EQ(P(bt, "a")->updates, 1);
  EXPECT_EQ(restarts, 3);
  EXPECT_EQ(bt->state(), BehaviorTreeComponent::State::Idle);
}

// --- In mid-tick ---------------------------------------------------------------

TEST_F(BehaviorTreeTest, ATaskThatStopsItsOwnTreeEndsAfterItsUpdateAndNothingElseRuns) {
  auto* bt = Make(Doc(Composite("TestLoggedSequence", {Node("a"), Node("b")}, "s")));
  int ends = 0;
  bt->OnBehaviorEnd.Add([&](BehaviorTreeComponent& t) {
    EXPECT_EQ(t.executionStatus(), TaskStatus::Inactive);
    ++ends;
  });
  // The "asked" line follows the call directly, so its place in the log shows whether the stop
  // happened at once or waited for the update to return.
  P(bt, "a")->onUpdate = [](Probe& p) {
    p.Owner()->DisableBehavior();
    Record(p.label(), "asked");
  };
  Take();
  e.Step(kDt);
  // The stop waits: "asked" comes before a's end. The probe's update returned Success, yet it ends
  // as Inactive and b never starts, because the pending stop overrules the returned status.
  EXPECT_EQ(log, (V{"s:start", "a:start", "a:update", "a:asked", "a:end:Inactive", "s:end:Inactive"}));
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(bt->state(), BehaviorTreeComponent::State::Idle);
}

TEST_F(BehaviorTreeTest, ATaskThatRestartsItsOwnTreeSeesARestartAndTheRootBeginsNextFrame) {
  auto* bt = Make(Doc(Composite("TestLoggedSequence", {Node("a"), Node("b")}, "s")));
  int ends = 0;
  bt->OnBehaviorEnd.Add([&](BehaviorTreeComponent&) { ++ends; });
  int asked = 0;
  P(bt, "a")->onUpdate = [&](Probe& p) {
    // Asks just once, in the first run; without the counter the tree would restart in every frame
    // and never finish.
    if (asked++ == 0) p.Owner()->Restart();
  };
  Take();
  e.Step(kDt);
  // As with a stop, the request is carried out after a's update. No start line follows the restart
  // lines, so the root waits for the next step and a task that keeps restarting its tree cannot
  // loop within one frame.
  EXPECT_EQ(log, (V{"s:start", "a:start", "a:update", "a:end:Inactive", "s:end:Inactive", "s:restart", "a:restart",
                    "b:restart"}));
  EXPECT_EQ(ends, 0);
  Take();
  e.Step(kDt);
  EXPECT_EQ(log, (V{"s:start", "a:start", "a:update", "a:end:Success", "b:start", "b:update", "b:end:Success",
                    "s:end:Success"}));
  EXPECT_EQ(ends, 1);
}

TEST_F(BehaviorTreeTest, ATaskThatPausesItsOwnTreeStaysRunningAndIsUpdatedAgainOnResume) {
  auto* bt = Make(Doc(Composite("TestLoggedSequence", {Node("a"), Node("b")}, "s"),
                      R"("settings": {"pauseWhenDisabled": true}, )"));
  int asked = 0;
  P(bt, "a")->onUpdate = [&](Probe& p) {
    // The tree's setting turns disabling into a pause. The counter limits this to the first
    // update, so the task can finish after the resume.
    if (asked++ == 0) p.Owner()->SetEnabled(false);
  };
  Take();
  e.Step(kDt);
  EXPECT_EQ(log, (V{"s:start", "a:start", "a:update", "s:pause", "a:pause", "b:pause"}));
  // The update returned Success, but the pause came first and that answer was not used. The task
  // is still Running, so it is updated a second time after the resume and succeeds then.
  EXPECT_EQ(P(bt, "a")->status(), TaskStatus::Running);
  // A step while the component is disabled; it must not update anything.
  e.Step(kDt);
  bt->SetEnabled(true);
  Take();
  e.Step(kDt);
  EXPECT_EQ(log, (V{"a:update", "a:end:Success", "b:start", "b:update", "b:end:Success", "s:end:Success"}));
}

TEST_F(BehaviorTreeTest, ATaskThatHidesItsObjectAndBringsItBackRestartedSeesAPauseAResumeAndARestart) {
  auto* bt = Make(Doc(Composite("TestLoggedSequence", {Node("a", "Success", 5), Node("b")}, "s"),
                      R"("settings": {"pauseWhenDisabled": true}, )"));
  int ends = 0;
  bt->OnBehaviorEnd.Add([&](BehaviorTreeComponent&) { ++ends; });
  int asked = 0;
  P(bt, "a")->onUpdate = [&](Probe& p) {
    // Acts on the second update, so the first step leaves a normally running tree and its lines
    // can be dropped.
    if (asked++ != 1) return;
    // Three requests in one update: hiding asks for a pause, showing for a resume, then the
    // restart. They may not cancel each other out or change order.
    p.gameObject().SetActive(false);
    p.gameObject().SetActive(true);
    p.Owner()->Restart();
    Record(p.label(), "asked");
  };
  e.Step(kDt);
  Take();
  e.Step(kDt);
  // All requests are played back after "asked", in the order they were made. The tasks see a full
  // pause and resume, then the interruption and the restart calls.
  EXPECT_EQ(log, (V{"a:update", "a:asked", "s:pause", "a:pause", "b:pause", "s:resume", "a:resume", "b:resume",
                    "a:end:Inactive", "s:end:Inactive", "s:restart", "a:restart", "b:restart"}));
  EXPECT_EQ(ends, 0);
  Take();
  e.Step(kDt);
  // No restart follows this time, since the callback returns early on its third call, and with
  // five running frames the probe is still at work.
  EXPECT_EQ(log, (V{"s:start", "a:start", "a:update"}));
}

TEST_F(BehaviorTreeTest, ATaskThatStopsItsTreeFromItsLateUpdateEndsThatStepForTheTree) {
  auto* bt = Make(Doc(Composite("Parallel", {Node("a", "Success", 9), Node("b", "Success", 9)})));
  e.Step(kDt);
  auto* a = P(bt, "a");
  auto* b = P(bt, "b");
  EXPECT_EQ(b->lateUpdates, 1);
  a->onLateUpdate = [](Probe& p) { p.Owner()->DisableBehavior(); };
  Take();
  e.Step(kDt);
  EXPECT_EQ(a->lateUpdates, 2);
  // Both had one late update in the first step. In the second, a's late update stops the tree, so
  // b is passed over and stays at 1.
  EXPECT_EQ(b->lateUpdates, 1);  // a came first in tree order
  EXPECT_EQ(log, (V{"a:update", "b:update", "a:end:Inactive", "b:end:Inactive"}));
}

// --- Variables -----------------------------------------------------------------

TEST_F(BehaviorTreeTest, VariablesAreReadAndWrittenByNameFromCodeAndBoundFieldsFollowThem) {
  auto* bt = Make(Doc(R"({"task": "TestCopyFloat", "fields": {"from": {"var": "Speed"}, "to": {"var": "Out"}}})",
                      R"("variables": {"Speed": {"kind": "Float", "value": 2}, "Out": {"kind": "Float"},
                                       "Flag": {"kind": "Bool", "value": true}}, )"));
  e.Step(kDt);
  EXPECT_EQ(bt->GetVariable<float>("Out")->Value(), 4.f);
  // The value's type must match the variable's kind exactly. 3.f is taken, while the int 3 is
  // refused and not converted, and an unknown name returns false without creating a variable.
  EXPECT_TRUE(bt->SetVariableValue("Speed", 3.f));
  EXPECT_FALSE(bt->SetVariableValue("Speed", 3));      // an int is not a float
  EXPECT_FALSE(bt->SetVariableValue("Missing", 1.f));
  EXPECT_EQ(bt->GetVariable("Missing"), nullptr);
  EXPECT_EQ(bt->GetVariable<bool>("Speed"), nullptr);  // another kind
  e.Step(kDt);
  // The untyped lookup gives the value as std::any, and any_cast throws unless the type is right.
  // Speed is now 3, so Out reads 6.
  EXPECT_EQ(std::any_cast<float>(bt->GetVariable("Out")->GetValue()), 6.f);
  EXPECT_TRUE(bt->GetVariable<bool>("Flag")->Value());
  V names;
  for (auto* v : bt->GetAllVariables()) names.push_back(v->name());
  // Sorted by name; the document declares them as Speed, Out, Flag.
  EXPECT_EQ(names, (V{"Flag", "Out", "Speed"}));
  // Added variables count as the tree's own.
  auto* added = bt->AddVariable(std::make_unique<engine::SharedVariableT<int32_t>>("Count", 4));
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(bt->GetVariable<int32_t>("Count")->Value(), 4);
  // A name that exists with another kind is refused with null. The same kind is accepted, but the
  // existing variable is kept and just takes the new value, so pointers to it such as added stay
  // valid.
  EXPECT_EQ(bt->AddVariable(std::make_unique<engine::SharedVariableT<bool>>("Count", true)), nullptr);
  EXPECT_EQ(bt->AddVariable(std::make_unique<engine::SharedVariableT<int32_t>>("Count", 9)), added);
  EXPECT_EQ(bt->GetVariable<int32_t>("Count")->Value(), 9);
}

TEST_F(BehaviorTreeTest, ConstantAndAbsentFieldsKeepToThemselves) {
  auto* bt = Make(Doc(Composite("Parallel", {R"({"task": "TestCopyFloat", "name": "const",
                                                  "fields": {"from": {"var": "Speed"}, "to": 0}})",
                                             R"({"task": "TestCopyFloat", "name": "absent",
                                                  "fields": {"from": null, "to": {"var": "Out"}}})",
                                             R"({"task": "TestCopyFloat", "name": "default",
                                                  "fields": {"to": {"var": "Other"}}})"}),
                      R"("variables": {"Speed": {"kind": "Float", "value": 2}, "Out": {"kind": "Float", "value": 9},
                                       "Other": {"kind": "Float"}}, )"));
  e.Step(kDt);
  // Tasks come in tree order, so the indexes below match the children in the document: constant
  // target, absent source, default source.
  auto tasks = bt->FindTasks<CopyFloat>();
  ASSERT_EQ(tasks.size(), 3u);
  // Speed is 2, so 4 is written. The field holds a constant, so the value stays in the task and
  // Speed is unchanged.
  EXPECT_EQ(tasks[0]->to.Value(), 4.f);      // the constant took the write
  EXPECT_FALSE(tasks[0]->to.IsBound());
  EXPECT_EQ(bt->GetVariable<float>("Speed")->Value(), 2.f);
  EXPECT_FALSE(tasks[1]->from.IsPresent());
  // A null field is absent, which differs from a field left out. Reading it gives 0, so Out drops
  // from 9 to 0, whereas the third task leaves "from" out and keeps its default of 1.
  EXPECT_EQ(bt->GetVariable<float>("Out")->Value(), 0.f);     // absent reads 0
  EXPECT_EQ(bt->GetVariable<float>("Other")->Value(), 2.f);   // the constructor's 1 × 2
  tasks[1]->from.SetValue(5);                                 // dropped
  EXPECT_EQ(tasks[1]->from.Value(), 0.f);
}

TEST_F(BehaviorTreeTest, FieldsOfEveryKindReadFromData) {
  // Mounted before the tree, whose "prefab" field refers to this asset by address and needs it
  // when the tree loads.
  Mount({{"Assets/Shot.asset", R"({"type": "template", "root": {"name": "Shot"}})"}});
  auto* bt = Make(Doc(R"({"task": "TestAllKinds", "fields": {"rect": [0.1, 0.2, 0.5, 0.25],
      "prefab": {"asset": "Assets/Shot.asset"}, "parent": null, "order": {"var": "Order"}}})",
                      R"("variables": {"Order": {"kind": "ListInt", "value": [2, 0, 1]},
                                       "Where": {"kind": "Rect", "value": [1, 2, 3, 4]},
                                       "Tint": {"kind": "Color", "value": [1, 0, 0]}}, )"));
  auto* t = bt->FindTasks<AllKinds>().at(0);
  EXPECT_EQ(t->rect.Value(), (engine::Rect{0.1f, 0.2f, 0.5f, 0.25f}));
  ASSERT_TRUE(t->prefab.Value());
  EXPECT_EQ(t->prefab.Value()->name(), "Shot");
  // The data says null, so the field is absent; text below is not mentioned in the data at all and
  // keeps the constructor's "none".
  EXPECT_FALSE(t->parent.IsPresent());
  EXPECT_EQ(t->order.Value(), (std::vector<int32_t>{2, 0, 1}));
  EXPECT_EQ(t->text.Value(), "none");
  EXPECT_EQ(bt->GetVariable<engine::Rect>("Where")->Value(), (engine::Rect{1, 2, 3, 4}));
  // Three numbers are enough for a colour; the alpha then becomes 1.
  EXPECT_EQ(bt->GetVariable<engine::Color>("Tint")->Value(), (engine::Color{1, 0, 0, 1}));
}

TEST_F(BehaviorTreeTest, ComponentValuesGoOverTheAssetsAndCopiesOfATemplateHaveTheirOwnTasks) {
  Mount({{"Assets/T.asset",
          Doc(R"({"task": "TestCopyFloat", "fields": {"from": {"var": "Speed"}, "to": {"var": "Out"}}})",
              R"("variables": {"Speed": {"kind": "Float", "value": 2}, "Out": {"kind": "Float"}}, )")},
         {"Assets/Enemy.asset", R"({"type": "template", "root": {"name": "Enemy", "components": [
             {"class": "BehaviorTreeComponent", "fields": {"tree": {"asset": "Assets/T.asset"}, "speed": 2,
              "variables": {"Speed": {"kind": "Float", "value": 5}, "Speed2": {"kind": "Int", "value": 1},
                            "Out": {"kind": "Bool"}}}}]}})"}});
  // Set up ahead of the load so that it catches the error about Out, wherever between loading and
  // the first step it is written.
  engine::LogCapture capture;
  auto* tmpl = e.content().Load<engine::GameObject>("Assets/Enemy.asset");
  auto* a = e.Instantiate(*tmpl)->GetComponent<BehaviorTreeComponent>();
  auto* b = e.Instantiate(*tmpl)->GetComponent<BehaviorTreeComponent>();
  e.Step(kDt);
  EXPECT_EQ(a->speed, 2.f);
  // The component's Speed of 5 replaces the asset's 2, hence 10. Out is still a Float: the
  // component's Bool of that name is reported and ignored.
  EXPECT_EQ(a->GetVariable<float>("Out")->Value(), 10.f);
  // Speed2 does not exist in the asset, so the component's entry is added as a new variable.
  EXPECT_EQ(a->GetVariable<int32_t>("Speed2")->Value(), 1);
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "the variable \"Out\" set on the component is a Bool"));
  a->SetVariableValue("Speed", 1.f);
  // Lowering Speed on one copy gives it 1 * 2 = 2 while the other stays at 10, so the two
  // instances share neither variables nor tasks.
  e.Step(kDt);
  EXPECT_EQ(a->GetVariable<float>("Out")->Value(), 2.f);
  EXPECT_EQ(b->GetVariable<float>("Out")->Value(), 10.f);
  EXPECT_NE(a->root(), b->root());
}

// --- Sub-trees -----------------------------------------------------------------

TEST_F(BehaviorTreeTest, SubTreeVariablesMeetTheTreesByNameAndOverride) {
  // The sub-tree doubles its own Speed into its own Out. Each tree below refers to it but differs
  // in which of these names it declares or overrides, and Local is declared nowhere else.
  const std::string sub = Doc(R"({"task": "TestCopyFloat", "fields": {"from": {"var": "Speed"}, "to": {"var": "Out"}}})",
                              R"("variables": {"Speed": {"kind": "Float", "value": 1}, "Out": {"kind": "Float"},
                                               "Local": {"kind": "Int", "value": 7}}, )");
  Mount({{"Assets/Sub.asset", sub},
         {"Assets/Constant.asset",
          Doc(R"({"task": "TreeReference", "fields": {"trees": [{"asset": "Assets/Sub.asset"}],
                  "overrides": [{"name": "Speed", "kind": "Float", "value": 2.5}]}})",
              R"("variables": {"Out": {"kind": "Float"}}, )")},
         {"Assets/Bound.asset",
          Doc(R"({"task": "TreeReference", "fields": {"trees": [{"asset": "Assets/Sub.asset"}],
                  "overrides": [{"name": "Speed", "kind": "Float", "var": "MySpeed"}]}})",
              R"("variables": {"MySpeed": {"kind": "Float", "value": 4}, "Out": {"kind": "Float"}}, )")},
         {"Assets/Plain.asset",
          Doc(R"({"task": "TreeReference", "fields": {"trees": [{"asset": "Assets/Sub.asset"}]}})",
              R"("variables": {"Speed": {"kind": "Float", "value": 3}, "Out": {"kind": "Bool"}}, )")}});
  auto* constant = Spawn("Assets/Constant.asset");
  auto* bound = Spawn("Assets/Bound.asset");
  auto* plain = Spawn("Assets/Plain.asset");
  e.Step(kDt);
  // The constant override: the sub-tree's Speed is 2.5, added to the tree; Out is shared.
  EXPECT_EQ(constant->GetVariable<float>("Out")->Value(), 5.f);
  EXPECT_EQ(constant->GetVariable<float>("Speed")->Value(), 2.5f);
  EXPECT_EQ(constant->GetVariable<int32_t>("Local")->Value(), 7);
  // The bound override shares MySpeed.
  EXPECT_EQ(bound->GetVariable<float>("Out")->Value(), 8.f);
  // Changing the outer variable reaches the sub-tree's task, so the override is a lasting link and
  // not a copy made at load: 5 * 2 = 10. No separate Speed appears in the tree.
  bound->SetVariableValue("MySpeed", 5.f);
  e.Step(kDt);
  EXPECT_EQ(bound->GetVariable<float>("Out")->Value(), 10.f);
  EXPECT_EQ(bound->GetVariable("Speed"), nullptr);
  // No override: Speed shared by name and kind; Out is a Bool here, so the sub-tree keeps its own.
  EXPECT_EQ(plain->GetVariable<float>("Speed")->Value(), 3.f);
  EXPECT_EQ(plain->GetVariable<bool>("Out")->Value(), false);
  auto* copy = plain->FindTasks<CopyFloat>().at(0);
  // The shared Speed of 3 gives 6 in the sub-tree's private Out. The tree's own Bool is untouched,
  // and the value is read from the task because looking up "Out" finds the Bool.
  EXPECT_EQ(copy->to.Value(), 6.f);
  // The reference task itself stays in the tree next to the tasks it brought in.
  EXPECT_EQ(plain->FindTasks<engine::TreeReference>().size(), 1u);
}

TEST_F(BehaviorTreeTest, SeveralReferencedTreesRunOneAfterAnother) {
  Mount({{"Assets/A.asset", Doc(Node("a", "Success", 1))},
         {"Assets/B.asset", Doc(Node("b"))},
         {"Assets/F.asset", Doc(Node("f", "Failure"))},
         {"Assets/T.asset", Doc(R"({"task": "TreeReference", "fields": {"trees": [{"asset": "Assets/A.asset"},
             {"asset": "Assets/F.asset"}, {"asset": "Assets/B.asset"}]}})")}});
  auto* bt = Spawn("Assets/T.asset");
  // a needs two updates, so the second step finishes it and goes straight on to f. The failure of
  // f ends the whole reference, like a sequence, and b never starts.
  e.Step(kDt);
  e.Step(kDt);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Failure);
  EXPECT_EQ(Lines(":start"), (V{"a:start", "f:start"}));
}

// --- Load errors ---------------------------------------------------------------

TEST_F(BehaviorTreeTest, LoadErrorsNameTheTreeTheTaskAndThePlace) {
  // Valid in itself but bound to Speed, so each row that uses it fails according to what variables
  // its tree declares.
  const std::string copy = R"({"task": "TestCopyFloat", "name": "Mover", "fields": {"from": {"var": "Speed"}}})";
  // Left open after "overrides": a row appends its list and the closing braces.
  const std::string ref = R"({"task": "TreeReference", "fields": {"trees": [{"asset": "Assets/Sub.asset"}], "overrides": )";
  struct Row {
    const char* name;
    std::string doc;
    // The text after the asset's address. It is compared in full, so the place, task label, class
    // and tree name must all match.
    std::string message;
  };
  const std::vector<Row> rows = {
      {"bound to a missing variable", Doc(Composite("Sequence", {Node("a"), copy})),
       R"(: root.children[1]: task "Mover" (TestCopyFloat) of tree "Bad": field "from" is bound to "Speed", which is no variable of the tree)"},
      {"bound to another kind", Doc(copy, R"("variables": {"Speed": {"kind": "Bool"}}, )"),
       R"(: root: task "Mover" (TestCopyFloat) of tree "Bad": field "from" (Float) cannot be bound to "Speed", a variable of kind Bool)"},
      {"unknown task class", Doc(Composite("Sequence", {R"({"task": "MoveByAngel"})"})),
       R"(: root.children[0].task: tree "Bad" has no task class named "MoveByAngel")"},
      {"a class that is no task", Doc(R"({"task": "TextAsset"})"), R"(: root.task: tree "Bad": "TextAsset" is not a task class)"},
      {"a task base", Doc(R"({"task": "Composite"})"), R"(: root.task: tree "Bad": "Composite" is a task base, not a task)"},
      {"children of an action", Doc(R"({"task": "TestProbe", "children": []})"),
       R"(: root: task "TestProbe" (TestProbe) of tree "Bad" is not a composite and cannot have children)"},
      {"unknown field", Doc(R"({"task": "Wait", "fields": {"wait": 1}})"), R"(: root.fields: Wait has no field "wait")"},
      {"unknown variable kind", Doc(Node("a"), R"("variables": {"X": {"kind": "Vector9"}}, )"),
       R"(: variables.X: no variable kind named "Vector9")"},
      {"no root", R"({"type": "behaviortree"})", R"(: a behaviour tree needs a "root" task)"},
      {"override of another kind", Doc(ref + R"([{"name": "Speed", "kind": "Int", "value": 1}]}})"),
       R"(: root: task "TreeReference" (TreeReference) of tree "Bad": override "Speed" (Int) does not match the variable of tree "Sub", of kind Float)"},
      {"override of no variable", Doc(ref + R"([{"name": "Sped", "kind": "Float", "value": 1}]}})"),
       R"(: root: task "TreeReference" (TreeReference) of tree "Bad": override "Sped" names no variable of its trees)"},
      {"override bound to a missing variable", Doc(ref + R"([{"name": "Speed", "kind": "Float", "var": "Nope"}]}})"),
       R"(: root: task "TreeReference" (TreeReference) of tree "Bad": override "Speed" is bound to "Nope", which is no variable of the tree)"},
  };
  // Declares Speed as a Float, which the override rows then contradict, misspell or bind to a name
  // that does not exist.
  Mount({{"Assets/Sub.asset", Doc(Node("s"), R"("variables": {"Speed": {"kind": "Float"}}, )")}});
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    std::string address = "Assets/Bad" + std::to_string(i) + ".asset";
    std::string doc = rows[i].doc;
    // Every row's tree is named "Bad".
    doc.insert(doc.find('{') + 1, R"("name": "Bad", )");
    Mount({{address, doc}});
    EXPECT_EQ(LoadError(address), address + rows[i].message);
    EXPECT_FALSE(e.content().IsLoaded(address));
  }
  // The rows with overrides do refer to the sub-tree. When they fail, it must not stay loaded on
  // their account.
  EXPECT_FALSE(e.content().IsLoaded("Assets/Sub.asset"));
}

TEST_F(BehaviorTreeTest, ATreeIsNamedByItsAssetUnlessItsDataOrComponentNamesIt) {
  Mount({{"Assets/Trees/Grunt.asset", Doc(Node("a"))}, {"Assets/Trees/X.asset", Doc(Node("a"), R"("name": "Boss", )")}});
  // The fallback is the file name without folder and extension. A name in the data goes ahead of
  // it, and a name set on the component goes ahead of both.
  EXPECT_EQ(Spawn("Assets/Trees/Grunt.asset")->treeName(), "Grunt");
  EXPECT_EQ(Spawn("Assets/Trees/X.asset")->treeName(), "Boss");
  auto* named = Spawn("Assets/Trees/X.asset");
  named->behaviorName = "Phase1";
  EXPECT_EQ(named->treeName(), "Phase1");
}

// --- Time ------------------------------------------------------------------------

TEST_F(BehaviorTreeTest, WaitCountsTreeTimeFromTheTickItStarts) {
  struct Row {
    float waitTime, speed, timeScale;
    int frame;  // the frame in which it succeeds
  };
  // The wait starts in frame 1 with nothing elapsed, so the frame is one plus the steps needed.
  // With waitTime 1, steps of 0.25 give frame 5; speed 2 doubles the step and gives 3; a time
  // scale of 0.5 halves it and gives 9. A wait of 0 succeeds in the frame it starts.
  const std::vector<Row> rows = {{1, 1, 1, 5}, {1, 2, 1, 3}, {1, 1, 0.5f, 9}, {0, 1, 1, 1}, {0.5f, 0.5f, 1, 5}};
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(i);
    std::string address = "Assets/W" + std::to_string(i) + ".asset";
    Mount({{address, Doc(R"({"task": "Wait", "fields": {"waitTime": )" + std::to_string(r.waitTime) + "}}")}});
    auto* bt = Spawn(address);
    bt->speed = r.speed;
    // Set anew in each row, as the engine and its time scale are shared by all of them.
    e.time().timeScale = r.timeScale;
    int done = 0;
    for (int f = 1; f <= 12 && !done; ++f) {
      e.Step(kDt);
      if (bt->executionStatus() == TaskStatus::Success) done = f;
    }
    EXPECT_EQ(done, r.frame);
    e.Destroy(&bt->gameObject());
  }
}

TEST_F(BehaviorTreeTest, RandomWaitDrawsItsTimeAtEachStart) {
  auto* bt = Make(Doc(R"({"task": "Wait", "fields": {"randomWait": true, "randomWaitMin": 1, "randomWaitMax": 2}})",
                      R"("settings": {"restartWhenComplete": true}, )"));
  std::vector<float> drawn;
  // A wait of at most 2 s takes no more than nine frames, so sixty frames hold at least seven
  // starts. The check below asks for more than three draws, which leaves room for equal
  // neighbours.
  for (int i = 0; i < 60; ++i) {
    e.Step(kDt);
    float d = bt->FindTasks<engine::WaitTask>()[0]->duration();
    // Compares with the last value alone: one run repeats its duration over many frames and is
    // counted once.
    if (drawn.empty() || drawn.back() != d) drawn.push_back(d);
  }
  EXPECT_GT(drawn.size(), 3u);
  for (float d : drawn) {
    EXPECT_GE(d, 1.f);
    EXPECT_LE(d, 2.f);
  }
}

TEST_F(BehaviorTreeTest, LateAndFixedUpdatesReachOnlyRunningTasks) {
  auto* bt = Make(Doc(Composite("Sequence", {Node("a", "Success", 1), Node("b", "Success", 9)})));
  // With the fixed step as long as the frame, each frame has one fixed step and the counts can be
  // predicted.
  e.time().fixedDeltaTime = kDt;
  e.Step(kDt);
  e.Step(kDt);
  e.Step(kDt);
  auto* a = P(bt, "a");
  auto* b = P(bt, "b");
  // a is still running after the first frame and ends in the second, so it gets one late update. b
  // starts in the second frame and is running after both the second and the third, which makes
  // two.
  EXPECT_EQ(a->lateUpdates, 1);
  EXPECT_EQ(b->lateUpdates, 2);
  // The first fixed step comes before the root's first tick.
  EXPECT_EQ(a->fixedUpdates, 1);
  // b starts in frame 2 after that frame's fixed step has passed, so the one in frame 3 is its
  // first.
  EXPECT_EQ(b->fixedUpdates, 1);
}

TEST_F(BehaviorTreeTest, LogTaskChangesWritesEachStartAndEnd) {
  engine::LogCapture capture;
  auto* bt = Make(Doc(Node("a"), R"("settings": {"logTaskChanges": true}, )"));
  e.Step(kDt);
  // The leading T is the tree's name, taken from the asset Assets/T.asset that Make mounts.
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Debug, "T: a starts"));
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Debug, "T: a ends with Success"));
  (void)bt;
}

TEST_F(BehaviorTreeTest, TasksNestedPastTheReadingLimitAreAnErrorNamingTheFile) {
  // Composite("Sequence", {inner}), levels deep.
  auto nested = [](int levels) {
    std::string root;
    // Each level adds an object and an array. Fifty levels therefore nest about 103 deep with the
    // document and the leaf, under the limit of 128, while ten thousand go far beyond it.
    for (int i = 0; i < levels; ++i) root += R"({"task": "Sequence", "children": [)";
    root += Node("leaf");
    for (int i = 0; i < levels; ++i) root += "]}";
    return Doc(root);
  };
  Mount({{"Assets/Deep.asset", nested(10000)}, {"Assets/Fine.asset", nested(50)}});
  // The limit has to be reported as an ordinary load error; following the nesting to its end could
  // exhaust the stack.
  const std::string err = LoadError("Assets/Deep.asset");
  EXPECT_NE(err.find("Assets/Deep.asset: the JSON nests deeper than 128 levels"), std::string::npos) << err;
  // Fifty levels of tasks run through to the leaf.
  auto* bt = Spawn("Assets/Fine.asset");
  e.Step(kDt);
  ASSERT_NE(P(bt, "leaf"), nullptr);
  // All fifty sequences start and pass through in a single step.
  EXPECT_EQ(P(bt, "leaf")->updates, 1);
}

// --- Conditional aborts ------------------------------------------------------------

namespace {
// A global, because the loader creates the Gate tasks from data and the test holds no pointer to
// them. It is flipped between steps to change what every Gate answers.
bool gGateOpen = false;
}  // namespace

// A conditional that answers whether the gate is open.
class Gate : public engine::Conditional {
  ENGINE_CLASS(Gate, engine::Conditional)
  TaskStatus OnUpdate() override { return gGateOpen ? TaskStatus::Success : TaskStatus::Failure; }
};
ENGINE_DEFINE_CLASS(Gate, "TestGate") {}

TEST_F(BehaviorTreeTest, AConditionalWhoseAnswerChangesCutsTheBranchItGuards) {
  auto withAbort = [](const std::string& cls, const char* abort, const std::vector<std::string>& children,
                      const std::string& label = "") {
    // Position 1 is just behind the opening brace, so the abort type becomes the first member of
    // the node that Composite built.
    std::string node = Composite(cls, children, label);
    return node.insert(1, R"("fields": {"abortType": ")" + std::string(abort) + R"("}, )");
  };
  const std::string gate = R"({"task": "TestGate"})";
  struct Row {
    const char* name;
    std::string root;
    bool openFirst;
    TaskStatus status;    // the tree's status two frames after the gate flips
    V interrupted;        // probes cut short when it flips
    V startedAfter;       // probes started after it flips
  };
  // In the first row the guard closes, so the sequence cuts its work and fails. In the second the
  // guard opens, which ends the fallback and makes the selector succeed. In the third the higher
  // sequence could not start until the gate opened; then low is interrupted and high takes its
  // place. The last two rows have the same shape without a fitting abort type, so low keeps
  // running.
  const std::vector<Row> rows = {
      {"self, a sequence fails when its guard closes", withAbort("Sequence", "Self", {gate, Node("work", "Success", 100)}),
       true, TaskStatus::Failure, {"work"}, {}},
      {"self, a selector takes its guard once it opens",
       withAbort("Selector", "Self", {gate, Node("fallback", "Success", 100)}), false, TaskStatus::Success, {"fallback"}, {}},
      {"lower priority, a higher branch takes over",
       Composite("Selector", {withAbort("Sequence", "LowerPriority", {gate, Node("high", "Success", 100)}),
                              Node("low", "Success", 100)}),
       false, TaskStatus::Running, {"low"}, {"high"}},
      {"no abort, the lower branch goes on",
       Composite("Selector", {Composite("Sequence", {gate, Node("high", "Success", 100)}), Node("low", "Success", 100)}),
       false, TaskStatus::Running, {}, {}},
      {"self does not reach a lower branch",
       Composite("Selector", {withAbort("Sequence", "Self", {gate, Node("high", "Success", 100)}),
                              Node("low", "Success", 100)}),
       false, TaskStatus::Running, {}, {}},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    const std::string address = "Assets/Abort" + std::to_string(i) + ".asset";
    Mount({{address, Doc(r.root)}});
    gGateOpen = r.openFirst;
    auto* bt = Spawn(address);
    // Lets the tree settle on its long-running probe. The probes run for 100 frames, so none can
    // finish by itself within the five frames of a row.
    for (int f = 0; f < 3; ++f) e.Step(kDt);
    EXPECT_EQ(bt->executionStatus(), TaskStatus::Running);
    // Drops this row's start-up lines and also whatever the previous row's destroyed object wrote.
    Take();
    gGateOpen = !r.openFirst;
    // The changed answer must be noticed by evaluating the guard again while a later task is
    // running; no test code tells the tree about it.
    for (int f = 0; f < 2; ++f) e.Step(kDt);
    V interrupted, started;
    for (auto& l : log) {
      if (l.find(":end:Inactive") != std::string::npos) interrupted.push_back(l.substr(0, l.find(':')));
      if (l.find(":start") != std::string::npos) started.push_back(l.substr(0, l.find(':')));
    }
    EXPECT_EQ(interrupted, r.interrupted);
    EXPECT_EQ(started, r.startedAfter);
    EXPECT_EQ(bt->executionStatus(), r.status);
    e.Destroy(&bt->gameObject());
  }
  // Puts the shared gate back to its initial state for any test that runs afterwards.
  gGateOpen = false;
}

}  // namespace bt_test
