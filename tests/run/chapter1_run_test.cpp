// Chapter 1 played headless from the level's start-up routine to the end of
// its last wave, with enemies that die on command.
#include "tests/run/chapter_run_fixture.h"

namespace run_test {
namespace {

struct Chapter1RunTest : ChapterRunFixture {
  Chapter1RunTest() : ChapterRunFixture("chapter1", 0.5f, false) {}
};

TEST_F(Chapter1RunTest, TheStartUpRunsEveryWaveToTheEndOfTheLevel) {
  // The start-up: the player slides in from y -24 while the waves begin.
  ASSERT_TRUE(run->gm);
  for (int i = 0; i < 120 && !run->gm->isGameStarted; ++i) run->Step();
  ASSERT_TRUE(run->gm->isGameStarted);
  game::PlayerController* player = run->gm->Player.get();
  ASSERT_NE(player, nullptr);
  EXPECT_LT(player->transform().position().y, -5.f);
  EXPECT_EQ(run->waves->totalWaves, 5);
  EXPECT_EQ(run->gm->CurChapter()->waveExpWeights.size(), 5u);
  for (int i = 0; i < 90; ++i) run->Step();
  EXPECT_NEAR(player->transform().position().y, -5.f, 1e-3f);

  ASSERT_TRUE(run->RunToEnd(60 * 600)) << "after " << run->framesRun << " frames, wave " << run->waves->WaveCounter;
  EXPECT_EQ(run->wavesSpawned, 5);
  EXPECT_EQ(run->waves->WaveCounter, 5);
  EXPECT_EQ(run->waves->LastWaveData(), nullptr);
  EXPECT_EQ(run->levelFinished, 1);
  EXPECT_TRUE(run->level->isGameOver);
  // Every coin that dropped reached the player, and the chapter's whole
  // experience (7) passes all six of its levels.
  EXPECT_EQ(run->coinsCollected, run->coinsDropped);
  EXPECT_EQ(run->runLevel->PlayerLevel(), 7);
  EXPECT_EQ(run->levelUpCues, 6);
  // 10 + 4 + 9 + 7 + 7 enemies, each a slime of 3 coins.
  EXPECT_EQ(run->enemiesKilled, 37);
  EXPECT_EQ(run->coinsDropped, 37 * 3);
  EXPECT_TRUE(run->spawner->CurrWaveAliveList().empty());
  for (int i = 0; i < 120; ++i) run->Step();
  EXPECT_EQ(run->levelFinished, 1) << "the end comes once";
}

}  // namespace
}  // namespace run_test
