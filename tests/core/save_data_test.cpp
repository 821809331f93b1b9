/*
 * Checks the save system against real files in a temporary data folder. SaveData offers two kinds
 * of storage: four named stores, whose changes stay in memory until Save, and keyed values in a
 * plain JSON file, which Set writes at once. Restart stands for a new process run: it drops the
 * stores and the engine, so whatever is read afterwards must come from disk. The stores need the
 * key and IV configured before they are opened, which SetUp does first.
 */
#include "core/save_data.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/entity_rows.h"
#include "core/time_utility.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "support/save_files.h"

namespace game {
namespace {

namespace fs = std::filesystem;
using engine::LogLevel;

using testing_support::DataFolder;
using testing_support::kIv;
using testing_support::kKey;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

class SaveDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes that run side by side out of each
    // other's folders.
    dir = fs::temp_directory_path() / ("save_data_test_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left over from an aborted run with the same process id would otherwise supply old
    // save data.
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_TRUE(FileUtility::Configure(kKey, kIv));
    Restart();
  }
  void TearDown() override {
    // The stores go while their engine still exists, and the log capture ends before the engine it
    // listens to. The folder is removed last, when nothing uses its files any longer.
    SaveData::ClearStores();
    // The callback is static and outlives the test, while the tests' lambdas refer to local
    // variables.
    SaveData::onLevelUp = nullptr;
    log.reset();
    engine_.reset();
    FileUtility::ClearConfiguration();
    std::error_code ec;
    // The overload with an error code does not throw, so a failed removal cannot break the
    // teardown.
    fs::remove_all(dir, ec);
  }

  // A new process run on the same data folder.
  void Restart() {
    // Changes that were not saved are lost here, and several tests rely on that.
    SaveData::ClearStores();
    log.reset();
    engine_.reset();
    engine_ = std::make_unique<engine::Engine>(DataFolder(dir));
    log = std::make_unique<engine::LogCapture>();
  }

  // The keyed file is readable JSON, so it is parsed directly, without the configured key.
  Json KeyedFile() { return Json::parse(ReadBytes(dir / "file.txt")); }

  fs::path dir;
  std::unique_ptr<engine::Engine> engine_;
  // Made after the engine it listens to, ended before it.
  std::unique_ptr<engine::LogCapture> log;
};

// Every "UserInfo" key with a facade accessor: its getter adds the default,
// its read-only getter (when it has one) returns the neutral value and adds
// nothing.
TEST_F(SaveDataTest, EveryUserInfoAccessorHasItsKeyTypeAndDefault) {
  using Value = std::variant<int, bool, float, std::string>;
  // A variant compares equal only if both sides hold the same alternative, so comparing the values
  // also checks the type: int 0 differs from false and from 0.f.
  struct Row {
    const char* key;
    std::function<Value()> get;
    std::function<Value()> readOnly;  // null: the key has none
    Value defaultValue;
    Value neutral;
  };
  // Default and neutral value differ in two rows: energyLeft gives 30 or 0, and ChapterUnlock
  // gives 1 or 0.
  const Row rows[] = {
      {"currencyLeft", [] { return SaveData::currencyLeft(); }, [] { return SaveData::currencyLeft_readonly(); }, 0, 0},
      {"gemLeft", [] { return SaveData::gemLeft(); }, [] { return SaveData::gemLeft_readonly(); }, 0, 0},
      {"energyLeft", [] { return SaveData::energyLeft(); }, [] { return SaveData::energyLeft_readonly(); }, 30, 0},
      {"level", [] { return SaveData::level(); }, [] { return SaveData::level_readonly(); }, 0, 0},
      {"exp", [] { return SaveData::exp(); }, [] { return SaveData::exp_readonly(); }, 0, 0},
      {"hasPassTutorial", [] { return SaveData::hasPassTutorial(); }, nullptr, false, false},
      {"ChapterUnlock", [] { return SaveData::ChapterUnlock(); }, [] { return SaveData::ChapterUnlock_readonly(); }, 1,
       0},
      {"totalGameTime", [] { return SaveData::totalGameTime(); }, [] { return SaveData::totalGameTime_readonly(); },
       0.f, 0.f},
      {"bundleVerison", [] { return Value(SaveData::bundleVerison()); },
       [] { return Value(SaveData::bundleVerison_readonly()); }, std::string(), std::string()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    UserData& store = SaveData::UserInfo();
    // An empty object for each row lets the size check below prove that a getter adds its own key
    // and no other.
    store.jo = Json::object();
    // The read-only getter has to come first, because the normal getter adds the key.
    if (row.readOnly) {
      EXPECT_EQ(row.readOnly(), row.neutral);
      EXPECT_FALSE(store.HasProp(row.key));
    }
    EXPECT_EQ(row.get(), row.defaultValue);
    ASSERT_TRUE(store.HasProp(row.key));
    EXPECT_EQ(store.jo.size(), 1u);
    // Stored with the key's own JSON type.
    const Json& stored = store.jo[row.key];
    // The type held by the default selects the JSON check. For a float any JSON number is
    // accepted, whether it was stored as whole or not.
    std::visit(
        [&stored](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, int>) {
            EXPECT_TRUE(stored.is_number_integer());
          } else if constexpr (std::is_same_v<T, bool>) {
            EXPECT_TRUE(stored.is_boolean());
          } else if constexpr (std::is_same_v<T, float>) {
            EXPECT_TRUE(stored.is_number());
          } else {
            EXPECT_TRUE(stored.is_string());
          }
        },
        row.defaultValue);
  }
}

TEST_F(SaveDataTest, TheLastEnergySaveTimeIsNeverAddedByItsGetter) {
  // The getter reports the minimum date for a missing key but does not store it, unlike the
  // getters in the table above.
  EXPECT_EQ(SaveData::lastEnergySaveTime(), DateTime::MinValue());
  EXPECT_FALSE(SaveData::UserInfo().HasProp("lastEnergySaveTime"));

  // The network time's local time is stored as it is.
  static_assert(std::is_same_v<TimeUtility::DateTime, DateTime::LocalTimePoint>);
  using namespace std::chrono;
  // The odd 123 ticks show that saving and loading keep more than whole seconds.
  TimeUtility::DateTime network = local_days{2024y / July / 1} + hours{20} + TimeUtility::Ticks(123);
  SaveData::lastEnergySaveTime(network);
  ASSERT_TRUE(SaveData::UserInfo().Save());
  Restart();
  DateTime back = SaveData::lastEnergySaveTime();
  // The kind must survive as well, since the value is turned back into a local time.
  EXPECT_EQ(back.kind, DateTimeKind::Local);
  EXPECT_EQ(back.ToLocalTimePoint(), network);
}

TEST_F(SaveDataTest, SettersStayInMemoryUntilTheStoreIsSaved) {
  SaveData::currencyLeft(500);
  SaveData::gemLeft(3);
  SaveData::hasPassTutorial(true);
  SaveData::totalGameTime(12.5f);
  SaveData::bundleVerison("2.1.p7");
  // There was no Save before this, so the read-only getter must find nothing and give 0.
  Restart();
  EXPECT_EQ(SaveData::currencyLeft_readonly(), 0);

  SaveData::currencyLeft(500);
  SaveData::ChapterUnlock(4);
  SaveData::bundleVerison("2.1.p7");
  ASSERT_TRUE(SaveData::UserInfo().Save());
  Restart();
  EXPECT_EQ(SaveData::currencyLeft_readonly(), 500);
  EXPECT_EQ(SaveData::ChapterUnlock_readonly(), 4);
  EXPECT_EQ(SaveData::bundleVerison_readonly(), "2.1.p7");
}

TEST_F(SaveDataTest, TheFourStoresAreLoadedOnceEachIntoTheirOwnFiles) {
  UserData* stores[] = {&SaveData::UserInfo(), &SaveData::GameSetting(), &SaveData::Inventory(),
                        &SaveData::MaterialData()};
  const char* names[] = {"UserInfo", "GameSetting", "Inventory", "MaterialData"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(stores[i]->dataName, names[i]);
    // Opening a store is enough to create its file, even if no value was ever set.
    EXPECT_TRUE(fs::exists(dir / (std::string(names[i]) + ".json"))) << names[i];
  }
  // Later calls must return the same object, or unsaved changes made through one reference would
  // be missing from another.
  EXPECT_EQ(&SaveData::UserInfo(), stores[0]);
  EXPECT_EQ(&SaveData::Inventory(), stores[2]);

  // A new engine context on another data folder loads its own stores.
  SaveData::UserInfo().SetInt("gemLeft", 9);
  fs::path other = dir / "other";
  log.reset();
  // The engine is replaced by hand rather than through Restart, so ClearStores is not called. The
  // stores have to notice the new engine by themselves.
  engine_.reset();
  engine_ = std::make_unique<engine::Engine>(DataFolder(other));
  log = std::make_unique<engine::LogCapture>();
  EXPECT_EQ(SaveData::UserInfo().filePath(), other / "UserInfo.json");
  // The 9 was set in the first engine's store and must not show up here.
  EXPECT_EQ(SaveData::gemLeft_readonly(), 0);
}

TEST_F(SaveDataTest, AStoreOpenedBeforeTheKeyWasSetIsOpenedAgainAfterwards) {
  SaveData::gemLeft(4);
  ASSERT_TRUE(SaveData::UserInfo().Save());
  Restart();
  // The key is taken away before the new run opens the store for the first time.
  FileUtility::ClearConfiguration();
  EXPECT_EQ(SaveData::gemLeft_readonly(), 0);
  // A store opened without the key reads as empty. Refusing to save keeps that emptiness from
  // replacing the 4 on disk.
  EXPECT_FALSE(SaveData::UserInfo().CanSave());
  EXPECT_TRUE(log->Contains(LogLevel::Error, "no save file key and IV are configured"));
  ASSERT_TRUE(FileUtility::Configure(kKey, kIv));
  // Once the key is set, the next access loads the file again, with no restart needed.
  EXPECT_EQ(SaveData::gemLeft_readonly(), 4);
  EXPECT_TRUE(SaveData::UserInfo().CanSave());
}

TEST_F(SaveDataTest, GameSettingAndInventoryKeysReadThroughTheStores) {
  UserData& settings = SaveData::GameSetting();
  // Nothing is stored yet, so these calls return the fallback passed to them.
  EXPECT_FALSE(settings.GetBool("hasSet", false));
  for (const char* key : {"mainVolumeEnable", "musicEnable", "soundEffectEnable", "vibrationEnable"})
    EXPECT_EQ(settings.GetInt(key, 0), 0) << key;
  for (const char* key : {"mainVolume", "musicVolume", "soundEffectVolume"})
    EXPECT_EQ(settings.GetFloat(key, 0.f), 0.f) << key;
  Json inventory = SaveData::Inventory().GetObject("Inventory");
  EXPECT_TRUE(inventory.empty());
}

// One run of LoadExp: the formula with {0} standing for the level, the starting state, and the
// state, requirement and events expected at the end.
struct LevelCase {
  const char* formula;
  int level, exp;
  int endLevel, endExp;
  float endMaxExp;
  std::vector<LevelUpRecord> events;
};

TEST_F(SaveDataTest, LoadExpRaisesTheLevelWhileTheExperienceCoversIt) {
  // In the first row level 2 costs 200, which leaves 450 - 200 = 250 at level 3; that level needs
  // 300, so the loop stops. Level 0 costs 0 * 100 = 0, which is why a new player reaches level 1
  // without any experience.
  const LevelCase cases[] = {
      {"{0} * 100", 2, 450, 3, 250, 300.f, {{2, 450.f, 3, 250}}},
      {"{0} * 100", 0, 0, 1, 0, 100.f, {{0, 0.f, 1, 0}}},  // a new player
      {"{0} * 100", 1, 99, 1, 99, 100.f, {}},
      {"{0} * 100", 1, 350, 3, 50, 300.f, {{1, 350.f, 2, 250}, {2, 250.f, 3, 50}}},
      {"{0} * 10.9", 1, 10, 2, 0, 21.f, {{1, 10.f, 2, 0}}},  // truncated: 10.9 needs 10, 21.8 needs 21
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(std::string(c.formula) + " from level " + std::to_string(c.level));
    SaveData::UserInfo().jo = Json::object();
    SaveData::level(c.level);
    SaveData::exp(c.exp);
    std::vector<LevelUpRecord> events;
    SaveData::onLevelUp = [&events](const LevelUpRecord& r) { events.push_back(r); };
    // Clearing the log makes the count of debug lines below belong to this case alone.
    log->Clear();
    SaveData::LoadExp(c.formula);
    // The callback holds a reference to events, which ends with this pass of the loop.
    SaveData::onLevelUp = nullptr;
    EXPECT_EQ(SaveData::level_readonly(), c.endLevel);
    EXPECT_EQ(SaveData::exp_readonly(), c.endExp);
    // MaxExp is the requirement of the level reached, not of the one the run began with.
    EXPECT_EQ(SaveData::MaxExp(), c.endMaxExp);
    // This has to stop the test on a mismatch, because the loop below indexes both lists with the
    // same counter.
    ASSERT_EQ(events.size(), c.events.size());
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].prev_level, c.events[i].prev_level);
      EXPECT_EQ(events[i].prev_exp, c.events[i].prev_exp);
      EXPECT_EQ(events[i].latest_level, c.events[i].latest_level);
      EXPECT_EQ(events[i].latest_exp, c.events[i].latest_exp);
    }
    EXPECT_EQ(log->Texts(LogLevel::Debug).size(), c.events.size());
  }
  // The debug line names the new exp and level.
  SaveData::level(2);
  SaveData::exp(450);
  log->Clear();
  SaveData::LoadExp("{0} * 100");
  EXPECT_TRUE(log->Contains(LogLevel::Debug, "LoadExp -  exp: 250,  lvl: 3"));
  // Nothing is saved.
  Restart();
  // LoadExp changes the store in memory only; keeping the new level takes a separate Save.
  EXPECT_FALSE(SaveData::UserInfo().HasProp("level"));
}

TEST_F(SaveDataTest, AFormulaThatGivesNothingStopsLoadExp) {
  // At level 1 these give zero, a negative number such as 1 - 10 = -9, a fraction that truncates
  // to 0, a division by zero, or no number at all. With such a requirement the experience would
  // cover every level and the loop would not end.
  const char* formulas[] = {"0", "{0} * 0", "{0} - 10", "-5", "0.5", "{0} / 0", "not a formula"};
  for (const char* formula : formulas) {
    SCOPED_TRACE(formula);
    SaveData::UserInfo().jo = Json::object();
    SaveData::level(1);
    SaveData::exp(1000);
    int events = 0;
    SaveData::onLevelUp = [&events](const LevelUpRecord&) { ++events; };
    log->Clear();
    SaveData::LoadExp(formula);  // returns
    SaveData::onLevelUp = nullptr;
    EXPECT_EQ(events, 0);
    EXPECT_EQ(SaveData::level_readonly(), 1);
    // A refused formula must leave level and experience as they were and log an error.
    EXPECT_EQ(SaveData::exp_readonly(), 1000);
    EXPECT_GE(log->Count(LogLevel::Error), 1u);
  }
  // A new player still reaches level 1, then the loop stops.
  SaveData::UserInfo().jo = Json::object();
  // The empty store starts at level 0, where a requirement of 0 is accepted. At level 1 the same
  // result stops the loop.
  SaveData::LoadExp("{0} * 0");
  EXPECT_EQ(SaveData::level_readonly(), 1);

  // A formula of 1 with a huge experience stops after a bounded number of levels.
  SaveData::level(1);
  SaveData::exp(2'000'000'000);
  SaveData::onLevelUp = nullptr;
  // Each level costs 1, so two billion experience would mean two billion passes without the limit.
  // The missing callback also shows that a listener is optional.
  SaveData::LoadExp("1");
  EXPECT_EQ(SaveData::level_readonly(), 1 + SaveData::kMaxLevelUpsPerLoad);
  EXPECT_TRUE(log->Contains(LogLevel::Error, "stopped after"));
}

TEST_F(SaveDataTest, TheRunCounterLivesInTheKeyedFileOfTheDataFolder) {
  EXPECT_EQ(SaveData::path, "file.txt");
  RuntimeData runtime;
  // The first read finds no value, returns 0 and creates the file with that value in it.
  EXPECT_EQ(runtime.RunCounter(), 0);
  ASSERT_TRUE(fs::exists(dir / "file.txt"));
  // A keyed entry is named by its file, "?tag=" and the identifier.
  EXPECT_EQ(KeyedFile(), Json({{"file.txt?tag=runCounter", 0}}));

  // The setter updates the field and writes the file at once, so the value survives the restart
  // without a Save.
  runtime.RunCounter(6);
  EXPECT_EQ(runtime.runCounter, 6);
  Restart();
  RuntimeData fresh;
  // The field holds -1 until the accessor has read the file.
  EXPECT_EQ(fresh.runCounter, -1);
  EXPECT_EQ(fresh.RunCounter(), 6);

  // Through the instance of the scene.
  engine::GameObject* go = engine_->CreateGameObject("App");
  SaveData* save = go->AddComponent<SaveData>();
  ASSERT_EQ(SaveData::Instance(), save);
  EXPECT_EQ(save->runCounter(), 6);
  save->runCounter(8);
  // A newly made RuntimeData has nothing cached, so the 8 must have come from the file.
  EXPECT_EQ(RuntimeData().RunCounter(), 8);
}

// The member defaults are what a first read returns, and the comparison lets the test check whole
// values.
struct Loadout {
  int slot = 0;
  std::string name;
  bool operator==(const Loadout&) const = default;
};
// The macro defines the JSON conversions and has to stand in the same namespace as the type, so
// that the library finds them by argument-dependent lookup.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Loadout, slot, name)

TEST_F(SaveDataTest, KeyedValuesAreMadeOnFirstReadAndKeptUnderTheirIdentifiers) {
  EXPECT_EQ(SaveData::Get<Loadout>("loadout"), Loadout{});
  EXPECT_TRUE(SaveData::GetList<int>("list").empty());
  EXPECT_TRUE((SaveData::GetDict<std::string, int>("dict").empty()));
  // The reads alone have put all three entries into the file.
  Json file = KeyedFile();
  EXPECT_TRUE(file.contains("file.txt?tag=loadout"));
  EXPECT_TRUE(file.contains("file.txt?tag=list"));
  EXPECT_TRUE(file.contains("file.txt?tag=dict"));

  ASSERT_TRUE(SaveData::Set(Loadout{2, "Bow"}, "loadout"));
  ASSERT_TRUE(SaveData::Set(std::vector<int>{1, 2}, "list"));
  ASSERT_TRUE(SaveData::Set(std::map<std::string, int>{{"a", 1}}, "dict"));
  // The third argument chooses another file; without it the file named by SaveData::path is used.
  ASSERT_TRUE(SaveData::Set(7, "x", "other.txt"));
  Restart();
  EXPECT_EQ(SaveData::Get<Loadout>("loadout"), (Loadout{2, "Bow"}));
  EXPECT_EQ(SaveData::GetList<int>("list"), (std::vector<int>{1, 2}));
  EXPECT_EQ((SaveData::GetDict<std::string, int>("dict")), (std::map<std::string, int>{{"a", 1}}));
  EXPECT_EQ(SaveData::Get<int>("x", "other.txt"), 7);
  EXPECT_EQ(Json::parse(ReadBytes(dir / "other.txt")), Json({{"other.txt?tag=x", 7}}));

  // A value of another type reads as new and is left as it is.
  EXPECT_EQ(SaveData::Get<int>("loadout"), 0);
  EXPECT_TRUE(log->Contains(LogLevel::Error, "file.txt?tag=loadout"));
  EXPECT_EQ(SaveData::Get<Loadout>("loadout"), (Loadout{2, "Bow"}));

  // File names that leave the data folder are refused.
  EXPECT_FALSE(SaveData::Set(1, "x", "../escape.txt"));
  // An absolute path is refused just like one that climbs out with "..": the read gives the
  // default value.
  EXPECT_EQ(SaveData::Get<int>("x", "/tmp/escape.txt"), 0);
  EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.txt"));

  // Without an argument only the default file is deleted, and the next read starts from a new
  // value.
  SaveData::DeleteFile();
  EXPECT_FALSE(fs::exists(dir / "file.txt"));
  EXPECT_TRUE(fs::exists(dir / "other.txt"));
  EXPECT_EQ(SaveData::Get<Loadout>("loadout"), Loadout{});
}

TEST_F(SaveDataTest, ADamagedKeyedFileIsKeptAsideAndItsBackupUsed) {
  ASSERT_TRUE(SaveData::Set(3, "runCounter"));
  ASSERT_TRUE(SaveData::Set(4, "runCounter"));  // backup: 3
  // The text is well-formed JSON, but 1e400 does not fit a double, so parsing fails. The temporary
  // stream is closed at the end of the statement, before the file is read.
  std::ofstream(dir / "file.txt", std::ios::trunc) << "{\"file.txt?tag=runCounter\": 1e400}";
  // The backup holds the state before the last Set, so the result is 3 and not 4.
  EXPECT_EQ(SaveData::Get<int>("runCounter"), 3);
  EXPECT_TRUE(log->Contains(LogLevel::Error, (dir / "file.txt").string()));
  bool aside = false;
  // A search with rfind from position 0 matches only at the start of the name, so whatever follows
  // "damaged-" does not matter.
  for (auto& entry : fs::directory_iterator(dir))
    aside = aside || entry.path().filename().string().rfind("file.txt.damaged-", 0) == 0;
  EXPECT_TRUE(aside);
}

TEST_F(SaveDataTest, RuntimeDataStartsWithNoChapterChosen) {
  RuntimeData runtime;
  // The field keeps -1 for no choice, while the accessor turns that into chapter 1.
  EXPECT_EQ(runtime._currChapterId, -1);
  EXPECT_EQ(runtime.currChapterId(), 1);
  runtime.currChapterId(7);
  EXPECT_EQ(runtime.currChapterId(), 7);
  EXPECT_EQ(runtime.runCounter, -1);
  EXPECT_TRUE(runtime.playerRef.empty());
  EXPECT_TRUE(runtime.expCal.empty());
  EXPECT_FALSE(runtime.characterData);
  EXPECT_FALSE(runtime.currChapterData);
  runtime.characterData = std::make_shared<CharacterData>();
  runtime.currChapterData = std::make_shared<ChapterData>();
  runtime.ClearMetaGameData();
  // Clearing the meta game data must leave the chosen chapter alone.
  EXPECT_EQ(runtime.currChapterId(), 7);
}

}  // namespace
}  // namespace game
