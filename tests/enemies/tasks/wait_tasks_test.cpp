/*
 * Checks what ends each waiting task, and what must not, by running it as the only task of a tree.
 * A test builds the tree, lets one frame pass so that the wait has started, then broadcasts an
 * event or changes the player or enemy, and reads the status after another frame. That first frame
 * matters: a dialog state sent before the start is dropped, and an event wait adds its listener
 * when it starts.
 */
#include "enemies/tasks/wait_tasks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "combat/absorb_behaviour.h"
#include "combat/absorbable.h"
#include "combat/player_controller.h"
#include "core/msg_type.h"
#include "tests/enemies/enemy_fixture.h"
#include "tests/enemies/tasks/task_fixture.h"

namespace wait_tasks_test {

using engine::TaskStatus;

// Sets the player's movement of the frame after the player's own update.
class DragProbe : public engine::Component {
  ENGINE_CLASS(DragProbe, engine::Component)
  game::PlayerController* player = nullptr;
  // One movement is used per frame. After the last one the player is given zero movement, so a
  // test can run extra frames without adding to the drag.
  std::vector<engine::Vector3> moves;
  size_t next = 0;
  // Overwrites the player's movement every frame, even with zero, so whatever the player's own
  // update left there does not count. Without a player no moves are used up.
  void Update() override {
    if (player) player->movementDelta = next < moves.size() ? moves[next++] : engine::Vector3{};
  }
};
ENGINE_DEFINE_CLASS(DragProbe, "WaitTasksTestDragProbe") {}

struct WaitTasksTest : enemy_test::EnemyFixture {
  // Numbers the assets so that a test with several trees gives each its own address and package.
  int trees = 0;
  // A tree of one task on an object of its own.
  game::BehaviorTree* One(const std::string& task, const std::string& fields, const std::string& vars = "{}") {
    // The counter goes up within this line, so the address and the package carry different
    // numbers: the first tree is W0 in package w1. The package has to be written and mounted
    // before the address can be loaded.
    const std::string address = "Assets/Trees/W" + std::to_string(trees++) + ".asset";
    testing_support::WritePackage(dir / ("w" + std::to_string(trees)), "w" + std::to_string(trees), "1",
                                  {{address, tasks_test::OneTask(task, fields, vars)}});
    e.content().Mount(dir / ("w" + std::to_string(trees)));
    auto* bt = e.CreateGameObject("Holder")->AddComponent<game::BehaviorTree>();
    bt->tree = e.content().Load<engine::BehaviorTreeAsset>(address);
    return bt;
  }
  // The types given here select the Broadcast signature, as in Send<int, int> for an id and an
  // amount. When none are given they are deduced from the arguments, so a plain Send(name)
  // broadcasts without any.
  template <class... A>
  void Send(const std::string& name, A... args) {
    e.events().Broadcast<A...>(name, args...);
  }
};

TEST_F(WaitTasksTest, DialogStateWaitsFinishOnTheirStateAndLine) {
  struct Row {
    const char* state;
    int index;
    std::vector<std::pair<const char*, int>> sent;  // in order; the task must finish only on the last
    bool finishes;
  };
  // The first row needs both the state and the line to match, so AfterDialog 1 and BeforeDialog 2
  // leave it waiting. The third shows that an index of -1 does not stand for every line, and the
  // fourth that DialogStart finishes whatever index was asked for.
  const std::vector<Row> rows = {
      {"AfterDialog", 2, {{"AfterDialog", 0}, {"AfterDialog", 1}, {"BeforeDialog", 2}, {"AfterDialog", 2}}, true},
      {"DialogEnd", -1, {{"AfterDialog", 3}, {"DialogEnd", -1}}, true},
      {"BeforeDialog", -1, {{"BeforeDialog", 0}, {"BeforeDialog", 1}, {"BeforeDialog", 2}}, false},
      {"DialogStart", 5, {{"DialogStart", 0}}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.state) + " " + std::to_string(row.index));
    auto* bt = One("WaitForDialogState",
                   R"({"waitForState": ")" + std::string(row.state) + R"(", "index": )" + std::to_string(row.index) + "}");
    Frames(1);
    for (size_t i = 0; i < row.sent.size(); ++i) {
      // Checked before each send, so finishing too early is reported with the number of the step
      // that should not have ended it.
      EXPECT_EQ(bt->executionStatus(), TaskStatus::Running) << i;
      Send<int>(row.sent[i].first, row.sent[i].second);
      Frames(1);
    }
    EXPECT_EQ(bt->executionStatus(), row.finishes ? TaskStatus::Success : TaskStatus::Running);
    e.Destroy(&bt->gameObject());
  }
}

TEST_F(WaitTasksTest, AStateSentWhileTheWaitIsNotRunningIsForgottenAtItsStart) {
  auto* bt = One("WaitForDialogState", R"({"waitForState": "DialogEnd"})");
  bt->EnsureLoaded();  // listening from the load on
  Send<int>("DialogEnd", -1);
  // The first frame starts the wait, which discards the state already heard. Two more show that it
  // does not take effect late.
  Frames(3);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Running);
  Send<int>("DialogEnd", -1);
  Frames(1);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Success);
}

// Runs three waits side by side and sends near misses first: Complete with the wrong id, Update
// with the right id, and another event's name. Only the wait for Update may finish on those. The
// first wait names no event and finishes on Complete.
TEST_F(WaitTasksTest, MiniTaskAndEventWaitsFinishOnTheirOwnBroadcast) {
  auto* mini = One("WaitForMiniTask", R"({"id": 7})");
  auto* update = One("WaitForMiniTask", R"({"id": 7, "waitForEvent": "Update"})");
  auto* event = One("WaitForEvent", R"({"eventName": "GateOpen"})");
  Frames(1);
  Send<int, int>("Complete", 8, 1);
  Send<int, int>("Update", 7, 1);
  Send("GateClosed");
  Frames(1);
  EXPECT_EQ(mini->executionStatus(), TaskStatus::Running);
  EXPECT_EQ(update->executionStatus(), TaskStatus::Success);
  EXPECT_EQ(event->executionStatus(), TaskStatus::Running);
  Send<int, int>("Complete", 7, 0);  // a panel hidden early completes too
  Send("GateOpen");
  Frames(1);
  EXPECT_EQ(mini->executionStatus(), TaskStatus::Success);
  EXPECT_EQ(event->executionStatus(), TaskStatus::Success);
  // Its listener ended with the event.
  EXPECT_EQ(e.events().HandlerCount("GateOpen"), 0u);
}

TEST_F(WaitTasksTest, AnEventWaitStoppedEarlyLeavesItsListenerAndTheNextStartAddsOne) {
  auto* bt = One("WaitForEvent", R"({"eventName": "Go"})");
  Frames(1);
  // Restarts the wait before its event has come. The first listener stays registered and the new
  // start adds another, hence the count of 2.
  bt->Restart();
  Frames(1);
  EXPECT_EQ(e.events().HandlerCount("Go"), 2u);
  // One broadcast reaches both listeners, and each is removed as it is served, so the count drops
  // from 2 to 0.
  Send("Go");
  Frames(1);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Success);
  EXPECT_EQ(e.events().HandlerCount("Go"), 0u);
}

TEST_F(WaitTasksTest, AbsorbAllMatchesContainersByPartOfTheirName) {
  struct Row {
    const char* target;
    const char* container;
    bool finishes;
  };
  // "Bomb" sits in the middle of "BigBomb(Clone)", so neither the start of the name nor the clone
  // suffix has to match.
  const Row rows[] = {{"Bomb", "BigBomb(Clone)", true}, {"Bomb", "Crate", false}, {"", "Crate", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.target) + " / " + row.container);
    auto* bt = One("WaitForAbsorbAll", R"({"targetName": ")" + std::string(row.target) + R"("})");
    engine::GameObject* crate = e.CreateGameObject(row.container);
    auto* container = crate->AddComponent<game::AbsorbableContainer>();
    Frames(1);
    e.events().Broadcast<game::AbsorbableContainer*, engine::GameObject*>(game::MsgType::BeAbsorbedAll, container,
                                                                           nullptr);
    Frames(1);
    EXPECT_EQ(bt->executionStatus(), row.finishes ? TaskStatus::Success : TaskStatus::Running);
    // No second broadcast is sent here. Unlike the dialog wait, this task does not clear what it
    // has seen when it starts again.
    if (row.finishes) {
      // Once seen, every later start succeeds at once.
      bt->Restart();
      Frames(1);
      EXPECT_EQ(bt->executionStatus(), TaskStatus::Success);
    }
    e.Destroy(&bt->gameObject());
    e.Destroy(crate);
  }
}

TEST_F(WaitTasksTest, InBoundIsStrictOnTheWindowEdge) {
  engine::GameObject* holder = e.CreateGameObject("Holder");
  holder->transform().SetPosition({0.3f, 1.1f, 0});
  // The bounds below are built from the object's own viewport position, so they hold for whatever
  // view the camera has. The edge rows need exact equality, so neither the object nor the camera
  // may move after this.
  const engine::Vector3 v = game::MyUtils::WorldPointToFixedViewport(holder->transform().position());
  struct Row {
    const char* name;
    // Each bound holds its low end in x and its high end in y.
    engine::Vector2 h, vb;
    bool enabled;
    TaskStatus expected;
  };
  // The smallest margin tested: a right bound equal to v.x keeps the task waiting, while v.x +
  // 0.001 lets it succeed.
  const float d = 1e-3f;
  const std::vector<Row> rows = {
      {"inside", {v.x - 0.1f, v.x + 0.1f}, {v.y - 0.1f, v.y + 0.1f}, true, TaskStatus::Success},
      {"on the right edge", {v.x - 0.1f, v.x}, {0, 1}, true, TaskStatus::Running},
      {"on the left edge", {v.x, v.x + 0.1f}, {0, 1}, true, TaskStatus::Running},
      {"on the top edge", {0, 1}, {v.y - 0.1f, v.y}, true, TaskStatus::Running},
      {"just inside the edge", {v.x - 0.1f, v.x + d}, {v.y - d, 1}, true, TaskStatus::Success},
      {"outside but disabled", {v.x + 0.1f, v.x + 0.2f}, {0, 1}, false, TaskStatus::Success},
  };
  const std::string address = "Assets/Trees/InBound.asset";
  AddTree(address, tasks_test::OneTask("WaitForInBound", R"({"isEnabled": {"var": "On"},
      "horizontalBound": {"var": "H"}, "verticalBound": {"var": "V"}})",
                                       R"({"On": {"kind": "Bool"}, "H": {"kind": "Vector2"}, "V": {"kind": "Vector2"}})"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto* bt = holder->AddComponent<game::BehaviorTree>();
    bt->tree = Tree(address);
    // Loads the tree now so that the row's values are set before the first frame and the task's
    // first check already uses them.
    bt->EnsureLoaded();
    bt->SetVariableValue("On", std::any(row.enabled));
    bt->SetVariableValue("H", std::any(row.h));
    bt->SetVariableValue("V", std::any(row.vb));
    Frames(1);
    EXPECT_EQ(bt->executionStatus(), row.expected);
    e.Destroy(bt);
    Frames(1);
  }
}

// The three moves add up to 3 units, over the limit of 2.5, while the player ends only 1 unit from
// the start. A task that measured displacement would never finish here.
TEST_F(WaitTasksTest, DragCountsEveryMovementNotTheDisplacement) {
  game::PlayerController* player = MakePlayer();
  auto* probe = e.CreateGameObject("Drag")->AddComponent<DragProbe>();
  probe->player = player;
  auto* bt = One("WaitForDrag", R"({"dragDistance": 2.5})");
  // The probe has no moves yet, so the wait starts with nothing dragged.
  Frames(1);  // starts
  probe->moves = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}};  // ends where it began, less one unit up
  probe->next = 0;
  // Each frame adds its move after the task has been checked. The third frame brings the sum to 3,
  // but the task sees that only on the fourth.
  Frames(3);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Running);  // 3 units dragged, counted in the late update
  Frames(1);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Success);
  // The fourth frame moved the player by zero, so the sum is still 3.
  EXPECT_FLOAT_EQ(bt->FindTasks<game::WaitForDrag>()[0]->curDragDistance, 3.f);
}

// Without the steering area the player never absorbs: the plain wait holds
// whatever AP it has, the inverted one passes; without a player both wait.
TEST_F(WaitTasksTest, AbsorbApWaitsWhileThereIsNoPlayerAndNeedsTheFieldOpen) {
  auto* plain = One("WaitForAbsorbAp", R"({"ap": 100})");
  auto* inverted = One("WaitForAbsorbAp", R"({"ap": 100, "isInvert": true})");
  Frames(2);
  EXPECT_EQ(plain->executionStatus(), TaskStatus::Running);
  EXPECT_EQ(inverted->executionStatus(), TaskStatus::Running);
  game::PlayerController* player = MakePlayer();
  // 300 is well over the 100 asked for, so the amount cannot be what keeps the plain wait running.
  // It is held because the player is not absorbing.
  player->absorbBehaviour->currAp.Value(300);
  Frames(1);
  EXPECT_FALSE(player->IsAbsorbing());
  EXPECT_EQ(plain->executionStatus(), TaskStatus::Running);
  // The inverted wait was still running before the player existed, so it passes on a player who
  // does not meet the condition, not on a missing one.
  EXPECT_EQ(inverted->executionStatus(), TaskStatus::Success);
}

TEST_F(WaitTasksTest, CanMoveWaitsForThePermissionItNames) {
  struct Row {
    bool waitValue, canMove;
    TaskStatus expected;
  };
  // The wait ends when the enemy's permission equals the wanted value, so waiting for false
  // succeeds on an enemy that may not move.
  const Row rows[] = {{true, true, TaskStatus::Success},
                      {true, false, TaskStatus::Running},
                      {false, false, TaskStatus::Success},
                      {false, true, TaskStatus::Running}};
  AddTree("Assets/Trees/CanMove.asset",
          tasks_test::OneTask("WaitCanMove", R"({"waitValue": {"var": "Want"}})", R"({"Want": {"kind": "Bool"}})"));
  engine::GameObject* tmpl = EnemyTemplate("Walker");
  AddTreeTo(tmpl, "Assets/Trees/CanMove.asset");
  for (const Row& row : rows) {
    auto* enemy = Spawn<game::EnemyController>(tmpl);
    game::BehaviorTree* bt = enemy->Bts()[0];
    // Both values are set for every row, since a spawn after a despawn may hand back the same
    // enemy with the last row's settings.
    bt->SetVariableValue("Want", std::any(row.waitValue));
    bt->SetCanBtMove(row.canMove);
    // Begins the wait afresh once the wanted value and the permission are in place, so anything
    // the tree did on spawning does not affect the result.
    bt->Restart();
    Frames(1);
    EXPECT_EQ(bt->executionStatus(), row.expected) << row.waitValue << row.canMove;
    enemy->Despawn();
  }
}

}  // namespace wait_tasks_test
