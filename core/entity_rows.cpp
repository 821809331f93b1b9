/*
 * Holds the parts of the entity table rows that need more than a one-line getter: object lookups,
 * the lenient enemy type and the column checks. The values stay in the dictionary that TableRow
 * keeps, and getters look them up by column name on each call. CheckColumns runs a class's getters
 * for their failures alone.
 */
#include "core/entity_rows.h"

#include "engine/game_object.h"
#include "engine/sprite.h"

namespace game {

// The bodies are empty because columns are dictionary entries, not members. Members such as
// skinIndex or a chapter's linked rows are not registered either.
ENGINE_DEFINE_CLASS(EnemyData, "EnemyData") {}
ENGINE_DEFINE_CLASS(ChapterData, "ChapterData") {}
ENGINE_DEFINE_CLASS(CharacterData, "CharacterData") {}
ENGINE_DEFINE_CLASS(EquipmentData, "EquipmentData") {}
ENGINE_DEFINE_CLASS(PickUpInfo, "PickUpInfo") {}

// --- EnemyData --------------------------------------------------------------

engine::GameObject* EnemyData::prefab() const { return ObjectCell<engine::GameObject>("prefab"); }

EEnemyType EnemyData::enemyType() const {
  VarValue v;
  if (!variables_.TryGet("enemyType", v)) FailColumn("enemyType", "the row has no such column");
  // The kind is tested before AsString, so a numeric cell fails with the column's name instead of
  // being taken for a type.
  if (v.kind() != VarKind::String)
    FailColumn("enemyType", std::string("expected a String cell, found ") + VarKindName(v.kind()));
  const std::string& text = v.AsString();
  // The match is exact and case-sensitive: "Boss" gives 4, while "boss" falls through to Normal.
  for (auto& [name, value] : engine::EnumNames<EEnemyType>::Get())
    if (name == text) return static_cast<EEnemyType>(value);
  return EEnemyType::Normal;
}

void EnemyData::CheckColumns() const {
  id();
  levelRefer();
  referName();
  RequireCell("prefab");
  maxHp();
  baseDmg();
  enemyType();
  bumpDmg();
  moveSpeed();
  weight();
  slowResistance();
  shootQuantity();
}

// --- ChapterData ------------------------------------------------------------

engine::Sprite* ChapterData::icon() const { return ObjectCell<engine::Sprite>("icon"); }

// A configRefer cell that is no text reads as nullopt, so its getter would not report it;
// RequireCell is asked instead.
void ChapterData::CheckColumns() const {
  id();
  referName();
  costRefer();
  enemyLevel();
  waveLevelRefer();
  type();
  typedIndex();
  RequireCell("icon");
  RequireCell("configRefer");
  waveCount();
  rewardRefer();
  dropRefer();
  RequireCell("requirementId");
  openTimeRefer();
  limitType();
  limitCount();
}

// --- CharacterData ----------------------------------------------------------

CharacterData::CharacterData() { Setup(nullptr); }

// skinIndex is set explicitly, so a source showing skin 3 still gives a copy showing skin 1.
CharacterData::CharacterData(const CharacterData& existData) : TableRow(existData), skinIndex(1) {}

void CharacterData::Setup(const std::vector<NamedVariable>* values) {
  if (!values) {
    // Replacing the dictionary also drops columns from an earlier Setup. The base version is
    // reached only with a real list.
    variables_ = VarDict();
    return;
  }
  TableRow::Setup(values);
}

void CharacterData::CheckColumns() const {
  id();
  lvl();
  name();
  maxHp();
  baseDmg();
  initialItems();
  regenMulti();
  aSpd();
}

// --- EquipmentData ----------------------------------------------------------

engine::Sprite* EquipmentData::icon() const { return ObjectCell<engine::Sprite>("icon"); }

void EquipmentData::CheckColumns() const {
  id();
  referName();
  type();
  RequireCell("icon");
  tier();
  maxLevel();
  nextTierId();
  costRefer();
}

// --- PickUpInfo -------------------------------------------------------------

engine::GameObject* PickUpInfo::prefab() const { return ObjectCell<engine::GameObject>("prefab"); }

void PickUpInfo::CheckColumns() const {
  id();
  RequireCell("prefab");
}

}  // namespace game
