/*
 * Turns the talent sheets into lookups and sells one random upgrade at a time. SetRows stores the
 * rows, and LoadTalentData then derives level, display tier and status from the saved counters; it
 * has to run again after those counters change, because the pick and the growth lookups read the
 * levels cached in the details. UpgradeTalentTree drives a purchase: reload, check the price, pick
 * through GetNextUpdateTalent, build the highlight path, save, reload, then notify the caller and
 * log. The order of talentDetails matters, since a talent's index also selects its column in the
 * milestone rows.
 */
#include "meta/talent_rules.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "core/log_service.h"
#include "core/save_data.h"
#include "core/user_data.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/localization.h"

namespace game {

namespace {

constexpr const char* kProgressError = "Something wrong with level up progress, check TalentPool excel!";

// The whole text as a decimal int, or nothing.
std::optional<int> ParseWhole(std::string_view text) {
  // Text with anything after the digits, such as "3U", and numbers too large for an int give
  // nothing rather than a partial value.
  if (text.empty()) return std::nullopt;
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

bool HasU(const std::string& text) { return text.find('U') != std::string::npos; }
bool IsClosed(const std::string& text) { return text == "L"; }

}  // namespace

// The pool must not be null: it is moved into the member first and the sheets are read through
// that.
void TalentRules::Load(std::unique_ptr<ExcelSO> pool) {
  talentPool = std::move(pool);
  SetRows(talentPool->Get<TalentDetail>(0), talentPool->Get<TalentSpawnData>(1), talentPool->Get<GrowthLut>(2),
          talentPool->Get<CostLut>(3));
}

void TalentRules::SetRows(std::vector<std::shared_ptr<TalentDetail>> details,
                          std::vector<std::shared_ptr<TalentSpawnData>> milestones,
                          const std::vector<std::shared_ptr<GrowthLut>>& growth,
                          std::vector<std::shared_ptr<CostLut>> costs) {
  // Null rows are dropped up front because the loops below and the lookups dereference entries
  // without a check.
  std::erase(details, nullptr);
  std::erase(milestones, nullptr);
  std::erase(costs, nullptr);
  talentDetails = std::move(details);
  talentSpawnData = std::move(milestones);
  talentCostLut = std::move(costs);
  talentGrowthLut.clear();
  talentGrowthUnits.clear();
  for (const auto& row : growth) {
    if (!row) continue;
    int id = row->id();
    auto& series = talentGrowthLut[id];
    // The first row of an id fixes its unit. If that row has no "unit" variable the unit is empty,
    // and later rows of the same id do not change it.
    if (!talentGrowthUnits.contains(id)) {
      std::optional<std::string> unit;
      if (row->variables().Contains("unit")) unit = row->unit();
      talentGrowthUnits[id] = unit.value_or("");
    }
    // For a repeated level within one series the first growth value is kept.
    series.try_emplace(row->level(), row->growth());
  }
  LoadTalentData();
}

// The first four unlocks open the rows; after that each full round of four lifts every row by one,
// and a partial round lifts the rows up to its remainder. With u = 6, rows 1 and 2 become 2 and 3
// while row 3 stays 3; with u = 8 each row is one higher.
int TalentRules::CurTier(int tier, int u) {
  return tier + std::max(u / 4 - 1, 0) + ((u >= 5 && (u % 4) >= tier) ? 1 : 0);
}

// 0 is a talent that has a level, 1 an unraised one in an open row, 2 one in a row not yet open.
// At u = 2 an unraised talent of tier 2 gives 1 and one of tier 3 gives 2.
int TalentRules::Status(int level, int tier, int u) {
  if (level != 0) return 0;
  return std::min(u, 4) < tier ? 2 : 1;
}

void TalentRules::LoadTalentData() {
  // The lookup shares its objects with talentDetails and is rebuilt from nothing, so no entry of
  // an earlier table survives. Of two talents with the same status name the later one wins.
  talentStatusLut.clear();
  UserData& user = SaveData::UserInfo();
  int u = GetTalentUpgrade(user.GetInt(kTalentLevelKey, 0));
  for (const auto& talent : talentDetails) {
    int tier = talent->tier();
    talent->curTier = CurTier(tier, u);
    talent->level = user.GetInt(talent->referName(), 0);
    talent->status = Status(talent->level, tier, u);
    std::string status = talent->statusName();
    if (!status.empty()) talentStatusLut[status] = talent;
  }
}

// Counts unlocks over the milestones already reached, looking at the first talent of each row of
// four (indexes 0, 4, 8, 12). A column adds one where it is "L" here and no longer "L" in the next
// milestone, and one where its text holds a 'U'.
int TalentRules::GetTalentUpgrade(int talentLevel) const {
  int u = 0;
  for (size_t m = 0; m < talentSpawnData.size(); ++m) {
    const auto& milestone = *talentSpawnData[m];
    if (milestone.level() > talentLevel) continue;
    for (int i = 0; i <= 12; i += 4) {
      std::string min = milestone.TalentMin(i);
      if (IsClosed(min) && m + 1 < talentSpawnData.size() && !IsClosed(talentSpawnData[m + 1]->TalentMin(i))) ++u;
      if (HasU(min)) ++u;
    }
  }
  return u;
}

// -1 stands for an unknown series or a level without a row, so callers must test for it before
// using the result as growth.
int TalentRules::GetTalentGrowthByData(int growthId, int level) const {
  auto series = talentGrowthLut.find(growthId);
  if (series == talentGrowthLut.end()) return -1;
  auto value = series->second.find(level);
  return value == series->second.end() ? -1 : value->second;
}

int TalentRules::GetStatusTalentGrowth(const std::string& statusName) const {
  auto talent = talentStatusLut.find(statusName);
  if (talent == talentStatusLut.end()) return -1;
  return GetTalentGrowthByData(talent->second->growthId(), talent->second->level);
}

std::string TalentRules::GetTalentUnitByData(int growthId) const {
  auto unit = talentGrowthUnits.find(growthId);
  return unit == talentGrowthUnits.end() ? std::string() : unit->second;
}

std::shared_ptr<CostLut> TalentRules::GetTalentCost(int lv) const {
  for (const auto& row : talentCostLut)
    if (row->id() == kTalentCostId && row->level() == lv) return row;
  return nullptr;
}

// Applies the same three conditions as UpgradeTalentTree: below the maximum, a cost row for this
// counter, and enough coins. A missing cost row means no.
bool TalentRules::GetTalentUpgradeCostEnough() const {
  int lv = SaveData::UserInfo().GetInt(kTalentLevelKey, 0);
  if (lv >= kMaxTalentLevel) return false;
  auto cost = GetTalentCost(lv);
  return cost && SaveData::currencyLeft() >= cost->CostNum(0);
}

engine::Random& TalentRules::Rng() const { return random ? *random : engine::Engine::Get().random(); }

// Aims at the next milestone. Talents below its minimum have a need, those below its cap have
// room, and one draw decides which of the two groups is picked from.
int TalentRules::GetNextUpdateTalent(int talentLevel, int* upgradeTier) {
  int tierOut = -1;
  if (talentSpawnData.empty() || talentDetails.empty()) {
    engine::LogError(kProgressError);
    if (upgradeTier) *upgradeTier = tierOut;
    return -1;
  }
  const TalentSpawnData* target = talentSpawnData.front().get();
  // Rows ascend by level, so the first one above the counter is the nearest milestone.
  for (const auto& row : talentSpawnData)
    if (row->level() > talentLevel) {
      target = row.get();
      break;
    }
  int gap = target->level() - talentLevel;
  size_t n = talentDetails.size();
  std::vector<int> need(n), room(n);
  int sumNeed = 0;
  for (size_t i = 0; i < n; ++i) {
    int cur = talentDetails[i]->level;
    int cap = std::min(target->GetTalentMax(static_cast<int>(i)), talentDetails[i]->maxLevel());
    std::string text = target->TalentMin(static_cast<int>(i));
    int min = 0;
    if (auto whole = ParseWhole(text)) {
      min = *whole;
    } else if (HasU(text)) {
      // The tier is reported just for the purchase that lands on the milestone: at gap 1, a 'U' at
      // index 5 gives tier 2.
      if (gap == 1) tierOut = static_cast<int>(i) / 4 + 1;
      std::string rest = text;
      std::erase(rest, 'U');
      if (auto number = ParseWhole(rest)) {
        min = *number;
      } else {
        engine::LogError(engine::Localization::FormatText("Error Get Talent Min At Level {0}, Talent{1}",
                                            {std::to_string(target->level()), std::to_string(i + 1)}));
      }
    } else {
      // Text that is neither a number nor marked with 'U', such as "L", closes the talent: need
      // and room both end at 0, so its weight is 0.
      cap = 0;
    }
    need[i] = std::max(min - cur, 0);
    room[i] = std::max(cap - cur, 0);
    sumNeed += need[i];
  }
  if (upgradeTier) *upgradeTier = tierOut;
  if (gap < sumNeed) engine::LogError(kProgressError);
  // The fewer purchases remain before the milestone, the likelier a needed talent becomes. With
  // gap 3 and sumNeed 1, a draw of 0 picks by need and 1 or 2 by room; once gap equals sumNeed,
  // every draw below gap picks by need, so the minimums are met in time.
  int r = Rng().Range(0, gap);
  std::vector<int> weights(n);
  int total = 0;
  for (size_t i = 0; i < n; ++i) {
    int w = talentDetails[i]->weight();
    weights[i] = r < sumNeed ? need[i] * w : (room[i] >= 1 ? w : 0);
    total += weights[i];
  }
  if (total > 0) {
    int p = Rng().Range(0, total);
    int running = 0;
    // Weights 2, 0, 3 give index 0 for p of 0 or 1 and index 2 for p from 2 to 4; a zero weight
    // cannot win.
    for (size_t i = 0; i < n; ++i) {
      running += weights[i];
      if (running > p) return static_cast<int>(i);
    }
  }
  engine::LogError(kProgressError);
  return -1;
}

std::vector<int> TalentRules::HighlightPath(int last, int n, engine::Random& random) {
  std::vector<int> path(kPathLength, last);
  if (n < 3) return path;  // fewer than three open tiles: no step can move on
  // Built backwards from the fixed end. The offset is at least 1 and below n, so neighbouring
  // tiles differ: over 8 tiles, tile 5 with offset 4 is preceded by tile 1.
  for (int j = kPathLength - 2; j >= 0; --j) path[j] = (path[j + 1] + random.Range(1, n - 1)) % n;
  return path;
}

bool TalentRules::UpgradeTalentTree(const UpgradeCallback& callback) {
  // The pick compares cached levels with the milestone, so they must match the store first.
  LoadTalentData();
  UserData& user = SaveData::UserInfo();
  int t = user.GetInt(kTalentLevelKey, 0);
  // Only an affordable upgrade is bought, whoever asks.
  auto costRow = GetTalentCost(t);
  if (t >= kMaxTalentLevel || !costRow) return false;
  int cost = costRow->CostNum(0);
  int before = SaveData::currencyLeft();
  if (before < cost) return false;
  int upgradeTier = -1;
  int k = GetNextUpdateTalent(t, &upgradeTier);
  // The pick can fail, so it comes before anything is spent.
  if (k < 0) return false;
  // The highlight stays within the open rows, four tiles each and at most sixteen.
  int open = 4 * std::min(GetTalentUpgrade(t), 4);
  std::vector<int> path = HighlightPath(k, open, Rng());

  // Coins, the talent's level and the counter go to disk in one save.
  SaveData::currencyLeft(before - cost);
  const std::string key = talentDetails[k]->referName();
  user.SetInt(key, user.GetInt(key, 0) + 1);
  user.SetInt(kTalentLevelKey, t + 1);
  user.Save();
  // The details follow the store at once: a run started straight after this
  // upgrade reads its growth.
  LoadTalentData();

  // The callback runs after the save and the reload, so it already sees the new level and coins.
  if (callback) callback(path, upgradeTier);
  LogService::New("game_item_change")
      .Add("itemtype", 0)
      .Add("prev", before)
      .Add("change", -cost)
      .Add("latest", before - cost)
      .Add("reason", PlayerItemChangeReason::TalentUpgradeCost)
      .Add("subreason", "talentlevel_" + std::to_string(t))
      .Log();
  return true;
}

}  // namespace game
