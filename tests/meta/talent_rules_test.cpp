#include "meta/talent_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/save_data.h"
#include "core/user_data.h"
#include "engine/random.h"
#include "inventory_test_fixture.h"

namespace game {
namespace {

using meta_test::Cost;
using meta_test::Growth;
using meta_test::Int;
using meta_test::MakeRow;
using meta_test::Text;

constexpr int kTalents = 16;

std::shared_ptr<TalentDetail> Talent(int i, int tier, int weight = 10, int maxLevel = 5) {
  return MakeRow<TalentDetail>({Int("id", i + 1), Text("referName", "T" + std::to_string(i)), Int("tier", tier),
                                Int("weight", weight), Int("maxLevel", maxLevel),
                                Text("statusName", i == 0 ? "maxHp" : ""), Int("growthId", 2001)});
}

// A milestone: its level, the four row maxima and one minimum per talent
// (talents not given are "L").
std::shared_ptr<TalentSpawnData> Milestone(int level, std::vector<int> rowMax, std::map<int, std::string> mins) {
  std::vector<NamedVariable> cells{Int("level", level)};
  for (int r = 0; r < 4; ++r) cells.push_back(Int("row" + std::to_string(r + 1) + "Max", rowMax[r]));
  for (int i = 0; i < kTalents; ++i)
    cells.push_back(Text("TalentMin" + std::to_string(i), mins.contains(i) ? mins[i] : "L"));
  return MakeRow<TalentSpawnData>(cells);
}

std::vector<std::shared_ptr<TalentDetail>> Grid() {
  std::vector<std::shared_ptr<TalentDetail>> out;
  for (int i = 0; i < kTalents; ++i) out.push_back(Talent(i, i / 4 + 1));
  return out;
}

class TalentRulesTest : public meta_test::MetaFixture {
 protected:
  void Use(std::vector<std::shared_ptr<TalentSpawnData>> milestones,
           std::vector<std::shared_ptr<TalentDetail>> talents = Grid()) {
    std::vector<std::shared_ptr<CostLut>> costs;
    for (int lv = 0; lv < 30; ++lv) costs.push_back(Cost(1, lv, "Coin", 100 + lv));
    rules.SetRows(std::move(talents), std::move(milestones),
                  {Growth(2001, 1, 10, "%"), Growth(2001, 2, 20), Growth(2001, 1, 99, "x")}, costs);
    rules.random = &random;
  }
  void SetLevels(std::map<int, int> levels, int talentLevel) {
    UserData& user = SaveData::UserInfo();
    for (auto& [i, lv] : levels) user.SetInt("T" + std::to_string(i), lv);
    user.SetInt("TalentLevel", talentLevel);
    rules.LoadTalentData();
  }
  TalentRules rules;
  engine::Random random{11};
};

// The unlock count over the milestones 0, 3 and 8, and the display tier and
// status that follow from it.
TEST_F(TalentRulesTest, UnlockCountTierAndStatusFollowTheMilestones) {
  Use({Milestone(0, {1, 0, 0, 0}, {{0, "1U"}}), Milestone(3, {2, 0, 0, 0}, {{0, "2"}}),
       Milestone(8, {3, 1, 0, 0}, {{0, "3"}, {4, "1"}})});
  // "1U" of talent 0 counts at once; talent 4's "L" counts at the milestone
  // before its row opens; the last milestone's "L"s count nothing.
  EXPECT_EQ(rules.GetTalentUpgrade(0), 1);
  EXPECT_EQ(rules.GetTalentUpgrade(2), 1);
  EXPECT_EQ(rules.GetTalentUpgrade(3), 2);
  EXPECT_EQ(rules.GetTalentUpgrade(8), 2);

  struct Case {
    int tier, u, expectTier;
  } tiers[] = {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 2}, {1, 6, 2}, {1, 7, 2}, {1, 8, 2},
               {1, 9, 3}, {2, 6, 3}, {2, 5, 2}, {3, 7, 4}};
  for (const auto& c : tiers) EXPECT_EQ(TalentRules::CurTier(c.tier, c.u), c.expectTier) << c.tier << " at " << c.u;
  struct StatusCase {
    int level, tier, u, expect;
  } statuses[] = {{0, 3, 2, 2}, {0, 3, 3, 1}, {0, 1, 9, 1}, {2, 4, 2, 0}, {2, 1, 0, 0}, {0, 4, 5, 1}};
  for (const auto& c : statuses)
    EXPECT_EQ(TalentRules::Status(c.level, c.tier, c.u), c.expect) << c.level << "," << c.tier << "," << c.u;

  SetLevels({{0, 1}}, 3);  // u = 2: rows 1 and 2 open
  EXPECT_EQ(rules.talentDetails[0]->status, 0);
  EXPECT_EQ(rules.talentDetails[4]->status, 1);
  EXPECT_EQ(rules.talentDetails[8]->status, 2);
  EXPECT_EQ(rules.talentStatusLut.at("maxHp"), rules.talentDetails[0]);
  EXPECT_EQ(rules.GetStatusTalentGrowth("maxHp"), 10);
  EXPECT_EQ(rules.GetStatusTalentGrowth("nothing"), -1);
  // The first growth row of a series and level counts, with the first unit.
  EXPECT_EQ(rules.GetTalentGrowthByData(2001, 1), 10);
  EXPECT_EQ(rules.GetTalentUnitByData(2001), "%");
  EXPECT_EQ(rules.GetTalentGrowthByData(2001, 3), -1);
  EXPECT_EQ(rules.GetTalentGrowthByData(9, 1), -1);
  EXPECT_EQ(rules.GetTalentUnitByData(9), "");
}

TEST_F(TalentRulesTest, PickHonoursMinimumsCapsAndClosedRows) {
  // Milestones 0 and 5; at 3 the target is 5 and two upgrades are left.
  Use({Milestone(0, {1, 0, 0, 0}, {{0, "0U"}, {1, "0"}, {2, "0"}, {3, "0"}}),
       Milestone(5, {2, 0, 0, 0}, {{0, "1"}, {1, "1"}, {2, "0"}, {3, "0"}})});
  SetLevels({{2, 2}}, 3);
  // Talents 0 and 1 each need one level: both upgrades go to them.
  std::set<int> picked;
  for (int i = 0; i < 200; ++i) picked.insert(rules.GetNextUpdateTalent(3, nullptr));
  EXPECT_EQ(picked, (std::set<int>{0, 1}));

  // With the minimums met the free pick spreads over talents with room:
  // talent 2 is at its row maximum, row 2 is closed ("L").
  SetLevels({{0, 1}, {1, 1}, {2, 2}}, 3);
  picked.clear();
  for (int i = 0; i < 200; ++i) picked.insert(rules.GetNextUpdateTalent(3, nullptr));
  EXPECT_EQ(picked, (std::set<int>{0, 1, 3}));

  // The upgrade that reaches a milestone with a "U" reports its row's tier.
  int tier = 0;
  rules.GetNextUpdateTalent(4, &tier);
  EXPECT_EQ(tier, -1);  // target 5 has no "U"
  Use({Milestone(0, {5, 0, 0, 0}, {{0, "0"}, {1, "0"}, {2, "0"}, {3, "0"}}),
       Milestone(2, {5, 5, 0, 0}, {{0, "0"}, {1, "0"}, {2, "0"}, {3, "0"}, {4, "0U"}})});
  rules.GetNextUpdateTalent(1, &tier);
  EXPECT_EQ(tier, 2);
  // Beyond the last milestone the target falls back to the first one.
  EXPECT_GE(rules.GetNextUpdateTalent(9, &tier), 0);
}

TEST_F(TalentRulesTest, BadSchedulesAreLoggedAndNothingQualifyingGivesNoPick) {
  Use({Milestone(0, {0, 0, 0, 0}, {{0, "U"}, {1, "0"}, {2, "0"}, {3, "0"}}),
       Milestone(1, {0, 0, 0, 0}, {{0, "3"}, {1, "3"}, {2, "0"}, {3, "0"}})});
  int tier = 0;
  // A minimum sum of 6 in one upgrade is logged; the pick still goes on.
  EXPECT_GE(rules.GetNextUpdateTalent(0, &tier), 0);
  EXPECT_TRUE(log->Contains(engine::LogLevel::Error, "Something wrong with level up progress, check TalentPool excel!"));
  // Every cap at 0 and every minimum met: no talent qualifies.
  log->Clear();
  Use({Milestone(0, {0, 0, 0, 0}, {{0, "U"}, {1, "0"}, {2, "0"}, {3, "0"}})});
  EXPECT_EQ(rules.GetNextUpdateTalent(0, &tier), -1);
  EXPECT_TRUE(log->Contains(engine::LogLevel::Error, "Error Get Talent Min At Level 0, Talent1"));
  EXPECT_TRUE(log->Contains(engine::LogLevel::Error, "Something wrong with level up progress"));
}

TEST_F(TalentRulesTest, HighlightPathStepsTwoOrMoreAndEndsOnTheTalent) {
  for (int n : {4, 8, 16}) {
    for (int run = 0; run < 50; ++run) {
      auto path = TalentRules::HighlightPath(run % n, n, random);
      ASSERT_EQ(path.size(), 10u);
      EXPECT_EQ(path.back(), run % n);
      for (size_t j = 0; j + 1 < path.size(); ++j) {
        int step = ((path[j + 1] - path[j]) % n + n) % n;
        EXPECT_GE(step, 2);
        EXPECT_LE(step, n - 1);
      }
    }
  }
}

TEST_F(TalentRulesTest, AffordabilityAndTheCapOfThirty) {
  Use({Milestone(0, {5, 0, 0, 0}, {{0, "0U"}, {1, "0"}, {2, "0"}, {3, "0"}})});
  struct Case {
    int talentLevel, coins;
    bool enough;
  } cases[] = {{0, 100, true}, {0, 99, false}, {29, 129, true}, {30, 1000000, false}, {31, 1000000, false}};
  for (const auto& c : cases) {
    SaveData::UserInfo().SetInt("TalentLevel", c.talentLevel);
    SaveData::currencyLeft(c.coins);
    EXPECT_EQ(rules.GetTalentUpgradeCostEnough(), c.enough) << c.talentLevel << " with " << c.coins;
  }
}

// The coins, the talent's level and the counter reach the disk together.
TEST_F(TalentRulesTest, UpgradeTakesCoinsAndRaisesTheLevelInOneSave) {
  auto milestones = [] { return std::vector{Milestone(0, {5, 0, 0, 0}, {{0, "0U"}})}; };
  Use(milestones());
  SaveData::currencyLeft(250);
  SaveData::UserInfo().Save();
  std::vector<int> path;
  int calls = 0;
  ASSERT_TRUE(rules.UpgradeTalentTree([&](const std::vector<int>& p, int) {
    path = p;
    ++calls;
  }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(path.back(), 0);  // only talent 0 has room

  Restart();
  Use(milestones());
  EXPECT_EQ(SaveData::currencyLeft(), 150);
  EXPECT_EQ(SaveData::UserInfo().GetInt("TalentLevel", 0), 1);
  EXPECT_EQ(rules.talentDetails[0]->level, 1);

  // Unaffordable: nothing spent, no callback.
  SaveData::currencyLeft(100);
  EXPECT_FALSE(rules.UpgradeTalentTree([&](const std::vector<int>&, int) { ++calls; }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(SaveData::currencyLeft(), 100);
  EXPECT_EQ(SaveData::UserInfo().GetInt("TalentLevel", 0), 1);
}

// The shipped table: thirty purchases open the four rows on schedule, meet
// every milestone's minimums, keep within the caps, and the thirty-first is
// refused.
TEST_F(TalentRulesTest, ShippedTablePlaysThirtyUpgradesCleanly) {
  engine_->content().MountAll(GAME_DATA_DIR);
  auto* table = engine_->content().Load<ExcelSO>("Assets/Data/TalentTree.asset");
  rules.Load(table->New());
  rules.random = &random;
  ASSERT_GE(rules.talentDetails.size(), 13u);
  ASSERT_GE(rules.talentSpawnData.size(), 3u);
  SaveData::currencyLeft(1000000);
  for (int t = 0; t < TalentRules::kMaxTalentLevel; ++t) {
    ASSERT_TRUE(rules.UpgradeTalentTree(nullptr)) << "upgrade " << t;
    rules.LoadTalentData();
    for (const auto& row : rules.talentSpawnData) {
      if (row->level() != t + 1) continue;
      for (size_t i = 0; i < rules.talentDetails.size(); ++i) {
        std::string min = row->TalentMin(static_cast<int>(i));
        std::erase(min, 'U');
        if (min != "L") {
          EXPECT_GE(rules.talentDetails[i]->level, std::stoi(min)) << "talent " << i << " at " << t + 1;
        }
        EXPECT_LE(rules.talentDetails[i]->level, row->GetTalentMax(static_cast<int>(i)));
      }
    }
  }
  EXPECT_FALSE(rules.GetTalentUpgradeCostEnough());
  EXPECT_FALSE(rules.UpgradeTalentTree(nullptr));
  EXPECT_EQ(log->Count(engine::LogLevel::Error), 0u);
  EXPECT_EQ(rules.GetTalentUpgrade(29), 4);
  EXPECT_EQ(rules.GetTalentUpgrade(0), 1);
}

}  // namespace
}  // namespace game
