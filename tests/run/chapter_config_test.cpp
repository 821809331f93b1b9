/*
 * Checks how a chapter's wave configurations turn into the pool a run draws from, and how that
 * data loads from a package and is copied. The first tests build waves in memory and call
 * GetWavePool, which looks up each listed id in its source pool, shares the record it finds and
 * writes the configuration's range into it. The later ones write JSON assets to a temporary
 * package, mount it and load them through the content manager, covering defaults, rejected values
 * and limits. Sharing against copying is the thread to watch: GetWavePool hands out the source's
 * own records, while copying a wave or a pool makes new ones.
 */
#include "run/chapter_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/entity_rows.h"
#include "core/table_asset.h"
#include "engine/content.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "run/wave_data.h"
#include "support/package_writer.h"

namespace {

using game::ChapterWaveConfig;
using game::ChapterWaveInfo;
using game::WaveConfig;
using game::WaveData;
using game::WavePool;

// Sets the id alone. The other fields keep their defaults, and the {0, 0} range is what later
// shows that a wave was left untouched.
std::shared_ptr<WaveData> Wave(int id) {
  auto w = std::make_shared<WaveData>();
  w->id = id;
  return w;
}

// Lists the ids in the given order, all looked up in the same pool and sharing one range. The pool
// is passed as a bare pointer to a local of the test, so it has to outlive the GetWavePool call;
// it may be null or another kind of asset, as the missing-wave test needs.
WaveConfig Config(game::Vector2Int range, engine::DataAsset* pool, std::vector<int> ids) {
  WaveConfig c;
  c.waveRange = range;
  for (int id : ids) {
    ChapterWaveInfo info;
    info.pool = pool;
    info.id = id;
    c.waves.push_back(info);
  }
  return c;
}

TEST(ChapterConfigTest, TheWavePoolTakesTheListedWavesWithTheirRanges) {
  engine::Engine e;
  engine::LogCapture log;
  WavePool early, late;
  for (int id : {1, 2, 3}) early.enemyWaves.push_back(Wave(id));
  // Wave 13 is in this pool but in no list below, so it must neither reach the result nor have its
  // range changed.
  for (int id : {11, 12, 13, 14}) late.enemyWaves.push_back(Wave(id));
  ChapterWaveConfig config;
  config.isPcg = true;
  config.waveConfigs = {Config({1, 10}, &early, {3, 1, 2}), Config({11, 20}, &late, {11, 12, 14})};

  std::unique_ptr<WavePool> pool = config.GetWavePool();
  EXPECT_TRUE(pool->isPcg);
  ASSERT_EQ(pool->enemyWaves.size(), 6u);
  // The order is that of the lists, configuration after configuration, and not that of the source
  // pool, where wave 3 comes last.
  const int ids[] = {3, 1, 2, 11, 12, 14};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(pool->enemyWaves[i]->id, ids[i]);
  // The source pools' own records, given their configuration's range.
  EXPECT_EQ(pool->enemyWaves[0], early.enemyWaves[2]);
  // The range is written into the shared record, so it is visible through the source pool as well.
  EXPECT_EQ(early.enemyWaves[2]->waveRange, (game::Vector2Int{1, 10}));
  EXPECT_EQ(pool->enemyWaves[5]->waveRange, (game::Vector2Int{11, 20}));
  // Wave 12's candidates are exactly the second configuration's waves.
  int candidates = 0;
  // Both ends of a range count as inside. Wave 12 lies in 11 to 20, which three waves carry, and
  // outside 1 to 10.
  for (auto& w : pool->enemyWaves)
    if (w->waveRange.x <= 12 && 12 <= w->waveRange.y) ++candidates;
  EXPECT_EQ(candidates, 3);
  EXPECT_EQ(late.enemyWaves[3]->waveRange, (game::Vector2Int{11, 20}));
  EXPECT_EQ(late.enemyWaves[2]->waveRange, (game::Vector2Int{0, 0}));  // not listed: untouched
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

TEST(ChapterConfigTest, AMissingWaveIsLeftOutWithAnError) {
  engine::Engine e;
  engine::LogCapture log;
  WavePool source;
  // The empty slot sits before wave 2, so the search has to step over a null record to find it.
  source.enemyWaves = {Wave(1), nullptr, Wave(2)};
  game::BackgroundConfig notAPool;
  ChapterWaveConfig config;
  // Three lookups fail, each in its own way: id 7 is not in the pool, the second source is an
  // asset but no wave pool, and the third source is null. Each logs one error and the remaining
  // waves are still taken.
  config.waveConfigs = {Config({1, 5}, &source, {1, 7, 2}), Config({6, 9}, &notAPool, {1}),
                        Config({6, 9}, nullptr, {1})};
  auto pool = config.GetWavePool();
  ASSERT_EQ(pool->enemyWaves.size(), 2u);
  EXPECT_FALSE(pool->isPcg);
  auto errors = log.Texts(engine::LogLevel::Error);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], "waveData not found: 7");
  EXPECT_EQ(errors[1], "waveData not found: 1");
  // With nothing configured the result is an empty pool, not a null one.
  EXPECT_TRUE(ChapterWaveConfig{}.GetWavePool()->enemyWaves.empty());
}

TEST(ChapterConfigTest, AWaveListedTwiceIsOneRecordWithTheLastRange) {
  WavePool source;
  source.enemyWaves = {Wave(5)};
  ChapterWaveConfig config;
  // Both entries lead to the same record, so writing 4 to 8 replaces the 1 to 3 written before it.
  // The pool still has two entries, but neither offers the wave for waves 1 to 3 any more.
  config.waveConfigs = {Config({1, 3}, &source, {5}), Config({4, 8}, &source, {5})};
  auto pool = config.GetWavePool();
  ASSERT_EQ(pool->enemyWaves.size(), 2u);
  EXPECT_EQ(pool->enemyWaves[0], pool->enemyWaves[1]);
  EXPECT_EQ(pool->enemyWaves[0]->waveRange, (game::Vector2Int{4, 8}));
}

TEST(ChapterConfigTest, AWaveCopyLeavesOutTheNoteAndClonesTheQuickWave) {
  WaveData w;
  w.id = 4;
  w.type = game::EEnemyWaveType::Boss;
  w.waveRange = {2, 3};
  w.delayScale = 0.5f;
  // Values differ from the defaults where those are known, such as a maxSpawnCount of 2 against 5,
  // so that a field the copy forgot would show.
  w.shootCapacity = 80;
  w.bulletTempo = "1,1";
  w.bulletPeriod = 2;
  w.waveExpDrop = 3;
  w.maxSpawnCount = 2;
  w.enemies.resize(2);
  w.groups.resize(1);
  w.quickWave = std::make_shared<game::QuickWave>();
  w.quickWave->id = 9;
  w.quickWave->spawnTempo = "eB";
  w.description = "note";
  WaveData copy(w);
  EXPECT_EQ(copy.id, 4);
  EXPECT_EQ(copy.type, game::EEnemyWaveType::Boss);
  EXPECT_EQ(copy.waveRange, (game::Vector2Int{2, 3}));
  EXPECT_FLOAT_EQ(copy.delayScale, 0.5f);
  EXPECT_EQ(copy.shootCapacity, 80);
  EXPECT_EQ(copy.bulletTempo, "1,1");
  EXPECT_FLOAT_EQ(copy.bulletPeriod, 2);
  EXPECT_EQ(copy.waveExpDrop, 3);
  EXPECT_EQ(copy.maxSpawnCount, 2);
  // The timeout was not set above: a wave has an infinite one by default, and the copy keeps it.
  EXPECT_TRUE(std::isinf(copy.timeout));
  EXPECT_EQ(copy.enemies.size(), 2u);
  EXPECT_EQ(copy.groups.size(), 1u);
  ASSERT_NE(copy.quickWave, nullptr);
  // A separate object, so changing the copy's notation leaves the source alone. The clone does not
  // carry the id over: 9 becomes 0.
  EXPECT_NE(copy.quickWave, w.quickWave);
  EXPECT_EQ(copy.quickWave->spawnTempo, "eB");
  EXPECT_EQ(copy.quickWave->id, 0);
  EXPECT_EQ(copy.description, "");
}

// Configurations read from a package, and copies of a pool.
struct ChapterConfigLoadTest : ::testing::Test {
  // The process id and the test's name keep folders apart when several tests or test processes run
  // at the same time.
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("chapter_config_test_" + std::to_string(::getpid()) + "_" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Has to be declared before content, which is bound to it; members are initialized in
  // declaration order.
  engine::Engine engine;
  engine::ContentManager& content = engine.content();

  ~ChapterConfigLoadTest() override { std::filesystem::remove_all(dir); }
  // Writes the files, keyed by asset address, as one package and mounts it. A test calls this
  // before its first load.
  void Mount(const testing_support::PackageFiles& files) {
    testing_support::WritePackage(dir / "base", "base", "1", files);
    content.Mount(dir / "base");
  }
};

TEST_F(ChapterConfigLoadTest, ConfigurationsLoadWithTheirDefaults) {
  // The assets refer to one another by address: the chapter to its waves and background, the waves
  // to the pool. Most fields are left out on purpose, so that the checks below see the defaults.
  Mount({{"Pool.asset", R"({"type": "configuration", "class": "WavePool", "fields": {"enemyWaves": [
           {"id": 3, "type": "Boss", "waveRange": [1, 2],
            "enemies": [{"coord": [4, -1], "varList": [{"name": "Speed", "type": "Float", "value": "2"}]}],
            "groups": [{"rect": [1, 2, 3, 4], "formation": "BackSlashH",
                        "path": {"waypoints": [[1, 2, 0], [3, 4, 0], [5, 6, 0]], "isLoop": true}}],
            "quickWave": {"enemyA": "Slime", "spawnTempo": "eA"}},
           {"id": 4}]}})"},
         {"Waves.asset", R"({"type": "configuration", "class": "ChapterWaveConfig", "fields": {
           "waveConfigs": [{"waveRange": [1, 5], "waves": [{"pool": {"asset": "Pool.asset"}, "id": 3}]}]}})"},
         {"Chapter.asset", R"({"type": "configuration", "class": "ChapterConfig", "fields": {
           "bgRefer": "Bg.asset", "chapterWave": {"asset": "Waves.asset"},
           "chapterEvents": [{"listenTo": "OnGameStart", "triggerIndex": 3},
                             {"doActionType": "GameUtility", "actionUtilityType": 3},
                             {"doActionType": "PlayerAddBuff", "actionObj": {"asset": "Bg.asset"}}]}})"},
         {"Bg.asset", R"({"type": "configuration", "class": "BackgroundConfig", "fields": {}})"}});
  auto* chapter = content.Load<game::ChapterConfig>("Chapter.asset");
  EXPECT_EQ(chapter->itemAbilityNum, 10);
  EXPECT_TRUE(chapter->weightByLevels.empty());
  ASSERT_EQ(chapter->chapterEvents.size(), 3u);
  const game::ChapterEvent& first = chapter->chapterEvents[0];
  EXPECT_EQ(first.listenTo, game::EventListenTo::OnGameStart);
  EXPECT_EQ(first.triggerIndex, 3);
  // This event names no action, so it shows the default one.
  EXPECT_EQ(first.doActionType, game::DoActionType::BgPlayCut);
  EXPECT_FLOAT_EQ(first.actionValue, 1);
  // The number 3 in the file is read as a set of flags and gives both values combined.
  EXPECT_EQ(chapter->chapterEvents[1].actionUtilityType,
            game::GameUtilityType::PauseSequence | game::GameUtilityType::UnpauseSequence);
  // A reference inside an asset resolves to the same object that loading its address returns, not
  // to a second copy.
  EXPECT_EQ(chapter->chapterEvents[2].actionObj.get(), content.Load<game::BackgroundConfig>("Bg.asset"));
  EXPECT_EQ(content.Load<game::BackgroundConfig>("Bg.asset")->sectionLoopCount, 3);

  ASSERT_NE(chapter->chapterWave.get(), nullptr);
  auto pool = chapter->chapterWave->GetWavePool();
  ASSERT_EQ(pool->enemyWaves.size(), 1u);
  const WaveData& w = *pool->enemyWaves[0];
  EXPECT_EQ(w.type, game::EEnemyWaveType::Boss);
  // The file gives this wave the range 1 to 2; GetWavePool replaced it with the 1 to 5 of the
  // configuration that lists it.
  EXPECT_EQ(w.waveRange, (game::Vector2Int{1, 5}));
  EXPECT_FLOAT_EQ(w.delayScale, 1);
  EXPECT_EQ(w.maxSpawnCount, 5);
  ASSERT_EQ(w.enemies.size(), 1u);
  EXPECT_EQ(w.enemies[0].coord, (game::Vector2Int{4, -1}));
  EXPECT_EQ(w.enemies[0].enemyCount, 1);
  EXPECT_FLOAT_EQ(w.enemies[0].enemySize, 1);
  ASSERT_EQ(w.enemies[0].varList.size(), 1u);
  EXPECT_EQ(w.enemies[0].varList[0].name, "Speed");
  ASSERT_EQ(w.groups.size(), 1u);
  EXPECT_EQ(w.groups[0].rect, (game::RectInt{1, 2, 3, 4}));
  EXPECT_EQ(w.groups[0].formation, game::EFormationType::BackSlashH);
  EXPECT_FLOAT_EQ(w.groups[0].moveAngle, 720);
  // The default of -1 lies outside 0 to 2, the indices the chapter data test accepts for a group
  // that shoots to the tempo.
  EXPECT_EQ(w.groups[0].tempoIndex, -1);
  EXPECT_EQ(w.groups[0].bulletAmount, -1);
  ASSERT_NE(w.groups[0].path, nullptr);
  EXPECT_TRUE(w.groups[0].path->isLoop);
  EXPECT_EQ(w.groups[0].path->resolution, 10);
  EXPECT_EQ(w.groups[0].path->waypoints.size(), 3u);
  ASSERT_NE(w.quickWave, nullptr);
  EXPECT_EQ(w.quickWave->enemyA, "Slime");
  EXPECT_FLOAT_EQ(w.quickWave->spawnPeriod, 1);
  EXPECT_EQ(w.quickWave->bulletPeriod, 1);
}

TEST_F(ChapterConfigLoadTest, BadCellsFailTheLoadWithTheirPlace) {
  // One bad cell per asset: a rectangle with three numbers instead of four, a fraction in a
  // whole-number pair, and a wave type that has no such name.
  Mount({{"Rect.asset", R"({"type": "configuration", "class": "WavePool", "fields": {"enemyWaves": [
           {"groups": [{"rect": [1, 2, 3]}]}]}})"},
         {"Cell.asset", R"({"type": "configuration", "class": "WavePool", "fields": {"enemyWaves": [
           {"waveRange": [1.5, 2]}]}})"},
         {"Kind.asset", R"({"type": "configuration", "class": "WavePool", "fields": {"enemyWaves": [
           {"type": "Elite"}]}})"}});
  for (const char* address : {"Rect.asset", "Cell.asset", "Kind.asset"}) {
    SCOPED_TRACE(address);
    try {
      content.LoadObject(address);
      // Records the failure without leaving the test, so the remaining addresses are still tried.
      ADD_FAILURE() << "loaded";
    } catch (const engine::AssetError& e) {
      EXPECT_NE(std::string(e.what()).find("enemyWaves[0]"), std::string::npos) << e.what();
    }
  }
}

TEST_F(ChapterConfigLoadTest, WavesPastTheirLimitsFailTheLoadNamingTheFileAndTheField) {
  // Wraps a single wave, which is why the expected places all lie in enemyWaves[0].
  auto pool = [](const std::string& wave) {
    return R"({"type": "configuration", "class": "WavePool", "fields": {"enemyWaves": [)" + wave + "]}}";
  };
  // Builds a JSON list of n equal entries, with a comma before each but the first. With 1001
  // entries it goes one past the limit of 1000.
  auto many = [](const char* entry, size_t n) {
    std::string out = "[";
    for (size_t i = 0; i < n; ++i) out += (i ? ", " : "") + std::string(entry);
    return out + "]";
  };
  struct Case {
    const char* address;
    std::string wave;
    // A part of the error message. Some cases include the file name and the full path to the
    // field, others just the end of it.
    const char* expected;
  } cases[] = {
      {"Count.asset", R"({"groups": [{"count": 2147483647}]})",
       "Count.asset: fields.enemyWaves[0].groups[0].count: 2147483647 is outside 0 .. 2000 enemies"},
      {"Negative.asset", R"({"groups": [{"count": -1}]})", "groups[0].count: -1 is outside 0 .. 2000"},
      {"RectMax.asset", R"({"groups": [{"rect": [2147483647, 0, 1, 1]}]})",
       "RectMax.asset: fields.enemyWaves[0].groups[0].rect[0]: 2147483647 is beyond the limit of 10000 grid cells"},
      {"RectMin.asset", R"({"groups": [{"rect": [0, 0, 1, -2147483648]}]})", "rect[3]: -2147483648 is beyond"},
      {"Single.asset", R"({"enemies": [{"enemyCount": 2147483647}]})",
       "enemies[0].enemyCount: 2147483647 is outside 0 .. 2000"},
      {"Groups.asset", R"({"groups": )" + many("{}", 1001) + "}",
       "enemyWaves[0].groups: 1001 groups are more than the 1000 a wave may hold"},
      {"Singles.asset", R"({"enemies": )" + many("{}", 1001) + "}",
       "enemyWaves[0].enemies: 1001 placements are more than the 1000 allowed"},
      {"Tempo.asset", R"({"bulletTempo": ")" + std::string(5000, 'A') + R"("})",
       "enemyWaves[0].bulletTempo: a text of 5000 characters is longer than the 4096 allowed"},
      {"Notation.asset", R"({"quickWave": {"spawnTempo": ")" + std::string(30000, '-') + R"("}})",
       "quickWave.spawnTempo: a text of 30000 characters is longer than the 4096 allowed"},
  };
  testing_support::PackageFiles files;
  // Each case gets an asset of its own, because a load stops with an exception and could not
  // report a second bad value.
  for (const Case& c : cases) files[c.address] = pool(c.wave);
  // The limits themselves are allowed: 2000 enemies, and 10000 grid cells in either direction. A
  // check that refused the boundary value would make the load at the end throw and fail the test.
  files["AtLimits.asset"] = pool(R"({"groups": [{"count": 2000, "rect": [-10000, 10000, 10000, 0]}],
                                     "enemies": [{"enemyCount": 2000}]})");
  Mount(files);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    try {
      content.LoadObject(c.address);
      ADD_FAILURE() << "loaded";
    } catch (const engine::AssetError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
  auto* atLimits = content.Load<WavePool>("AtLimits.asset");
  EXPECT_EQ(atLimits->enemyWaves.at(0)->groups.at(0).count, 2000);
}

TEST_F(ChapterConfigLoadTest, ACopyOfAPoolHasWavesOfItsOwn) {
  Mount({{"Pool.asset", R"({"type": "configuration", "class": "WavePool", "fields": {"isPcg": true,
           "enemyWaves": [{"id": 1, "groups": [{"count": 2, "path": {"name": "p"}}],
                           "quickWave": {"spawnTempo": "eA"}}, null]}})"}});
  auto* source = content.Load<WavePool>("Pool.asset");
  // Unlike GetWavePool, this makes new wave records, each with its own quick wave.
  auto copy = engine::ContentManager::CopyAs(*source);
  EXPECT_TRUE(copy->isPcg);
  ASSERT_EQ(copy->enemyWaves.size(), 2u);
  // An empty slot stays empty and in place, so the copy's indices match the source's.
  EXPECT_EQ(copy->enemyWaves[1], nullptr);
  ASSERT_NE(copy->enemyWaves[0], nullptr);
  EXPECT_NE(copy->enemyWaves[0], source->enemyWaves[0]);
  EXPECT_NE(copy->enemyWaves[0]->quickWave, source->enemyWaves[0]->quickWave);
  EXPECT_EQ(copy->enemyWaves[0]->quickWave->spawnTempo, "eA");
  EXPECT_EQ(copy->enemyWaves[0]->groups.at(0).count, 2);
  // Takes the copy from 5 to 4. The source is the loaded asset itself, so with a shared record the
  // change would reach whatever else uses that asset.
  copy->enemyWaves[0]->maxSpawnCount -= 1;  // as a procedural draw does
  EXPECT_EQ(source->enemyWaves[0]->maxSpawnCount, 5);
}

}  // namespace
