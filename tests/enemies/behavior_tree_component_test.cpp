/*
 * Runs small behaviour trees, written as JSON into temporary packages, through a real engine and
 * checks the game's additions to them: the link to an enemy, sub-tree variables, the shooting
 * handle, the random selector and the movement helpers of tasks. A test mounts its packages,
 * spawns a tree from an address and then steps the engine by hand. Probe tasks report their starts
 * through a global pointer to the fixture's list, so the order of starts shows which children ran.
 */
#include "enemies/behavior_tree_component.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "enemies/bt_enemy_link.h"
#include "enemies/random_selector.h"
#include "enemies/shoot_behavior.h"
#include "enemies/task_base.h"
#include "engine/engine.h"
#include "stats/stat_modifier.h"
#include "stats/stat_variable.h"
#include "support/package_writer.h"

namespace engine {
[[maybe_unused]] static void PrintTo(TaskStatus s, std::ostream* os) { *os << TaskStatusName(s); }
}  // namespace engine

namespace game_bt_test {

using engine::TaskStatus;
using game::BehaviorTree;

// A quarter of a second is exact in binary, so sums and multiples of the step carry no rounding
// error.
constexpr float kDt = 0.25f;

// Points at the running fixture's list from its constructor to its destructor and is null outside
// that time, which is why probes test it before they write.
std::vector<std::string>* gStarts = nullptr;

// Records its start and ends with `result`, after `runningFrames` updates.
class GameProbe : public game::GameAction {
  ENGINE_CLASS(GameProbe, game::GameAction)
  TaskStatus result = TaskStatus::Success;
  int32_t runningFrames = 0;
  int updates = 0;
  void OnStart() override {
    // Counting from zero at each start gives a restarted probe its full length again.
    updates = 0;
    if (gStarts) gStarts->push_back(label());
  }
  // With runningFrames 0 the first update already returns the result; with 5 there are five
  // Running answers and the sixth update ends it.
  TaskStatus OnUpdate() override { return ++updates > runningFrames ? result : TaskStatus::Running; }
};
ENGINE_DEFINE_CLASS(GameProbe, "TestGameProbe") {
  // These names are the keys that Probe() writes under "fields", so the two must change together.
  c.Field("result", &GameProbe::result);
  c.Field("runningFrames", &GameProbe::runningFrames);
}

// Stands in for the enemy: its move permission, speed stat and movement.
class FakeEnemy : public engine::Component, public game::BtEnemyLink {
  ENGINE_CLASS(FakeEnemy, engine::Component)
  game::StatFloatVar speedStat{3.f};
  bool canMove = true;
  std::vector<engine::Vector3> moves;
  bool GetCanBtMove() const override { return canMove; }
  void SetCanBtMove(bool value) override { canMove = value; }
  game::StatFloatVar* BtMoveSpeed() override { return &speedStat; }
  // Only records the step and leaves the transform alone, so a test can tell a move through the
  // enemy from a direct translation.
  void BtMove(engine::Vector3 delta) override { moves.push_back(delta); }
};
ENGINE_DEFINE_CLASS(FakeEnemy, "TestFakeEnemy") {}

namespace fs = std::filesystem;

struct GameTreeTest : ::testing::Test {
  // The process id and the test name keep tests that run at the same time in separate processes
  // out of each other's directory, which the destructor deletes.
  fs::path dir = fs::temp_directory_path() / ("game_bt_test_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  engine::Engine e;
  std::vector<std::string> starts;
  int packages = 0;

  GameTreeTest() { gStarts = &starts; }
  ~GameTreeTest() override {
    gStarts = nullptr;
    fs::remove_all(dir);
  }
  void Mount(const testing_support::PackageFiles& files) {
    // The counter gives each package of a test its own name and directory, so a second Mount does
    // not write over the first.
    std::string name = "pkg" + std::to_string(packages++);
    testing_support::WritePackage(dir / name, name, "1", files);
    e.content().Mount(dir / name);
  }
  // A tree on a new object; with an enemy, the enemy comes first on it.
  BehaviorTree* Spawn(const std::string& address, FakeEnemy** enemy = nullptr) {
    auto* go = e.CreateGameObject("Boss");
    if (enemy) *enemy = go->AddComponent<FakeEnemy>();
    auto* bt = go->AddComponent<BehaviorTree>();
    // The asset is loaded from mounted content, so Mount has to come before Spawn. Nothing here
    // steps the engine: the test decides when the tree first runs.
    bt->tree = e.content().Load<engine::BehaviorTreeAsset>(address);
    return bt;
  }
};

// The extra text is pasted in front of "root", so it must bring its own trailing comma and space.
std::string Doc(const std::string& root, const std::string& extra = "") {
  return R"({"type": "behaviortree", )" + extra + R"("root": )" + root + "}";
}
std::string Probe(const std::string& label, const char* result = "Success", int running = 0) {
  return R"({"task": "TestGameProbe", "name": ")" + label + R"(", "fields": {"result": ")" + result +
         R"(", "runningFrames": )" + std::to_string(running) + "}}";
}

// The probe runs for 100 updates so that the tree is still active while the tests look at its
// variable.
const char* kMoveSpeedTree = R"({"type": "behaviortree",
    "variables": {"MoveSpeed": {"kind": "Float"}},
    "root": {"task": "TestGameProbe", "fields": {"runningFrames": 100}}})";

// --- The tree component ----------------------------------------------------------

TEST_F(GameTreeTest, MoveSpeedFollowsTheEnemysStatAtOnce) {
  Mount({{"Assets/T.asset", kMoveSpeedTree}});
  FakeEnemy* enemy = nullptr;
  auto* bt = Spawn("Assets/T.asset", &enemy);
  e.Step(kDt);
  ASSERT_NE(bt->btMoveSpd, nullptr);
  auto* var = bt->GetVariable<float>("MoveSpeed");
  EXPECT_EQ(var->Value(), 3.f);
  auto slow = game::MakeStatModifier(game::VarValue(0.5f), game::StatModType::Mult);
  enemy->speedStat.AddModifier(slow);
  // 3 times 0.5 gives 1.5. No step lies between the change and the read, so the variable must be
  // written by the stat's change event and not by a later update.
  EXPECT_EQ(var->Value(), 1.5f);
  enemy->speedStat.RemoveModifier(slow);
  EXPECT_EQ(var->Value(), 3.f);
  enemy->speedStat.SetBaseValue(game::VarValue(4.f));
  EXPECT_EQ(var->Value(), 4.f);
  std::any value;
  EXPECT_TRUE(bt->TryGetVar("MoveSpeed", value));
  EXPECT_EQ(std::any_cast<float>(value), 4.f);
  // Names are case-sensitive, and a failed lookup also empties the result, which still held 4 from
  // the call before.
  EXPECT_FALSE(bt->TryGetVar("Movespeed", value));
  EXPECT_FALSE(value.has_value());
  // Once the tree is gone the stat no longer calls it.
  e.Destroy(bt);
  e.Step(kDt);
  enemy->speedStat.AddModifier(slow);
  // The size of the listener list shows that the tree took its handler off; a handler left behind
  // would be called with a tree that no longer exists.
  EXPECT_EQ(enemy->speedStat.OnModifierChange.size(), 0u);
}

TEST_F(GameTreeTest, WithoutAnEnemyOrAMoveSpeedVariableNothingIsBound) {
  Mount({{"Assets/T.asset", kMoveSpeedTree}, {"Assets/Plain.asset", Doc(Probe("a", "Success", 100))}});
  // One tree has the variable but no enemy, the other an enemy but no variable. Both halves are
  // needed before a handler is added to the stat.
  auto* plain = Spawn("Assets/T.asset");
  FakeEnemy* enemy = nullptr;
  auto* noVariable = Spawn("Assets/Plain.asset", &enemy);
  e.Step(kDt);
  EXPECT_EQ(plain->GetVariable<float>("MoveSpeed")->Value(), 0.f);
  EXPECT_EQ(plain->moveSpeed(), nullptr);
  EXPECT_EQ(noVariable->btMoveSpd, nullptr);
  EXPECT_EQ(enemy->speedStat.OnModifierChange.size(), 0u);
  EXPECT_EQ(plain->enemyController(), nullptr);
}

TEST_F(GameTreeTest, CanBtMoveIsTheEnemysAndAlwaysTrueWithoutOne) {
  Mount({{"Assets/T.asset", Doc(Probe("a"))}});
  FakeEnemy* enemy = nullptr;
  auto* withEnemy = Spawn("Assets/T.asset", &enemy);
  auto* alone = Spawn("Assets/T.asset");
  withEnemy->SetCanBtMove(false);
  EXPECT_FALSE(enemy->canMove);
  EXPECT_FALSE(withEnemy->CanBtMove());
  // Without an enemy there is nowhere to keep the permission, so this write has no effect.
  alone->SetCanBtMove(false);
  EXPECT_TRUE(alone->CanBtMove());
  // A tree asked before it was created (its object still inactive) finds
  // the enemy all the same.
  auto* go = e.CreateGameObject("Sleeping");
  go->SetActive(false);
  auto* sleepingEnemy = go->AddComponent<FakeEnemy>();
  auto* early = go->AddComponent<BehaviorTree>();
  sleepingEnemy->canMove = false;
  EXPECT_FALSE(early->CanBtMove());
}

TEST_F(GameTreeTest, AddSubTreeVariablesMakesOverridesFromTheReferencedTrees) {
  Mount({{"Assets/Mark.asset", R"({"type": "template", "root": {"name": "Mark"}})"},
         {"Assets/Sub.asset", Doc(Probe("s"), R"("variables": {
             "Speed": {"kind": "Float", "value": 2.5},
             "TargetGO": {"kind": "GameObject", "value": {"asset": "Assets/Mark.asset"}},
             "Enemy": {"kind": "GameObject"},
             "rootTrans": {"kind": "Transform"},
             "Colour": {"kind": "Color", "value": [0, 1, 0, 1]}}, )")},
         {"Assets/T.asset", Doc(R"({"task": "TreeReference", "fields": {"trees": [{"asset": "Assets/Sub.asset"}]}})")}});
  auto* bt = Spawn("Assets/T.asset");
  auto* sub = e.content().Load<engine::BehaviorTreeAsset>("Assets/Sub.asset");
  bt->AddSubTreeVariables();
  auto* ref = bt->FindTasks<engine::TreeReference>().at(0);
  std::vector<std::string> names, kinds;
  for (auto& o : ref->overrides) {
    names.push_back(o.name);
    kinds.push_back(o.kindName());
  }
  // In the sub-tree's order; the empty "Enemy" is skipped.
  EXPECT_EQ(names, (std::vector<std::string>{"Colour", "Speed", "TargetGO", "rootTrans"}));
  EXPECT_EQ(kinds, (std::vector<std::string>{"Color", "Float", "GameObject", "Transform"}));
  EXPECT_EQ(ref->FindOverride("Speed")->variable->As<float>()->Value(), 2.5f);
  // Being empty is not by itself what drops a variable: this one and "rootTrans" are empty as well
  // and still get an override.
  EXPECT_TRUE(ref->FindOverride("TargetGO")->variable->IsEmpty());
  EXPECT_TRUE(ref->FindOverride("rootTrans")->variable->IsEmpty());
  // The variable is already empty in the sub-tree's asset although its JSON names a template, so
  // the override above has lost nothing.
  EXPECT_TRUE(sub->variables.Find("TargetGO")->IsEmpty());
  // The outer tree declares no variables of its own, so these values can only have come from the
  // sub-tree.
  EXPECT_EQ(bt->GetVariable<float>("Speed")->Value(), 2.5f);
  EXPECT_EQ(bt->GetVariable<engine::Color>("Colour")->Value(), (engine::Color{0, 1, 0, 1}));
}

// --- Shooting handle ------------------------------------------------------------

TEST_F(GameTreeTest, ShootBehaviorZeroesTheDelaysWhileActiveAndRestoresThemOnReset) {
  Mount({{"Assets/T.asset", Doc(Probe("a"), R"("variables": {"StartDelay": {"kind": "Float", "value": 1.5},
             "WaitTime": {"kind": "Float", "value": 0.75}, "CanShoot": {"kind": "Bool", "value": true}}, )")},
         {"Assets/Odd.asset", Doc(Probe("a"), R"("variables": {"StartDelay": {"kind": "Int", "value": 2}}, )")}});
  auto* bt = Spawn("Assets/T.asset");
  game::ShootBehavior shooter(bt);
  // The handle reads the original delays when it is built. It has to be made before Setup zeroes
  // them, or Reset would have only zeros to put back.
  EXPECT_EQ(shooter.originalStartDelay, 1.5f);
  shooter.Setup();
  EXPECT_EQ(bt->GetVariable<float>("StartDelay")->Value(), 0.f);
  EXPECT_EQ(bt->GetVariable<float>("WaitTime")->Value(), 0.f);
  EXPECT_FALSE(bt->GetVariable<bool>("CanShoot")->Value());
  // Raised again so that the check after Reset means something: Reset lowers the flag and does not
  // bring back the true it had in the asset.
  bt->SetVariableValue("CanShoot", true);
  shooter.Reset();
  EXPECT_EQ(bt->GetVariable<float>("StartDelay")->Value(), 1.5f);
  EXPECT_EQ(bt->GetVariable<float>("WaitTime")->Value(), 0.75f);
  EXPECT_FALSE(bt->GetVariable<bool>("CanShoot")->Value());
  // Missing or differently typed variables leave fields empty.
  auto* odd = Spawn("Assets/Odd.asset");
  // StartDelay is an Int here, so the lookup as a float finds nothing, and CanShoot is missing.
  // Setup and Reset must skip such empty fields and leave the Int at 2.
  game::ShootBehavior partial(odd);
  EXPECT_EQ(partial.startDelay, nullptr);
  EXPECT_EQ(partial.CanShoot, nullptr);
  partial.Setup();
  partial.Reset();
  EXPECT_EQ(odd->GetVariable<int32_t>("StartDelay")->Value(), 2);
  // A handle whose tree is gone touches nothing.
  e.Destroy(&bt->gameObject());
  e.Step(kDt);
  shooter.Setup();
  shooter.Reset();
}

// --- Random selector ------------------------------------------------------------

// The orders a seeded shuffle bag of n children gives over `runs` draws.
std::vector<int> ExpectedBag(uint32_t seed, int n, int draws) {
  engine::Random rng(seed);
  // The list is kept between draws and not sorted again, so a later order depends on the earlier
  // ones as well as on the seed.
  std::vector<int> list;
  for (int i = 0; i < n; ++i) list.push_back(i);
  std::vector<int> out;
  for (int d = 0; d < draws; ++d) {
    std::vector<int> stack;
    for (int i = n; i > 0; --i) {
      // The upper bound has to be exclusive, or the first pick could read past the end. For n = 3
      // and picks 0, 0, 0 the stack becomes 0, 2, 1, and reading it from the top gives 1, 2, 0.
      int j = rng.Range(0, i);
      stack.push_back(list[j]);
      std::swap(list[j], list[i - 1]);
    }
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) out.push_back(*it);
  }
  return out;
}

std::string Selector(const std::string& children, int seed = 7) {
  return R"({"task": "RandomSelector", "fields": {"useSeed": true, "seed": )" + std::to_string(seed) +
         R"(}, "children": [)" + children + "]}";
}

TEST_F(GameTreeTest, RandomSelectorKeepsItsLeftOverOrderBetweenRuns) {
  // Every child succeeds: each run takes the next child of the bag.
  Mount({{"Assets/T.asset", Doc(Selector(Probe("0") + ", " + Probe("1") + ", " + Probe("2")),
                                R"("settings": {"restartWhenComplete": true}, )")}});
  auto* bt = Spawn("Assets/T.asset");
  std::vector<TaskStatus> ends;
  bt->OnBehaviorEnd.Add([&](engine::BehaviorTreeComponent& t) { ends.push_back(t.executionStatus()); });
  // One child succeeds in each run and the tree restarts by itself, so nine steps use up three
  // orders of three children.
  for (int i = 0; i < 9; ++i) e.Step(kDt);
  std::vector<int> got;
  for (auto& s : starts) got.push_back(std::stoi(s));
  EXPECT_EQ(got, ExpectedBag(7, 3, 3));
  EXPECT_EQ(ends, std::vector<TaskStatus>(9, TaskStatus::Success));
}

TEST_F(GameTreeTest, RandomSelectorTriesOnlyTheLeftOversAndFailsWhenTheyFail) {
  // A seed whose first order puts child 1 on top: the only child that succeeds.
  uint32_t seed = 1;
  while (ExpectedBag(seed, 3, 1)[0] != 1) ++seed;
  // Two orders are computed: entry 0 is child 1, entries 1 and 2 are what the first run leaves
  // over, and entry 3 is the head of the second order.
  std::vector<int> bag = ExpectedBag(seed, 3, 2);
  Mount({{"Assets/T.asset", Doc(Selector(Probe("0", "Failure") + ", " + Probe("1") + ", " + Probe("2", "Failure"),
                                         static_cast<int>(seed)))}});
  auto* bt = Spawn("Assets/T.asset");
  auto run = [&] {
    // Clearing first makes each call return only the children started by its own run.
    starts.clear();
    bt->Restart();
    e.Step(kDt);
    std::vector<int> got;
    for (auto& s : starts) got.push_back(std::stoi(s));
    return got;
  };
  EXPECT_EQ(run(), (std::vector<int>{1}));
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Success);
  // The next run tries the two left over, which fail; it draws no new order.
  EXPECT_EQ(run(), (std::vector<int>{bag[1], bag[2]}));
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Failure);
  // The bag is empty: now a new order is drawn.
  std::vector<int> third = run();
  ASSERT_FALSE(third.empty());
  // Only the head is compared, because the run stops as soon as child 1 succeeds and that may be
  // anywhere in the new order.
  EXPECT_EQ(third[0], bag[3]);
}

TEST_F(GameTreeTest, AnInterruptedRandomSelectorRunsTheSameChildAgain) {
  Mount({{"Assets/T.asset", Doc(Selector(Probe("0", "Success", 5) + ", " + Probe("1", "Success", 5)))}});
  auto* bt = Spawn("Assets/T.asset");
  // The children need six updates to finish, so one step leaves the first of them running and the
  // restart cuts it off.
  e.Step(kDt);
  ASSERT_EQ(starts.size(), 1u);
  bt->Restart();
  e.Step(kDt);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0], starts[1]);
}

TEST_F(GameTreeTest, RandomSelectorWithoutSeedTriesEveryChildOncePerOrder) {
  Mount({{"Assets/T.asset", Doc(R"({"task": "RandomSelector", "children": [)" + Probe("0", "Failure") + ", " +
                                Probe("1", "Failure") + ", " + Probe("2", "Failure") + ", " + Probe("3", "Failure") +
                                "]}")}});
  auto* bt = Spawn("Assets/T.asset");
  e.Step(kDt);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Failure);
  // Without a seed the order can't be predicted, so the starts are sorted. That still shows a
  // child that was skipped or tried twice.
  std::vector<std::string> sorted = starts;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"0", "1", "2", "3"}));
}

// A conditional that answers whether the latch is set.
bool gLatch = false;
class Latch : public game::GameConditional {
  ENGINE_CLASS(Latch, game::GameConditional)
  TaskStatus OnUpdate() override { return gLatch ? TaskStatus::Success : TaskStatus::Failure; }
};
ENGINE_DEFINE_CLASS(Latch, "TestLatch") {}

// A conditional abort cuts the running child short but keeps the bag: the
// child interrupted is still the next one drawn, and it starts again at once.
TEST_F(GameTreeTest, AConditionalAbortOfARandomSelectorKeepsItsBag) {
  uint32_t seed = 1;
  while (ExpectedBag(seed, 2, 1)[0] != 0) ++seed;  // the latch is tried first
  Mount({{"Assets/T.asset",
          Doc(R"({"task": "RandomSelector", "fields": {"useSeed": true, "seed": )" + std::to_string(seed) +
              R"(, "abortType": "Self"}, "children": [{"task": "TestLatch"}, )" + Probe("1", "Success", 100) + "]}")}});
  gLatch = false;
  auto* bt = Spawn("Assets/T.asset");
  // The latch fails in the first step and the probe then runs on through the others, so it has
  // started just once.
  for (int i = 0; i < 3; ++i) e.Step(kDt);
  EXPECT_EQ(starts, (std::vector<std::string>{"1"}));
  auto* selector = bt->FindTasks<game::RandomSelector>()[0];
  EXPECT_EQ(selector->executionStatus, TaskStatus::Failure);  // the latch's answer
  gLatch = true;
  e.Step(kDt);
  // The latch now answers differently, which aborts the running probe. The selector does not go
  // back to the latch, since that was already taken from the bag, and the probe starts a second
  // time.
  EXPECT_EQ(starts, (std::vector<std::string>{"1", "1"}));
  // A child leaves the order when it finishes, not when it starts, so the interrupted one is still
  // in it.
  EXPECT_EQ(selector->childrenExecutionOrder, std::vector<int>{1});
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Running);
  // The latch is a global and would otherwise stay set for later tests.
  gLatch = false;
}

// --- Task rules -------------------------------------------------------------------

TEST_F(GameTreeTest, HeadingsTurnStraightDownAboutZ) {
  struct Row {
    float degrees;
    engine::Vector3 direction;
  };
  // A heading of a degrees gives (sin a, -cos a, 0), so positive angles turn counter-clockwise
  // from straight down: 90 points to +x and 45 halfway between down and +x.
  const std::vector<Row> rows = {{0, {0, -1, 0}}, {90, {1, 0, 0}}, {-90, {-1, 0, 0}}, {180, {0, 1, 0}},
                                 {45, {0.70710677f, -0.70710677f, 0}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.degrees);
    engine::Vector3 d = game::HeadingToDirection(r.degrees);
    EXPECT_NEAR(d.x, r.direction.x, 1e-6f);
    EXPECT_NEAR(d.y, r.direction.y, 1e-6f);
    EXPECT_NEAR(d.z, 0, 1e-6f);
    // 180 and -180 are the same direction, and rounding may give either sign, so this row is
    // checked by its absolute value after the loop.
    if (r.degrees != 180) {
      EXPECT_NEAR(game::DirectionToHeading(r.direction), r.degrees, 1e-4f);
    }
  }
  EXPECT_NEAR(std::abs(game::DirectionToHeading({0, 1, 0})), 180, 1e-4f);
}

TEST_F(GameTreeTest, TasksMoveThroughTheEnemyOrTranslateAPlainObject) {
  Mount({{"Assets/T.asset", Doc(Probe("a", "Success", 100))}});
  FakeEnemy* enemy = nullptr;
  auto* withEnemy = Spawn("Assets/T.asset", &enemy);
  auto* alone = Spawn("Assets/T.asset");
  alone->speed = 2;
  auto* t1 = withEnemy->FindTasks<GameProbe>().at(0);
  auto* t2 = alone->FindTasks<GameProbe>().at(0);
  t1->Move({1, 0, 0});
  t2->Move({0, 2, 0});
  EXPECT_EQ(enemy->moves.size(), 1u);
  EXPECT_EQ(withEnemy->transform().position(), (engine::Vector3{0, 0, 0}));
  EXPECT_EQ(alone->transform().position(), (engine::Vector3{0, 2, 0}));
  EXPECT_EQ(t2->Bt(), alone);
  EXPECT_EQ(t2->TreeSpeed(), 2.f);
  EXPECT_TRUE(t2->CanMove());
  enemy->canMove = false;
  EXPECT_FALSE(t1->CanMove());
  e.Step(kDt);
  // The tree's speed of 2 scales the task's time: 0.25 s times 2 is 0.5 s, while the frame time
  // stays at 0.25 s.
  EXPECT_FLOAT_EQ(t2->DeltaTime(), kDt * 2);
  EXPECT_FLOAT_EQ(t2->FrameDeltaTime(), kDt);
}

}  // namespace game_bt_test
