#pragma once
// Rows of the tables that describe things with an identity: enemies,
// chapters, the player character, equipment items and pick-ups. Rows are
// found by their `id` column by whoever holds the sheet. Every getter reads
// one column by its literal name with the column kind named beside it (see
// TableRow).
//
// An entity's row is also read as a whole: every column named after one of
// the entity's stats (maxHp, baseDmg, bumpDmg, moveSpeed, aSpd, ...) sets
// that stat's base value when the stats are reset, so its cell type must
// match the stat's.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/lookup_rows.h"
#include "core/table_asset.h"

namespace engine {
class GameObject;
class Sprite;
}  // namespace engine

namespace game {

enum class EEnemyType : int { Popcorn = 0, Normal = 1, Elite = 2, MiniBoss = 3, Boss = 4, Static = 5 };
enum class ChapterType : int { Normal = 0, Heroic = 1, Event = 2, Quest = 3, Tutorial = 4 };
enum class LimitType : int { None = 0, DayCount = 1, WeeklyCount = 2, TotalCount = 3, NotOpen = 4 };
enum class ItemType : int { Weapon = 0, Armor = 10, Ring = 20, Shoes = 30, Necklace = 40 };

}  // namespace game

ENGINE_ENUM_NAMES(game::EEnemyType, {"Popcorn", 0}, {"Normal", 1}, {"Elite", 2}, {"MiniBoss", 3}, {"Boss", 4},
                  {"Static", 5})
ENGINE_ENUM_NAMES(game::ChapterType, {"Normal", 0}, {"Heroic", 1}, {"Event", 2}, {"Quest", 3}, {"Tutorial", 4})
ENGINE_ENUM_NAMES(game::LimitType, {"None", 0}, {"DayCount", 1}, {"WeeklyCount", 2}, {"TotalCount", 3},
                  {"NotOpen", 4})
ENGINE_ENUM_NAMES(game::ItemType, {"Weapon", 0}, {"Armor", 10}, {"Ring", 20}, {"Shoes", 30}, {"Necklace", 40})

namespace game {

// Sheet 0 of the enemy table.
class EnemyData : public TableRow {
  ENGINE_CLASS(EnemyData, TableRow)

  int32_t id() const { return IntCell("id"); }
  int32_t levelRefer() const { return IntCell("levelRefer"); }  // EnemyLevelLut id
  std::string referName() const { return StringCell("referName"); }
  engine::GameObject* prefab() const;  // the enemy's template
  int32_t maxHp() const { return IntCell("maxHp"); }
  int32_t baseDmg() const { return IntCell("baseDmg"); }
  // The text of the cell; empty text, or a name EEnemyType does not have,
  // reads as Normal. A missing column or a cell that is no text fails.
  EEnemyType enemyType() const;
  int32_t bumpDmg() const { return IntCell("bumpDmg"); }
  float moveSpeed() const { return FloatCell("moveSpeed"); }
  float weight() const { return FloatCell("weight"); }
  float slowResistance() const { return FloatCell("slowResistance"); }
  int32_t shootQuantity() const { return IntCell("shootQuantity"); }

  void CheckColumns() const override;
};

// Sheet 0 of the chapter table.
class ChapterData : public TableRow {
  ENGINE_CLASS(ChapterData, TableRow)

  // The chapter's rows of sheets 1 to 4 (the row whose id is costRefer,
  // rewardRefer, dropRefer, openTimeRefer), linked by the chapter loader;
  // empty when there is none.
  std::shared_ptr<CostLut> cost;
  std::shared_ptr<RewardLut> reward;
  std::shared_ptr<DropLut> drop;
  std::shared_ptr<OpenTimeLut> openTime;

  int32_t id() const { return IntCell("id"); }
  std::string referName() const { return StringCell("referName"); }  // term of its name
  int32_t costRefer() const { return IntCell("costRefer"); }
  int32_t enemyLevel() const { return IntCell("enemyLevel"); }
  int32_t waveLevelRefer() const { return IntCell("waveLevelRefer"); }
  ChapterType type() const { return EnumCell<ChapterType>("type", "ChapterType"); }
  int32_t typedIndex() const { return IntCell("typedIndex"); }
  engine::Sprite* icon() const;
  // Address of the chapter's configuration asset; nullopt for a cell that
  // is no text.
  std::optional<std::string> configRefer() const { return StringOrNullCell("configRefer"); }
  int32_t waveCount() const { return IntCell("waveCount"); }
  int32_t rewardRefer() const { return IntCell("rewardRefer"); }
  int32_t dropRefer() const { return IntCell("dropRefer"); }
  const std::vector<int32_t>* requirementId() const { return IntListCell("requirementId"); }
  int32_t openTimeRefer() const { return IntCell("openTimeRefer"); }
  LimitType limitType() const { return EnumCell<LimitType>("limitType", "LimitType"); }
  int32_t limitCount() const { return IntCell("limitCount"); }
  // The localised text of the term referName, asked on every call.
  std::string locName() const { return LocalizeTerm(referName()); }

  void CheckColumns() const override;
};

// Sheet 0 of the character table, and the run's own copy of it.
class CharacterData : public TableRow {
  ENGINE_CLASS(CharacterData, TableRow)

  int32_t skinIndex = 1;  // the skin shown for the run; not a column

  // skinIndex 1 and no columns.
  CharacterData();
  // A copy for a run: the same columns and values in a dictionary of its
  // own, so setters on it leave the source untouched; skinIndex is 1
  // whatever the source's.
  CharacterData(const CharacterData& existData);

  // A missing list leaves the dictionary empty.
  void Setup(const std::vector<NamedVariable>* values) override;

  // Getters read the column; setters replace it, or add it when absent.
  int32_t id() const { return IntCell("id"); }
  void id(int32_t value) { variables_.Set("id", VarValue(value)); }
  int32_t lvl() const { return IntCell("lvl"); }
  void lvl(int32_t value) { variables_.Set("lvl", VarValue(value)); }
  std::string name() const { return StringCell("name"); }
  void name(std::string value) { variables_.Set("name", VarValue(std::move(value))); }
  int32_t maxHp() const { return IntCell("maxHp"); }
  void maxHp(int32_t value) { variables_.Set("maxHp", VarValue(value)); }
  int32_t baseDmg() const { return IntCell("baseDmg"); }
  void baseDmg(int32_t value) { variables_.Set("baseDmg", VarValue(value)); }
  int32_t initialItems() const { return IntCell("initialItems"); }
  void initialItems(int32_t value) { variables_.Set("initialItems", VarValue(value)); }
  float regenMulti() const { return FloatCell("regenMulti"); }
  void regenMulti(float value) { variables_.Set("regenMulti", VarValue(value)); }
  float aSpd() const { return FloatCell("aSpd"); }
  void aSpd(float value) { variables_.Set("aSpd", VarValue(value)); }

  void CheckColumns() const override;
};

// Sheet 0 of the equipment table.
class EquipmentData : public TableRow {
  ENGINE_CLASS(EquipmentData, TableRow)

  // Caches of the display texts.
  std::string name;
  std::string description;

  int32_t id() const { return IntCell("id"); }
  std::string referName() const { return StringCell("referName"); }  // key of its terms
  ItemType type() const { return EnumCell<ItemType>("type", "ItemType"); }
  engine::Sprite* icon() const;
  int32_t tier() const { return IntCell("tier"); }
  int32_t maxLevel() const { return IntCell("maxLevel"); }
  int32_t nextTierId() const { return IntCell("nextTierId"); }
  int32_t costRefer() const { return IntCell("costRefer"); }
  // Column "ModRefer" + index: a StatusModLut id, or empty.
  std::string ModRefer(int index) const { return StringCell(Indexed("ModRefer", index)); }

  const std::string& GetName() { return CachedText(name, "Name_" + referName()); }
  const std::string& GetDescription() { return CachedText(description, "Desc_" + referName()); }

  void CheckColumns() const override;
};

// Sheet 0 of the pick-up table.
class PickUpInfo : public TableRow {
  ENGINE_CLASS(PickUpInfo, TableRow)

  int32_t id() const { return IntCell("id"); }
  engine::GameObject* prefab() const;  // the pick-up's template

  void CheckColumns() const override;
};

}  // namespace game
