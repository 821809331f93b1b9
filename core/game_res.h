#pragma once
// The run's global resources: one configuration asset, loaded at the start
// of every run ("Assets/Data/GameRes.asset"), that gathers what many parts of
// the run need by name or id: the pseudo-random chance table, named curves
// and sprites, two weapon configurations and a buff, and the three run
// tables (abilities, pick-ups, enemies) with their sheets turned into rows.
// After loading it is GameRes::Instance().
//
// Authored fields (a configuration of class "GameRes"):
//   "prdJsonAsset": {"asset": text asset}  the chance table, a JSON object
//       from nominal chance (an integer, written as a JSON string) to the
//       increment on the scale of 1000 (a number): {"10": 14.7, ...}
//   "atlasConfig", "curveConfig": {"asset": ...}  named sprites and curves
//   "masterSword": the normal-weapon configuration that the master-sword
//       utility action hands the player, "reviveBuff": event buff added at
//       a revive,
//   "weaponConfigs": [normal-weapon configurations the developer console
//       offers]
//   "itemPoolRef", "pickUpPoolRef", "enemyPoolRef": table addresses
// An asset of another class in either weapon field fails the load.
//
// Init loads the asset and runs SetupResources, which rebuilds the chance
// table and makes new working copies of the three tables; every Init does it
// anew, so row lists from an earlier run are replaced, not updated. The
// loaded fields are read once the routine has finished.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/entity_rows.h"
#include "core/hotfix_behaviour.h"
#include "core/item_buff_rows.h"
#include "core/lookup_rows.h"
#include "core/table_asset.h"
#include "combat/weapon_config.h"
#include "stats/buff.h"
#include "engine/animation_curve.h"
#include "engine/content.h"
#include "engine/object.h"
#include "engine/routine.h"

namespace engine {
class Sprite;
}

namespace game {

struct AtlasData : engine::Reflectable {
  ENGINE_CLASS(AtlasData, engine::Reflectable)
  std::string name;
  engine::Ref<engine::Sprite> sprite;
};

class AtlasConfig : public HotfixSO {
  ENGINE_CLASS(AtlasConfig, HotfixSO)
  std::vector<AtlasData> atlases;
};

struct CurveData : engine::Reflectable {
  ENGINE_CLASS(CurveData, engine::Reflectable)
  std::string name;
  engine::AnimationCurve curve;
};

class CurveConfig : public HotfixSO {
  ENGINE_CLASS(CurveConfig, HotfixSO)
  std::vector<CurveData> curves;
};

class GameRes : public HotfixSO {
  ENGINE_CLASS(GameRes, HotfixSO)

  // --- Authored ---
  engine::Ref<engine::TextAsset> prdJsonAsset;
  engine::Ref<AtlasConfig> atlasConfig;
  engine::Ref<CurveConfig> curveConfig;
  engine::Ref<WeaponConfig> masterSword;
  engine::Ref<EventBuff> reviveBuff;
  std::vector<engine::Ref<WeaponConfig>> weaponConfigs;
  std::string itemPoolRef;
  std::string pickUpPoolRef;
  std::string enemyPoolRef;

  // --- Filled by loading ---
  // Nominal chance -> increment on the scale of 1000.
  std::map<int32_t, float> prd;
  std::shared_ptr<ExcelSO> itemPool;
  std::shared_ptr<ExcelSO> enemyPool;
  std::shared_ptr<ExcelSO> pickUpPool;
  std::vector<std::shared_ptr<ItemBuffData>> itemBuffs;
  std::vector<std::shared_ptr<ItemBuffOverride>> itemBuffOverrides;
  std::vector<std::shared_ptr<EnemyData>> Enemies;
  std::vector<std::shared_ptr<EnemyLevelLut>> EnemyLevels;
  std::vector<std::shared_ptr<WaveLevelLut>> WaveLevels;
  std::vector<std::shared_ptr<PickUpInfo>> PickUps;

  // The loaded asset; null before the first Init, after an Init whose asset
  // was no GameRes, and once the asset is gone.
  static GameRes* Instance() { return instance_.get(); }
  // For tests and tools that build the resources in place.
  static void SetInstance(GameRes* res) { instance_ = res; }

  // Loads the asset at gameResPath, makes it Instance and runs its
  // SetupResources; advances once per frame. A failure ends the routine
  // with an error in the log, and InitError() says why.
  static engine::Routine Init(std::string gameResPath);
  // Empty after an Init that finished well; the reason of the last failure.
  static const std::string& InitError() { return initError_; }

  // The chance table, then the three tables, each loaded and made into a
  // working copy with its sheets as rows. A table that does not load, is no
  // table, or whose rows do not set up fails the set-up (see Init).
  engine::Routine SetupResources();
  // Fills prd from prdJsonAsset. A text that is not a JSON object of integer
  // names and number values throws and leaves prd empty.
  void CreatePrdDictionary();

  // The curve of the first entry named curveName; null when none.
  const engine::AnimationCurve* GetCurve(std::string_view curveName) const;
  // The sprite of the first entry named atlasName or whose sprite is named
  // atlasName; null when none.
  engine::Sprite* GetSprite(std::string_view atlasName) const;

 private:
  static inline engine::Ref<GameRes> instance_;
  static inline std::string initError_;
  // The use of this asset that the latest Init holds.
  std::shared_ptr<engine::AssetRequest> ownUse_;
  // The uses of the authored tables behind the working copies: their rows
  // link the tables' assets (templates, sprites, buffs).
  std::vector<std::shared_ptr<engine::AssetRequest>> tableUses_;
  std::string setupError_;
};

}  // namespace game
