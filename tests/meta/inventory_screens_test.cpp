/*
 * Tests the rules behind the inventory, item detail and talent screens without loading their
 * templates. SetUp fills an EquipmentInventory with small hand-made tables of items, modifiers,
 * growth and costs, and publishes it through MetaScreenLinks. Tests add items with Add, then call
 * Save to sort them into the equipped and unequipped lists that the screens work on. Texts, prices
 * and button states are then compared as plain values, with coins and materials read from
 * SaveData.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/save_data.h"
#include "core/user_data.h"
#include "inventory_test_fixture.h"
#include "meta/inventory.h"
#include "meta/inventory_links.h"
#include "meta/screens/ui_character.h"
#include "meta/screens/ui_inventory.h"
#include "meta/screens/ui_item_detail.h"
#include "meta/screens/ui_talent_tree.h"

namespace game {
namespace {

using meta_test::Cost;
using meta_test::Growth;
using meta_test::Int;
using meta_test::MakeRow;
using meta_test::Text;

// Builds one equipment row. The modifiers go by column, and a null or omitted one leaves its
// column empty. Every item has costRefer 1, so all share the one set of prices made in SetUp. A
// nextTierId of 0 means there is no next tier.
std::shared_ptr<EquipmentData> Item(int id, const std::string& type, int tier, std::array<const char*, 6> mods = {},
                                    int nextTierId = 0, int maxLevel = 10) {
  std::vector<NamedVariable> cells{Int("id", id),        Text("referName", "Item" + std::to_string(id)),
                                   Text("type", type),   Int("tier", tier),
                                   Int("maxLevel", maxLevel), Int("nextTierId", nextTierId),
                                   Int("costRefer", 1)};
  // A std::string cannot be built from a null pointer, so null becomes an empty text here.
  for (int i = 0; i < 6; ++i) cells.push_back(Text("ModRefer" + std::to_string(i), mods[i] ? mods[i] : ""));
  return MakeRow<EquipmentData>(cells);
}

// The growthId works in two ways in these tests: 2 is a linear step per level, while 1001 refers
// to rows of the growth table. With 0 the value stays at its base.
std::shared_ptr<StatusModLut> Mod(const std::string& id, const std::string& modType, int base, int growthId) {
  return MakeRow<StatusModLut>(
      {Text("id", id), Text("modType", modType), Int("baseValue", base), Int("growthId", growthId)});
}

class InventoryScreensTest : public meta_test::MetaFixture {
 protected:
  void SetUp() override {
    MetaFixture::SetUp();
    std::vector<std::shared_ptr<CostLut>> costs;
    // Level lv costs 100 * lv coins and lv scrolls, so going up from level 3 takes 300 coins and 3
    // scrolls.
    for (int lv = 1; lv <= 10; ++lv) costs.push_back(Cost(1, lv, "currencyLeft", 100 * lv, "Scroll", lv));
    // Item 40 has 41 as its next tier, while the next tier of 42, 999, is deliberately not in the
    // table. The three rings are one more than the ring slots can hold.
    inventory.SetRows({Item(5, "Armor", 2, {"atk"}), Item(2, "Weapon", 3, {"atk"}), Item(9, "Weapon", 2, {"atk"}),
                       Item(30, "Ring", 1), Item(31, "Ring", 1), Item(32, "Ring", 1),
                       Item(40, "Weapon", 1, {"atk", "hp", nullptr, "crit"}, 41), Item(41, "Weapon", 2,
                       {"atk", "hp", "crit", "crit", nullptr, nullptr}),
                       Item(42, "Weapon", 1, {"atk"}, 999)},
                      {Mod("atk", "baseDmg", 5, 2), Mod("hp", "maxHp", 20, 1001), Mod("crit", "critRate", 1, 0)},
                      {Growth(1001, 3, 30), Growth(1001, 4, 36)}, costs);
    // Indexed by tier - 1: a tier 2 item takes the second colour, green.
    art.tierColor = {{1, 1, 1, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}};
    MetaScreenLinks::Current().inventory = &inventory;
    MetaScreenLinks::Current().art = &art;
    Terms({{"Desc_baseDmg", "Attack {0}"}, {"Desc_maxHp", "Health {0}"}, {"Desc_critRate", "Crit {0}"},
           {"UnlockTier", " unlocks at {0}"}, {"Tier", "Tier "}, {"Level", "Lv "}, {"currencyLeft", "Coins "},
           {"Scroll", "Scrolls "}, {"Name_Item9", "Long Sword"}});
  }
  // Adds to inventoryData only. The item reaches equippedItems or unequippedItems once Save has
  // run.
  std::shared_ptr<ItemData> Add(int id, int lvl = 1, int slot = -1) {
    auto item = std::make_shared<ItemData>(ItemData{id, lvl, slot});
    inventory.inventoryData.items.push_back(item);
    return item;
  }
  // Writes the inventory out and reads it back, which rebuilds the equipped and unequipped lists
  // from each item's slot.
  void Save() {
    inventory.SaveInventory();
    inventory.LoadInventory();
  }
  ItemDetailRules Rules() const {
    // In order, the colours are for the gain, for a price that can be paid and for one that
    // cannot.
    return ItemDetailRules(inventory, &art, {{0, 0, 1, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}});
  }
  EquipmentInventory inventory;
  MetaScreenArt art;
};

// Items (tier, type, level, id): (2, Armor, 1, 5), (3, Weapon, 4, 2),
// (2, Weapon, 7, 9), and a copy of the last.
TEST_F(InventoryScreensTest, SortingByTierAndByType) {
  std::vector<std::shared_ptr<ItemData>> items{std::make_shared<ItemData>(ItemData{5, 1, -1}),
                                               std::make_shared<ItemData>(ItemData{2, 4, -1}),
                                               std::make_shared<ItemData>(ItemData{9, 7, -1}),
                                               std::make_shared<ItemData>(ItemData{9, 7, -1})};
  auto ids = [](const std::vector<std::shared_ptr<ItemData>>& list) {
    std::vector<int> out;
    for (auto& i : list) out.push_back(i->id);
    return out;
  };
  // Tier 3 comes first. At tier 2 the type decides, and weapons go before armour although the
  // armour was added first.
  EXPECT_EQ(ids(SortedItems(items, true, inventory)), (std::vector<int>{2, 9, 9, 5}));
  // By type the weapons lead, with the higher tier first among them; the result happens to be the
  // same list.
  EXPECT_EQ(ids(SortedItems(items, false, inventory)), (std::vector<int>{2, 9, 9, 5}));
  // A ring of tier 1 comes last in both orders.
  items.push_back(std::make_shared<ItemData>(ItemData{30, 1, -1}));
  EXPECT_EQ(ids(SortedItems(items, false, inventory)), (std::vector<int>{2, 9, 9, 5, 30}));
  EXPECT_EQ(ids(SortedItems(items, true, inventory)), (std::vector<int>{2, 9, 9, 5, 30}));
  // Level breaks a tie of tier and type, then id.
  std::vector<std::shared_ptr<ItemData>> weapons{std::make_shared<ItemData>(ItemData{9, 3, -1}),
                                                 std::make_shared<ItemData>(ItemData{41, 2, -1}),
                                                 std::make_shared<ItemData>(ItemData{9, 2, -1})};
  auto sorted = SortedItems(weapons, true, inventory);
  // All three are tier 2 weapons. Lower levels come first, then lower ids: 9 at level 2, 41 at
  // level 2, 9 at level 3.
  EXPECT_EQ(ids(sorted), (std::vector<int>{9, 41, 9}));
  EXPECT_EQ(sorted[2]->lvl, 3);
}

// Equipping from the detail: weapon to slot 0, rings to the free ring slot,
// a third ring waits for a click on a ring slot, any other click cancels.
TEST_F(InventoryScreensTest, CharacterEquipsRingsIntoTheFreeSlotOrAsksWhichOne) {
  Add(2, 1, -1);
  Add(30);
  Add(31);
  Add(32);
  Save();
  // Made bare, without a template or widgets; it gets the inventory through MetaScreenLinks.
  UICharacter character;
  // Finds an unequipped item by id, or gives null. It returns its own shared_ptr, so the item
  // stays alive while equipping takes it out of the list.
  auto take = [&](int id) {
    for (auto& i : inventory.unequippedItems)
      if (i->id == id) return i;
    return std::shared_ptr<ItemData>();
  };
  character.EquipItem(take(2));
  character.EquipItem(take(30));
  EXPECT_EQ(inventory.equippedItems[0]->id, 2);
  EXPECT_EQ(inventory.equippedItems[2]->id, 30);
  character.EquipItem(take(31));
  EXPECT_EQ(inventory.equippedItems[3]->id, 31);

  character.EquipItem(take(32));
  // Slots 2 and 3 both hold rings now, so nothing is swapped yet and ring 32 stays in the
  // unequipped list until a slot is clicked.
  EXPECT_TRUE(character.selectEquipTarget);
  EXPECT_EQ(inventory.unequippedItems.size(), 1u);
  character.OnEquipmentClick(0);  // the weapon slot cancels, opens nothing
  EXPECT_FALSE(character.selectEquipTarget);
  EXPECT_EQ(character.swapItemData, nullptr);
  EXPECT_EQ(inventory.equippedItems[3]->id, 31);

  // The cancel dropped the waiting item, so the choice has to be started again.
  character.EquipItem(take(32));
  character.OnEquipmentClick(3);
  EXPECT_FALSE(character.selectEquipTarget);
  EXPECT_EQ(inventory.equippedItems[3]->id, 32);
  EXPECT_EQ(inventory.equippedItems[2]->id, 30);
  ASSERT_EQ(inventory.unequippedItems.size(), 1u);
  // Ring 31 goes back to the unequipped list in exchange for 32; the ring in slot 2 is untouched.
  EXPECT_EQ(inventory.unequippedItems[0]->id, 31);
}

TEST_F(InventoryScreensTest, DetailShowsModifierValuesGainsAndPricesInTheirColours) {
  // Level 3 of 10, base 5, linear growth 2: 5 + 3 * 2 = 11, gain 2.
  auto item = Add(9, 3);
  Save();
  SaveData::currencyLeft(300);  // exactly the price
  SaveData::UserInfo().SetInt("Scroll", 4);
  // The flag says whether the item is equipped, and decides between "Equip" and "UnEquip".
  ItemDetailTexts t = Rules().Describe(*item, false);
  EXPECT_TRUE(t.showNextLevel);
  EXPECT_EQ(t.propText, "Attack 11(<Color=#0000FFFF>2</Color>)");
  EXPECT_EQ(t.propCount, 1);
  EXPECT_EQ(t.coinText, "Coins <Color=#00FF00FF>300</Color>");
  // Materials show the amount owned and the amount needed, while coins show only the price. Owning
  // exactly the price is enough.
  EXPECT_EQ(t.materialText, "Scrolls <Color=#00FF00FF>4/3</Color>");
  EXPECT_EQ(t.title, "<Color=#00FF00FF>Long Sword</Color>");
  EXPECT_EQ(t.subTitle, "<Color=#00FF00FF>Tier 2</Color>");
  EXPECT_EQ(t.levelText, "Lv 3/10");
  EXPECT_EQ(t.levelUpButtonText, "LevelUp");
  EXPECT_EQ(t.equipText, "Equip");
  // Item 9 has no next tier, so there is no locked line.
  EXPECT_FALSE(t.lockedPropText.has_value());

  // One coin short: the coin price turns invalid and no gain is shown.
  SaveData::currencyLeft(299);
  t = Rules().Describe(*item, true);
  EXPECT_FALSE(t.showNextLevel);
  EXPECT_EQ(t.propText, "Attack 11");
  EXPECT_EQ(t.coinText, "Coins <Color=#FF0000FF>300</Color>");
  EXPECT_EQ(t.equipText, "UnEquip");

  // At the maximum level: "MaxLevel" and no gain, whatever the stock.
  item->lvl = 10;
  SaveData::currencyLeft(100000);
  SaveData::UserInfo().SetInt("Scroll", 100);
  t = Rules().Describe(*item, false);
  EXPECT_TRUE(t.maxLevel);
  EXPECT_FALSE(t.showNextLevel);
  EXPECT_EQ(t.levelUpButtonText, "MaxLevel");
  // Linear growth at level 10: 5 + 10 * 2 = 25.
  EXPECT_EQ(t.propText, "Attack 25");
}

TEST_F(InventoryScreensTest, DetailLinesTableGrowthAndTheNextTiersModifier) {
  // Modifiers in columns 0, 1 and 3: three lines; the next tier's column 3
  // is the extra one, shown with the next tier in its colour.
  auto item = Add(40, 3);
  auto orphan = Add(42, 1);
  Save();
  // Coins and scrolls are not set up yet, and the lines come without gains in brackets; the gain
  // is checked further down, once the level can be paid for.
  ItemDetailTexts t = Rules().Describe(*item, false);
  EXPECT_EQ(t.propCount, 3);
  // The empty column 2 leaves no blank line. Crit has no growth, so it stays at its base of 1.
  EXPECT_EQ(t.propText, "Attack 11\nHealth 50\nCrit 1");
  ASSERT_TRUE(t.lockedPropText.has_value());
  EXPECT_EQ(*t.lockedPropText, "Crit 1 unlocks at <Color=#00FF00FF>Tier 2</Color>");
  // Table growth: 20 + 30 at level 3, 36 at level 4, gain 6.
  SaveData::currencyLeft(1000);
  SaveData::UserInfo().SetInt("Scroll", 10);
  EXPECT_EQ(Rules().GetPropText(*item, "hp", true), "Health 50(<Color=#0000FFFF>6</Color>)");
  // A next tier that is not in the table hides the line.
  EXPECT_FALSE(Rules().Describe(*orphan, false).lockedPropText.has_value());

  // What a run takes from the equipped items: the same values, by column.
  inventory.EquipItem(inventory.unequippedItems[0], 0);
  // The totals are keyed by modType, not by the modifier's id, and match the values in the detail:
  // 5 + 3 * 2, 20 + 30 and 1.
  EXPECT_EQ(inventory.EquippedStatusValues(),
            (std::map<std::string, int>{{"baseDmg", 11}, {"maxHp", 50}, {"critRate", 1}}));
}

TEST_F(InventoryScreensTest, TalentPageRules) {
  // 16:9 portrait keeps the grid, 4:3 shrinks it.
  EXPECT_EQ(UITalentTree::GridScale({1080, 1920}), 1.0f);
  // The width is 1536 / 2048 = 0.75 of the height, against 1080 / 1920 = 0.5625 above.
  EXPECT_EQ(UITalentTree::GridScale({1536, 2048}), 0.9f);
  struct Tier {
    int cur, tile;
  } tiers[] = {{0, 4}, {1, 1}, {3, 3}, {4, 4}, {5, 4}};
  // Tiers 1 to 4 map to themselves; the values just outside, 0 and 5, both use tile 4.
  for (auto& c : tiers) EXPECT_EQ(UITalentTree::TileTier(c.cur), c.tile) << c.cur;
  struct Anchor {
    int index, anchor;
  } anchors[] = {{4, 5}, {5, 5}, {6, 6}, {7, 6}, {0, 1}};
  // Neighbours share an anchor in pairs: indexes 4 and 5 give 5, indexes 6 and 7 give 6.
  for (auto& c : anchors) EXPECT_EQ(UITalentTree::DescriptionAnchor(c.index), c.anchor) << c.index;

  TalentRules rules;
  std::vector<NamedVariable> milestone{Int("level", 0), Int("row1Max", 5), Int("row2Max", 0), Int("row3Max", 0),
                                       Int("row4Max", 0)};
  for (int i = 0; i < 16; ++i) milestone.push_back(Text("TalentMin" + std::to_string(i), i == 0 ? "0U" : "0"));
  std::vector<std::shared_ptr<TalentDetail>> talents;
  // Sixteen talents, four to a tier: i / 4 + 1 gives tier 1 for 0 to 3 and tier 4 for 12 to 15.
  for (int i = 0; i < 16; ++i)
    talents.push_back(MakeRow<TalentDetail>({Text("referName", "T" + std::to_string(i)), Int("tier", i / 4 + 1),
                                             Int("weight", 1), Int("maxLevel", 5), Text("statusName", ""),
                                             Int("growthId", 1)}));
  std::vector<std::shared_ptr<CostLut>> costs;
  // Prices exist for talent levels 0 to 29, so the first button case, at level 30, has none to
  // show.
  for (int lv = 0; lv < 30; ++lv) costs.push_back(Cost(1, lv, "Coin", 50));
  rules.SetRows(talents, {MakeRow<TalentSpawnData>(milestone)}, {}, costs);
  Terms({{"TalentLockedDesc", "All talents learned"}, {"CoinInsufficient", "Not enough coins"}});

  struct Button {
    int talentLevel, coins;
    bool ads;
    std::string cost, reason;
    bool redDot, enabled, coinWindow;
  } buttons[] = {
      {30, 100000, false, "All talents learned", "All talents learned", false, false, false},
      {3, 50, false, "x 50", "", true, true, false},
      {3, 49, true, "x 50", "", false, false, true},
      {3, 49, false, "x 50", "Not enough coins", false, false, false},
  };
  // At level 3 the price is 50, and exactly 50 coins enable the button. With 49 the ads flag
  // decides: with ads the button opens the coin window and gives no reason, without them it only
  // gives the reason.
  for (auto& c : buttons) {
    SaveData::UserInfo().SetInt("TalentLevel", c.talentLevel);
    SaveData::currencyLeft(c.coins);
    // The level and the coins reach the rule through SaveData, so both are set before this call;
    // only the ads flag is passed in.
    auto state = UITalentTree::UpgradeButtonFor(rules, c.ads);
    EXPECT_EQ(state.costText, c.cost) << c.talentLevel << "/" << c.coins;
    EXPECT_EQ(state.reason, c.reason) << c.talentLevel << "/" << c.coins;
    EXPECT_EQ(state.redDot, c.redDot) << c.talentLevel << "/" << c.coins;
    EXPECT_EQ(state.enabled, c.enabled) << c.talentLevel << "/" << c.coins;
    EXPECT_EQ(state.opensCoinWindow, c.coinWindow) << c.talentLevel << "/" << c.coins;
  }
}

}  // namespace
}  // namespace game
