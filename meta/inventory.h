#pragma once
// The equipment table and the player's inventory.
//
// The table ("Assets/Data/EquipmentPool.asset") has four sheets: 0
// EquipmentData (items by "id"), 1 StatusModLut (their modifiers by text
// "id"), 2 GrowthLut (modifier growth series), 3 CostLut (level-up prices,
// by the item's "costRefer" and level; price 0 is coins, price 1 a
// material, each a "UserInfo" key and a localisation term).
//
// The inventory lives in the "Inventory" store under the key "Inventory"
// (see item_data.h). LoadInventory splits it into the six slots (weapon,
// armour, two rings, shoes, necklace) and the unequipped items in stored
// order; two items booked for one slot are repaired on load (the later one
// keeps it, and the repair is saved). An item whose id is not in the table
// stays in the store as it is, is shown nowhere and is logged once per load.
// A stored inventory that does not read is logged, shown empty and never
// written over.
//
// An item level-up spends from "UserInfo" and raises the level in the
// "Inventory" store. The charge is written first together with a note of
// the level it pays for; the next load finishes a level-up a crash cut
// short, so coins are never taken without the level, nor the level given
// without its coins.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/entity_rows.h"
#include "core/lookup_rows.h"
#include "core/table_asset.h"
#include "meta/item_data.h"

namespace engine {
class Random;
}

namespace game {

class EquipmentInventory {
 public:
  static constexpr int kSlotCount = 6;
  static constexpr const char* kPoolAddress = "Assets/Data/EquipmentPool.asset";
  static constexpr const char* kStoreKey = "Inventory";
  // The "UserInfo" key of a level-up whose charge is saved and whose level
  // may not be yet.
  static constexpr const char* kPendingLevelUpKey = "PendingItemLevelUp";

  std::unique_ptr<ExcelSO> equipmentPool;
  std::map<int, std::shared_ptr<EquipmentData>> equipments;
  std::map<std::string, std::shared_ptr<StatusModLut>> equipmentStatusLut;
  std::vector<std::shared_ptr<GrowthLut>> equipmentGrowthLut;
  std::vector<std::shared_ptr<CostLut>> equipmentCostLut;
  InventoryData inventoryData;
  std::vector<std::shared_ptr<ItemData>> unequippedItems;
  std::array<std::shared_ptr<ItemData>, kSlotCount> equippedItems;

  // The ItemType each slot holds.
  static ItemType SlotType(int slot);

  // Takes a working copy of the equipment table (ExcelSO::New). Throws
  // TableError for a table without the sheets.
  void Load(std::unique_ptr<ExcelSO> pool);
  void SetRows(const std::vector<std::shared_ptr<EquipmentData>>& items,
               const std::vector<std::shared_ptr<StatusModLut>>& mods, std::vector<std::shared_ptr<GrowthLut>> growth,
               std::vector<std::shared_ptr<CostLut>> costs);

  void LoadInventory();
  // False when nothing was written (a stored inventory that did not read).
  bool SaveInventory();
  // Both take a record of the present load (unequippedItems, equippedItems:
  // each load makes new ones); a record of an earlier load changes nothing
  // and is logged.
  void EquipItem(const std::shared_ptr<ItemData>& itemData, int slotIndex);
  void UnEquipItem(const std::shared_ptr<ItemData>& itemData);
  // Adds one level-1 item of a row drawn evenly from the table; the new
  // record, or none without a table.
  std::shared_ptr<ItemData> OpenEquipmentChest();
  std::shared_ptr<CostLut> GetItemCost(const ItemData& itemData) const;
  static int GetMaterialCount(const std::string& costName);
  // The item's row, or none for an id the table does not hold.
  std::shared_ptr<EquipmentData> Row(const ItemData& itemData) const;

  // A modifier's value at an item level: "baseValue" plus its growth (level
  // times "growthId" below 1000, else the growth series' row for the
  // level, 0 without one).
  int ModifierValue(const StatusModLut& mod, int level) const;
  int ModifierGrowth(int growthId, int level) const;
  // What the equipped items add, by character column ("modType"): the
  // values a run's character takes on top of its row.
  std::map<std::string, int> EquippedStatusValues() const;

  // Whether the item's next level can be bought now: below its maximum,
  // with a price row, and both prices covered.
  bool CanLevelUp(const ItemData& itemData) const;
  // Buys the item's next level; false (nothing spent) when it cannot.
  bool LevelUpItem(const std::shared_ptr<ItemData>& itemData);

  // Draws of the chest; the engine's generator when unset.
  engine::Random* random = nullptr;
  // Runs once the charge of a level-up is saved, before its level is: a
  // place for tests to stop the process in between.
  std::function<void()> afterLevelUpCharge;

 private:
  bool FinishPendingLevelUp();
  bool Holds(const std::shared_ptr<ItemData>& itemData) const;
  bool readable_ = true;
};

}  // namespace game
