// The designers' sample content: every table of data/ loads and makes its
// rows, the game resources set up, the rows refer to rows that exist, and
// the built-in package's manifest matches its files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/entity_rows.h"
#include "core/game_res.h"
#include "core/item_buff_rows.h"
#include "core/lookup_rows.h"
#include "core/table_asset.h"
#include "engine/crypto.h"
#include "engine/engine.h"

namespace data_test {
namespace {

namespace fs = std::filesystem;

// The build defines GAME_DATA_DIR, so the tests find the data whatever folder they are started
// from.
const fs::path kData = GAME_DATA_DIR;

// Binary mode keeps line endings as they are; a translated one would change both the size and the
// hash compared with the manifest.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Has no behaviour of its own. Coroutines are started on a component, and this is the plainest one
// to start them on.
struct Host : engine::Component {};

// Mounts all packages of the data folder in a fresh engine for each test, and fetches tables by
// address.
struct DataTest : ::testing::Test {
  engine::Engine engine;
  // Refers into the engine, so it has to be declared after it: members are initialised in the
  // order they are declared.
  engine::ContentManager& content = engine.content();

  DataTest() { content.MountAll(kData); }

  // Makes a new table object from the loaded asset, and the shared pointer owns it. Its rows live
  // with it, so callers keep the table while they use them. The address must name an existing
  // table.
  std::shared_ptr<game::ExcelSO> Table(const std::string& address) {
    return std::shared_ptr<game::ExcelSO>(content.Load<game::ExcelSO>(address)->New());
  }
  // Lists the row class named by each sheet, in sheet order, without making a row.
  std::vector<std::string> SheetClasses(const std::string& address) {
    std::vector<std::string> out;
    for (auto& sheet : content.Load<game::ExcelSO>(address)->tableDataList) out.push_back(sheet.scriptName);
    return out;
  }
};

// Finds the tables by the type in their content and not by a list of names, so a newly added table
// is covered without a change here.
TEST_F(DataTest, EveryTableLoadsAndMakesEveryRow) {
  ASSERT_FALSE(content.packages().empty());
  int tables = 0;
  for (const engine::Package& pkg : content.packages()) {
    for (const engine::PackageFile& file : pkg.files) {
      // Parsing without exceptions matters, as a package also holds files that are not JSON. Those
      // give a discarded value, which is not an object, and are skipped.
      nlohmann::json doc = nlohmann::json::parse(content.ReadFile(file.address), nullptr, false);
      if (!doc.is_object() || doc.value("type", "") != "table") continue;
      ++tables;
      SCOPED_TRACE(file.address);
      // A capture for each table keeps the two counts below to the messages of that table.
      engine::LogCapture log;
      std::shared_ptr<game::ExcelSO> copy;
      try {
        copy = Table(file.address);
      } catch (const std::exception& e) {
        // The exception becomes a failure and the loop goes on, so one run reports all the tables
        // that do not load.
        ADD_FAILURE() << e.what();
        continue;
      }
      for (size_t s = 0; s < copy->tableDataList.size(); ++s)
        for (auto& row : copy->Get(static_cast<int>(s))) EXPECT_NE(row, nullptr) << "sheet " << s;
      EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
      // Every column a row class reads is there with its type.
      EXPECT_EQ(log.Count(engine::LogLevel::Warning), 0u);
    }
  }
  // Keeps the test from passing because the loop found nothing. Seven is the number of tables
  // named in the next test.
  EXPECT_GE(tables, 7);
}

// Rows are fetched by sheet index, such as Get<EnemyLevelLut>(1) for the second sheet. A reordered
// sheet would hand a loader rows of another class, so the order is part of the format.
TEST_F(DataTest, TablesHaveTheirSheetsInTheOrderTheLoadersRead) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SheetClasses("Assets/Data/ChapterPool.asset"),
            (V{"ChapterData", "CostLut", "RewardLut", "DropLut", "OpenTimeLut"}));
  EXPECT_EQ(SheetClasses("Assets/Data/CharacterPool.asset"), (V{"CharacterData"}));
  EXPECT_EQ(SheetClasses("Assets/Data/EquipmentPool.asset"), (V{"EquipmentData", "StatusModLut", "GrowthLut", "CostLut"}));
  EXPECT_EQ(SheetClasses("Assets/Data/TalentTree.asset"), (V{"TalentDetail", "TalentSpawnData", "GrowthLut", "CostLut"}));
  EXPECT_EQ(SheetClasses("Assets/Data/ItemPool.asset"), (V{"ItemBuffData", "ItemBuffOverride"}));
  EXPECT_EQ(SheetClasses("Assets/Data/PickUpPool.asset"), (V{"PickUpInfo"}));
  EXPECT_EQ(SheetClasses("Assets/Data/EnemyPool.asset"), (V{"EnemyData", "EnemyLevelLut", "WaveLevelLut"}));
}

TEST_F(DataTest, TheGameResourcesSetUp) {
  Host* host = engine.CreateGameObject("Host")->AddComponent<Host>();
  engine::LogCapture log;
  auto handle = host->StartCoroutine(game::GameRes::Init("Assets/Data/GameRes.asset"));
  // The coroutine advances only when the engine steps. Thirty steps of a 60th give it half a
  // second, and the limit stops a setup that never ends from hanging the test.
  for (int i = 0; i < 30 && handle.IsRunning(); ++i) engine.Step(1.f / 60);
  ASSERT_FALSE(handle.IsRunning());
  // Checked before the instance is used, so that a failed setup shows its own message.
  ASSERT_EQ(game::GameRes::InitError(), "");
  game::GameRes* res = game::GameRes::Instance();
  ASSERT_NE(res, nullptr);
  // The chance table covers every whole percentage.
  for (int p = 1; p <= 100; ++p) EXPECT_TRUE(res->prd.count(p)) << p;
  EXPECT_NEAR(res->prd.at(10), 14.746f, 1e-3f);
  EXPECT_EQ(res->prd.at(100), 1000.f);
  ASSERT_NE(res->GetCurve("linear"), nullptr);
  ASSERT_NE(res->GetCurve("pulse"), nullptr);
  // Sampled away from the ends, where a curve that always returned 0 or 1 would show.
  EXPECT_NEAR(res->GetCurve("linear")->Evaluate(0.25f), 0.25f, 1e-5f);
  EXPECT_NEAR(res->GetCurve("pulse")->Evaluate(0.5f), 1.f, 1e-5f);
  EXPECT_NE(res->GetSprite("Chapter1"), nullptr);
  EXPECT_NE(res->reviveBuff.get(), nullptr);
  EXPECT_FALSE(res->itemBuffs.empty());
  EXPECT_FALSE(res->PickUps.empty());
  EXPECT_FALSE(res->Enemies.empty());
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
  // The instance is static and would still be set after this test's engine is gone.
  game::GameRes::SetInstance(nullptr);
}

// The rows refer to rows that exist: what the run and the menu look up.
TEST_F(DataTest, SampleRowsAreConsistent) {
  // The tables stay in local variables to the end of the test, because the rows below are taken
  // from them.
  auto chapters = Table("Assets/Data/ChapterPool.asset");
  auto enemies = Table("Assets/Data/EnemyPool.asset");
  auto items = Table("Assets/Data/ItemPool.asset");
  auto equipment = Table("Assets/Data/EquipmentPool.asset");
  auto talents = Table("Assets/Data/TalentTree.asset");
  auto characters = Table("Assets/Data/CharacterPool.asset");

  auto enemyRows = enemies->Get<game::EnemyData>(0);
  auto enemyLevels = enemies->Get<game::EnemyLevelLut>(1);
  auto waveLevels = enemies->Get<game::WaveLevelLut>(2);
  // The id and the level must match in the same row; an id that exists with other levels only is
  // not enough.
  auto hasEnemyLevel = [&](int id, int level) {
    return std::any_of(enemyLevels.begin(), enemyLevels.end(),
                       [&](auto& r) { return r->id() == id && r->level() == level; });
  };
  // Returns -1 for a missing row, because 0 is a valid addition.
  auto waveAdd = [&](int id, int wave) -> int {
    for (auto& r : waveLevels)
      if (r->id() == id && r->wave() == wave) return r->enemyLevelAdd();
    return -1;
  };

  // Chapter 1 exists and every chapter links its rows; every wave of every
  // chapter gives an enemy level that every enemy has.
  auto chapterRows = chapters->Get<game::ChapterData>(0);
  ASSERT_FALSE(chapterRows.empty());
  EXPECT_EQ(chapterRows[0]->id(), 1);
  auto costs = chapters->Get<game::CostLut>(1);
  auto rewards = chapters->Get<game::RewardLut>(2);
  auto drops = chapters->Get<game::DropLut>(3);
  auto openTimes = chapters->Get<game::OpenTimeLut>(4);
  // Generic over the row class: it works for any sheet whose rows have an id() comparable with an
  // int.
  auto hasId = [](auto& rows, int id) {
    return std::any_of(rows.begin(), rows.end(), [&](auto& r) { return r->id() == id; });
  };
  for (auto& c : chapterRows) {
    SCOPED_TRACE("chapter " + std::to_string(c->id()));
    EXPECT_TRUE(hasId(costs, c->costRefer()));
    EXPECT_TRUE(hasId(rewards, c->rewardRefer()));
    EXPECT_TRUE(hasId(drops, c->dropRefer()));
    EXPECT_TRUE(hasId(openTimes, c->openTimeRefer()));
    EXPECT_TRUE(c->configRefer().has_value());
    EXPECT_NE(c->icon(), nullptr);
    EXPECT_GT(c->waveCount(), 0);
    // Waves count from 1, and the last one is included.
    for (int wave = 1; wave <= c->waveCount(); ++wave) {
      int add = waveAdd(c->waveLevelRefer(), wave);
      // Stops the test here, since adding the -1 of a missing row would check a wrong level in the
      // next line.
      ASSERT_GE(add, 0) << "wave " << wave;
      // The level looked up is the chapter's base plus the wave's addition. With a base of 3 and
      // an addition of 2, every enemy needs a row for level 5, including those that may never
      // appear in this chapter.
      for (auto& e : enemyRows) EXPECT_TRUE(hasEnemyLevel(e->levelRefer(), c->enemyLevel() + add)) << e->referName();
    }
  }
  for (auto& cost : costs) EXPECT_EQ(cost->CostType(0), "Energy");
  for (auto& r : rewards) EXPECT_EQ(r->RewardType(0), game::RewardType::None);
  // The result is unused: the call only has to return, as an exception would fail the test.
  for (auto& o : openTimes) o->OpenType(0);

  // A few enemies, a mini boss and a boss, ids unique.
  std::set<int> enemyIds;
  // insert reports false in second when the id is already there, so the first repeated id fails.
  for (auto& e : enemyRows) EXPECT_TRUE(enemyIds.insert(e->id()).second);
  auto count = [&](game::EEnemyType t) {
    return std::count_if(enemyRows.begin(), enemyRows.end(), [&](auto& e) { return e->enemyType() == t; });
  };
  EXPECT_GE(count(game::EEnemyType::Boss), 1);
  EXPECT_GE(count(game::EEnemyType::MiniBoss), 1);

  // Abilities are listed by id from 1 without gaps, 1 to 3 exist, and the
  // ones they name exist too.
  auto abilities = items->Get<game::ItemBuffData>(0);
  ASSERT_GE(abilities.size(), 3u);
  for (size_t i = 0; i < abilities.size(); ++i) {
    // Ids without gaps let the position stand for the id: index 0 is ability 1. The range check on
    // replaced abilities below depends on this.
    EXPECT_EQ(abilities[i]->id(), static_cast<int>(i + 1));
    EXPECT_NE(abilities[i]->buffObject1(), nullptr) << "ability " << i + 1;
    // The column holds ids separated by commas, and empty pieces are skipped, so "3,,7" would give
    // 3 and 7. Because the ids run from 1 without gaps, an id no larger than the number of
    // abilities is one that exists.
    std::stringstream replace(abilities[i]->replace());
    for (std::string id; std::getline(replace, id, ',');)
      if (!id.empty()) {
        EXPECT_LE(std::stoi(id), static_cast<int>(abilities.size()));
      }
  }
  // An override ties an ability to a chapter, so both ends of the pair have to exist.
  for (auto& o : items->Get<game::ItemBuffOverride>(1)) {
    EXPECT_TRUE(hasId(abilities, o->id()));
    EXPECT_TRUE(hasId(chapterRows, o->chapterId()));
  }

  // Equipment: properties, costs and next tiers exist.
  auto gear = equipment->Get<game::EquipmentData>(0);
  auto mods = equipment->Get<game::StatusModLut>(1);
  auto growth = equipment->Get<game::GrowthLut>(2);
  auto upgradeCosts = equipment->Get<game::CostLut>(3);
  for (auto& g : gear) {
    SCOPED_TRACE(g->referName());
    // A piece of equipment has six property slots, and an empty text marks one that is not used.
    for (int i = 0; i < 6; ++i) {
      std::string mod = g->ModRefer(i);
      if (mod.empty()) continue;
      EXPECT_TRUE(std::any_of(mods.begin(), mods.end(), [&](auto& m) { return m->id() == mod; })) << mod;
    }
    // Zero means there is no next tier, so only other values are looked up.
    if (g->nextTierId() != 0) {
      EXPECT_TRUE(hasId(gear, g->nextTierId()));
    }
    // Every level up to the maximum needs its own cost row, found by cost id and level together; a
    // gap would leave an upgrade without a price.
    for (int level = 1; level <= g->maxLevel(); ++level)
      EXPECT_TRUE(std::any_of(upgradeCosts.begin(), upgradeCosts.end(),
                              [&](auto& c) { return c->id() == g->costRefer() && c->level() == level; }))
          << "level " << level;
    EXPECT_NE(g->icon(), nullptr);
  }
  // Only growth ids from 1000 up are looked up in the growth sheet. Smaller values are left
  // unchecked here.
  for (auto& m : mods)
    if (m->growthId() >= 1000) {
      EXPECT_TRUE(hasId(growth, m->growthId())) << m->id();
    }

  // Talents: growth series and the tree's shape.
  auto talentRows = talents->Get<game::TalentDetail>(0);
  auto tree = talents->Get<game::TalentSpawnData>(1);
  auto talentGrowth = talents->Get<game::GrowthLut>(2);
  auto talentCosts = talents->Get<game::CostLut>(3);
  for (auto& t : talentRows) {
    // Growth is stored per level, so a talent with a maximum of 3 needs the rows 1, 2 and 3 of its
    // series.
    for (int level = 1; level <= t->maxLevel(); ++level)
      EXPECT_TRUE(std::any_of(talentGrowth.begin(), talentGrowth.end(),
                              [&](auto& g) { return g->id() == t->growthId() && g->level() == level; }))
          << t->referName() << " level " << level;
  }
  // Both calls are made for every talent index, and their results are dropped: each shape has to
  // answer for all talents without throwing.
  for (auto& shape : tree)
    for (size_t i = 0; i < talentRows.size(); ++i) {
      shape->GetTalentMax(static_cast<int>(i));
      shape->TalentMin(static_cast<int>(i));
    }
  for (auto& c : talentCosts) EXPECT_EQ(c->id(), 1);

  // The player character.
  auto heroes = characters->Get<game::CharacterData>(0);
  ASSERT_FALSE(heroes.empty());
  // Works on a copy, as the table's row is the template and should not change.
  game::CharacterData run(*heroes[0]);
  EXPECT_GT(run.maxHp(), 0);
  EXPECT_EQ(run.variables()["critRate"].kind(), game::VarKind::Int);
}

// Compares in both directions: each listed file must exist with the listed size and hash, and each
// file on disk must be listed. Either check alone would miss a stale entry or a forgotten file.
TEST(DataManifest, TheBasePackageManifestMatchesItsFiles) {
  const fs::path folder = kData / "base";
  engine::Package pkg = engine::ReadPackage(folder);
  EXPECT_EQ(pkg.name, "base");
  // The pointers lead into pkg.files, so that list must not change while the map is used.
  std::map<std::string, const engine::PackageFile*> listed;
  for (auto& f : pkg.files) {
    EXPECT_TRUE(listed.emplace(f.address, &f).second) << "listed twice: " << f.address;
    ASSERT_TRUE(fs::exists(f.path)) << "listed but missing: " << f.address;
    std::string bytes = ReadAll(f.path);
    EXPECT_EQ(bytes.size(), f.size) << f.address;
    EXPECT_EQ(engine::crypto::Sha256Hex(bytes), f.sha256) << f.address;
  }
  for (auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    // generic_string gives forward slashes on every platform, the form the addresses in the
    // manifest use.
    std::string rel = fs::relative(entry.path(), folder).generic_string();
    // The manifest cannot list itself, since writing its own hash into it would change that hash.
    if (rel == "manifest.json") continue;
    EXPECT_TRUE(listed.count(rel)) << "not in the manifest (run scripts/manifest data/base base 1): " << rel;
  }
}

}  // namespace
}  // namespace data_test
