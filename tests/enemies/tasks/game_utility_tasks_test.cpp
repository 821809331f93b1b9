// The tree tasks of the game utility actions: one that runs its mask at once,
// and one that runs it once when its event arrives.
#include "enemies/tasks/game_utility_tasks.h"

#include "run/level_manager.h"
#include "tests/enemies/tasks/task_fixture.h"

namespace tasks_test {
namespace {

// Supplies the level manager that the pause action works on. The paused flag of its sequence is
// the visible sign that a mask has run.
struct GameUtilityTasksTest : TaskFixture {
  game::LevelManager* level = e.CreateGameObject("LevelManager")->AddComponent<game::LevelManager>();
  bool Paused() const { return level->sequence.isPaused(); }
};

TEST_F(GameUtilityTasksTest, TheUtilityTaskRunsItsMaskAndSucceeds) {
  // The mask is given by name here and as the number 1 in the listener tests; both forms end in a
  // paused sequence.
  auto* bt = AddTree(Object({0, 0, 0}), Tree(OneTask("GameUtility", R"({"utilityType": "PauseSequence"})")));
  Steps(1);
  auto* task = TaskOf<game::GameUtility>(bt);
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->status(), engine::TaskStatus::Success);
  EXPECT_TRUE(Paused());
}

TEST_F(GameUtilityTasksTest, TheListenerRunsItsMaskOnceWhenItsEventArrivesAndAgainOnlyAfterARerun) {
  auto* bt = AddTree(Object({0, 0, 0}), Tree(OneTask("AddGameUtilityListener",
                                                     R"({"utilityType": 1, "listenToEvent": "BossEntered"})")));
  Steps(1);
  auto* task = TaskOf<game::AddGameUtilityListener>(bt);
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->status(), engine::TaskStatus::Success) << "it succeeds at once";
  EXPECT_FALSE(Paused());
  EXPECT_EQ(task->PendingListeners(), 1u);

  e.events().Broadcast("SomethingElse");
  // Ten frames leave time for a delayed reaction to show before the flag is checked.
  Steps(10);
  EXPECT_FALSE(Paused()) << "another event runs nothing";

  e.events().Broadcast("BossEntered");
  // No step lies between the broadcast and this check, so the listener has to act within the
  // broadcast itself.
  EXPECT_TRUE(Paused());
  EXPECT_EQ(task->PendingListeners(), 0u);
  // The sequence must be running again, or a second reaction to the event couldn't be told from
  // the first.
  level->sequence.UnPause();
  e.events().Broadcast("BossEntered");
  EXPECT_FALSE(Paused()) << "it listened once";

  // Success ends the tree, so a new run is what registers the next listener.
  bt->Restart();
  Steps(1);
  e.events().Broadcast("BossEntered");
  EXPECT_TRUE(Paused()) << "run again, it listens again";
}

TEST_F(GameUtilityTasksTest, AListenerWhoseTreeIsGoneRunsNothing) {
  engine::GameObject* go = Object({0, 0, 0});
  auto* bt = AddTree(go, Tree(OneTask("AddGameUtilityListener", R"({"utilityType": 1, "listenToEvent": "Go"})")));
  Steps(1);
  // Makes sure a listener was waiting at all; otherwise the checks below would pass for the wrong
  // reason.
  ASSERT_EQ(TaskOf<game::AddGameUtilityListener>(bt)->PendingListeners(), 1u);
  e.Destroy(go);
  // Gives the destruction a frame to take effect before the event is sent. The handler must be
  // gone from the event table too, not merely silent.
  Steps(1);
  e.events().Broadcast("Go");
  EXPECT_FALSE(Paused());
  EXPECT_EQ(e.events().HandlerCount("Go"), 0u);
}

}  // namespace
}  // namespace tasks_test
