// The enemy spawner: an enemy's set-up for its wave (level modifiers, move
// speed, the chapter's speed table, coins), activation on the timeline, the
// downtime skip, and the wave's registries.
#include "run/enemy_spawner.h"

#include <gtest/gtest.h>

#include "combat/coin.h"
#include "tests/run/run_flow_fixture.h"

namespace run_test {
namespace {

// Requests are built around the fixture's slime prefab and handed straight to DoSpawn, so most
// tests need no wave. Fields that Request leaves alone keep the defaults of SpawnInfo.
struct EnemySpawnerTest : RunFlowFixture {
  game::SpawnInfo Request(engine::Vector3 at, float delay) {
    game::SpawnInfo info;
    info.prefab = slime;
    info.pos = at;
    info.delay = delay;
    return info;
  }
  // Returns null both when nothing was spawned and when the spawned object has no EnemyController,
  // so a test checks the result before it relies on it.
  game::EnemyController* Spawn(const game::SpawnInfo& info) {
    engine::GameObject* go = spawner->DoSpawn(info);
    return go ? go->GetComponent<game::EnemyController>() : nullptr;
  }
  // Chapter 1's row under another chapter id.
  void ChapterId(int id) {
    // The id is changed on a copy of the row, through a copied set of variables that SetVariables
    // writes back. All else stays chapter 1's, so a difference between the cases comes from the id
    // alone.
    auto row = std::make_shared<game::ChapterData>(*ChapterRow(1));
    game::VarDict vars = row->variables();
    vars.Set("id", game::VarValue(id));
    row->SetVariables(vars);
    runData->currChapterData = row;
  }
};

TEST_F(EnemySpawnerTest, AnEnemyWaitsOnTheTimelineUntilItsDelay) {
  game::EnemyController* enemy = Spawn(Request({0, 3, 0}, 1.0f));
  ASSERT_NE(enemy, nullptr);
  game::Health* health = enemy->GetHealth();
  EXPECT_FALSE(enemy->gameObject().activeSelf());
  EXPECT_EQ(spawner->SpawnedNum(), 1);
  EXPECT_EQ(spawner->CurrWaveAliveList().size(), 1u) << "born at its spawn";
  EXPECT_EQ(level->AllHealthList().size(), 1u);
  EXPECT_EQ(health->healthId, 101);
  EXPECT_EQ(spawner->inactiveEnemyNumInSequence, 1);
  // Activation is pinned to a window: not yet after 59 steps, done after 61. Rounding in the
  // summed time therefore cannot decide the test.
  Steps(59);
  EXPECT_FALSE(enemy->gameObject().activeSelf());
  Steps(2);
  EXPECT_TRUE(enemy->gameObject().activeSelf());
  EXPECT_EQ(spawner->CurrWaveActiveList().size(), 1u);
  EXPECT_EQ(spawner->inactiveEnemyNumInSequence, 0);
  // A request of an event buff (delay −1) comes at the next advance.
  game::EnemyController* next = Spawn(Request({1, 3, 0}, -1));
  EXPECT_FALSE(next->gameObject().activeSelf());
  Steps(1);
  EXPECT_TRUE(next->gameObject().activeSelf());
  // A second birth or activation changes no list.
  spawner->OnEnemyBorn(health, true);
  // Both calls concern an enemy that is already in the lists. Each must be turned down with one
  // error, in call order, and a second entry would show as a size of 3.
  spawner->ActivateEnemy(health);
  EXPECT_EQ(spawner->CurrWaveAliveList().size(), 2u);
  EXPECT_EQ(spawner->CurrWaveActiveList().size(), 2u);
  const std::vector<std::string> errors = Errors();
  ASSERT_EQ(errors.size(), 2u);
  // rfind with position 0 can match only at the start of the text, so this checks the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(errors[0].rfind("health included: ", 0), 0u);
  EXPECT_EQ(errors[1].rfind("invalid enemy ", 0), 0u);
}

TEST_F(EnemySpawnerTest, KillingEveryActiveEnemySkipsTheWaitForTheNext) {
  game::EnemyController* first = Spawn(Request({0, 3, 0}, 0));
  for (float delay : {5.f, 6.f, 7.f}) Spawn(Request({0, 3, 0}, delay));
  Steps(1);
  ASSERT_TRUE(first->gameObject().activeSelf());
  EXPECT_EQ(spawner->inactiveEnemyNumInSequence, 3);
  const float before = Clock();
  first->GetHealth()->Die(nullptr, nullptr);
  Steps(1);
  // The kill comes within the first steps, yet the clock jumps to the next delay, 5 seconds, and
  // the step adds its own time. Only the enemy due at 5 wakes; those at 6 and 7 still wait.
  EXPECT_NEAR(Clock(), 5.f + kDt, kDt) << "skipped from " << before;
  EXPECT_EQ(spawner->CurrWaveActiveList().size(), 1u);
  EXPECT_EQ(spawner->inactiveEnemyNumInSequence, 2);
}

TEST_F(EnemySpawnerTest, TheWavesLevelRaisesHitPointsAndTheChapterSetsTheSpeed) {
  struct Case {
    int chapter;
    int wave;  // the wave about to start
    int maxHpAdd;
    float moveSpeed;
    int maxHp;
    float treeSpeed;
  };
  // The percentages are added before they multiply: 30 × (1 + 0.1 + 0.5) = 48, where compounding
  // them would give 30 × 1.1 × 1.5 = 49.5.
  const Case cases[] = {
      {1, 1, 0, 4, 30, 1},   // level 1: no change
      {2, 3, 50, 4, 48, 1},  // level 2 (+10 %) and +50 %: 30 × 1.6
      {10, 5, 0, 4 * 1.25f, 38, 1.2f},  // level 3 (+25 %): 37.5 rounds up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chapter);
    ChapterId(c.chapter);
    // The counter holds the wave before the one about to start, so wave 3 is entered as 2.
    waves->WaveCounter = c.wave - 1;
    game::SpawnInfo info = Request({0, 3, 0}, 0);
    // Both values are 4, so the base speed is fixed and only the chapter can change it: 4 × 1.25 =
    // 5 in chapter 10.
    info.moveSpd = {4, 4};
    info.maxHpAdd = c.maxHpAdd;
    game::EnemyController* enemy = Spawn(info);
    ASSERT_NE(enemy, nullptr);
    EXPECT_EQ(enemy->GetHealth()->maxHp.Value(), c.maxHp);
    EXPECT_FLOAT_EQ(enemy->moveSpeed.BaseValue(), c.moveSpeed);
    EXPECT_FLOAT_EQ(enemy->Speed(), c.treeSpeed);
  }
  EXPECT_TRUE(Errors().empty());
}

TEST_F(EnemySpawnerTest, AnEnemyOfAWaveCarriesItsCoinsUntilItDies) {
  engine::GameObject* coinTemplate = e.CreateTemplate("CollectibleCoin");
  coinTemplate->AddComponent<game::CollectibleCoin>();
  misc->AddPrefab(*coinTemplate);
  game::SpawnInfo info = Request({0, 3, 0}, 0);
  info.hasExp = true;
  game::EnemyController* enemy = Spawn(info);
  // The coins exist from the spawn on: the total and the pool both show 3 before the enemy is
  // active or dead.
  EXPECT_EQ(runLevel->waveTotalCoinNum, 3);
  EXPECT_EQ(misc->SpawnedCount(), 3u);
  Steps(1);
  enemy->GetHealth()->Die(nullptr, nullptr);
  EXPECT_EQ(runLevel->waveCurrCoinDropNum, 3);
  // All 3 coins have dropped, yet the coins are not clear: reaching the total number of drops is
  // not enough.
  EXPECT_FALSE(runLevel->IsCoinClear());
  // Without level-ups an enemy carries none.
  runLevel->useLevelUp = false;
  Spawn(info);
  EXPECT_EQ(runLevel->waveTotalCoinNum, 3);
}

TEST_F(EnemySpawnerTest, AWaveIsClearOnceEverySpawnCameAndDespawned) {
  runLevel->coinNumRange = {0, 0};
  auto wave = Wave(101, game::EEnemyWaveType::Normal, 2);
  game::GroupWave group;
  group.prefab = slime;
  group.rect = {4, 4, 3, 1};
  group.count = 3;
  group.formation = game::EFormationType::Even;
  wave->groups.push_back(group);
  game::GroupWave empty = group;
  empty.rect = {4, 4, 0, 0};  // a rectangle without cells: laid out on its corner
  empty.count = 1;
  wave->groups.push_back(empty);
  spawner->SpawnNewWave(wave.get());
  // The sum is 2 from the wave's own group, 3 from the row and 1 from the cell-less rectangle,
  // which logs an error but still spawns and counts.
  EXPECT_EQ(spawner->EnemyNum(), 6);
  EXPECT_EQ(spawner->SpawnedNum(), 6);
  EXPECT_FALSE(spawner->IsWaveClear());
  EXPECT_EQ(spawner->AliveEnemyLogStr(), ",Slime_6");
  Steps(2);
  KillAll();
  Steps(1);
  EXPECT_TRUE(spawner->IsWaveClear());
  EXPECT_EQ(Errors().size(), 1u) << "the cell-less rectangle";
}

// A group that names no template (a letter of the notation without an
// enemy) spawns nothing and does not count, so its wave still clears.
TEST_F(EnemySpawnerTest, AGroupWithoutATemplateIsLoggedAndLeftOutOfTheWave) {
  runLevel->coinNumRange = {0, 0};
  auto wave = Wave(103, game::EEnemyWaveType::Normal, 1);
  game::GroupWave missing;
  missing.rect = {4, 4, 3, 1};
  missing.count = 4;
  missing.formation = game::EFormationType::Even;
  wave->groups.push_back(missing);
  spawner->SpawnNewWave(wave.get());
  // Only the wave's own enemy counts. With the missing 4 the number would be 5, and the wave would
  // wait for enemies that never come.
  EXPECT_EQ(spawner->EnemyNum(), 1);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "wave 103: a group of 4 has no template; it is left out of the wave");
  Steps(2);
  KillAll();
  Steps(1);
  EXPECT_TRUE(spawner->IsWaveClear());
}

}  // namespace
}  // namespace run_test
