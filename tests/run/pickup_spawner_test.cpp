// The pick-up spawner of a wave (its band of the wave's progress, its timer,
// its maximum, its drops at the top of the screen and its return to the pool
// at the wave's end) and the boss clear (every other enemy dies at the
// boss's dying wish, the music comes back, the timeline drops what is
// pending), with chapter 1's own spawners and boss.
#include "run/pickup_spawner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "combat/absorbable.h"
#include "core/my_utils.h"
#include "core/sound_manager.h"
#include "run/clear_on_despawn.h"
#include "tests/run/chapter_run_fixture.h"
#include "tests/run/run_flow_fixture.h"

namespace run_test {
namespace {

constexpr const char* kConfigAddress = "Assets/Data/PickUps/Chapter1PickupSpawn.asset";

struct PickupSpawnerTest : RunFlowFixture {
  game::PickupSpawnConfig* config = nullptr;
  engine::GameObject* spawnerTemplate = nullptr;

  PickupSpawnerTest() {
    config = e.content().Load<game::PickupSpawnConfig>(kConfigAddress);
    config->interval = 1;
    config->maxSpawn = 4;
    config->progressRange = {0, 1};
    spawnerTemplate = e.CreateTemplate("PickupSpawner");
    spawnerTemplate->AddComponent<game::PickupSpawner>()->config = config;
  }

  // A wave of `enemies` slimes, all active at once, and the pick-up spawner.
  game::PickupSpawner* StartWave(int enemies) {
    game::SpawnInfo info;
    info.prefab = slime;
    for (int i = 0; i < enemies; ++i) {
      info.pos = {static_cast<float>(i) - 2, 3, 0};
      spawner->DoSpawn(info);
    }
    info.prefab = spawnerTemplate;
    info.pos = {0, 0, 0};
    engine::GameObject* go = spawner->DoSpawn(info);
    return go ? go->GetComponent<game::PickupSpawner>() : nullptr;
  }
  void Seconds(float s) { Steps(static_cast<int>(s * 60 + 0.5f)); }
  void KillSlimes(int n) {
    std::vector<game::Health*> alive;
    for (auto& h : spawner->CurrWaveAliveList())
      if (h && !h->IsDead()) alive.push_back(h.get());
    for (size_t i = 0; i < alive.size() && i < static_cast<size_t>(n); ++i) alive[i]->Die(nullptr, nullptr);
  }
};

TEST_F(PickupSpawnerTest, TheBandOfProgressHoldsBothBoundsInEitherOrder) {
  struct Case {
    engine::Vector2 range;
    int alive, spawned;
    bool in;
  };
  const Case cases[] = {
      {{0.5f, 1}, 10, 10, true},  {{0.5f, 1}, 5, 10, true},  {{0.5f, 1}, 4, 10, false},
      {{1, 0.5f}, 4, 10, false},  {{1, 0.5f}, 6, 10, true},  {{0, 0.5f}, 6, 10, false},
      {{0.5f, 1}, 0, 0, true},  // nothing spawned yet: no bound excludes it
      {{0, 1}, 0, 10, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(game::PickupSpawner::InBand(c.range, c.alive, c.spawned), c.in)
        << c.range.x << ".." << c.range.y << " " << c.alive << "/" << c.spawned;
}

TEST_F(PickupSpawnerTest, PickUpsDropFromTheTopEdgeOnTheTimerUpToTheMaximum) {
  game::PickupSpawner* pickups = StartWave(4);
  ASSERT_NE(pickups, nullptr);
  EXPECT_TRUE(misc->IsSpawned(pickups->gameObject()));
  const float top = game::MyUtils::FixedViewportToWorldPoint({0.5f, 1, 1}, 0).y;
  const float left = game::MyUtils::FixedViewportToWorldPoint({0.2f, 1, 1}, 0).x;
  const float right = game::MyUtils::FixedViewportToWorldPoint({0.8f, 1, 1}, 0).x;
  std::vector<float> dropTimes;
  for (int frame = 1; frame <= 60 * 10; ++frame) {
    const size_t before = pickups->spawnList.size();
    e.Step(kDt);
    if (pickups->spawnList.size() == before) continue;
    ASSERT_EQ(pickups->spawnList.size(), before + 1);
    dropTimes.push_back(static_cast<float>(frame) * kDt);
    game::Absorbable* drop = pickups->spawnList.back().get();
    ASSERT_NE(drop, nullptr);
    EXPECT_TRUE(misc->IsSpawned(drop->gameObject()));
    const engine::Vector3 at = drop->transform().position();
    EXPECT_NEAR(at.y, top, 0.2f);  // it may have started falling
    EXPECT_GE(at.x, left - 1e-3f);
    EXPECT_LE(at.x, right + 1e-3f);
  }
  // One a second (the timer starts again in the frame it ran out), four in
  // all.
  ASSERT_EQ(dropTimes.size(), 4u);
  EXPECT_NEAR(dropTimes[0], 1, 2 * kDt);
  for (size_t i = 1; i < dropTimes.size(); ++i) EXPECT_NEAR(dropTimes[i] - dropTimes[i - 1], 1, 2 * kDt);
  // The drops fall down the screen.
  game::Absorbable* first = pickups->spawnList.front().get();
  ASSERT_NE(first, nullptr);
  EXPECT_LT(first->transform().position().y, top - 1);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(PickupSpawnerTest, NothingDropsOnceTheWaveHasFallenBelowTheBand) {
  config->progressRange = {0.5f, 1};
  game::PickupSpawner* pickups = StartWave(4);  // 4 of 5 spawned alive: inside
  Seconds(0.5f);
  KillSlimes(2);  // 2 of 5: below half
  Seconds(5);
  EXPECT_TRUE(pickups->spawnList.empty());
  EXPECT_NEAR(pickups->timer, 0.5f, 3 * kDt) << "the timer stops outside the band";
}

TEST_F(PickupSpawnerTest, ASpawnerWithoutAWaveDropsOnItsTimerAndTheWavesEndReturnsItToThePool) {
  // Nothing spawned: 0 of 0 passes the band.
  game::PickupSpawner* pickups = misc->Spawn(*spawnerTemplate)->GetComponent<game::PickupSpawner>();
  ASSERT_EQ(spawner->SpawnedNum(), 0);
  Seconds(2.1f);
  EXPECT_EQ(pickups->spawnList.size(), 2u);

  e.events().Broadcast(game::MsgType::EnemyWaveAllDead);
  EXPECT_FALSE(pickups->isSpawned);
  EXPECT_FALSE(misc->IsSpawned(pickups->gameObject()));
  e.events().Broadcast(game::MsgType::EnemyWaveAllDead);  // no longer listening
  Seconds(2);
  EXPECT_EQ(pickups->spawnList.size(), 2u);

  // Spawned again, it starts afresh.
  game::PickupSpawner* again = misc->Spawn(*spawnerTemplate)->GetComponent<game::PickupSpawner>();
  EXPECT_EQ(again, pickups) << "the pooled object comes back";
  EXPECT_TRUE(again->spawnList.empty());
  EXPECT_FLOAT_EQ(again->timer, config->interval);
}

struct BossClearTest : RunFlowFixture {
  game::SoundManager* sound = nullptr;
  engine::GameObject* boss = nullptr;

  BossClearTest() {
    sound = e.Instantiate(*e.content().Load<engine::GameObject>("Assets/Prefabs/SoundManager.prefab"))
                ->GetComponent<game::SoundManager>();
    boss = e.CreateTemplate("Boss");
    boss->SetTag("Enemy");
    boss->AddComponent<game::Health>()->maxHp.BaseValue(300);
    boss->AddComponent<game::EnemyController>()->entityId = kSlimeId;
    boss->AddComponent<game::ClearOnDespawn>();
  }
  game::Health* Spawn(engine::GameObject* prefab, float delay) {
    game::SpawnInfo info;
    info.prefab = prefab;
    info.pos = {0, 3, 0};
    info.delay = delay;
    engine::GameObject* go = spawner->DoSpawn(info);
    return go ? go->GetComponent<game::Health>() : nullptr;
  }
  std::string Music() const { return sound->curBgm ? sound->curBgm->name() : std::string(); }
};

TEST_F(BossClearTest, TheBossPlaysItsMusicAndItsDyingWishClearsTheField) {
  ASSERT_NE(sound, nullptr);
  sound->PlayBGM("bgm_level");
  const std::string levelMusic = Music();
  ASSERT_FALSE(levelMusic.empty());

  game::Health* bossHealth = Spawn(boss, 0);
  ASSERT_NE(bossHealth, nullptr);
  EXPECT_NE(Music(), levelMusic);
  EXPECT_FALSE(Music().empty());
  game::Health* minion = Spawn(slime, 0);
  game::Health* late = Spawn(slime, 5);  // its activation waits on the timeline
  bool pendingRan = false;
  level->sequence.Insert(3, [&] { pendingRan = true; });
  Steps(2);
  ASSERT_EQ(level->AllHealthList().size(), 3u);

  bossHealth->Die(nullptr, nullptr);
  EXPECT_TRUE(minion->IsDead());
  EXPECT_TRUE(late->IsDead());
  EXPECT_TRUE(bossHealth->IsDead()) << "the boss itself dies its own way";
  EXPECT_EQ(Music(), levelMusic);
  EXPECT_EQ(level->sequence.NodeCount(), 0);
  Steps(60 * 6);
  EXPECT_FALSE(pendingRan);
  EXPECT_FALSE(late->gameObject().activeSelf());
}

// Chapter 1's data: its middle waves carry a pick-up spawner, its boss clears
// the field with its own music.
struct Chapter1PickupsTest : ChapterRunFixture {
  // Slimes live long enough for pick-ups to drop.
  Chapter1PickupsTest() : ChapterRunFixture("pickups", 9.f, false) {}
};

TEST_F(Chapter1PickupsTest, AWaveWithASpawnerDropsPickUpsThatFallAndItsEndTakesTheSpawnerAway) {
  for (int i = 0; i < 600 && !run->gm->isGameStarted; ++i) run->Step();
  ASSERT_TRUE(run->gm->isGameStarted);
  game::PickupSpawner* pickups = nullptr;
  for (int i = 0; i < 60 * 120 && !pickups; ++i) {
    run->Step();
    pickups = run->e.FindObjectOfType<game::PickupSpawner>();
  }
  ASSERT_NE(pickups, nullptr) << "no wave placed a pick-up spawner";
  const int wave = run->waves->WaveCounter;
  EXPECT_EQ(wave, 3);
  for (int i = 0; i < 60 * 7; ++i) run->Step();
  ASSERT_EQ(pickups->spawnList.size(), 1u);
  game::Absorbable* drop = pickups->spawnList.front().get();
  ASSERT_NE(drop, nullptr);
  EXPECT_NE(dynamic_cast<game::AbsorbablePickup*>(drop), nullptr);
  const float y = drop->transform().position().y;
  run->Step();
  EXPECT_LT(drop->transform().position().y, y) << "the pick-up falls";

  // The wave's end returns the spawner (the next wave may take it again).
  bool spawnedAtClear = true;
  engine::Subscription clear = run->e.events().Subscribe<int, const game::WaveData*>(
      game::MsgType::EnemyWaveAllDead_Data,
      [&](int, const game::WaveData*) { spawnedAtClear = pickups->isSpawned; });
  for (int i = 0; i < 60 * 30 && run->waves->WaveCounter == wave; ++i) run->Step();
  EXPECT_FALSE(spawnedAtClear);
}

TEST_F(Chapter1PickupsTest, TheBossCarriesTheFieldClearWithItsMusic) {
  auto* dragon = run->e.content().Load<engine::GameObject>("Assets/Prefabs/Enemies/DragonKing.prefab");
  auto* clear = dragon->GetComponent<game::ClearOnDespawn>();
  ASSERT_NE(clear, nullptr);
  auto* config = run->e.content().Load<game::SoundConfig>("Assets/Data/SoundConfig.asset");
  auto named = [&](const std::string& name) {
    return std::any_of(config->sounds.begin(), config->sounds.end(),
                       [&](const game::SoundData& s) { return s.name == name && s.clip; });
  };
  EXPECT_TRUE(named(clear->bgmName)) << clear->bgmName;
  EXPECT_TRUE(named("bgm_level"));
}

}  // namespace
}  // namespace run_test
