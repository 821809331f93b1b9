// The run's ability manager: the plan of a run's offers from the
// distribution templates, the offers at level-up with their replacements,
// and the count of what is taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/run/ability_fixture.h"

// The tables below name only the cells that matter; the rest keep their
// defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace ability_test {
namespace {

using Ids = std::vector<int32_t>;

// Adds nothing to the shared fixture but a suite name. In the tests, Table sets the ability rows,
// Plan writes the groups by hand so that no random draw is involved, and Offer gives the ids
// offered at a position.
struct ItemManagerTest : AbilityFixture {};

TEST_F(ItemManagerTest, ATemplateSharesTheGroupsOutInRoundedThousandths) {
  struct Case {
    std::vector<int> probabilities;
    std::vector<int> counts;
  };
  // Ten groups are shared out in order. In the second case 2.5 becomes 2 twice, and the last range
  // takes the rest, 10 − 2 − 2 = 6. In the third the first takes 6, the second wants 6 but finds
  // only 4 left, and the last gets none.
  const std::vector<Case> cases = {{{300, 500, 200}, {3, 5, 2}},
                                   {{250, 250, 500}, {2, 2, 6}},
                                   {{600, 600, 100}, {6, 4, 0}},
                                   {{1000}, {10}}};
  for (const Case& c : cases) {
    game::ItemDist dist;
    for (size_t i = 0; i < c.probabilities.size(); ++i) {
      dist.data.emplace_back();
      // Each entry's range is its own index, so the x of a returned range tells which entry it
      // came from.
      dist.data.back().scoreRange = {static_cast<int>(i), static_cast<int>(i)};
      dist.data.back().probability = c.probabilities[i];
    }
    std::vector<game::Vector2Int> scores;
    ASSERT_NE(manager->PickDistributionTemplate(10, {dist}, scores, -1), nullptr);
    std::vector<int> counts(c.probabilities.size(), 0);
    for (const auto& r : scores) counts[static_cast<size_t>(r.x)] += 1;
    EXPECT_EQ(counts, c.counts) << dist.ToString();
  }
}

TEST_F(ItemManagerTest, APlanKeepsTheTablesRulesInEveryGroup) {
  // Only 1 and 2 can lead a group: their scores lie within 30 to 50, the range set below, and no
  // other rule bars them. 6 and 7 score too low to lead and fill the remaining places.
  Table({{.id = 1, .score = 40, .weight = 100, .maxSpawn = 99},
         {.id = 2, .score = 45, .weight = 100, .decrease = 100},        // generated once at most
         {.id = 3, .score = 42, .weight = 100, .maxSpawn = 0},          // never
         {.id = 4, .score = 41, .weight = 100, .pool = "Angel"},        // never
         {.id = 5, .score = 10, .weight = 100, .range = "0-0"},         // first group only
         {.id = 6, .score = 12, .weight = 100},
         {.id = 7, .score = 14, .weight = 100},
         {.id = 8, .score = 16, .weight = 100, .chapters = "2-"},       // another chapter
         {.id = 9, .score = 60, .weight = 100}});                       // above every range
  manager->itemDists[0].data[0].scoreRange = {50, 30};  // high-low works as low-high
  // The draws are random, so each rule is checked over 20 plans, and a rule that holds only by
  // luck is likely to fail in one of them.
  for (int run = 0; run < 20; ++run) {
    manager->Generate(6);
    ASSERT_EQ(manager->itemGenerations.size(), 6u);
    int twos = 0;
    for (size_t k = 0; k < manager->itemGenerations.size(); ++k) {
      const Ids& g = manager->itemGenerations[k];
      ASSERT_EQ(g.size(), 3u);
      EXPECT_EQ(std::count_if(g.begin(), g.end(), [](int32_t id) { return id == 1 || id == 2; }) >= 1, true)
          << "a lead of the range in every group";
      for (int32_t id : g) {
        EXPECT_NE(id, 3);
        EXPECT_NE(id, 4);
        EXPECT_NE(id, 8);
        EXPECT_NE(id, 9) << "others stay within the range's larger bound";
        if (k > 0) {
          EXPECT_NE(id, 5) << "group " << k;
        }
        twos += id == 2;
      }
    }
    // The count runs over a whole plan, not one group. The first time 2 is generated, its weight
    // of 100 falls by the decrease of 100 to 0, so it cannot be drawn again.
    EXPECT_LE(twos, 1);
    // The decrease must not reach the table, or one run's draws would lower the chances in the
    // next.
    EXPECT_EQ(res.itemBuffs[1]->spawnWeight(), 100) << "the table keeps its weights";
  }
  int events = 0;
  for (const auto& r : e.firstAnalytics().records())
    if (r.name == "game_battle_abilitygeneration") {
      ++events;
      // The defaults 0 and the empty string are values that the checks reject, so a missing
      // property fails them too.
      EXPECT_EQ(r.properties.value("mapchapter", 0), 1);
      EXPECT_NE(r.properties.value("abilitygroups", std::string()), "");
    }
  EXPECT_EQ(events, 20);

  const size_t before = manager->itemGenerations.size();
  manager->additionalItemDists = manager->itemDists;
  // The arguments are a start and an end: 5 − 3 gives 2 groups, added behind those already
  // planned.
  manager->GenerateAdditional(3, 5);
  EXPECT_EQ(manager->itemGenerations.size(), before + 2);
}

TEST_F(ItemManagerTest, OffersAreCheckedAgainstThePicksAndRepairedInOrder) {
  // 1 needs 2 first; 2 is planned for a later offer at index 1.
  Table({{.id = 1, .pre = "2"}, {.id = 2}, {.id = 3}, {.id = 4}, {.id = 5}, {.id = 6}, {.id = 7}});
  Plan({{1, 3, 4}, {5, 2, 6}});
  EXPECT_EQ(Offer(0), (Ids{2, 3, 4})) << "the precondition comes forward";
  EXPECT_EQ(manager->itemGenerations[1], (Ids{5, 1, 6})) << "and the ability takes its place";
  // The log names the group and then the index within it: 2 was found in group 1 at index 1.
  EXPECT_TRUE(log.Contains(engine::LogLevel::Debug, "[ItemManager] swap with [1, 1] item[2]"));

  // Planned at index 0 of the later group: no swap; the precondition step draws it.
  Plan({{1, 3, 4}, {2, 5, 6}});
  EXPECT_EQ(Offer(0), (Ids{2, 3, 4}));
  // The later group is left as it was, so 2 now stands in both.
  EXPECT_EQ(manager->itemGenerations[1], (Ids{2, 5, 6}));

  // Unchanged when every place passes.
  Plan({{4, 3, 5}});
  EXPECT_EQ(Offer(0), (Ids{4, 3, 5}));
  EXPECT_TRUE(Offer(1).empty()) << "no group for the position";
}

TEST_F(ItemManagerTest, AStackedOutAbilityGivesWayToAnEarlierOfferThenAnEquivalentThenTheBackup) {
  Table({{.id = 1, .maxStack = 1, .equivalent = "6"},
         {.id = 2, .maxStack = 1},
         {.id = 3},
         {.id = 4},
         {.id = 5, .score = 80},
         {.id = 6, .score = 80}});
  manager->backupItemScoreRange = {70, 90};
  Plan({{2, 3, 4}, {1, 3, 4}});
  // Ability 1 has been taken once, and its limit is 1, so the second group cannot offer it again.
  // Ability 2 has the same limit but has not been taken.
  manager->selectedItems = {1};
  manager->itemStackCounterDict[1] = 1;
  // 2 was offered before and not taken.
  EXPECT_EQ(Offer(1), (Ids{2, 3, 4}));

  // The earlier group holds only 3 and 4, which are both in this offer already, so neither can
  // fill the place.
  Plan({{3, 4, 3}, {1, 3, 4}});
  manager->itemStackCounterDict[1] = 1;
  EXPECT_EQ(Offer(1), (Ids{6, 3, 4})) << "nothing earlier qualifies: its equivalent";

  // This is the first offer and row 1 names no equivalent, so both earlier remedies fall away. Of
  // this table only 5, with a score of 80, is given a score inside the backup range of 70 to 90.
  Table({{.id = 1, .maxStack = 1}, {.id = 3}, {.id = 4}, {.id = 5, .score = 80}});
  Plan({{1, 3, 4}});
  manager->itemStackCounterDict[1] = 1;
  EXPECT_EQ(Offer(0), (Ids{5, 3, 4})) << "the backup draw";
}

TEST_F(ItemManagerTest, PlacesWithoutAnyAlternativeAreRefilledFromTheSurvivors) {
  Table({{.id = 1}, {.id = 2, .maxStack = 0}, {.id = 3, .pre = "9"}});
  // The backup range is set so high that it yields nothing. Ability 2 allows no stack, and 3 needs
  // 9, which is not in the table, so both places stay without an alternative.
  manager->backupItemScoreRange = {500, 600};
  Plan({{1, 2, 3}});
  // The survivor is repeated so that the offer keeps its three places; duplicates are accepted
  // here.
  EXPECT_EQ(Offer(0), (Ids{1, 1, 1}));

  Table({{.id = 2, .maxStack = 0}, {.id = 3, .maxStack = 0}});
  Plan({{2, 3}});
  EXPECT_TRUE(Offer(0).empty());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[ItemManager] empty item group"));
}

TEST_F(ItemManagerTest, PicksStackAndASecondOfferSeesTheFirstChoice) {
  Table({{.id = 1, .maxStack = 2}, {.id = 2, .pre = "1"}, {.id = 3}, {.id = 4}, {.id = 5}, {.id = 6}});
  Plan({{1, 3, 4}, {2, 5, 6}, {1, 3, 4}, {1, 5, 6}});
  EXPECT_EQ(Offer(0), (Ids{1, 3, 4}));
  manager->OnLevelUpItemSelected(1);
  EXPECT_EQ(manager->currPlayerLevel, 2);
  EXPECT_EQ(Offer(1), (Ids{2, 5, 6})) << "the first pick is its precondition";
  manager->OnLevelUpItemSelected(1);
  EXPECT_EQ(manager->itemStackCounterDict[1], 2);
  const Ids third = Offer(2);
  // The limit of 2 was reached by the two picks above, so the planned 1 has to be replaced. Which
  // ability comes in is not checked, only that 1 is gone.
  EXPECT_EQ(std::count(third.begin(), third.end(), 1), 0) << "stacked out";
  EXPECT_EQ(manager->selectedItems, (Ids{1, 1}));

  // A boss pick counts as a precondition but not as a stack.
  manager->OnBossAbilitySelected(3);
  EXPECT_EQ(manager->itemStackCounterDict.count(3), 0u);
  // Each of the two level-up picks raised the level by one, from 1 to 3. The boss pick leaves it
  // there.
  EXPECT_EQ(manager->currPlayerLevel, 3);
}

TEST_F(ItemManagerTest, DecoysAreOtherAbilitiesThatCouldBeDrawnAtThePosition) {
  // For position 0 only 4 and 8 remain: 1 to 3 are on the cards, 5 has no weight, 6 may not spawn,
  // and the range of 7 starts later. The pool of 8 does not keep it out.
  Table({{.id = 1}, {.id = 2}, {.id = 3}, {.id = 4}, {.id = 5, .weight = 0}, {.id = 6, .maxSpawn = 0},
         {.id = 7, .range = "3-"}, {.id = 8, .pool = "Devil"}});
  Plan({{1, 2, 3}});
  auto items = manager->GetGroupItemsForChoice(0);
  for (int run = 0; run < 20; ++run) {
    auto noise = manager->GetNoiseItemGroups(0, 1, items);
    ASSERT_EQ(noise.size(), 3u);
    for (auto& decoys : noise) {
      std::set<int32_t> ids;
      for (auto& d : decoys) ids.insert(d->id());
      EXPECT_EQ(ids.size(), decoys.size()) << "no decoy twice on a card";
      for (int32_t id : ids) EXPECT_TRUE(id == 4 || id == 8) << id;
    }
  }
  Table({{.id = 1}, {.id = 2}, {.id = 3}, {.id = 4}});
  Plan({{1, 2, 3}});
  items = manager->GetGroupItemsForChoice(0);
  auto noise = manager->GetNoiseItemGroups(0, 1, items);
  EXPECT_EQ(noise[0].size(), 1u) << "only one qualifies: a shorter reel";
}

TEST_F(ItemManagerTest, PickTextsNameThePicksInOrder) {
  Table({{.id = 4}, {.id = 9}});
  // The number says how many of the latest picks to leave out. With one pick or none, leaving out
  // one gives an empty text.
  EXPECT_EQ(manager->GetSelectedItemStr(1), "");
  manager->selectedItems = {4};
  EXPECT_EQ(manager->GetSelectedItemStr(1), "");
  manager->selectedItems = {4, 9};
  EXPECT_EQ(manager->GetSelectedItemStr(0), "4_ 9_ ");
  EXPECT_EQ(manager->GetSelectedItemStr(1), "4_ ");
  // Into kept storage: what it held before goes.
  std::string text = "left over from a longer list of picks";
  // The last case leaves out both picks, so the text of the case before must be emptied and not
  // kept.
  const std::pair<int, const char*> cases[] = {{0, "4_ 9_ "}, {1, "4_ "}, {2, ""}};
  for (auto [except, want] : cases) {
    manager->GetSelectedItemStr(except, text);
    EXPECT_EQ(text, want) << "all but the last " << except;
  }
}

TEST_F(ItemManagerTest, TheBossAbilityIsTheMiniBossesOwnElseTheFirst) {
  // Row 4 has an owner, but no enemy is alive to match it, so the choice falls back to 1.
  Table({{.id = 1}, {.id = 2}, {.id = 3}, {.id = 4, .owner = 1005}});
  Plan({});
  ASSERT_NE(manager->GetBossItem(), nullptr);
  EXPECT_EQ(manager->GetBossItem()->id(), 1) << "no living enemy: the fallback";
}

}  // namespace
}  // namespace ability_test
