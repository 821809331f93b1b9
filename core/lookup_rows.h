#pragma once
// Lookup rows: the numbers other rows refer to by id (costs, rewards, drops,
// opening times, growth series, enemy and wave levels, equipment properties
// and the talent tree). A consumer finds a row by its `id`, often together
// with its `level` or `wave`, as the first row of the sheet that matches.
// Every getter reads one column by its literal name with the column kind
// named beside it (see TableRow).
#include <cstdint>
#include <string>

#include "core/table_asset.h"
#include "engine/reflection.h"

namespace engine {
class Sprite;
}

namespace game {

enum class RewardType : int { None = 0 };
enum class OpenType : int { None = 0, Week = 1, Time = 2, Date = 3 };

}  // namespace game

ENGINE_ENUM_NAMES(game::RewardType, {"None", 0})
ENGINE_ENUM_NAMES(game::OpenType, {"None", 0}, {"Week", 1}, {"Time", 2}, {"Date", 3})

namespace game {

// A cost for one id and level: several resources side by side.
class CostLut : public TableRow {
  ENGINE_CLASS(CostLut, TableRow)

  int32_t id() const { return IntCell("id"); }
  int32_t level() const { return IntCell("level"); }
  // Column "CostType" + index (string): the resource to pay, e.g. "Energy".
  std::string CostType(int index) const { return StringCell(Indexed("CostType", index)); }
  // Column "CostNum" + index (int): the amount of it.
  int32_t CostNum(int index) const { return IntCell(Indexed("CostNum", index)); }
  // The localised text of the term CostType(index), asked on every call.
  std::string CostName(int index) const { return LocalizeTerm(CostType(index)); }

  void CheckColumns() const override;
};

class RewardLut : public TableRow {
  ENGINE_CLASS(RewardLut, TableRow)

  int32_t id() const { return IntCell("id"); }
  int32_t level() const { return IntCell("level"); }
  game::RewardType RewardType(int index) const {
    return EnumCell<game::RewardType>(Indexed("RewardType", index), "RewardType");
  }
  int32_t RewardNum(int index) const { return IntCell(Indexed("RewardNum", index)); }

  void CheckColumns() const override;
};

class DropLut : public TableRow {
  ENGINE_CLASS(DropLut, TableRow)

  int32_t id() const { return IntCell("id"); }

  void CheckColumns() const override;
};

class OpenTimeLut : public TableRow {
  ENGINE_CLASS(OpenTimeLut, TableRow)

  int32_t id() const { return IntCell("id"); }
  game::OpenType OpenType(int index) const { return EnumCell<game::OpenType>(Indexed("OpenType", index), "OpenType"); }
  std::string OpenVar(int index) const { return StringCell(Indexed("OpenVar", index)); }

  void CheckColumns() const override;
};

// One value of a growth series at one level.
class GrowthLut : public TableRow {
  ENGINE_CLASS(GrowthLut, TableRow)

  int32_t id() const { return IntCell("id"); }
  int32_t level() const { return IntCell("level"); }
  int32_t growth() const { return IntCell("growth"); }
  std::string unit() const { return StringCell("unit"); }

  void CheckColumns() const override;
};

// One property an equipment item can give.
class StatusModLut : public TableRow {
  ENGINE_CLASS(StatusModLut, TableRow)

  std::string modDescription;  // cache of GetModDescription

  std::string id() const { return StringCell("id"); }
  std::string modType() const { return StringCell("modType"); }
  int32_t baseValue() const { return IntCell("baseValue"); }
  // Below 1000 the gain per item level; from 1000 on a GrowthLut series id.
  int32_t growthId() const { return IntCell("growthId"); }
  // The localised text of "Desc_" + modType, a format with one placeholder.
  const std::string& GetModDescription() { return CachedText(modDescription, "Desc_" + modType()); }

  void CheckColumns() const override;
};

// Percentages added to an enemy's stats at one enemy level.
class EnemyLevelLut : public TableRow {
  ENGINE_CLASS(EnemyLevelLut, TableRow)

  int32_t id() const { return IntCell("id"); }
  int32_t level() const { return IntCell("level"); }
  int32_t hpMod() const { return IntCell("hpMod"); }
  int32_t baseDmgMod() const { return IntCell("baseDmgMod"); }
  int32_t bumpDmgMod() const { return IntCell("bumpDmgMod"); }

  void CheckColumns() const override;
};

// Enemy levels added in one wave of a chapter.
class WaveLevelLut : public TableRow {
  ENGINE_CLASS(WaveLevelLut, TableRow)

  int32_t id() const { return IntCell("id"); }
  int32_t wave() const { return IntCell("wave"); }  // from 1
  int32_t enemyLevelAdd() const { return IntCell("enemyLevelAdd"); }

  void CheckColumns() const override;
};

// One talent of the talent tree.
class TalentDetail : public TableRow {
  ENGINE_CLASS(TalentDetail, TableRow)

  // Filled by the menu.
  int32_t level = 0;
  int32_t curTier = 0;
  int32_t status = 0;  // 0 learned, 1 reachable, 2 locked
  // Caches of the display texts.
  std::string name;
  std::string description;
  std::string upgradeName;

  int32_t id() const { return IntCell("id"); }
  std::string referName() const { return StringCell("referName"); }
  engine::Sprite* icon() const;
  int32_t tier() const { return IntCell("tier"); }
  int32_t weight() const { return IntCell("weight"); }
  int32_t maxLevel() const { return IntCell("maxLevel"); }
  // The character column the talent raises; empty: none.
  std::string statusName() const { return StringCell("statusName"); }
  int32_t growthId() const { return IntCell("growthId"); }

  const std::string& GetName() { return CachedText(name, "Name_" + referName()); }
  const std::string& GetDescription() { return CachedText(description, "Desc_" + referName()); }
  const std::string& GetUpgradeName() { return CachedText(upgradeName, "Upgrade_" + referName()); }

  void CheckColumns() const override;
};

// The shape of the talent tree at one tree level.
class TalentSpawnData : public TableRow {
  ENGINE_CLASS(TalentSpawnData, TableRow)

  int32_t level() const { return IntCell("level"); }
  int32_t row1Max() const { return IntCell("row1Max"); }
  int32_t row2Max() const { return IntCell("row2Max"); }
  int32_t row3Max() const { return IntCell("row3Max"); }
  int32_t row4Max() const { return IntCell("row4Max"); }
  // Column "TalentMin" + index: a number, a number with "U", or "L".
  std::string TalentMin(int index) const { return StringCell(Indexed("TalentMin", index)); }
  // Talents 0 to 3 form row 1, 4 to 7 row 2, and so on (the division
  // truncates); index 16 and up names no column and fails.
  int32_t GetTalentMax(int index) const { return IntCell("row" + std::to_string(index / 4 + 1) + "Max"); }

  void CheckColumns() const override;
};

}  // namespace game
