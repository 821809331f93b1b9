#pragma once
// One owned equipment item and the inventory as the "Inventory" store keeps
// it: {"items": [{"id": 1001, "lvl": 1, "equippedSlot": -1}, ...]}, the
// items in the order they were gained. The records are shared: the slot and
// unequipped lists of the inventory point at the very records of `items`.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/file_utility.h"

namespace game {

struct ItemData {
  int id = 0;
  int lvl = 1;
  int equippedSlot = -1;  // 0 to 5, or -1 when not equipped

  Json ToJson() const;
};

// A stored inventory that is not of the layout above.
class InventoryFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct InventoryData {
  std::vector<std::shared_ptr<ItemData>> items;

  Json ToJson() const;
  // Throws InventoryFormatError naming the first entry that does not fit:
  // "items" missing or not a list, an item that is not an object, or an
  // "id", "lvl" or "equippedSlot" that is missing or not a whole number.
  static InventoryData FromJson(const Json& j);
};

}  // namespace game
