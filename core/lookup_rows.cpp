/*
 * Reads the fixed columns of the lookup rows through their own getters and drops the values, so
 * that the read itself is the check on column name and kind. A getter added to a row is covered
 * only after it is called in that row's CheckColumns.
 */
#include "core/lookup_rows.h"

#include "engine/sprite.h"

namespace game {

ENGINE_DEFINE_CLASS(CostLut, "CostLut") {}
ENGINE_DEFINE_CLASS(RewardLut, "RewardLut") {}
ENGINE_DEFINE_CLASS(DropLut, "DropLut") {}
ENGINE_DEFINE_CLASS(OpenTimeLut, "OpenTimeLut") {}
ENGINE_DEFINE_CLASS(GrowthLut, "GrowthLut") {}
ENGINE_DEFINE_CLASS(StatusModLut, "StatusModLut") {}
ENGINE_DEFINE_CLASS(EnemyLevelLut, "EnemyLevelLut") {}
ENGINE_DEFINE_CLASS(WaveLevelLut, "WaveLevelLut") {}
ENGINE_DEFINE_CLASS(TalentDetail, "TalentDetail") {}
ENGINE_DEFINE_CLASS(TalentSpawnData, "TalentSpawnData") {}

// The checks read the fixed columns only: indexed columns vary from row to
// row and are read by their consumers.

void CostLut::CheckColumns() const {
  id();
  level();
}

void RewardLut::CheckColumns() const {
  id();
  level();
}

void DropLut::CheckColumns() const { id(); }

void OpenTimeLut::CheckColumns() const { id(); }

void GrowthLut::CheckColumns() const {
  id();
  level();
  growth();
  unit();
}

void StatusModLut::CheckColumns() const {
  id();
  modType();
  baseValue();
  growthId();
}

void EnemyLevelLut::CheckColumns() const {
  id();
  level();
  hpMod();
  baseDmgMod();
  bumpDmgMod();
}

void WaveLevelLut::CheckColumns() const {
  id();
  wave();
  enemyLevelAdd();
}

engine::Sprite* TalentDetail::icon() const { return ObjectCell<engine::Sprite>("icon"); }

void TalentDetail::CheckColumns() const {
  id();
  referName();
  // Goes by the column name alone, where icon() would ask for the sprite object.
  RequireCell("icon");
  tier();
  weight();
  maxLevel();
  statusName();
  growthId();
}

void TalentSpawnData::CheckColumns() const {
  level();
  // GetTalentMax builds these same four names from an index: 5 / 4 + 1 = 2 reads row2Max.
  row1Max();
  row2Max();
  row3Max();
  row4Max();
}

}  // namespace game
