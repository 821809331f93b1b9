/*
 * Loads a run's configuration asset and builds the rows and the chance table from it. Init awaits
 * the asset, makes it the instance and then awaits SetupResources, which calls CreatePrdDictionary
 * and loads the three tables one after another. Requests are kept as uses of their assets, and
 * earlier ones are released after their replacements are in place. The helpers report trouble by
 * throwing; SetupResources turns that into setupError_, from which Init takes its own error text.
 */
#include "core/game_res.h"

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/json_limits.h"
#include "engine/log.h"
#include "engine/number_text.h"
#include "engine/sprite.h"

namespace game {

ENGINE_DEFINE_CLASS(AtlasData, "AtlasData") {
  c.Field("name", &AtlasData::name);
  c.Field("sprite", &AtlasData::sprite);
}
ENGINE_DEFINE_CLASS(AtlasConfig, "AtlasConfig") { c.Field("atlases", &AtlasConfig::atlases); }
ENGINE_DEFINE_CLASS(CurveData, "CurveData") {
  c.Field("name", &CurveData::name);
  c.Field("curve", &CurveData::curve);
}
ENGINE_DEFINE_CLASS(CurveConfig, "CurveConfig") { c.Field("curves", &CurveConfig::curves); }
// These names are the ones authored data uses, so renaming one cuts off existing assets. The
// members that loading fills are not registered.
ENGINE_DEFINE_CLASS(GameRes, "GameRes") {
  c.Field("prdJsonAsset", &GameRes::prdJsonAsset);
  c.Field("atlasConfig", &GameRes::atlasConfig);
  c.Field("curveConfig", &GameRes::curveConfig);
  c.Field("masterSword", &GameRes::masterSword);
  c.Field("reviveBuff", &GameRes::reviveBuff);
  c.Field("weaponConfigs", &GameRes::weaponConfigs);
  c.Field("itemPoolRef", &GameRes::itemPoolRef);
  c.Field("pickUpPoolRef", &GameRes::pickUpPoolRef);
  c.Field("enemyPoolRef", &GameRes::enemyPoolRef);
}

namespace {

// The table a finished request brought; throws when it failed or brought
// something else.
ExcelSO& TableOf(const std::shared_ptr<engine::AssetRequest>& request) {
  // Tested before the cast, so that a failed load reports its own reason and not that the asset is
  // no table.
  if (request->failed()) throw engine::AssetError(request->error());
  auto* table = dynamic_cast<ExcelSO*>(request->asset());
  if (!table) throw engine::AssetError(request->address() + ": not a table asset");
  return *table;
}

}  // namespace

engine::Routine GameRes::Init(std::string gameResPath) {
  initError_.clear();
  engine::ContentManager& content = engine::Engine::Get().content();
  auto request = content.LoadObjectAsync(gameResPath);
  co_await request;
  // The cast gives null both for a failed load and for an asset of another class; failed() tells
  // the two apart below.
  auto* res = dynamic_cast<GameRes*>(request->asset());
  if (!res) {
    instance_ = nullptr;
    if (request->failed()) {
      // The content manager has logged why.
      initError_ = request->error();
      co_return;
    }
    content.Release(request);
    initError_ = gameResPath + ": not a GameRes asset";
    throw engine::AssetError(initError_);
  }
  // Keep one use per Init: the previous Init's use is given back.
  std::shared_ptr<engine::AssetRequest> previousUse;
  // Moved out before ownUse_ is assigned: if the same asset object comes back, previous and res
  // are one object and the assignment would overwrite the old use. Its release waits until the new
  // use is held, so the asset is not left without one in between.
  if (GameRes* previous = instance_.get()) previousUse = std::move(previous->ownUse_);
  instance_ = res;
  res->ownUse_ = request;
  if (previousUse) content.Release(previousUse);

  co_await res->SetupResources();
  if (!res->setupError_.empty()) initError_ = res->setupError_;
}

engine::Routine GameRes::SetupResources() {
  // Set first and cleared as the last step, so a routine that is dropped at one of its waits still
  // reads as unfinished.
  setupError_ = "set-up did not finish";
  engine::ContentManager& content = engine::Engine::Get().content();
  std::vector<std::shared_ptr<engine::AssetRequest>> uses;
  try {
    CreatePrdDictionary();
    // Stored before the wait, so that the catch block also finds the request that failed.
    uses.push_back(content.LoadObjectAsync(itemPoolRef));
    co_await uses.back();

    itemPool = TableOf(uses.back()).New();
    itemBuffs = itemPool->Get<ItemBuffData>(0);
    itemBuffOverrides = itemPool->Get<ItemBuffOverride>(1);
    uses.push_back(content.LoadObjectAsync(pickUpPoolRef));
    co_await uses.back();

    pickUpPool = TableOf(uses.back()).New();
    PickUps = pickUpPool->Get<PickUpInfo>(0);
    uses.push_back(content.LoadObjectAsync(enemyPoolRef));
    co_await uses.back();

    // The sheet numbers are a contract with the table: enemies in sheet 0, enemy levels in 1, wave
    // levels in 2.
    enemyPool = TableOf(uses.back()).New();
    Enemies = enemyPool->Get<EnemyData>(0);
    EnemyLevels = enemyPool->Get<EnemyLevelLut>(1);
    WaveLevels = enemyPool->Get<WaveLevelLut>(2);
  } catch (const std::exception& e) {
    // A failure at the second table leaves new item rows beside the earlier pick-up and enemy
    // rows, so both sets of uses stay held: 3 from the last good set-up and 2 from this one make
    // 5. The next good set-up releases those 5 and keeps its own 3.
    setupError_ = std::string("game resources: ") + e.what();
    // Rows made so far may link the new tables' assets: keep their uses
    // until the next set-up.
    tableUses_.insert(tableUses_.end(), uses.begin(), uses.end());
    throw;
  }
  // The earlier working copies are replaced: give back their tables.
  for (auto& use : tableUses_) content.Release(use);
  tableUses_ = std::move(uses);
  setupError_.clear();
}

void GameRes::CreatePrdDictionary() {
  prd = {};
  if (!prdJsonAsset) throw engine::AssetError("game resources: no chance table (prdJsonAsset)");
  const std::string& text = prdJsonAsset->text;
  engine::LogDebug(text);
  std::string where = "chance table \"" + prdJsonAsset->name() + "\"";
  nlohmann::json j;
  try {
    j = engine::ReadJson(text);
  } catch (const engine::JsonReadError& e) {
    throw engine::AssetError(where + ": " + e.what());
  }
  if (!j.is_object()) throw engine::AssetError(where + ": expected a JSON object");
  // Filled aside and moved into prd at the end, so an error halfway leaves no partial table.
  std::map<int32_t, float> parsed;
  for (auto& [key, value] : j.items()) {
    int32_t chance = 0;
    if (!engine::ParseInt(key, chance)) throw engine::AssetError(where + ": \"" + key + "\" is not a whole number");
    if (!value.is_number()) throw engine::AssetError(where + ": the value of \"" + key + "\" is not a number");
    double d = value.get<double>();
    // Checked before the cast, since converting a double beyond the range of float is undefined:
    // 1e39 is a valid double but lies above the float maximum of about 3.4e38. The negated form
    // also refuses NaN, for which both comparisons are false.
    if (!(d >= -static_cast<double>(std::numeric_limits<float>::max()) &&
          d <= static_cast<double>(std::numeric_limits<float>::max())))
      throw engine::AssetError(where + ": the value of \"" + key + "\" is out of range");
    // emplace keeps the first entry and returns false for a second with the same integer, which is
    // thus refused instead of silently dropped.
    if (!parsed.emplace(chance, static_cast<float>(d)).second)
      throw engine::AssetError(where + ": the chance " + std::to_string(chance) + " is given twice");
  }
  prd = std::move(parsed);
}

// The result points into curveConfig's list, so it must not outlive that asset or a change to the
// list.
const engine::AnimationCurve* GameRes::GetCurve(std::string_view curveName) const {
  if (!curveConfig) return nullptr;
  for (const CurveData& c : curveConfig->curves)
    if (c.name == curveName) return &c.curve;
  return nullptr;
}

engine::Sprite* GameRes::GetSprite(std::string_view atlasName) const {
  if (!atlasConfig) return nullptr;
  for (const AtlasData& a : atlasConfig->atlases) {
    engine::Sprite* sprite = a.sprite.get();
    // Both names are tried on one entry before the next, so an earlier entry whose sprite bears
    // the name wins over a later entry of that name. An entry that matches by its own name but has
    // no sprite ends the search with null.
    if (a.name == atlasName || (sprite && sprite->name() == atlasName)) return sprite;
  }
  return nullptr;
}

}  // namespace game
