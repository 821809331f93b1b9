#pragma once
// Rows of the ability table: sheet 0 the in-run abilities (ItemBuffData),
// sheet 1 their per-chapter overrides (ItemBuffOverride). The game resources
// keep both sheets as row lists; every run works on clones of the rows.
//
// Every property reads its cell on each call; a missing column or a cell of
// the wrong type fails it (TableError), except `recommend` (0 when the row
// has no such column) and the asset columns (null). Writable properties
// replace the cell.
//
// Text formats of the rule columns:
//   id list ("precondition", "equivalent", "replace"): ids separated by ",",
//     blanks around a number allowed; an empty or blank cell lists none. In
//     "precondition" and "equivalent" an entry that is no number fails the
//     reader; "replace" skips empty and blank entries.
//   chapter list ("chapters"): entries separated by ","; "n" admits chapter
//     n, "lo-hi" lo to hi inclusive (empty lo 0, empty hi 9999; text behind
//     a second "-" ignored); an empty entry admits chapter 0; an empty or
//     blank cell admits every chapter.
//   range text ("levelRange"): "lo-hi" inclusive (empty lo 0, empty hi
//     9999); a cell without "-" (a number, a text) or a blank cell places
//     no restriction.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/table_asset.h"
#include "engine/reflection.h"
#include "engine/sprite.h"
#include "stats/buff.h"

namespace game {

// The pool an ability belongs to; only LevelUp abilities are drawn for the
// level-up offers.
enum class ItemPoolType : int { LevelUp = 0, Angel = 1, Devil = 2 };
enum class EItemCategory : int { Attack = 0, Defense = 1, Special = 2 };

}  // namespace game

ENGINE_ENUM_NAMES(game::ItemPoolType, {"LevelUp", 0}, {"Angel", 1}, {"Devil", 2})
ENGINE_ENUM_NAMES(game::EItemCategory, {"Attack", 0}, {"Defense", 1}, {"Special", 2})

namespace game {

// The parsers of the rule columns (formats above). Malformed numbers fail
// with a TableError whose message quotes the text.
namespace ability_text {
// Ids of an id list; skipBlank: empty and blank entries are skipped rather
// than failing.
std::vector<int32_t> ParseIds(std::string_view text, bool skipBlank = false);
// The same into out (emptied first), whose storage is kept.
void ParseIdsInto(std::string_view text, std::vector<int32_t>& out, bool skipBlank = false);
bool ChaptersAdmit(std::string_view text, int chapter);
bool RangeAdmits(std::string_view text, int level);
// The text as a member name (exact in case) or a decimal number; fallback
// for an empty or unparsable text.
int ParseEnum(std::string_view text, std::initializer_list<std::string_view> names, int fallback);
}  // namespace ability_text

class ItemBuffData : public TableRow {
  ENGINE_CLASS(ItemBuffData, TableRow)

  // Localised texts, cached by GetName and GetDescription.
  std::string name;
  std::string description;

  int32_t id() const { return IntCell("id"); }
  engine::Sprite* icon() const { return ObjectCell<engine::Sprite>("icon"); }
  // 0, 1 or 2: index of the card's quality background and caption.
  int32_t quality() const { return IntCell("quality"); }
  // Empty or unparsable text: LevelUp.
  ItemPoolType dropPool() const;
  // The "category" cell; empty or unparsable text: Attack.
  EItemCategory category() const;
  // Enemy id of the mini boss whose ability this is.
  int32_t ownerId() const { return IntCell("ownerId"); }
  // Above 0: the card shows its badge. 0 for a row without the column.
  int32_t recommend() const;
  void recommend(int32_t value) { variables_.Set("recommend", value); }
  int32_t score() const { return IntCell("score"); }
  int32_t maxSpawn() const { return IntCell("maxSpawn"); }
  void maxSpawn(int32_t value) { variables_.Set("maxSpawn", value); }
  int32_t maxStack() const { return IntCell("maxStack"); }
  void maxStack(int32_t value) { variables_.Set("maxStack", value); }
  std::string precondition() const { return StringCell("precondition"); }
  std::string equivalent() const { return StringCell("equivalent"); }
  // Comma-separated ids of the abilities this one replaces; empty: none.
  std::string replace() const { return StringCell("replace"); }
  std::string levelRange() const { return StringCell("levelRange"); }
  void levelRange(std::string value) { variables_.Set("levelRange", std::move(value)); }
  std::string chapters() const { return StringCell("chapters"); }
  void chapters(std::string value) { variables_.Set("chapters", std::move(value)); }
  int32_t spawnWeight() const { return IntCell("spawnWeight"); }
  void spawnWeight(int32_t value) { variables_.Set("spawnWeight", value); }
  int32_t decreaseWeight() const { return IntCell("decreaseWeight"); }
  void decreaseWeight(int32_t value) { variables_.Set("decreaseWeight", value); }
  // The buffs granted, read in this order; none when the cell holds no
  // buff (or an asset of another kind).
  Buff* buffObject1() const { return ObjectCell<Buff>("buffObject1"); }
  Buff* buffObject2() const { return ObjectCell<Buff>("buffObject2"); }
  Buff* buffObject3() const { return ObjectCell<Buff>("buffObject3"); }
  Buff* buffObject4() const { return ObjectCell<Buff>("buffObject4"); }

  // The id lists, parsed (a malformed entry fails).
  std::vector<int32_t> PreconditionIds() const { return ability_text::ParseIds(precondition()); }
  std::vector<int32_t> EquivalentIds() const { return ability_text::ParseIds(equivalent()); }

  // A new row with the same cells; the text caches start empty, and writing
  // the clone never changes this row.
  std::shared_ptr<ItemBuffData> Clone() const;
  // "Name_ItemBuff<id>" and "Desc_ItemBuff<id>", asked of the localisation
  // service until it gives a text, then cached.
  const std::string& GetName();
  const std::string& GetDescription();
  // The quality's colour word: 0 "蓝", 1 "紫", any other "橙".
  std::string GetQualityStr() const;

  void CheckColumns() const override;
};

class ItemBuffOverride : public TableRow {
  ENGINE_CLASS(ItemBuffOverride, TableRow)

  int32_t id() const { return IntCell("id"); }
  int32_t chapterId() const { return IntCell("chapterId"); }
  int32_t recommend() const { return IntCell("recommend"); }
  int32_t maxSpawn() const { return IntCell("maxSpawn"); }
  int32_t maxStack() const { return IntCell("maxStack"); }
  std::string levelRange() const { return StringCell("levelRange"); }
  int32_t spawnWeight() const { return IntCell("spawnWeight"); }
  void spawnWeight(int32_t value) { variables_.Set("spawnWeight", value); }
  int32_t decreaseWeight() const { return IntCell("decreaseWeight"); }

  std::shared_ptr<ItemBuffOverride> Clone() const;
  // For the row of this override's id (nothing otherwise, or for null):
  // chapters becomes "<chapterId>-<chapterId>", then recommend, maxSpawn,
  // maxStack, levelRange, spawnWeight and decreaseWeight take this row's.
  void OverrideData(ItemBuffData* row) const;

  void CheckColumns() const override;
};

// A plain ability record, not a table row.
struct ItemBuffInfo {
  int32_t id = 0;
  std::string name;
  std::string description;
  engine::Sprite* icon = nullptr;
  int32_t quality = 0;
  ItemPoolType dropPool = ItemPoolType::LevelUp;
  EItemCategory category = EItemCategory::Attack;
  int32_t score = 0;
  int32_t maxSpawn = 0;
  int32_t maxStack = 0;
  std::string equivalent;
  std::string levelRange;
  int32_t spawnWeight = 0;
  int32_t decreaseWeight = 0;
  Buff* buffObject1 = nullptr;
  Buff* buffObject2 = nullptr;
  Buff* buffObject3 = nullptr;
  Buff* buffObject4 = nullptr;

  std::string GetQualityStr() const;
};

class ExcelSOUtility {
 public:
  // The present buffs (buffObject1 to buffObject4, in order) of the first
  // row of Items whose id is itemId; empty when no row has it.
  static std::vector<Buff*> GetItemBuffs(const std::vector<std::shared_ptr<ItemBuffData>>& Items, int32_t itemId);
};

}  // namespace game
