/*
 * Checks the tasks that act on the level as a whole: killing the other enemies, testing for the
 * final wave, broadcasting, steering the dialog boxes and logging an event. The fixture gives each
 * task its own tree on a new holder object and leaves it to start by itself on the next frame.
 * State that a task reads must therefore be set before that frame. Results show in the tree's
 * status and in the shared level, dialog and analytics objects.
 */
#include "enemies/tasks/level_tasks.h"

#include <gtest/gtest.h>

#include <string>

#include "combat/health.h"
#include "core/save_data.h"
#include "run/dialog_manager.h"
#include "run/wave_manager.h"
#include "tests/enemies/enemy_fixture.h"
#include "tests/enemies/tasks/task_fixture.h"

namespace level_tasks_test {

using engine::TaskStatus;

// Builds on the enemy fixture; the counter keeps package names and asset addresses distinct within
// a test (lv0, lv1 and so on).
struct LevelTasksTest : enemy_test::EnemyFixture {
  int trees = 0;
  game::BehaviorTree* One(const std::string& task, const std::string& fields = "{}") {
    const std::string pkg = "lv" + std::to_string(trees++);
    const std::string address = "Assets/Trees/" + pkg + ".asset";
    testing_support::WritePackage(dir / pkg, pkg, "1", {{address, tasks_test::OneTask(task, fields)}});
    e.content().Mount(dir / pkg);
    auto* bt = e.CreateGameObject("Holder")->AddComponent<game::BehaviorTree>();
    bt->tree = e.content().Load<engine::BehaviorTreeAsset>(address);
    return bt;
  }
  // The two positions are static and outlive a test, so values written by the dialog task would
  // otherwise leak into later tests.
  ~LevelTasksTest() override {
    game::DialogManager::topTrailViewportPos = 0.8f;
    game::DialogManager::botTrailViewportPos = 0.2f;
  }
};

TEST_F(LevelTasksTest, KillAllOtherEnemiesSparesTheBossAndWalksACopy) {
  // The tree doesn't start by itself, because the minions and the death handler have to be in
  // place before the killing begins.
  AddTree("Assets/Trees/Finale.asset", tasks_test::OneTask("KillAllOtherEnemies", "{}", "{}",
                                                           R"({"startWhenEnabled": false})"));
  engine::GameObject* bossTmpl = EnemyTemplate("Boss");
  AddTreeTo(bossTmpl, "Assets/Trees/Finale.asset");
  engine::GameObject* minionTmpl = EnemyTemplate("Minion");
  auto* boss = Spawn<game::EnemyController>(bossTmpl);
  std::vector<game::EnemyController*> minions;
  for (int i = 0; i < 4; ++i) minions.push_back(Spawn<game::EnemyController>(minionTmpl));
  // The first minion's death takes the third with it while the list is walked.
  game::Health* third = minions[2]->GetHealth();
  // This second death falls inside the task's own loop. Walking the live list while entries drop
  // out of it could skip an enemy or break the loop.
  minions[0]->GetHealth()->OnDeathEvent().Add([third] { third->Die(nullptr, nullptr); });
  // One boss and four minions: the task has to find all five and spare its own enemy.
  ASSERT_EQ(level->AllHealthList().size(), 5u);
  boss->Bts()[0]->EnableBehavior();
  Frames(1);
  EXPECT_EQ(boss->Bts()[0]->executionStatus(), TaskStatus::Success);
  EXPECT_FALSE(boss->GetHealth()->isDead);
  for (auto* m : minions) EXPECT_TRUE(m->GetHealth()->isDead);
}

TEST_F(LevelTasksTest, FinalBossIsReachedOnlyAtTheLastWaveOfAChapterClearedBefore) {
  auto* waves = e.CreateGameObject("Waves")->AddComponent<game::WaveManager>();
  waves->totalWaves = 5;
  struct Row {
    int unlocked, chapter, waveCounter;
    TaskStatus expected;
  };
  // Success needs an unlocked number above the current chapter and a wave counter of at least
  // totalWaves. Row (3, 2, 5) meets both, since 3 > 2 and 5 >= 5. Row (2, 2, 6) fails on the first
  // condition although the wave is past the last, and (5, 1, 7) shows that a counter beyond 5
  // still counts.
  const Row rows[] = {
      {3, 2, 5, TaskStatus::Success},  // cleared before, last wave
      {3, 2, 4, TaskStatus::Failure},  // not yet the last wave
      {2, 2, 5, TaskStatus::Failure},  // the first clear of the newest chapter
      {2, 2, 6, TaskStatus::Failure},
      {5, 1, 7, TaskStatus::Success},
  };
  for (const Row& row : rows) {
    // Save data, chapter and wave are all set before the tree is made, since the single frame
    // below is when the task reads them.
    game::SaveData::ChapterUnlock(row.unlocked);
    runData->currChapterId(row.chapter);
    waves->WaveCounter = row.waveCounter;
    auto* bt = One("HasFinalBossEaten");
    Frames(1);
    EXPECT_EQ(bt->executionStatus(), row.expected) << row.unlocked << " " << row.chapter << " " << row.waveCounter;
  }
}

TEST_F(LevelTasksTest, BroadcastAndTheDialogTasksActAtOnce) {
  int heard = 0;
  auto sub = e.events().Subscribe<>("BossRoar", [&] { ++heard; });
  auto* shout = One("Broadcast", R"({"message": "BossRoar"})");
  auto* place = One("SetDialogBoxPos", R"({"topBoxPos": 0.7, "botBoxPos": 0.3})");
  auto* hold = One("PauseDialog", R"({"isPause": true})");  // no dialog box yet: nothing to hold
  Frames(1);
  EXPECT_EQ(heard, 1);
  for (auto* bt : {shout, place, hold}) EXPECT_EQ(bt->executionStatus(), TaskStatus::Success);
  EXPECT_FLOAT_EQ(game::DialogManager::topTrailViewportPos, 0.7f);
  EXPECT_FLOAT_EQ(game::DialogManager::botTrailViewportPos, 0.3f);
}

TEST_F(LevelTasksTest, LogServiceActionSendsItsValuesInOrder) {
  // Values arrive as text along with a type name: "2" marked Int has to be recorded as the number
  // 2, while "drag" stays a string.
  auto* bt = One("LogServiceAction", R"({"eventName": "tutorial_step", "data": [
      {"name": "step", "type": "Int", "value": "2"}, {"name": "name", "type": "String", "value": "drag"}]})");
  auto* empty = One("LogServiceAction", R"({"eventName": "tutorial_done"})");
  Frames(1);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Success);
  EXPECT_EQ(empty->executionStatus(), TaskStatus::Success);
  // Returns a pointer into the list of records, or null when the name was never logged. The
  // pointer is used while no further frame runs, so the list doesn't change beneath it.
  auto find = [&](const std::string& name) -> const engine::AnalyticsRecord* {
    for (const engine::AnalyticsRecord& r : e.firstAnalytics().records())
      if (r.name == name) return &r;
    return nullptr;
  };
  const engine::AnalyticsRecord* step = find("tutorial_step");
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->properties["step"], 2);
  EXPECT_EQ(step->properties["name"], "drag");
  // An event without any data must still be recorded.
  EXPECT_NE(find("tutorial_done"), nullptr);
}

}  // namespace level_tasks_test
