// Chapter 1 played headless in the real level with the enemies its waves
// name: the first wave's slimes shoot on its tempo, and a slime that dies
// drops its coins, which fly to the player and raise the run's level.
#include <algorithm>
#include <set>

#include "core/my_utils.h"

#include "combat/bullet_controller.h"
#include "enemies/bullet_tempo_manager.h"
#include "tests/run/chapter_run_fixture.h"

namespace run_test {
namespace {

// Enemies live until the test kills them.
struct LevelPlayTest : ChapterRunFixture {
  LevelPlayTest() : ChapterRunFixture("level_play", 1e9f, true) {}

  // Frames until the first wave has spawned; whether it did.
  bool ToFirstWave() {
    for (int i = 0; i < 60 * 10 && run->wavesSpawned == 0; ++i) run->Step();
    return run->wavesSpawned > 0;
  }
  // The wave's enemies that are out on the field.
  std::vector<game::Health*> OnField() const {
    std::vector<game::Health*> out;
    for (const engine::Ref<game::Health>& h : run->spawner->CurrWaveActiveList())
      if (h && !h->IsDead() && h->gameObject().activeInHierarchy()) out.push_back(h.get());
    return out;
  }
  // Enemy bullets on the field now.
  std::set<game::BulletController*> EnemyBullets() const {
    std::set<game::BulletController*> out;
    for (game::BulletController* b : run->e.FindObjectsOfType<game::BulletController>())
      if (dynamic_cast<game::EnemyController*>(b->Owner())) out.insert(b);
    return out;
  }
};

TEST_F(LevelPlayTest, TheFirstWavesSlimesShootOnlyOnTheNotesOfItsTempo) {
  game::BulletTempoManager* tempo = game::BulletTempoManager::Instance();
  ASSERT_NE(tempo, nullptr) << "the level flow holds the tempo player";
  ASSERT_TRUE(ToFirstWave());
  EXPECT_EQ(tempo->tempo, "A-");
  EXPECT_FLOAT_EQ(tempo->tempoSpd, 1.f);
  const game::EnemyGroupShootData& group = tempo->enemyShootGroups.at(0);
  EXPECT_EQ(group.totalEnemiesCount, 10) << "both blocks of slimes shoot in group 1";

  // Frames at which group 1 was armed, and at which new enemy bullets came.
  std::vector<int> armed, shots;
  std::set<game::BulletController*> before = EnemyBullets();
  size_t logged = log.lines().size();
  int mostShooters = 0;
  for (int frame = 0; frame < 60 * 9; ++frame) {
    mostShooters = std::max(mostShooters, static_cast<int>(group.activeEnemies.size()));
    run->Step();
    const std::vector<engine::LogLine>& lines = log.lines();
    for (; logged < lines.size(); ++logged)
      if (lines[logged].text == "Group Shoot： 1") armed.push_back(frame);
    std::set<game::BulletController*> now = EnemyBullets();
    const int fresh = static_cast<int>(std::count_if(now.begin(), now.end(), [&](auto* b) { return !before.count(b); }));
    if (fresh > 0) {
      shots.push_back(frame);
      EXPECT_LE(fresh, mostShooters) << "at most one bullet per armed shooter, frame " << frame;
    }
    before = std::move(now);
  }
  ASSERT_GE(armed.size(), 3u);
  ASSERT_GE(shots.size(), 2u);
  // A note, then a rest of one beat and the beat that ends the pass: the
  // notes come two beats apart.
  for (size_t i = 1; i < armed.size(); ++i) EXPECT_GE(armed[i] - armed[i - 1], 118) << "note " << i;
  // Every volley follows a note at once.
  for (int shot : shots) {
    const bool afterANote = std::any_of(armed.begin(), armed.end(), [shot](int a) { return shot >= a && shot - a <= 2; });
    EXPECT_TRUE(afterANote) << "bullets at frame " << shot << " without a note";
  }

  // A shooter that dies leaves its group and counts among its dead.
  game::Health* shooter = nullptr;
  for (game::Health* h : OnField())
    if (group.enemies.count(h)) shooter = h;
  ASSERT_NE(shooter, nullptr);
  const int died = group.diedEnemiesCount;
  shooter->Die(nullptr, nullptr);
  for (int i = 0; i < 120 && group.enemies.count(shooter); ++i) run->Step();
  EXPECT_EQ(group.enemies.count(shooter), 0u);
  EXPECT_TRUE(std::none_of(group.activeEnemies.begin(), group.activeEnemies.end(),
                           [shooter](const engine::Ref<game::Health>& h) { return h.get() == shooter; }));
  EXPECT_EQ(group.diedEnemiesCount, died + 1);
  EXPECT_EQ(group.totalEnemiesCount, 10);
}

TEST_F(LevelPlayTest, ASlimeThatDiesDropsItsCoinsWhichTheplayerCollects) {
  ASSERT_TRUE(ToFirstWave());
  game::CoreGameLevel* level = run->runLevel;
  EXPECT_EQ(level->waveTotalCoinNum, 10 * 3) << "ten slimes of three coins";
  std::vector<game::Health*> out;
  for (int i = 0; i < 60 * 5 && (out = OnField()).empty(); ++i) run->Step();
  ASSERT_FALSE(out.empty());
  game::Health* slime = out.front();
  EXPECT_EQ(slime->gameObject().name().rfind("Slime", 0), 0u);

  const float exp = level->currLevelExp;
  const int levelBefore = level->PlayerLevel();
  slime->Die(nullptr, nullptr);
  EXPECT_EQ(level->waveCurrCoinDropNum, 3) << "counted as dropped when they drop";
  EXPECT_EQ(level->waveCurrCoinNum, 0);
  EXPECT_FALSE(level->IsCoinClear());
  for (int i = 0; i < 60 * 4 && level->waveCurrCoinNum < 3; ++i) run->Step();
  // The player's own shots may fell more slimes meanwhile.
  EXPECT_GE(level->waveCurrCoinNum, 3) << "collected as each reaches the player";
  EXPECT_TRUE(level->currLevelExp > exp || level->PlayerLevel() > levelBefore);
}

// Wave 3 sends two blocks of slimes across the field from its sides: each
// turns at the far side and stays in the field, so the player can fell them
// and the wave clears. (They once flew on off the screen and held the wave
// open for good.)
TEST_F(LevelPlayTest, TheThirdWavesSlimesTurnAtTheSidesOfTheFieldAndTheWaveClears) {
  game::PlayerController* player = nullptr;
  float worst = 0;          // how far out of the field an enemy that entered it got
  std::set<game::Health*> entered;
  int thirdCleared = -1;
  auto sub = run->e.events().Subscribe<int>(game::MsgType::EnemyWaveClear_Int, [&](int index) {
    if (index == 3) thirdCleared = run->framesRun;
  });
  int thirdStarted = -1;
  for (int i = 0; i < 60 * 240 && thirdCleared < 0; ++i) {
    // The player cannot die here; its own shots fell what comes into range.
    if ((player = run->gm->Player.get())) player->GetHealth()->InvincibleTimer(10);
    run->Step();
    if (run->waves->WaveCounter != 3) continue;
    if (thirdStarted < 0) thirdStarted = run->framesRun;
    for (const engine::Ref<game::Health>& h : run->spawner->CurrWaveActiveList()) {
      game::Health* enemy = h.get();
      if (!enemy || enemy->IsDead() || !enemy->gameObject().activeInHierarchy()) continue;
      const float x = game::MyUtils::WorldPointToFixedViewport(enemy->transform().position()).x;
      if (x > 0 && x < 1) entered.insert(enemy);
      if (entered.count(enemy)) worst = std::max(worst, std::max(-x, x - 1));
    }
  }
  ASSERT_GE(thirdStarted, 0) << "the third wave never started";
  EXPECT_EQ(entered.size(), 9u) << "all nine enemies came into the field";
  EXPECT_LT(worst, 0.05f) << "an enemy left the field sideways";
  ASSERT_GE(thirdCleared, 0) << "the third wave never cleared; alive: " << run->spawner->CurrWaveAliveList().size();
  EXPECT_LT(thirdCleared - thirdStarted, 60 * 90) << "the player's shots alone clear it in good time";
}

}  // namespace
}  // namespace run_test
