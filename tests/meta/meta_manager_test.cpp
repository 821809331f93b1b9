// The menu's manager: its start-up opens the menu and closes the loading
// screen; energy counts up from the network time; the chapter pool picks the
// chapter the menu opens on; the run start spends the chapter's energy; the
// run's character takes the talents and the equipped items.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/app_setting.h"
#include "core/date_time.h"
#include "core/save_data.h"
#include "engine/log.h"
#include "meta/inventory_links.h"
#include "meta/meta_config.h"
#include "tests/meta/menu_fixture.h"
#include "ui/log_panel.h"
#include "ui/ui_loading.h"

namespace meta_test {
namespace {

using game::SaveData;
using std::chrono::seconds;

// Checks the opened menu from outside, through the save data, the analytics records, the menu's
// own fields and the run data that a start fills in. A test first prepares what the menu reads
// while opening: the startup package if it needs its own chapters, then the app, then the saved
// values. Only then does it call OpenMenu. Energy is counted later, once a network time arrives,
// so tests that start chapters wait for UntilEnergyChecked before they read or set the energy.
// Tests that loop over cases build a new app for each case, and values read back after ClearStores
// show what was really saved.
class MetaManagerTest : public MenuFixture {};

// Each case stores an energy and a save time, opens the menu and lets one network answer arrive.
// The cases pin down one point per 720 s and a maximum of 20 for counting up.
TEST_F(MetaManagerTest, EnergyCountsUpFromTheNetworkTime) {
  struct Case {
    const char* name;
    // An empty value means no save time is written at all, which differs from an elapsed time of
    // 0.
    std::optional<int> elapsed;  // seconds since "lastEnergySaveTime"; none: a new player
    int energyBefore;
    int energyAfter;
    float nextCheck;                    // seconds to the next check
    std::optional<int> change;          // the event's "change"; none: no event
    // Null goes with an empty change; it is read only in the branch where a change is expected.
    const char* subreason;              // its prefix
    bool savedTimeMovesToNow;
  };
  // The next check falls at 720 minus the remainder of the elapsed time, plus 2 s. For 1500 s, two
  // points are due and 60 s remain, so 720 - 60 + 2 = 662. For 100000 s, 138 points are due but 3
  // can only rise to 20, a change of 17. A new player is set to 20 even from 30, whereas a
  // returning player's 25 is kept.
  const std::vector<Case> cases = {
      {"new player", std::nullopt, 30, 20, 722, -10, "init", true},
      {"two points due", 1500, 5, 7, 662, 2, "lasttime_", true},
      {"capped at the maximum", 100000, 3, 20, 720 - 100000 % 720 + 2, 17, "lasttime_", true},
      {"above the cap stays", 2000, 25, 25, 720 - 2000 % 720 + 2, std::nullopt, nullptr, true},
      {"less than a point", 700, 5, 5, 22, std::nullopt, nullptr, false},
      {"clock set back", -3600, 5, 5, 720 + 3600 % 720 + 2, std::nullopt, nullptr, false},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeApp("energy" + std::to_string(index++));
    SaveData::energyLeft(c.energyBefore);
    // Kept for the end of the case, where a save time that must not move is compared with it.
    const game::DateTime stored = c.elapsed ? game::DateTime(NetworkNow() - seconds(*c.elapsed)) : game::DateTime();
    if (c.elapsed) SaveData::lastEnergySaveTime(stored);
    ASSERT_TRUE(SaveData::UserInfo().Save());
    engine::LogCapture log;
    ASSERT_TRUE(OpenMenu());
    // The infinite timer marks that no network time is known yet, so no countdown can run out
    // before the first answer.
    EXPECT_TRUE(std::isinf(Meta()->EnergyTimer())) << "no check before the first answer";
    ASSERT_TRUE(UntilEnergyChecked());
    // The tolerance leaves room for the frames that pass between the answer and this line.
    EXPECT_NEAR(Meta()->EnergyTimer(), c.nextCheck, 0.1f);
    EXPECT_EQ(SaveData::energyLeft(), c.energyAfter);
    const auto changes = ItemChanges();
    if (c.change) {
      ASSERT_EQ(changes.size(), 1u);
      EXPECT_EQ(changes[0]["itemtype"], 2);
      EXPECT_EQ(changes[0]["change"], *c.change);
      EXPECT_EQ(changes[0]["prev"], c.energyBefore);
      EXPECT_EQ(changes[0]["latest"], c.energyAfter);
      EXPECT_EQ(changes[0]["reason"], 202);
      // rfind with position 0 returns 0 only if the text starts with the prefix, so whatever
      // follows "lasttime_" is left open.
      EXPECT_EQ(changes[0]["subreason"].get<std::string>().rfind(c.subreason, 0), 0u) << changes[0]["subreason"];
    } else {
      EXPECT_TRUE(changes.empty());
    }
    const game::DateTime savedNow = SaveData::lastEnergySaveTime();
    // The time moves to now whenever a point was due, even if the cap let none in. With less than
    // a point due it must stay: moving it after 700 s would throw those 700 s away.
    EXPECT_EQ(savedNow.ToLocalTimePoint() == NetworkNow(), c.savedTimeMovesToNow);
    if (!c.savedTimeMovesToNow) {
      EXPECT_EQ(savedNow.ToLocalTimePoint(), stored.ToLocalTimePoint());
    }
    // Only a negative elapsed time warns. The new player has no elapsed value, so the check on it
    // must come first.
    EXPECT_EQ(log.Contains(engine::LogLevel::Warning, "no energy is added"), c.elapsed && *c.elapsed < 0);
    // What was counted is saved.
    SaveData::ClearStores();
    // With the stores cleared, this read has to come from the saved data and not from the value
    // set in memory.
    EXPECT_EQ(SaveData::energyLeft(), c.energyAfter);
  }
}

TEST_F(MetaManagerTest, AFailedTimeRequestCountsNothingAndIsRetriedEveryTenSeconds) {
  MakeApp();
  SaveData::energyLeft(7);
  // 7200 s are exactly ten points, so the 7 must become 17 once a valid time arrives.
  SaveData::lastEnergySaveTime(game::DateTime(NetworkNow() - seconds(7200)));
  ASSERT_TRUE(SaveData::UserInfo().Save());
  // Emptied before the menu opens, so that the first time request already fails.
  SetDate("");
  ASSERT_TRUE(OpenMenu());
  // The loading screen closes once the menu is ready.
  ASSERT_TRUE(game::UILoading::Instance);
  EXPECT_TRUE(StepUntil([] { return !game::UILoading::Instance->gameObject().activeSelf(); }));
  // Together with the 360 frames further down this makes 11 s at 60 frames a second. The date is
  // restored halfway, before the retry at 10 s, so only the retry can bring the points.
  StepFrames(60 * 5);
  EXPECT_EQ(SaveData::energyLeft(), 7) << "never counted from the device clock";
  EXPECT_TRUE(std::isinf(Meta()->EnergyTimer()));
  SetDate(kNetworkDate);
  StepFrames(60 * 6);  // the retry comes 10 s after the failure
  ASSERT_TRUE(UntilEnergyChecked());
  EXPECT_EQ(SaveData::energyLeft(), 17);
}

// A chapter table of the test's own over the built-in one.
std::string ChapterTable(const std::vector<std::string>& rows) {
  // Each row is a finished JSON array whose cells must follow the column order given here. Cost 1
  // is 5 energy and cost 2 is 50 coins; the tests rely on both numbers. The reward, drop and
  // open-time sheets have no rows.
  std::string out = R"({"type": "table", "sheets": [
  {"class": "ChapterData", "columns": ["id:Int", "referName:String", "costRefer:Int", "enemyLevel:Int",
   "waveLevelRefer:Int", "type:String", "typedIndex:Int", "icon:Object", "configRefer:String", "waveCount:Int",
   "rewardRefer:Int", "dropRefer:Int", "requirementId:ListInt", "openTimeRefer:Int", "limitType:String",
   "limitCount:Int"], "rows": [)";
  // The comma goes before every row but the first, since JSON allows none after the last.
  for (size_t i = 0; i < rows.size(); ++i) out += (i ? "," : "") + rows[i];
  out += R"(]},
  {"class": "CostLut", "columns": ["id:Int", "level:Int", "CostType0:String", "CostNum0:Int"],
   "rows": [[1, 1, "Energy", 5], [2, 1, "Coin", 50]]},
  {"class": "RewardLut", "columns": ["id:Int", "level:Int", "RewardType0:String", "RewardNum0:Int"], "rows": []},
  {"class": "DropLut", "columns": ["id:Int"], "rows": []},
  {"class": "OpenTimeLut", "columns": ["id:Int", "OpenType0:String", "OpenVar0:String"], "rows": []}]})";
  return out;
}
// Type and limit are pasted between quotes without escaping, so they must be plain words. The cost
// is an id in the CostLut sheet, not an amount.
std::string Row(int id, const char* type = "Normal", const char* limit = "None", int cost = 1) {
  return "[" + std::to_string(id) + R"(, "Chapter_1", )" + std::to_string(cost) + R"(, 1, 1, ")" + type +
         R"(", 1, {"asset": "Assets/Sprites/Icons/Chapter1.asset"}, "Assets/Data/Chapters/Chapter1.asset", 5, 1, 1, [], 1, ")" + limit + R"(", 0])";
}

TEST_F(MetaManagerTest, TheMenuOpensOnTheHighestUnlockedOpenChapter) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    int unlock;
    int opensOn;
  };
  std::vector<std::string> eight, fifthClosed;
  for (int id = 1; id <= 8; ++id) {
    eight.push_back(Row(id));
    // Same chapters as the first list, but chapter 5 carries the limit "NotOpen", so an unlock of
    // 5 has to fall back to 4.
    fifthClosed.push_back(Row(id, "Normal", id == 5 ? "NotOpen" : "None"));
  }
  // In the last case no id is 2 or lower, and the menu takes the first row of the table, 6, not
  // the lowest id, 3.
  const std::vector<Case> cases = {
      {"all open", eight, 5, 5},
      {"the fifth not open", fifthClosed, 5, 4},
      {"none at or below the unlock", {Row(6), Row(3), Row(4)}, 2, 6},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteStartupPackage(startup_test::DefaultConfigFields(), {{"Assets/Data/ChapterPool.asset", ChapterTable(c.rows)}});
    MakeApp("pool" + std::to_string(index++));
    // The unlock has to be set before the menu opens, because the chapter is picked during its
    // start-up.
    SaveData::ChapterUnlock(c.unlock);
    ASSERT_TRUE(OpenMenu());
    EXPECT_EQ(Meta()->curSelectChapterId(), c.opensOn);
    EXPECT_FALSE(Meta()->isHeroicMode);
    EXPECT_EQ(Meta()->heroicChapterUnlock, -1);
  }
}

TEST_F(MetaManagerTest, ChaptersAreSortedByTypeAndUnknownTypesStayOutOfTheLists) {
  WriteStartupPackage(startup_test::DefaultConfigFields(),
                      {{"Assets/Data/ChapterPool.asset",
                        ChapterTable({Row(1), Row(2, "Tutorial"), Row(3, "Heroic"), Row(4, "Event"), Row(5, "Quest"),
                                      Row(6, "7")})}});
  MakeApp();
  ASSERT_TRUE(OpenMenu());
  auto ids = [](const std::vector<std::shared_ptr<game::ChapterData>>& list) {
    std::vector<int> out;
    for (auto& c : list) out.push_back(c->id());
    return out;
  };
  // The full list keeps chapter 6, whose type "7" matches no list. The tutorial chapter is counted
  // among the normal ones.
  EXPECT_EQ(ids(Meta()->allChapters), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(ids(Meta()->normalChapters), (std::vector<int>{1, 2}));
  EXPECT_EQ(ids(Meta()->heroicChapters), (std::vector<int>{3}));
  EXPECT_EQ(ids(Meta()->eventChapters), (std::vector<int>{4}));
  EXPECT_EQ(ids(Meta()->questChapters), (std::vector<int>{5}));
  // The cost id of a row has been resolved to its cost row by now, here the one with 5 energy.
  ASSERT_NE(Meta()->allChapters[0]->cost, nullptr);
  EXPECT_EQ(Meta()->allChapters[0]->cost->CostNum(0), 5);
}

TEST_F(MetaManagerTest, StartingAChapterGivesTheCharacterItsSkinAndBonusAndSpendsTheEnergyFirst) {
  struct Case {
    int chapter;
    int unlock;
    int skin;
    int bonus;  // chapters unlocked beyond the second
  };
  // With 5 unlocked, chapter 3 gives skin 5 and a bonus of 5 - 2 = 3, that is 300 health and 60
  // damage. Chapter 1 stays at skin 1 without a bonus although the unlock is just as high.
  const std::vector<Case> cases = {{3, 5, 5, 3}, {1, 5, 1, 0}, {2, 2, 2, 0}};
  std::vector<std::string> rows;
  for (int id = 1; id <= 5; ++id) rows.push_back(Row(id));
  WriteStartupPackage(startup_test::DefaultConfigFields(), {{"Assets/Data/ChapterPool.asset", ChapterTable(rows)}});
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("chapter " + std::to_string(c.chapter) + ", unlock " + std::to_string(c.unlock));
    MakeApp("start" + std::to_string(index++));
    SaveData::ChapterUnlock(c.unlock);
    ASSERT_TRUE(OpenMenu());
    ASSERT_TRUE(UntilEnergyChecked());
    const int energy = SaveData::energyLeft();
    // Taken before the start, to show afterwards that the bonus went to a copy and not to the
    // shared table row.
    const int maxHp = Meta()->characters.front()->maxHp(), baseDmg = Meta()->characters.front()->baseDmg();
    Meta()->curSelectChapterId(c.chapter);
    Meta()->StartGame();
    game::RuntimeData* run = game::RuntimeData::Instance();
    EXPECT_EQ(run->currChapterId(), c.chapter);
    ASSERT_NE(run->characterData, nullptr);
    EXPECT_EQ(run->characterData->skinIndex, c.skin);
    EXPECT_EQ(run->characterData->maxHp(), maxHp + 100 * c.bonus);
    EXPECT_EQ(run->characterData->baseDmg(), baseDmg + 20 * c.bonus);
    EXPECT_EQ(Meta()->characters.front()->maxHp(), maxHp) << "the table's row is left as it is";
    EXPECT_EQ(run->expCal, "{0} * 100");
    EXPECT_TRUE(game::AppManager::Instance()->isSceneLoading);
    // Spent and saved before the level loads; a second tap spends nothing.
    Meta()->StartGame();
    SaveData::ClearStores();
    EXPECT_EQ(SaveData::energyLeft(), energy - 5);
    const auto changes = ItemChanges();
    ASSERT_FALSE(changes.empty());
    // The last record is the one to look at, as the energy check may have written one before it.
    EXPECT_EQ(changes.back()["change"], -5);
    EXPECT_EQ(changes.back()["reason"], 201);
    // The subreason is the text "null", not a JSON null.
    EXPECT_EQ(changes.back()["subreason"], "null");
  }
}

TEST_F(MetaManagerTest, TooLittleEnergyOpensTheRefillWindowWithAdsAndAToastWithout) {
  std::vector<std::string> rows = {Row(1), Row(2, "Normal", "None", 2)};
  WriteStartupPackage(startup_test::DefaultConfigFields(), {{"Assets/Data/ChapterPool.asset", ChapterTable(rows)}});
  int index = 0;
  for (bool ads : {true, false}) {
    SCOPED_TRACE(ads ? "ads on" : "ads off");
    MakeApp("short" + std::to_string(index++));
    game::AppManager::Instance()->setting->useAds = ads;
    SaveData::ChapterUnlock(2);
    ASSERT_TRUE(OpenMenu());
    ASSERT_TRUE(UntilEnergyChecked());
    // Set after the energy check, which could otherwise raise it again; 4 is one short of the
    // chapter's 5.
    SaveData::energyLeft(4);
    // Clears what the energy check recorded, so that any record found below would come from the
    // refused start.
    engine_->firstAnalytics().ClearRecords();
    Meta()->curSelectChapterId(1);
    Meta()->StartGame();
    StepFrames(5);
    EXPECT_EQ(SaveData::energyLeft(), 4);
    EXPECT_FALSE(game::AppManager::Instance()->isSceneLoading);
    EXPECT_TRUE(ItemChanges().empty());
    const auto& windows = Shell()->window->windows();
    if (ads) {
      ASSERT_EQ(windows.size(), 1u);
      EXPECT_EQ(windows[0]->gameObject().name().rfind("AddMetaResource", 0), 0u) << windows[0]->gameObject().name();
    } else {
      EXPECT_TRUE(windows.empty());
      ASSERT_NE(game::LogPanel::Instance(), nullptr);
      bool shown = false;
      for (auto& text : game::LogPanel::Instance()->textPool)
        if (text && text->gameObject().activeSelf() && text->text == "Not enough energy!") shown = true;
      EXPECT_TRUE(shown) << "the red toast";
    }
  }
  // A chapter that costs no energy starts with a change of 0.
  Meta()->curSelectChapterId(2);
  // The app is still the one from the last pass, with 4 energy left. Chapter 2 costs only coins,
  // so its energy cost is 0, yet the start still writes a record.
  Meta()->StartGame();
  ASSERT_FALSE(ItemChanges().empty());
  EXPECT_EQ(ItemChanges().back()["change"], 0);
  EXPECT_EQ(SaveData::energyLeft(), 4);
}

TEST_F(MetaManagerTest, TheRunsCharacterTakesTheTalentsAndTheEquippedItemsWhileTheMenuLinksTheScreens) {
  MakeApp();
  game::UserData& user = SaveData::UserInfo();
  // The talent levels are stored before the menu opens, since the talents are loaded from the save
  // data. The counter of 3 matches the 2 + 1 levels.
  user.SetInt("Talent_Vitality", 2);  // an int column
  user.SetInt("Talent_Recovery", 1);  // a real-valued column
  user.SetInt(game::TalentRules::kTalentLevelKey, 3);
  ASSERT_TRUE(OpenMenu());
  game::MetaManager& meta = *Meta();
  game::MetaScreenLinks& links = game::MetaScreenLinks::Current();
  EXPECT_EQ(links.talents, &meta.talents);
  EXPECT_EQ(links.inventory, &meta.inventory);
  EXPECT_NE(links.art, nullptr);
  EXPECT_TRUE(links.refreshTopBar && links.refreshRedDot);

  SaveData::currencyLeft(0);
  EXPECT_FALSE(meta.checkRedDot(3)) << "no coins, no upgrade";
  SaveData::currencyLeft(1000000);
  // Only id 3 depends on the coins here; the other ids must stay dark even with plenty of them.
  for (int id = 0; id < 5; ++id) EXPECT_EQ(meta.checkRedDot(id), id == 3) << "red dot " << id;

  // Armour (an int column) and a level-3 sword on top of the talents.
  game::EquipmentInventory& inventory = meta.inventory;
  inventory.inventoryData.items.push_back(std::make_shared<game::ItemData>(game::ItemData{2001, 2, -1}));
  inventory.inventoryData.items.push_back(std::make_shared<game::ItemData>(game::ItemData{1001, 3, -1}));
  ASSERT_TRUE(inventory.SaveInventory());
  // Loading again builds the list of unequipped items from what was just saved, so the two pushed
  // records go through the save once.
  inventory.LoadInventory();
  ASSERT_EQ(inventory.unequippedItems.size(), 2u);
  // Each change loads new records, so each item is taken from the latest.
  auto take = [&](int id) {
    for (const auto& item : inventory.unequippedItems)
      if (item->id == id) return item;
    // Null if the item is not in the list, for example because it is already equipped.
    return std::shared_ptr<game::ItemData>();
  };
  inventory.EquipItem(take(1001), 0);
  inventory.EquipItem(take(2001), 1);
  ASSERT_TRUE(inventory.equippedItems[0] && inventory.equippedItems[1]);
  const std::map<std::string, int> equipped = inventory.EquippedStatusValues();
  // Without these guards the sums below could match even if the items added nothing.
  ASSERT_GT(equipped.at("maxHp"), 0);
  ASSERT_GT(equipped.at("baseDmg"), 0);

  const game::CharacterData& row = *meta.characters.front();
  const float hpGrowth = meta.GetStatusTalentGrowth("maxHp"), regenGrowth = meta.GetStatusTalentGrowth("regenMulti");
  ASSERT_GT(hpGrowth, 0);
  ASSERT_GT(regenGrowth, 0);
  // -1 means that no talent raises the column, so it must not be added as if it were a growth.
  EXPECT_EQ(meta.GetStatusTalentGrowth("lvl"), -1) << "a column no talent raises";
  std::shared_ptr<game::CharacterData> run = meta.GetCharacterData();
  ASSERT_NE(run, nullptr);
  // On an int column the growth is cut to a whole number and added as points, followed by the
  // items' value.
  EXPECT_EQ(run->maxHp(), row.maxHp() + static_cast<int>(hpGrowth) + equipped.at("maxHp"));
  EXPECT_EQ(run->baseDmg(), row.baseDmg() + equipped.at("baseDmg"));
  // On a real-valued column the growth counts as a percentage: a growth of 5 would add 0.05.
  EXPECT_FLOAT_EQ(run->regenMulti(), row.regenMulti() + regenGrowth / 100.f);
  EXPECT_EQ(run->variables().Get("critRate").AsInt(), row.variables().Get("critRate").AsInt()) << "nothing raises it";

  // Without the menu the screens reach nothing.
  engine_->Destroy(&meta.gameObject());
  engine_->Step(startup_test::kDt);
  EXPECT_EQ(game::MetaScreenLinks::Current().talents, nullptr);
  EXPECT_EQ(game::MetaScreenLinks::Current().inventory, nullptr);
}

}  // namespace
}  // namespace meta_test
