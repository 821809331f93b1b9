/*
 * Runs the equipment inventory against real save files: loading, equipping, chests, costs and
 * level-ups. A typical test writes items with Store, loads them, acts on the inventory, then
 * checks both the lists in memory and the file, which Stored reads back from disk. Restart stands
 * for a new process. It replaces the engine but not the inventory, so Table has to follow it
 * before the next load. The position of an item in the stored array matters, because the expected
 * order of the unequipped items comes from it.
 */
#include "meta/inventory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/save_data.h"
#include "core/user_data.h"
#include "inventory_test_fixture.h"
#include "support/save_files.h"

namespace game {
namespace {

using meta_test::Cost;
using meta_test::Int;
using meta_test::MakeRow;
using meta_test::Text;
using testing_support::ReadBytes;

// Makes one equipment row with no modifiers. The cost reference is fixed at 1, so the items made
// here share the cost rows that Table sets up under id 1.
std::shared_ptr<EquipmentData> Item(int id, const std::string& type, int tier = 1, int maxLevel = 10,
                                    int nextTierId = 0) {
  return MakeRow<EquipmentData>({Int("id", id), Text("referName", "Item" + std::to_string(id)), Text("type", type),
                                 Int("tier", tier), Int("maxLevel", maxLevel), Int("nextTierId", nextTierId),
                                 Int("costRefer", 1), Text("ModRefer0", ""), Text("ModRefer1", ""),
                                 Text("ModRefer2", ""), Text("ModRefer3", ""), Text("ModRefer4", ""),
                                 Text("ModRefer5", "")});
}

class InventoryTest : public meta_test::MetaFixture {
 protected:
  void SetUp() override {
    // The base runs first because it makes the data folder and the engine that the stores need.
    MetaFixture::SetUp();
    Table();
  }
  void Table() {
    // Assigning a new object drops the loaded records and any afterLevelUpCharge hook, so a
    // simulated crash cannot fire again after a restart.
    inventory = EquipmentInventory();
    // A cost row belongs to the item's current level: going from 1 to 2 costs 100 coins and 2
    // Scroll, from 2 to 3 costs 200 and 3. Level 3 has no row, which is how a missing cost is
    // tested.
    inventory.SetRows({Item(1, "Weapon"), Item(2, "Armor"), Item(3, "Ring"), Item(4, "Shoes"), Item(5, "Necklace")},
                      {}, {}, {Cost(1, 1, "currencyLeft", 100, "Scroll", 2), Cost(1, 2, "currencyLeft", 200, "Scroll", 3)});
  }
  // Stores items as {id, lvl, slot} and saves the store.
  void Store(const std::vector<std::array<int, 3>>& items) {
    InventoryData data;
    for (auto& [id, lvl, slot] : items) data.items.push_back(std::make_shared<ItemData>(ItemData{id, lvl, slot}));
    SaveData::Inventory().SetObject("Inventory", data.ToJson());
    // A failed assertion here leaves only this helper, and the calling test runs on.
    ASSERT_TRUE(SaveData::Inventory().Save());
  }
  // Packs id and level into one number, so a ring (id 3) of level 2 reads 32. This is unambiguous
  // only for levels below 10: id 1 at level 10 would read 20.
  std::vector<int> Ids(const std::vector<std::shared_ptr<ItemData>>& items) {
    std::vector<int> out;
    for (auto& i : items) out.push_back(i->id * 10 + i->lvl);
    return out;
  }
  // Dropping the stores first forces a read from disk, so a change that was made in memory but not
  // saved shows up as a failure.
  Json Stored() {
    SaveData::ClearStores();
    return SaveData::Inventory().jo["Inventory"];
  }
  EquipmentInventory inventory;
};

TEST_F(InventoryTest, NewStoreHasSixEmptySlotsAndWritesItsKey) {
  // Loading must itself write the empty list, since nothing else in this test saves.
  inventory.LoadInventory();
  EXPECT_TRUE(inventory.unequippedItems.empty());
  for (auto& slot : inventory.equippedItems) EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(Stored(), Json::parse(R"({"items": []})"));
}

// P and Q both in slot 0, R unequipped: the later one keeps the slot, and
// the repair is saved at once. A slot out of range is kept as it is.
TEST_F(InventoryTest, LoadSplitsSlotsRepairsDoubleBookingAndKeepsOddSlots) {
  Store({{1, 1, 0}, {1, 2, 0}, {1, 3, -1}, {4, 1, 9}});
  inventory.LoadInventory();
  ASSERT_NE(inventory.equippedItems[0], nullptr);
  EXPECT_EQ(inventory.equippedItems[0]->lvl, 2);
  // The item with slot 9 is listed as unequipped in memory, while its stored slot remains 9. The
  // order 11, 13, 41 is the stored order, not the order in which items lost their slots.
  EXPECT_EQ(Ids(inventory.unequippedItems), (std::vector<int>{11, 13, 41}));
  EXPECT_EQ(Stored(), Json::parse(R"({"items": [{"id": 1, "lvl": 1, "equippedSlot": -1},
    {"id": 1, "lvl": 2, "equippedSlot": 0}, {"id": 1, "lvl": 3, "equippedSlot": -1},
    {"id": 4, "lvl": 1, "equippedSlot": 9}]})"));
}

TEST_F(InventoryTest, EquipReplacesTheSlotsItemAndUnequipAppendsInStoredOrder) {
  // After loading, slot 2 holds ring 31, slot 3 ring 32 and slot 0 weapon 11. Unequipped are 33
  // and 21, so index 0 below is the level 3 ring.
  Store({{3, 1, 2}, {3, 2, 3}, {3, 3, -1}, {1, 1, 0}, {2, 1, -1}});
  inventory.LoadInventory();
  // A ring into slot 3 over another ring: the old one is unequipped, slot 2
  // keeps its ring.
  inventory.EquipItem(inventory.unequippedItems[0], 3);
  EXPECT_EQ(inventory.equippedItems[3]->lvl, 3);
  EXPECT_EQ(inventory.equippedItems[2]->lvl, 1);
  // Ring 32 is stored before armor 21, so it goes in front of it.
  EXPECT_EQ(Ids(inventory.unequippedItems), (std::vector<int>{32, 21}));
  // The weapon leaves slot 0 and joins the unequipped items in stored order.
  inventory.UnEquipItem(inventory.equippedItems[0]);
  EXPECT_EQ(inventory.equippedItems[0], nullptr);
  // The weapon is fourth in the store, between ring 32 and armor 21, and lands between them here
  // too.
  EXPECT_EQ(Ids(inventory.unequippedItems), (std::vector<int>{32, 11, 21}));
  // A slot that does not exist changes nothing.
  inventory.EquipItem(inventory.unequippedItems[0], 6);
  EXPECT_EQ(Ids(inventory.unequippedItems), (std::vector<int>{32, 11, 21}));
  // Index 3 is the weapon, so this shows that unequipping reached the disk.
  EXPECT_EQ(Stored()["items"][3]["equippedSlot"], -1);
  // A record of an earlier load changes nothing: the ring of slot 2 stays.
  auto stale = inventory.unequippedItems[0];
  // The shared pointer keeps the old ring 32 alive across the reload. A loaded record has the same
  // id and level, so the refusal rests on which object is passed, not on its values.
  inventory.LoadInventory();
  inventory.EquipItem(stale, 2);
  inventory.UnEquipItem(stale);
  EXPECT_EQ(inventory.equippedItems[2]->lvl, 1);
  EXPECT_EQ(Ids(inventory.unequippedItems), (std::vector<int>{32, 11, 21}));
  EXPECT_TRUE(log->Contains(engine::LogLevel::Error, "not one of the loaded records"));
}

TEST_F(InventoryTest, ChestAddsALevelOneItemOfTheTableUnequipped) {
  inventory.LoadInventory();
  // The test does not fix which item comes out, so it opens many chests and checks only what must
  // hold for any result.
  for (int i = 0; i < 20; ++i) {
    auto item = inventory.OpenEquipmentChest();
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(inventory.equipments.contains(item->id));
  }
  ASSERT_EQ(inventory.unequippedItems.size(), 20u);
  for (auto& item : inventory.unequippedItems) {
    EXPECT_EQ(item->lvl, 1);
    EXPECT_EQ(item->equippedSlot, -1);
  }
  // Opening a chest must also save, as the inventory is not saved explicitly here.
  EXPECT_EQ(Stored()["items"].size(), 20u);
}

TEST_F(InventoryTest, MaterialCountOfAnUnseenResourceIsZeroAndAddsItsKey) {
  // This read is what creates the key, so the order of these two lines matters.
  EXPECT_EQ(EquipmentInventory::GetMaterialCount("Scroll"), 0);
  EXPECT_TRUE(SaveData::UserInfo().HasProp("Scroll"));
  inventory.LoadInventory();
  // A price needs only an id and a level, so a record that was never loaded will do.
  ItemData item{1, 2, -1};
  ASSERT_NE(inventory.GetItemCost(item), nullptr);
  EXPECT_EQ(inventory.GetItemCost(item)->CostNum(0), 200);
  item.lvl = 3;
  EXPECT_EQ(inventory.GetItemCost(item), nullptr);
}

TEST_F(InventoryTest, StoreRoundTripsByteForByte) {
  // These items need no repair on load, since no slot is out of range or taken twice. A save must
  // therefore reproduce the file exactly, including the order of the items.
  Store({{1, 4, 0}, {3, 1, 2}, {3, 7, -1}, {5, 10, 5}});
  std::string before = ReadBytes(StoreFile("Inventory"));
  Restart();
  Table();
  inventory.LoadInventory();
  ASSERT_TRUE(inventory.SaveInventory());
  EXPECT_EQ(ReadBytes(StoreFile("Inventory")), before);
}

// Items whose id the table does not hold stay stored, untouched, and are
// shown nowhere, with one log line each.
TEST_F(InventoryTest, UnknownIdsStayStoredAndAreNotShown) {
  // The unknown item 77 claims slot 0 as the weapon does. It must neither take the slot nor be
  // treated as a double booking, so its stored slot stays 0.
  Store({{77, 3, 0}, {1, 1, 0}, {88, 2, -1}, {2, 1, -1}});
  inventory.LoadInventory();
  EXPECT_EQ(inventory.equippedItems[0]->id, 1);
  EXPECT_EQ(Ids(inventory.unequippedItems), (std::vector<int>{21}));
  auto warnings = log->Texts(engine::LogLevel::Warning);
  EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                          [](const std::string& w) { return w.find("not in the equipment table") != w.npos; }),
            2);
  // Equipping the armor forces a save, which is the moment when the hidden items could be lost or
  // moved.
  inventory.EquipItem(inventory.unequippedItems[0], 1);
  Json stored = Stored();
  EXPECT_EQ(stored["items"][0], Json::parse(R"({"id": 77, "lvl": 3, "equippedSlot": 0})"));
  EXPECT_EQ(stored["items"][2], Json::parse(R"({"id": 88, "lvl": 2, "equippedSlot": -1})"));
}

TEST_F(InventoryTest, BrokenStoreIsReportedShownEmptyAndNeverWrittenOver) {
  // The four shapes are a list that is a number, a level that is text, a missing list, and an item
  // without its slot.
  for (const char* bad : {R"({"items": 3})", R"({"items": [{"id": 1, "lvl": "x", "equippedSlot": 0}]})",
                          R"({"things": []})", R"({"items": [{"id": 1, "lvl": 1}]})"}) {
    SaveData::Inventory().SetObject("Inventory", Json::parse(bad));
    ASSERT_TRUE(SaveData::Inventory().Save());
    std::string before = ReadBytes(StoreFile("Inventory"));
    // Cleared each round, so that the error found below belongs to this shape and not to the one
    // before.
    log->Clear();
    inventory.LoadInventory();
    EXPECT_TRUE(inventory.unequippedItems.empty()) << bad;
    EXPECT_TRUE(log->Contains(engine::LogLevel::Error, "Inventory")) << bad;
    // No item may be handed out when it could not be stored.
    EXPECT_EQ(inventory.OpenEquipmentChest(), nullptr);
    EXPECT_FALSE(inventory.SaveInventory());
    EXPECT_EQ(ReadBytes(StoreFile("Inventory")), before) << bad;
  }
}

// Coins and a material pay for the next level; a crash between the saved
// charge and the saved level is finished on the next load, once.
TEST_F(InventoryTest, LevelUpPaysOnceEvenWhenCutShort) {
  // The armor comes first and is also level 1, so finishing the wrong item after the crash would
  // be noticed.
  Store({{2, 1, -1}, {1, 1, 0}});
  SaveData::currencyLeft(250);
  SaveData::UserInfo().SetInt("Scroll", 2);
  inventory.LoadInventory();
  auto weapon = inventory.equippedItems[0];
  ASSERT_TRUE(inventory.CanLevelUp(*weapon));
  // The hook runs after the charge is saved and before the level is, so throwing from it leaves
  // exactly that gap on disk.
  inventory.afterLevelUpCharge = [] { throw std::runtime_error("power cut"); };
  EXPECT_THROW(inventory.LevelUpItem(weapon), std::runtime_error);

  // The first run finishes the interrupted level-up: 250 - 100 = 150 coins and 2 - 2 = 0 Scroll.
  // The second finds no pending key and must change nothing, or the item would reach level 3 or be
  // charged again.
  for (int run = 0; run < 2; ++run) {
    Restart();
    Table();
    inventory.LoadInventory();
    EXPECT_EQ(inventory.equippedItems[0]->lvl, 2);
    EXPECT_EQ(inventory.unequippedItems[0]->lvl, 1);
    EXPECT_EQ(SaveData::currencyLeft(), 150);
    EXPECT_EQ(SaveData::UserInfo().GetInt("Scroll", -1), 0);
    EXPECT_FALSE(SaveData::UserInfo().HasProp(EquipmentInventory::kPendingLevelUpKey));
  }
  // Now short of the material: nothing is spent.
  EXPECT_FALSE(inventory.CanLevelUp(*inventory.equippedItems[0]));
  EXPECT_FALSE(inventory.LevelUpItem(inventory.equippedItems[0]));
  EXPECT_EQ(SaveData::currencyLeft(), 150);
  // Paid in full: the level and the charge land together.
  SaveData::currencyLeft(300);
  // Leaves a remainder of both: 300 - 200 = 100 coins and 5 - 3 = 2 Scroll, checked after a
  // restart so that the values come from disk.
  SaveData::UserInfo().SetInt("Scroll", 5);
  EXPECT_TRUE(inventory.LevelUpItem(inventory.equippedItems[0]));
  Restart();
  Table();
  inventory.LoadInventory();
  EXPECT_EQ(inventory.equippedItems[0]->lvl, 3);
  EXPECT_EQ(SaveData::currencyLeft(), 100);
  EXPECT_EQ(SaveData::UserInfo().GetInt("Scroll", -1), 2);
}

}  // namespace
}  // namespace game
