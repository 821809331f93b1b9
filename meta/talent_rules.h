#pragma once
// The talent rules of the menu: the talent table, each talent's level,
// display tier and status, growth and cost lookups, and the purchase of one
// upgrade (coins for one level of a talent picked at random under the
// milestone schedule).
//
// The table has four sheets: 0 TalentDetail (the talents, four per grid
// row), 1 TalentSpawnData (the milestones, ascending "level"), 2 GrowthLut
// (growth series), 3 CostLut (upgrade costs: "id" 1, one row per value of
// "TalentLevel").
//
// Levels live in the "UserInfo" store: "TalentLevel" counts the upgrades
// bought (at most kMaxTalentLevel), each talent's level is the int under its
// "referName". A purchase takes its coins, raises the talent and the counter
// in memory and writes them with one save of the store, so a crash never
// leaves coins taken without the level nor a level without its coins.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/lookup_rows.h"
#include "core/table_asset.h"

namespace engine {
class Random;
}

namespace game {

class TalentRules {
 public:
  static constexpr int kMaxTalentLevel = 30;
  static constexpr int kTalentCostId = 1;
  static constexpr int kPathLength = 10;
  static constexpr const char* kTalentLevelKey = "TalentLevel";

  // The highlight path (kPathLength tile indexes ending on the raised
  // talent) and the upgrade tier (-1 unless the purchase reaches a milestone
  // that raises a row's display tier).
  using UpgradeCallback = std::function<void(const std::vector<int>& path, int upgradeTier)>;

  std::unique_ptr<ExcelSO> talentPool;
  std::vector<std::shared_ptr<TalentDetail>> talentDetails;
  std::map<std::string, std::shared_ptr<TalentDetail>> talentStatusLut;
  std::vector<std::shared_ptr<TalentSpawnData>> talentSpawnData;
  std::map<int, std::map<int, int>> talentGrowthLut;
  std::map<int, std::string> talentGrowthUnits;
  std::vector<std::shared_ptr<CostLut>> talentCostLut;

  // Takes a working copy of the talent table (ExcelSO::New) and its sheets,
  // then LoadTalentData. Throws TableError for a table without the sheets.
  void Load(std::unique_ptr<ExcelSO> pool);
  // The same from rows made elsewhere (tests, tools).
  void SetRows(std::vector<std::shared_ptr<TalentDetail>> details,
               std::vector<std::shared_ptr<TalentSpawnData>> milestones,
               const std::vector<std::shared_ptr<GrowthLut>>& growth, std::vector<std::shared_ptr<CostLut>> costs);

  // Recomputes level, curTier and status of every talent and the status
  // lookup, from "UserInfo".
  void LoadTalentData();

  int GetTalentUpgrade(int talentLevel) const;
  int GetStatusTalentGrowth(const std::string& statusName) const;
  int GetTalentGrowthByData(int growthId, int level) const;
  std::string GetTalentUnitByData(int growthId) const;
  std::shared_ptr<CostLut> GetTalentCost(int lv) const;
  bool GetTalentUpgradeCostEnough() const;

  // Both buy one upgrade; false when none happened (nothing spent).
  bool CheckTalentTreeUpgrade(const UpgradeCallback& callback) { return UpgradeTalentTree(callback); }
  bool UpgradeTalentTree(const UpgradeCallback& callback);
  // The talent the next upgrade raises at counter `talentLevel`, or -1.
  int GetNextUpdateTalent(int talentLevel, int* upgradeTier);

  // The display tier and status rules of one talent at unlock count u.
  static int CurTier(int tier, int u);
  static int Status(int level, int tier, int u);
  // The highlight path ending on `last` over n open tiles (n >= 3).
  static std::vector<int> HighlightPath(int last, int n, engine::Random& random);

  // Draws of the pick; the engine's generator when unset.
  engine::Random* random = nullptr;

 private:
  engine::Random& Rng() const;
};

}  // namespace game
