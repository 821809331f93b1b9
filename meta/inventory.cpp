/*
 * Keeps the player's equipment as a working copy of the stored list: a change marks the shared
 * ItemData records, SaveInventory writes the whole list, and LoadInventory reads it back and
 * rebuilds the slot and unequipped views from new records. Load or SetRows must come first, since
 * LoadInventory sorts items by whether Row finds them. While readable_ is false, SaveInventory,
 * OpenEquipmentChest and LevelUpItem refuse. A level-up crosses two stores, so LevelUpItem leaves
 * a note beside the charge, and FinishPendingLevelUp, which LoadInventory also runs, turns that
 * note into the level.
 */
#include "meta/inventory.h"

#include <algorithm>
#include <optional>

#include "core/save_data.h"
#include "core/user_data.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"

namespace game {

namespace {

struct Price {
  std::string type;
  int amount = 0;
};

// Price `index` of a cost row; none when the row has no such columns or
// the type is empty.
std::optional<Price> PriceAt(const CostLut& cost, int index) {
  // A cost row may lack the columns of this index, so their presence is tested before CostType
  // reads them.
  if (!cost.variables().Contains(TableRow::Indexed("CostType", index))) return std::nullopt;
  Price p{cost.CostType(index), cost.CostNum(index)};
  if (p.type.empty()) return std::nullopt;
  return p;
}

}  // namespace

// Slots 2 and 3 both take rings. A slot outside the range is clamped, not refused: -1 answers
// Weapon and 9 answers Necklace.
ItemType EquipmentInventory::SlotType(int slot) {
  static constexpr ItemType kTypes[kSlotCount] = {ItemType::Weapon, ItemType::Armor, ItemType::Ring,
                                                  ItemType::Ring,   ItemType::Shoes, ItemType::Necklace};
  return kTypes[std::clamp(slot, 0, kSlotCount - 1)];
}

void EquipmentInventory::Load(std::unique_ptr<ExcelSO> pool) {
  equipmentPool = std::move(pool);
  SetRows(equipmentPool->Get<EquipmentData>(0), equipmentPool->Get<StatusModLut>(1),
          equipmentPool->Get<GrowthLut>(2), equipmentPool->Get<CostLut>(3));
}

// Of two rows with the same id the first one stays, because try_emplace does not replace. Null
// rows are dropped here, which lets GetItemCost and ModifierGrowth use each entry without a test.
void EquipmentInventory::SetRows(const std::vector<std::shared_ptr<EquipmentData>>& items,
                                 const std::vector<std::shared_ptr<StatusModLut>>& mods,
                                 std::vector<std::shared_ptr<GrowthLut>> growth,
                                 std::vector<std::shared_ptr<CostLut>> costs) {
  equipments.clear();
  equipmentStatusLut.clear();
  for (const auto& row : items)
    if (row) equipments.try_emplace(row->id(), row);
  for (const auto& row : mods)
    if (row) equipmentStatusLut.try_emplace(row->id(), row);
  std::erase(growth, nullptr);
  std::erase(costs, nullptr);
  equipmentGrowthLut = std::move(growth);
  equipmentCostLut = std::move(costs);
}

std::shared_ptr<EquipmentData> EquipmentInventory::Row(const ItemData& itemData) const {
  auto it = equipments.find(itemData.id);
  return it == equipments.end() ? nullptr : it->second;
}

void EquipmentInventory::LoadInventory() {
  UserData& store = SaveData::Inventory();
  if (!store.HasProp(kStoreKey)) {
    // A fresh store gets an empty list first, because FromJson throws when "items" is missing.
    store.SetObject(kStoreKey, InventoryData{}.ToJson());
    store.Save();
  }
  unequippedItems.clear();
  equippedItems.fill(nullptr);
  try {
    inventoryData = InventoryData::FromJson(store.jo[kStoreKey]);
    readable_ = true;
  } catch (const InventoryFormatError& e) {
    // Shown empty, and never saved over, so the stored items are not lost.
    engine::LogError(std::string(e.what()) + "; the inventory is shown empty and left as stored");
    inventoryData = {};
    readable_ = false;
    return;
  }
  // A level-up still owed is settled before the items are split. The second load ends the
  // recursion, since the note is erased before true is returned.
  if (FinishPendingLevelUp()) {
    LoadInventory();
    return;
  }
  for (const auto& item : inventoryData.items) {
    if (!Row(*item)) continue;
    int slot = item->equippedSlot;
    if (slot < 0 || slot >= kSlotCount) continue;
    // This first pass only looks for a slot booked twice. The record found is shared with
    // inventoryData.items, so clearing its slot changes what SaveInventory writes. Each repair
    // unbooks one item and starts again, so three items in one slot take two repairs.
    if (auto& earlier = equippedItems[slot]) {
      // Two items booked for one slot: the later one keeps it.
      earlier->equippedSlot = -1;
      SaveInventory();
      LoadInventory();
      return;
    }
    equippedItems[slot] = item;
  }
  // The trial bookings are wiped and the second pass fills the real views, now with one item at
  // most per slot.
  equippedItems.fill(nullptr);
  for (const auto& item : inventoryData.items) {
    if (!Row(*item)) {
      engine::LogWarning("Inventory item " + std::to_string(item->id) +
                         " is not in the equipment table: kept in the store, not shown");
      continue;
    }
    int slot = item->equippedSlot;
    if (slot < 0 || slot >= kSlotCount) unequippedItems.push_back(item);
    else equippedItems[slot] = item;
  }
}

bool EquipmentInventory::SaveInventory() {
  if (!readable_) {
    engine::LogError("Inventory: the stored inventory did not read, so it is not written over");
    return false;
  }
  UserData& store = SaveData::Inventory();
  store.SetObject(kStoreKey, inventoryData.ToJson());
  return store.Save();
}

// Compares pointers, not ids: a player may own several items of one id, and only the record in the
// list is the one that gets saved.
bool EquipmentInventory::Holds(const std::shared_ptr<ItemData>& itemData) const {
  if (!itemData) return false;
  if (std::find(inventoryData.items.begin(), inventoryData.items.end(), itemData) != inventoryData.items.end())
    return true;
  // A record of an earlier load: changing it would change nothing stored,
  // while the slot's present item would still be taken out.
  engine::LogError("Inventory: item " + std::to_string(itemData->id) +
                   " is not one of the loaded records; nothing is changed");
  return false;
}

void EquipmentInventory::EquipItem(const std::shared_ptr<ItemData>& itemData, int slotIndex) {
  if (!Holds(itemData)) return;
  if (slotIndex < 0 || slotIndex >= kSlotCount) {
    engine::LogError("Inventory: no equipment slot " + std::to_string(slotIndex));
    return;
  }
  itemData->equippedSlot = slotIndex;
  // The item that held the slot is unbooked before the save, so the reload finds no double
  // booking. An item that sat in another slot simply moves, as a record has just one equippedSlot.
  if (auto& previous = equippedItems[slotIndex]; previous && previous != itemData) previous->equippedSlot = -1;
  SaveInventory();
  LoadInventory();
}

void EquipmentInventory::UnEquipItem(const std::shared_ptr<ItemData>& itemData) {
  if (!Holds(itemData)) return;
  itemData->equippedSlot = -1;
  SaveInventory();
  LoadInventory();
}

std::shared_ptr<ItemData> EquipmentInventory::OpenEquipmentChest() {
  if (equipments.empty() || !readable_) return nullptr;
  engine::Random& rng = random ? *random : engine::Engine::Get().random();
  auto row = equipments.begin();
  std::advance(row, rng.Range(0, static_cast<int>(equipments.size())));
  auto item = std::make_shared<ItemData>();
  item->id = row->first;
  inventoryData.items.push_back(item);
  SaveInventory();
  LoadInventory();
  // LoadInventory has built other records from the store by now. To equip the new item, take its
  // record from unequippedItems; Holds refuses this one.
  return item;
}

std::shared_ptr<CostLut> EquipmentInventory::GetItemCost(const ItemData& itemData) const {
  auto row = Row(itemData);
  if (!row) return nullptr;
  int refer = row->costRefer();
  // The price is looked up by the level the item has now: going from 3 to 4 needs the row of level
  // 3.
  for (const auto& cost : equipmentCostLut)
    if (cost->id() == refer && cost->level() == itemData.lvl) return cost;
  return nullptr;
}

int EquipmentInventory::GetMaterialCount(const std::string& costName) {
  return SaveData::UserInfo().GetInt(costName, 0);
}

int EquipmentInventory::ModifierGrowth(int growthId, int level) const {
  if (growthId < 1000) return level * growthId;
  for (const auto& row : equipmentGrowthLut)
    if (row->id() == growthId && row->level() == level) return row->growth();
  return 0;
}

// With a base of 10 and a growthId of 5, level 3 gives 10 + 3 * 5 = 25.
int EquipmentInventory::ModifierValue(const StatusModLut& mod, int level) const {
  return mod.baseValue() + ModifierGrowth(mod.growthId(), level);
}

std::map<std::string, int> EquipmentInventory::EquippedStatusValues() const {
  std::map<std::string, int> out;
  for (const auto& item : equippedItems) {
    auto row = item ? Row(*item) : nullptr;
    if (!row) continue;
    for (int i = 0; i < 6; ++i) {
      auto mod = equipmentStatusLut.find(row->ModRefer(i));
      // Items that raise the same column add up: two rings worth 5 each give 10. A reference with
      // no modifier row is passed over.
      if (mod != equipmentStatusLut.end()) out[mod->second->modType()] += ModifierValue(*mod->second, item->lvl);
    }
  }
  return out;
}

bool EquipmentInventory::CanLevelUp(const ItemData& itemData) const {
  auto row = Row(itemData);
  auto cost = GetItemCost(itemData);
  if (!row || !cost || itemData.lvl >= row->maxLevel()) return false;
  // A price that PriceAt does not find counts as covered, so a row may ask for one price or none.
  for (int i = 0; i < 2; ++i)
    if (auto price = PriceAt(*cost, i); price && GetMaterialCount(price->type) < price->amount) return false;
  return true;
}

bool EquipmentInventory::LevelUpItem(const std::shared_ptr<ItemData>& itemData) {
  if (!itemData || !readable_ || !CanLevelUp(*itemData)) return false;
  auto at = std::find(inventoryData.items.begin(), inventoryData.items.end(), itemData);
  if (at == inventoryData.items.end()) return false;
  auto cost = GetItemCost(*itemData);
  UserData& user = SaveData::UserInfo();
  // Kept so that a failed save can put back both the amounts and the absence of the note.
  Json before = user.jo;
  for (int i = 0; i < 2; ++i)
    if (auto price = PriceAt(*cost, i)) user.SetInt(price->type, GetMaterialCount(price->type) - price->amount);
  Json pending = Json::object();
  // The position tells apart two owned items of the same id and level.
  pending["index"] = static_cast<int>(at - inventoryData.items.begin());
  pending["id"] = itemData->id;
  pending["lvl"] = itemData->lvl;
  user.SetObject(kPendingLevelUpKey, pending);
  if (!user.Save()) {
    user.jo = std::move(before);
    return false;
  }
  if (afterLevelUpCharge) afterLevelUpCharge();
  FinishPendingLevelUp();
  LoadInventory();
  return true;
}

bool EquipmentInventory::FinishPendingLevelUp() {
  UserData& user = SaveData::UserInfo();
  if (!user.HasProp(kPendingLevelUpKey)) return false;
  Json pending = user.GetObject_ReadOnly(kPendingLevelUpKey);
  bool raised = false;
  // A missing or non-integer entry reads as -1. For the index that fails the range test below, so
  // a damaged note raises nothing and is dropped.
  auto whole = [&](const char* key) {
    auto it = pending.find(key);
    return it != pending.end() && it->is_number_integer() ? it->get<int64_t>() : int64_t{-1};
  };
  int64_t index = whole("index");
  if (index >= 0 && index < static_cast<int64_t>(inventoryData.items.size())) {
    auto& item = inventoryData.items[static_cast<size_t>(index)];
    // The note holds the level before the raise, which keeps a repeat from raising twice. With a
    // note for level 3, an item at 3 goes to 4; an item already at 4 no longer matches, and only
    // the note is removed.
    if (item->id == whole("id") && item->lvl == whole("lvl")) {
      ++item->lvl;
      if (!SaveInventory()) return false;  // the note stays: the next load tries again
      raised = true;
    }
  }
  user.jo.erase(kPendingLevelUpKey);
  user.Save();
  return raised;
}

}  // namespace game
