/*
 * Tests typed access to rows of small lookup tables: numbered columns, texts read as enum values,
 * errors for missing or wrong cells, and localized names with or without a cache. Rows are built
 * in memory from named cells, and a bad cell is reported when it is read, not when the row is
 * made.
 */
#include "core/lookup_rows.h"

#include <gtest/gtest.h>

#include "engine/localization.h"
#include "table_test_fixture.h"

namespace table_test {
namespace {

TEST_F(TableFixture, TalentMaxReadsTheRowOfTheTalentIndex) {
  auto tree = MakeRow<game::TalentSpawnData>(
      {Int("level", 5), Int("row1Max", 1), Int("row2Max", 2), Int("row3Max", 3), Int("row4Max", 4)});
  struct Case {
    int index, expected;
  };
  // Four talents share a row: index / 4 + 1 picks the column, so 3 reads row1Max, 4 reads row2Max
  // and 15 reads row4Max.
  for (const Case& c : std::vector<Case>{{0, 1}, {3, 1}, {4, 2}, {5, 2}, {8, 3}, {15, 4}})
    EXPECT_EQ(tree->GetTalentMax(c.index), c.expected) << c.index;
  // 16 / 4 + 1 is 5, a column this row lacks.
  EXPECT_NE(ErrorOf([&] { tree->GetTalentMax(16); }).find("column \"row5Max\""), std::string::npos);
}

TEST_F(TableFixture, CostRowsListSeveralCostsSideBySide) {
  auto cost = MakeRow<game::CostLut>({Int("id", 1), Int("level", 3), Text("CostType0", "Energy"), Int("CostNum0", 5),
                                      Text("CostType1", "Coin"), Int("CostNum1", 250)});
  // The index is appended to the column name, so 1 reads CostNum1.
  EXPECT_EQ(cost->CostNum(1), 250);
  EXPECT_EQ(cost->CostType(0), "Energy");
  EXPECT_EQ(cost->level(), 3);
}

TEST_F(TableFixture, OpeningTimesAndRewardsAreReadByName) {
  auto open = MakeRow<game::OpenTimeLut>({Int("id", 1), Text("OpenType0", "Week"), Text("OpenVar0", "1,3,5")});
  EXPECT_EQ(open->OpenType(0), game::OpenType::Week);
  // Pins the number behind the name as well.
  EXPECT_EQ(static_cast<int>(open->OpenType(0)), 1);
  EXPECT_EQ(open->OpenVar(0), "1,3,5");
  auto reward = MakeRow<game::RewardLut>(
      {Text("RewardType0", "None"), Int("RewardNum0", 100), Text("RewardType1", "Gold")});
  EXPECT_EQ(reward->RewardType(0), game::RewardType::None);
  EXPECT_EQ(reward->RewardNum(0), 100);
  // "None" is a valid name, "Gold" is not; slot 0 of the same row still reads well.
  EXPECT_NE(ErrorOf([&] { reward->RewardType(1); }).find("\"Gold\" is not a RewardType value"), std::string::npos);
}

TEST_F(TableFixture, LookupRowsKeepTheirColumnTypes) {
  // A property key is a text; its gain an int.
  auto mod = MakeRow<game::StatusModLut>({Text("id", "atk_1"), Text("modType", "baseDmg"), Int("baseValue", 5),
                                          Int("growthId", 1001)});
  EXPECT_EQ(mod->id(), "atk_1");
  EXPECT_EQ(mod->growthId(), 1001);
  // A number in the id column is not converted to text; reading it is an error.
  auto asInt = MakeRow<game::StatusModLut>({Int("id", 1)});
  EXPECT_NE(ErrorOf([&] { asInt->id(); }).find("expected a String cell"), std::string::npos);
  auto wave = MakeRow<game::WaveLevelLut>({Int("id", 1), Int("wave", 2), Int("enemyLevelAdd", 1)});
  EXPECT_EQ(wave->enemyLevelAdd(), 1);
}

struct LocalizedLookupTest : TableFixture {
  engine::LocalizationSource source;
  LocalizedLookupTest() {
    // Must match the current language set below for the terms to be found.
    source.language = "English";
    engine.localization().SetCurrentLanguage("English");
    engine.localization().AddSource(&source);
  }
};

TEST_F(LocalizedLookupTest, ModDescriptionsAreAskedOnceWhileNotEmpty) {
  auto mod = MakeRow<game::StatusModLut>({Text("modType", "maxHp")});
  source.terms["Desc_maxHp"] = "Max HP +{0}";
  EXPECT_EQ(mod->GetModDescription(), "Max HP +{0}");
  // The first text was not empty and is kept, so this change goes unseen.
  source.terms["Desc_maxHp"] = "changed";
  EXPECT_EQ(mod->GetModDescription(), "Max HP +{0}");
}

TEST_F(LocalizedLookupTest, CostNamesAreAskedOnEveryCall) {
  auto cost = MakeRow<game::CostLut>({Text("CostType0", "Energy")});
  source.terms["Energy"] = "Energy";
  EXPECT_EQ(cost->CostName(0), "Energy");
  // Cost names are not kept, so a changed term shows at once.
  source.terms["Energy"] = "Stamina";
  EXPECT_EQ(cost->CostName(0), "Stamina");
}

TEST_F(LocalizedLookupTest, TalentTextsAreCachedEach) {
  auto talent = MakeRow<game::TalentDetail>({Text("referName", "Vigor")});
  source.terms["Name_Vigor"] = "Vigor";
  source.terms["Upgrade_Vigor"] = "More HP";
  EXPECT_EQ(talent->GetName(), "Vigor");
  // Desc_Vigor has no term yet. The empty text is not kept, so the later call finds the new term,
  // while the name stays as first read.
  EXPECT_EQ(talent->GetDescription(), "");
  EXPECT_EQ(talent->GetUpgradeName(), "More HP");
  source.terms["Desc_Vigor"] = "Raises HP";
  source.terms["Name_Vigor"] = "x";
  EXPECT_EQ(talent->GetDescription(), "Raises HP");
  EXPECT_EQ(talent->GetName(), "Vigor");
}

}  // namespace
}  // namespace table_test
