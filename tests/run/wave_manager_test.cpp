// The wave flow on the level timeline: the first wave's start, the boss
// warning and delay, the level-up cues after a clear, the analytics of each
// wave, and the flow's guards (a clear handled once, a timeline cleared
// under waiting enemies, the last clear during a revive offer, empty pools).
#include <gtest/gtest.h>

#include "combat/player_controller.h"
#include "run/game_manager.h"
#include "tests/run/run_flow_fixture.h"
#include "ui/ui_manager_world_space.h"

namespace run_test {
namespace {

using game::EEnemyWaveType;

// Records when waves spawn and starts a run from a plain list of waves, so that a test can measure
// the gaps between the flow's messages.
struct WaveManagerTest : RunFlowFixture {
  // The initialiser subscribes while the fixture is being built, so the list already listens when
  // Start sets the first wave going.
  std::vector<float>& spawns = SpawnTimes();

  // The list is owned by a shared pointer kept both in holders and in the handler, so the
  // reference returned stays valid after this method ends.
  std::vector<float>& SpawnTimes() {
    auto times = std::make_shared<std::vector<float>>();
    holders.push_back(times);
    subs.push_back(e.events().Subscribe<const game::WaveData*>(
        game::MsgType::EnemyWaveSpawn_Data, [this, times](const game::WaveData*) { times->push_back(Clock()); }));
    return *times;
  }
  // Starts the run's waves from a pool of its own.
  void Start(std::vector<std::shared_ptr<game::WaveData>> list) {
    auto pool = Pool(std::move(list));
    // The total is set to the length of the list before Init and StartLevel run, so the run is
    // exactly as long as the waves given.
    waves->totalWaves = static_cast<int>(pool->enemyWaves.size());
    waves->Init(pool.get());
    level->StartLevel();
  }
};

// The first check comes at 0.1 s and the wave 2 s later, hence 2.1; the tolerance is one frame
// plus rounding.
TEST_F(WaveManagerTest, TheFirstWaveSpawnsTwoSecondsAfterTheFirstCheck) {
  runLevel->coinNumRange = {0, 0};
  Start({Wave(101, EEnemyWaveType::Normal, 2)});
  ASSERT_TRUE(StepUntil([&] { return !spawns.empty(); }));
  EXPECT_NEAR(spawns[0], 2.1f, kDt + 1e-4f);
  EXPECT_EQ(waves->WaveCounter, 1);
  EXPECT_EQ(spawner->EnemyNum(), 2);
  // EnemyNum is already right when the spawn message is out, while the alive count is given a few
  // more steps to catch up.
  ASSERT_TRUE(StepUntil([&] { return spawner->GetAliveEnemyNum(true) == 2; }, 3));
  EXPECT_TRUE(Errors().empty());
}

TEST_F(WaveManagerTest, ABossWaveIsWarnedAtNoughtPointSevenAndStartsFourPointTwoAfterTheClear) {
  // Level-ups are off because their cues would push the next wave back and blur the two delays
  // measured here.
  runLevel->useLevelUp = false;
  engine::GameObject* warning = e.CreateGameObject("BossWarning");
  // It starts hidden, so its turning active marks the moment of the warning.
  warning->SetActive(false);
  e.CreateGameObject("WorldUI")->AddComponent<game::UIManagerWorldSpace>()->bossWarning = warning;
  std::vector<float>& cleared = Times(game::MsgType::EnemyWaveAllDead);
  Start({Wave(101, EEnemyWaveType::Normal, 1), Wave(105, EEnemyWaveType::Boss, 1)});
  ASSERT_TRUE(StepUntil([&] { return WaveRunning(1); }));
  KillAll();
  Steps(1);
  ASSERT_EQ(cleared.size(), 2u);  // before wave 1, after wave 1
  const float clear = cleared[1];
  ASSERT_TRUE(StepUntil([&] { return warning->activeSelf(); }));
  EXPECT_NEAR(Clock() - clear, 0.7f, kDt + 1e-4f);
  ASSERT_TRUE(StepUntil([&] { return spawns.size() == 2; }));
  // Both delays count from the clear, so the boss comes 4.2 - 0.7 = 3.5 s after its warning.
  EXPECT_NEAR(spawns[1] - clear, 4.2f, kDt + 1e-4f);
  EXPECT_EQ(waves->LastWaveData()->type, EEnemyWaveType::Boss);
}

TEST_F(WaveManagerTest, ThreeLevelsGainedGiveThreeCuesThenTheNextWave) {
  runLevel->coinNumRange = {0, 0};
  runLevel->weightByLevels = {1, 1, 1, 1, 1};
  // Wave 1 weighs 3 and each level weighs 1, so the wave's single coin takes the player from level
  // 1 to level 4.
  runLevel->waveExpWeights = {3, 1};
  std::vector<float>& cues = Times(game::MsgType::OnPlayerLevelUpAfterWaveClear);
  std::vector<float>& finished = Times(game::MsgType::EnemyWaveClear);
  Start({Wave(101, EEnemyWaveType::Normal, 1), Wave(102, EEnemyWaveType::Normal, 1)});
  ASSERT_TRUE(StepUntil([&] { return WaveRunning(1); }));
  // One coin of the wave drops with its enemy and lands later.
  runLevel->AddTotalCoinNum(1);
  // One coin has now dropped and none has been collected; that difference holds the level-ups
  // back.
  runLevel->AddCurrCoinDropNum(1);
  KillAll();
  Steps(30);
  EXPECT_TRUE(cues.empty()) << "the level-ups wait for the coin";
  // The one message so far belongs to the check before wave 1; the clear of wave 1 is the second
  // and has to wait for the coin.
  ASSERT_EQ(finished.size(), 1u);
  runLevel->AddCurrCoinNum(1);
  EXPECT_EQ(runLevel->PlayerLevel(), 4);
  ASSERT_TRUE(StepUntil([&] { return finished.size() == 2; }));
  ASSERT_EQ(cues.size(), 3u);
  EXPECT_NEAR(cues[1] - cues[0], 1.3f, kDt + 1e-4f);
  EXPECT_NEAR(cues[2] - cues[0], 2.6f, kDt + 1e-4f);
  EXPECT_NEAR(finished[1] - cues[0], 3.9f, kDt + 1e-4f);
  ASSERT_TRUE(StepUntil([&] { return spawns.size() == 2; }));
  EXPECT_NEAR(spawns[1] - finished[1], 2.0f, kDt + 1e-4f);
  EXPECT_EQ(waves->prevPlayerLevel, 4);
}

TEST_F(WaveManagerTest, ATalentGivesOneLevelUpBeforeTheFirstWave) {
  // Stored before Start, because the flow looks for the talent ahead of its first wave.
  game::SaveData::UserInfo().SetInt("Talent4", 1);
  runLevel->coinNumRange = {0, 0};
  std::vector<float>& cues = Times(game::MsgType::OnPlayerLevelUpAfterWaveClear);
  Start({Wave(101, EEnemyWaveType::Normal, 1)});
  ASSERT_TRUE(StepUntil([&] { return !spawns.empty(); }));
  ASSERT_EQ(cues.size(), 1u);
  // 0.5 s counted from the frame after the check at 0.1 s.
  EXPECT_NEAR(cues[0], 0.6f, 4 * kDt);
  // The gap is the 1.3 s of one cue plus the usual 2 s before a spawn.
  EXPECT_NEAR(spawns[0] - cues[0], 3.3f, 2 * kDt + 1e-4f);
}

TEST_F(WaveManagerTest, BattleMapEventsCarryTheWaveAndItsResult) {
  runLevel->useLevelUp = false;
  Start({Wave(101, EEnemyWaveType::Normal, 2)});
  ASSERT_TRUE(StepUntil([&] { return WaveRunning(1); }));
  // The damage is reported once the wave is running, so the clear event carries 7 while the wave's
  // start event still holds 0.
  game::WaveManager::WaveHurt(7);
  KillAll();
  ASSERT_TRUE(StepUntil([&] { return BattleMaps().size() == 4; }));
  const std::vector<engine::AnalyticsRecord> events = BattleMaps();
  // Init, the check before wave 1, wave 1's start (counted once it has
  // spawned), its clear.
  const int results[] = {0, 3, 0, 3};
  const int mapids[] = {0, 0, 1, 1};
  for (size_t i = 0; i < 4; ++i) {
    const auto& p = events[i].properties;
    EXPECT_EQ(p["battleresult"], results[i]) << i;
    EXPECT_EQ(p["mapid"], mapids[i]) << i;
    EXPECT_EQ(p["battletype"], "普通");
    EXPECT_EQ(p["mapchapter"], 1);
    for (const char* key : {"battleid", "battleprogress", "battleplaytime", "battleabsorbtotal", "battleabsorbmax",
                            "battleabsorbaction", "battlehurt", "battleheal"})
      EXPECT_TRUE(p.contains(key)) << key;
  }
  EXPECT_EQ(events[3].properties["battleprogress"], 100);
  EXPECT_EQ(events[3].properties["battlehurt"], 7);
  EXPECT_EQ(events[2].properties["battlehurt"], 0);
  // The battle id begins with the wave's start timestamp; the part before the double underscore is
  // compared with the manager's own value.
  const std::string id = events[2].properties["battleid"];
  EXPECT_EQ(id.substr(0, id.find("__")), std::to_string(waves->WaveStartTimestamp()));
}

// The extra checks fall between the clear of wave 1 and the spawn of wave 2, when the field is
// still empty and each check finds a cleared wave again.
TEST_F(WaveManagerTest, AClearIsHandledOnceHoweverOftenTheWaveIsChecked) {
  runLevel->useLevelUp = false;
  std::vector<float>& finished = Times(game::MsgType::EnemyWaveClear);
  Start({Wave(101, EEnemyWaveType::Normal, 1), Wave(102, EEnemyWaveType::Normal, 1)});
  ASSERT_TRUE(StepUntil([&] { return WaveRunning(1); }));
  KillAll();
  Steps(1);
  waves->CheckEnemyWave();  // a late despawn, a summon, the console
  Steps(10);
  waves->CheckEnemyWave();
  ASSERT_TRUE(StepUntil([&] { return spawns.size() == 2; }));
  // The long wait gives a second, duplicate schedule time to show itself.
  Steps(200);
  // One message for the check before wave 1 and one for wave 1; wave 2's enemy is left alive, so
  // it adds none.
  EXPECT_EQ(finished.size(), 2u);
  EXPECT_EQ(spawns.size(), 2u) << "wave 2 is scheduled once";
  EXPECT_EQ(waves->WaveCounter, 2);
}

// Waiting enemies are counted in inactiveEnemyNumInSequence while their activations sit on the
// level's timeline. Emptying the timeline drops the activations, so the count must reach 0 without
// them, or the flow would wait for enemies that cannot appear.
TEST_F(WaveManagerTest, ClearingTheTimelineUnderWaitingEnemiesLeavesNoPendingActivations) {
  runLevel->useLevelUp = false;
  auto wave = Wave(101, EEnemyWaveType::Normal, 1);
  game::EnemySingle late;
  late.prefab = slime;
  late.coord = {6, 1};  // a margin row: it waits 0.5 s per row out
  // The long delay keeps both copies waiting while the wave's first enemy is already out and is
  // killed.
  late.delay = 5;
  wave->enemies.push_back(late);
  wave->enemies.push_back(late);
  Start({wave, Wave(102, EEnemyWaveType::Normal, 1)});
  ASSERT_TRUE(StepUntil([&] { return WaveRunning(1); }));
  EXPECT_EQ(spawner->inactiveEnemyNumInSequence, 2);
  // A boss's death clears the field: every other enemy dies, the timeline
  // is emptied.
  level->sequence.Clear();
  KillAll();
  Steps(2);
  EXPECT_EQ(spawner->inactiveEnemyNumInSequence, 0);
  EXPECT_TRUE(spawner->CurrWaveAliveList().empty());
  ASSERT_TRUE(StepUntil([&] { return spawns.size() == 2; })) << "the flow goes on to wave 2";
}

TEST_F(WaveManagerTest, TheLastClearDuringARevivalOfferFinishesOnceThePlayerLives) {
  runLevel->useLevelUp = false;
  auto* gm = e.CreateGameObject("GameManager")->AddComponent<game::GameManager>();
  gm->StopAllCoroutines();  // no start-up: the level is built here
  engine::GameObject* playerObject = e.CreateGameObject("Player");
  playerObject->SetTag("Player");
  auto* health = playerObject->AddComponent<game::Health>();
  gm->Player = playerObject->AddComponent<game::PlayerController>();
  std::vector<float>& finishedLevel = Times(game::MsgType::LevelFinished);
  Start({Wave(101, EEnemyWaveType::Normal, 1)});
  ASSERT_TRUE(StepUntil([&] { return WaveRunning(1); }));
  health->Die(nullptr, nullptr);
  ASSERT_TRUE(health->IsDead());
  KillAll();
  // Ample time for the finish to arrive if the player's death did not hold it back.
  Steps(120);
  EXPECT_TRUE(finishedLevel.empty()) << "the player waits for a revive";
  health->Revive();
  Steps(1);
  EXPECT_EQ(finishedLevel.size(), 1u);
  // Further frames show that the finish is sent once and not again on later updates.
  Steps(10);
  EXPECT_EQ(finishedLevel.size(), 1u);
  EXPECT_TRUE(level->isGameOver);
}

TEST_F(WaveManagerTest, PoolsWithoutWavesForTheRunGiveAnErrorNotACrash) {
  struct Case {
    const char* what;
    bool isPcg;
    std::vector<game::Vector2Int> ranges;
    // How many waves the queue holds afterwards. With ranges 1 to 2 and 4 to 5 and a total of 5,
    // waves 1 and 2 are drawn, wave 3 finds no candidate and filling stops at 2.
    size_t queued;
  };
  const Case cases[] = {
      {"empty list order", false, {}, 0},
      {"empty drawn order", true, {}, 0},
      {"a drawn order with a gap at wave 3", true, {{1, 2}, {4, 5}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for each case, so that an error from an earlier case cannot satisfy the check at the
    // end of this one.
    log.Clear();
    std::vector<std::shared_ptr<game::WaveData>> list;
    for (game::Vector2Int r : c.ranges) {
      list.push_back(Wave(100, EEnemyWaveType::Normal, 1));
      list.back()->waveRange = r;
    }
    waves->wavePool = Pool(list);
    waves->wavePool->isPcg = c.isPcg;
    waves->totalWaves = 5;
    waves->GenerateWaveOrder();
    EXPECT_EQ(waves->queuedWaveDatas.size(), c.queued);
    EXPECT_FALSE(Errors().empty());
  }
  // A run whose pool holds no waves finishes its level at the first check.
  std::vector<float>& finishedLevel = Times(game::MsgType::LevelFinished);
  // The pool and the queue flag left by the last case are dropped, so that Init starts from the
  // empty pool.
  waves->wavePool.reset();
  waves->hasQueue = false;
  auto empty = Pool({});
  waves->Init(empty.get());
  level->StartLevel();
  Steps(30);
  EXPECT_EQ(finishedLevel.size(), 1u);
}

TEST_F(WaveManagerTest, EnemyLevelRowsFollowTheChapterAndTheWave) {
  const game::EnemyData* slimeRow = nullptr;
  for (auto& row : game::GameRes::Instance()->Enemies)
    if (row->id() == kSlimeId) slimeRow = row.get();
  ASSERT_NE(slimeRow, nullptr);
  // Chapter 1 (enemy level 1): waves 3 and 5 add 1 and 2 levels.
  auto lut = waves->GetEnemyLevelLut(slimeRow, 3);
  ASSERT_NE(lut, nullptr);
  EXPECT_EQ(lut->level(), 2);
  EXPECT_EQ(lut->hpMod(), 10);
  EXPECT_EQ(waves->GetEnemyLevelLut(slimeRow, 5)->hpMod(), 25);
  EXPECT_EQ(waves->GetEnemyLevelLut(slimeRow, 9), nullptr);
  EXPECT_EQ(waves->GetEnemyLevelLut(nullptr, 2), nullptr);
  const std::vector<std::string> errors = Errors();
  // Two failed lookups give two messages, in call order, so the successful lookups above logged no
  // error.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "waveLevelLut not found: chapter[1] wave[9]");
  EXPECT_EQ(errors[1], "enemyData not found: wave 2");
}

}  // namespace
}  // namespace run_test
