/*
 * Turns the inventory into JSON and back. Writing takes the records as they are; reading checks
 * the shape of each entry through WholeField and throws at the first misfit, so a caller gets
 * either the whole list or none of it.
 */
#include "meta/item_data.h"

#include <limits>

namespace game {

namespace {

int WholeField(const Json& item, const char* key, size_t index) {
  auto it = item.find(key);
  // Throws on every call, so the lines after a failed check are not reached and may use the
  // iterator freely.
  auto fail = [&](const char* why) {
    throw InventoryFormatError("Inventory item " + std::to_string(index) + ": \"" + key + "\" " + why);
  };
  if (it == item.end()) fail("is missing");
  if (!it->is_number_integer()) fail("is not a whole number");
  // Unsigned values are compared as unsigned, since one above the int64_t range would not survive
  // the signed read below. 3000000000 is refused here instead of wrapping to a negative int.
  if (it->is_number_unsigned()) {
    if (it->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int>::max())) fail("is out of range");
    return static_cast<int>(it->get<uint64_t>());
  }
  int64_t v = it->get<int64_t>();
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) fail("is out of range");
  return static_cast<int>(v);
}

}  // namespace

Json ItemData::ToJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["lvl"] = lvl;
  j["equippedSlot"] = equippedSlot;
  return j;
}

Json InventoryData::ToJson() const {
  Json list = Json::array();
  for (const auto& item : items) list.push_back(item->ToJson());
  Json j = Json::object();
  j["items"] = std::move(list);
  return j;
}

InventoryData InventoryData::FromJson(const Json& j) {
  if (!j.is_object()) throw InventoryFormatError("Inventory: not an object");
  auto list = j.find("items");
  if (list == j.end()) throw InventoryFormatError("Inventory: \"items\" is missing");
  if (!list->is_array()) throw InventoryFormatError("Inventory: \"items\" is not a list");
  InventoryData out;
  for (size_t i = 0; i < list->size(); ++i) {
    const Json& item = (*list)[i];
    if (!item.is_object()) throw InventoryFormatError("Inventory item " + std::to_string(i) + ": not an object");
    auto data = std::make_shared<ItemData>();
    data->id = WholeField(item, "id", i);
    data->lvl = WholeField(item, "lvl", i);
    data->equippedSlot = WholeField(item, "equippedSlot", i);
    out.items.push_back(std::move(data));
  }
  return out;
}

}  // namespace game
