#pragma once
// Rows of the ability table: sheet 0 the in-run abilities (ItemBuffData),
// sheet 1 their per-chapter overrides (ItemBuffOverride). The game resources
// keep both sheets as row lists.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/table_asset.h"
#include "stats/buff.h"

namespace game {

class ItemBuffData : public TableRow {
  ENGINE_CLASS(ItemBuffData, TableRow)

  int32_t id() const { return IntCell("id"); }
  // Comma-separated ids of the abilities this one replaces; empty: none.
  std::string replace() const { return StringCell("replace"); }
  // The buffs granted, read in this order; none when the cell holds no
  // buff (or an asset of another kind).
  Buff* buffObject1() const { return ObjectCell<Buff>("buffObject1"); }
  Buff* buffObject2() const { return ObjectCell<Buff>("buffObject2"); }
  Buff* buffObject3() const { return ObjectCell<Buff>("buffObject3"); }
  Buff* buffObject4() const { return ObjectCell<Buff>("buffObject4"); }

  void CheckColumns() const override;
};

class ItemBuffOverride : public TableRow {
  ENGINE_CLASS(ItemBuffOverride, TableRow)

  int32_t id() const { return IntCell("id"); }
  int32_t chapterId() const { return IntCell("chapterId"); }

  void CheckColumns() const override;
};

class ExcelSOUtility {
 public:
  // The present buffs (buffObject1 to buffObject4, in order) of the first
  // row of Items whose id is itemId; empty when no row has it.
  static std::vector<Buff*> GetItemBuffs(const std::vector<std::shared_ptr<ItemBuffData>>& Items, int32_t itemId);
};

}  // namespace game
