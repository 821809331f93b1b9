// Chapter 1 as the designers wrote it: its configuration loads from the
// built-in package at the address its chapter row names, its waves make the
// run's pool, and every wave written in the compact notation holds exactly
// the groups that notation compiles to on the level's spawn grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "core/entity_rows.h"
#include "core/table_asset.h"
#include "engine/content.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "run/chapter_config.h"
#include "run/enemy_group.h"
#include "run/wave_data.h"

namespace {

// The level scene's spawner grid the waves are written for.
constexpr game::Vector2Int kGrid{13, 20};
constexpr game::Vector2Int kMargin{2, 3};

struct Chapter1DataTest : ::testing::Test {
  engine::Engine engine;
  engine::ContentManager& content = engine.content();
  engine::LogCapture log;
  std::shared_ptr<game::ExcelSO> chapters, enemies;
  std::shared_ptr<game::ChapterData> row;

  void SetUp() override {
    content.MountAll(GAME_DATA_DIR);
    chapters = std::shared_ptr<game::ExcelSO>(content.Load<game::ExcelSO>("Assets/Data/ChapterPool.asset")->New());
    enemies = std::shared_ptr<game::ExcelSO>(content.Load<game::ExcelSO>("Assets/Data/EnemyPool.asset")->New());
    for (auto& r : chapters->Get<game::ChapterData>(0))
      if (r->id() == 1) row = r;
    ASSERT_NE(row, nullptr);
  }
};

TEST_F(Chapter1DataTest, TheChapterRowNamesAConfigurationWithABackgroundAndWaves) {
  ASSERT_TRUE(row->configRefer().has_value());
  auto* config = content.Load<game::ChapterConfig>(*row->configRefer());
  auto* bg = content.Load<game::BackgroundConfig>(config->bgRefer);
  EXPECT_GT(bg->sectionLoopCount, 0);
  ASSERT_NE(config->chapterWave.get(), nullptr);

  // One experience weight per wave of the row, and levels that the run's
  // experience reaches.
  ASSERT_EQ(config->waveExpWeights.size(), static_cast<size_t>(row->waveCount()));
  ASSERT_FALSE(config->weightByLevels.empty());
  float total = 0, needed = 0;
  for (float w : config->waveExpWeights) total += w;
  for (float w : config->weightByLevels) needed += w;
  EXPECT_LE(needed, total + 0.01f);
  EXPECT_LT(config->weightByLevels.size(), 11u);  // within the run's level cap

  for (const game::ChapterEvent& e : config->chapterEvents)
    if (e.listenTo == game::EventListenTo::OnWaveFinish) {
      EXPECT_GE(e.triggerIndex, 0);
      EXPECT_LE(e.triggerIndex, row->waveCount());
    }
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

TEST_F(Chapter1DataTest, TheWavePoolHoldsEveryWaveOfTheRunEndingWithTheBoss) {
  auto* config = content.Load<game::ChapterConfig>(*row->configRefer());
  auto pool = config->chapterWave->GetWavePool();
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);  // every listed wave exists
  ASSERT_GE(pool->enemyWaves.size(), 5u);
  ASSERT_GE(pool->enemyWaves.size(), static_cast<size_t>(row->waveCount()));
  EXPECT_EQ(pool->enemyWaves[static_cast<size_t>(row->waveCount()) - 1]->type, game::EEnemyWaveType::Boss);
  for (int k = 1; k <= row->waveCount(); ++k) {
    const game::WaveData& w = *pool->enemyWaves[static_cast<size_t>(k) - 1];
    EXPECT_TRUE(w.waveRange.x <= k && k <= w.waveRange.y) << "wave " << k;
    if (k < row->waveCount()) {
      EXPECT_EQ(w.type, game::EEnemyWaveType::Normal) << "wave " << k;
    }
  }
}

TEST_F(Chapter1DataTest, NotatedWavesHoldTheGroupsTheirNotationCompilesTo) {
  auto* config = content.Load<game::ChapterConfig>(*row->configRefer());
  auto pool = config->chapterWave->GetWavePool();
  std::set<std::string> names;
  for (auto& e : enemies->Get<game::EnemyData>(0)) names.insert(e->referName());

  int notated = 0, placed = 0;
  for (auto& wave : pool->enemyWaves) {
    SCOPED_TRACE("wave " + std::to_string(wave->id));
    int spawns = 0;
    for (auto& single : wave->enemies) spawns += single.enemyCount;
    for (auto& group : wave->groups) spawns += group.count;
    EXPECT_GT(spawns, 0);
    if (!wave->enemies.empty()) ++placed;
    if (!wave->quickWave) {
      EXPECT_TRUE(wave->groups.empty());
      continue;
    }
    ++notated;
    const game::QuickWave& q = *wave->quickWave;
    for (const std::string* kind : {&q.enemyA, &q.enemyB, &q.enemyC})
      if (!kind->empty()) {
        EXPECT_TRUE(names.count(*kind)) << *kind;
      }
    auto compiled = q.GetWaveData(kGrid, kMargin);
    ASSERT_EQ(wave->groups.size(), compiled->groups.size());
    for (size_t i = 0; i < compiled->groups.size(); ++i) {
      SCOPED_TRACE("group " + std::to_string(i));
      const game::GroupWave& a = wave->groups[i];
      const game::GroupWave& b = compiled->groups[i];
      EXPECT_EQ(a.rect, b.rect);
      EXPECT_EQ(a.count, b.count);
      EXPECT_EQ(a.formation, b.formation);
      EXPECT_FLOAT_EQ(a.moveAngle, b.moveAngle);
      EXPECT_EQ(a.tempoIndex, b.tempoIndex);
      EXPECT_EQ(a.moveSpd, b.moveSpd);
      EXPECT_EQ(a.moveSpdMulti, b.moveSpdMulti);
      EXPECT_EQ(a.bulletAmount, b.bulletAmount);
      EXPECT_EQ(a.maxHpAdd, b.maxHpAdd);
      EXPECT_GT(a.count, 0);
    }
  }
  EXPECT_GE(notated, 3);
  EXPECT_GE(placed, 3);
}

// A placed enemy group counts, in its wave, the enemies it holds (else the
// wave clears early or never); a wave with a tempo gives it a beat and has
// shooters in the tempo's groups.
TEST_F(Chapter1DataTest, PlacedGroupsCountTheirEnemiesAndTempoWavesHaveShooters) {
  auto* config = content.Load<game::ChapterConfig>(*row->configRefer());
  auto pool = config->chapterWave->GetWavePool();
  int groups = 0, tempos = 0;
  for (auto& wave : pool->enemyWaves) {
    SCOPED_TRACE("wave " + std::to_string(wave->id));
    for (auto& single : wave->enemies) {
      auto* group = single.prefab ? single.prefab->GetComponent<game::EnemyGroup>() : nullptr;
      if (!group) continue;
      ++groups;
      EXPECT_EQ(single.enemyCount, static_cast<int>(group->enemySingles.size()));
      for (auto& member : group->enemySingles) EXPECT_TRUE(member.prefab);
    }
    if (wave->bulletTempo.empty()) continue;
    ++tempos;
    EXPECT_GT(wave->bulletPeriod, 0.f);
    EXPECT_TRUE(std::any_of(wave->groups.begin(), wave->groups.end(),
                            [](const game::GroupWave& g) { return g.tempoIndex >= 0 && g.tempoIndex < 3; }));
  }
  EXPECT_GE(groups, 1);
  EXPECT_GE(tempos, 1);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

}  // namespace
