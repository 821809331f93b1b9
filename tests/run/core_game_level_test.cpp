// The run level: experience and level-ups with the 0.01 rounding rule, the
// level cap, the coins' share of a wave's weight, the coins an enemy
// carries, and the designers' weight tools.
#include "run/core_game_level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/run/run_flow_fixture.h"

namespace run_test {
namespace {

// Feeds experience and coins to the run level by hand and checks the arithmetic, without stepping
// a frame. Each test first writes the level's public lists and switches, and where needed the wave
// counter, then calls the level and reads its fields back. The two counters are raised by event
// subscriptions made in the constructor, so they show what the level broadcast and not merely what
// it stored. Logged errors are part of the expected result wherever a lookup falls back.
struct CoreGameLevelTest : RunFlowFixture {
  int expChanges = 0;
  int levelUps = 0;
  CoreGameLevelTest() {
    subs.push_back(e.events().Subscribe<>(game::MsgType::OnPlayerExpChange, [this] { ++expChanges; }));
    subs.push_back(e.events().Subscribe<>(game::MsgType::OnPlayerLevelUp, [this] { ++levelUps; }));
  }
};

TEST_F(CoreGameLevelTest, ExperiencePassesLevelsAndRoundingNeverLeavesTheLevelShort) {
  runLevel->useLevelUp = true;
  runLevel->weightByLevels = {10, 20};
  // 9.995 of the 10 needed is within 0.01, so it counts as a full level and the remainder becomes
  // 0, not a small negative number.
  runLevel->AddExp(9.995f);
  EXPECT_EQ(runLevel->PlayerLevel(), 2);
  EXPECT_FLOAT_EQ(runLevel->currLevelExp, 0);
  EXPECT_EQ(expChanges, 1);
  EXPECT_EQ(levelUps, 1);
  // Level 2 needs 20, so 25 passes it and carries 5 over. Each AddExp here broadcasts one
  // experience change and one level-up.
  runLevel->AddExp(25);
  EXPECT_EQ(runLevel->PlayerLevel(), 3);
  EXPECT_FLOAT_EQ(runLevel->currLevelExp, 5);
  EXPECT_EQ(expChanges, 2);
  EXPECT_EQ(levelUps, 2);
  // Past the list: the next level needs infinite experience.
  EXPECT_TRUE(std::isinf(runLevel->currLevelExpTotal()));
  // Experience still piles up past the list, 5 + 1000, while the progress is 1005 divided by
  // infinity, which is 0.
  runLevel->AddExp(1000);
  EXPECT_EQ(runLevel->PlayerLevel(), 3);
  EXPECT_FLOAT_EQ(runLevel->currLevelExp, 1005);
  EXPECT_FLOAT_EQ(runLevel->PlayerLevelProgress(), 0);
}

TEST_F(CoreGameLevelTest, NoExperienceWithLevelUpsOffOrAtTheCap) {
  runLevel->weightByLevels = {1};
  runLevel->useLevelUp = false;
  runLevel->AddExp(5);
  EXPECT_EQ(runLevel->PlayerLevel(), 1);
  EXPECT_EQ(expChanges, 0);
  runLevel->useLevelUp = true;
  // Set directly to the cap, so the next AddExp must be refused by the level check alone, as
  // level-ups are on again.
  runLevel->playerLevel = 11;
  EXPECT_EQ(runLevel->MaxPlayerLevel(), 11);
  runLevel->AddExp(5);
  EXPECT_FLOAT_EQ(runLevel->currLevelExp, 0);
  const std::vector<std::string> debug = log.Texts(engine::LogLevel::Debug);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "max level reached"), 1);
}

TEST_F(CoreGameLevelTest, CollectingEveryCoinOfAWaveGrantsItsWeight) {
  runLevel->useLevelUp = true;
  runLevel->weightByLevels = {100};
  runLevel->waveExpWeights = {1, 3};
  // Waves count from 1, so wave 2 takes the second weight, 3. Each of its 4 coins is worth 3 / 4 =
  // 0.75, and the level's need of 100 keeps a level-up from resetting the sum.
  waves->WaveCounter = 2;
  runLevel->AddTotalCoinNum(4);
  runLevel->AddCurrCoinDropNum(4);
  EXPECT_FALSE(runLevel->IsCoinClear());
  for (int i = 0; i < 4; ++i) runLevel->AddCurrCoinNum(1);
  EXPECT_TRUE(runLevel->IsCoinClear());
  EXPECT_FLOAT_EQ(runLevel->currLevelExp, 3);
  runLevel->ResetCoinNum();
  EXPECT_EQ(runLevel->waveTotalCoinNum + runLevel->waveCurrCoinDropNum + runLevel->waveCurrCoinNum, 0);
}

TEST_F(CoreGameLevelTest, CoinsOfAWaveWithoutAWeightGrantNothingAndSaySo) {
  runLevel->useLevelUp = true;
  runLevel->weightByLevels = {100};
  runLevel->waveExpWeights = {1, 1};
  struct Case {
    int wave;
    int totalCoins;
  };
  // Wave 3 lies past the two weights, wave 0 before the first, and wave 1 has a weight but a total
  // of 0 coins to share it among.
  for (Case c : {Case{3, 2}, Case{0, 2}, Case{1, 0}}) {
    SCOPED_TRACE(c.wave);
    // Cleared for each case, so the single error expected below belongs to this case.
    log.Clear();
    runLevel->ResetCoinNum();
    waves->WaveCounter = c.wave;
    runLevel->AddTotalCoinNum(c.totalCoins);
    runLevel->AddCurrCoinNum(1);
    EXPECT_EQ(runLevel->waveCurrCoinNum, 1) << "counted all the same";
    EXPECT_FLOAT_EQ(runLevel->currLevelExp, 0);
    EXPECT_EQ(Errors().size(), 1u);
  }
}

TEST_F(CoreGameLevelTest, AnEnemyCarriesCoinsByItsHitPointsAgainstTheAnchor) {
  // The anchor of the level is the slime (30 hit points, 3 coins).
  ASSERT_EQ(runLevel->anchorMonsterName, "Slime");
  struct Case {
    int id;
    int coins;
  };
  // Bat 50: 3 × (5/3)^0.8 = 4.51; knight 200: 13.6; golem 1200: 57.4; dragon
  // 5000: 180 (capped at 100).
  for (Case c : {Case{1001, 3}, Case{1002, 5}, Case{1004, 14}, Case{1005, 57}, Case{1006, 100}})
    EXPECT_EQ(runLevel->GetEntityCoinNum(c.id), c.coins) << c.id;
  EXPECT_TRUE(Errors().empty());
  // An unknown enemy, or an anchor that cannot be found, yields 1 coin and an error naming the
  // culprit.
  EXPECT_EQ(runLevel->GetEntityCoinNum(4242), 1);
  runLevel->anchorMonsterName = "Minion";
  EXPECT_EQ(runLevel->GetEntityCoinNum(1001), 1);
  const std::vector<std::string> errors = Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "target enemy not found: 4242");
  EXPECT_EQ(errors[1], "anchor enemy not found: Minion");
}

TEST_F(CoreGameLevelTest, TheWeightToolsFillTheListsFromTheWaves) {
  waves->totalWaves = 25;
  runLevel->InitWaveExpWeights();
  ASSERT_EQ(runLevel->waveExpWeights.size(), 25u);
  for (int k = 1; k <= 25; ++k) EXPECT_EQ(runLevel->waveExpWeights[k - 1], k % 10 == 0 ? 3 : 1) << k;

  waves->totalWaves = 3;
  runLevel->waveExpWeights = {1, 1, 1};
  // Positions are running totals of waves: reaching 1.5 takes 1 + half of 1, and from there to 2.5
  // takes 1. The 3.5 lies beyond the 3 waves and adds no level.
  runLevel->levelUpWaves = {1.5f, 2.5f, 3.5f};
  runLevel->InitWeightByLevels();
  EXPECT_EQ(runLevel->weightByLevels, (std::vector<float>{1.5f, 1}));
  // A position beyond the weights counts those waves as 0, with an error.
  waves->totalWaves = 10;
  // From 2 to 4.5 only wave 3 has a weight, so the second level needs 1 + 0 + 0. With 10 waves in
  // total, 4.5 is kept.
  runLevel->levelUpWaves = {2, 4.5f};
  runLevel->InitWeightByLevels();
  EXPECT_EQ(runLevel->weightByLevels, (std::vector<float>{2, 1}));
  EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(CoreGameLevelTest, TheChaptersListsReplaceTheLevelsOwn) {
  runLevel->weightByLevels = {7};
  auto* gm = e.CreateGameObject("GameManager")->AddComponent<game::GameManager>();
  // Keeps the manager's coroutines from running; only its curChapter matters here.
  gm->StopAllCoroutines();
  EXPECT_EQ(runLevel->CurrWeightByLevels(), (std::vector<float>{7}));
  game::ChapterConfig chapter;
  chapter.weightByLevels = {0.5f, 0.75f};
  gm->curChapter = &chapter;
  EXPECT_EQ(runLevel->CurrWeightByLevels(), (std::vector<float>{0.5f, 0.75f}));
  EXPECT_EQ(runLevel->CurrWaveExpWeights(), runLevel->waveExpWeights) << "an empty chapter list keeps the level's";
  // The chapter is a local while the manager lives on in the fixture's engine, so the pointer must
  // be dropped before the chapter goes out of scope.
  gm->curChapter = nullptr;
}

}  // namespace
}  // namespace run_test
