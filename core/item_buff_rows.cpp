#include "core/item_buff_rows.h"

namespace game {

ENGINE_DEFINE_CLASS(ItemBuffData, "ItemBuffData") {}
ENGINE_DEFINE_CLASS(ItemBuffOverride, "ItemBuffOverride") {}

void ItemBuffData::CheckColumns() const {
  id();
  replace();
  RequireCell("buffObject1");
  RequireCell("buffObject2");
  RequireCell("buffObject3");
  RequireCell("buffObject4");
}

std::vector<Buff*> ExcelSOUtility::GetItemBuffs(const std::vector<std::shared_ptr<ItemBuffData>>& Items,
                                                int32_t itemId) {
  std::vector<Buff*> out;
  for (const auto& row : Items) {
    // An empty slot (a row whose class was not found) names no ability.
    if (!row || row->id() != itemId) continue;
    for (Buff* buff : {row->buffObject1(), row->buffObject2(), row->buffObject3(), row->buffObject4()})
      if (buff) out.push_back(buff);
    break;
  }
  return out;
}

void ItemBuffOverride::CheckColumns() const {
  id();
  chapterId();
}

}  // namespace game
