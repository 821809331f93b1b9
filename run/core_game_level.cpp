/*
 * Turns collected coins into experience and experience into levels. Within a wave the order
 * matters: ResetCoinNum clears the counters, the enemies' coins are added to the total, and only
 * then can AddCurrCoinNum divide by that total and pass the share on to AddExp. The weight lists
 * are looked up again at each use, so a change of chapter takes effect at once. The two Init
 * methods fill this object's own lists and do not touch the chapter's.
 */
#include "run/core_game_level.h"

#include <cmath>
#include <exception>

#include "core/game_res.h"
#include "core/msg_type.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/math.h"
#include "run/game_manager.h"
#include "run/wave_manager.h"

namespace game {

// The run's state (playerLevel, currLevelExp and the coin counters) is not registered here, only
// what the scene sets.
ENGINE_DEFINE_CLASS(CoreGameLevel, "CoreGameLevel") {
  c.Field("useLevelUp", &CoreGameLevel::useLevelUp);
  c.Field("levelUpWaves", &CoreGameLevel::levelUpWaves);
  c.Field("weightByLevels", &CoreGameLevel::weightByLevels);
  c.Field("waveExpWeights", &CoreGameLevel::waveExpWeights);
  c.Field("anchorMonsterName", &CoreGameLevel::anchorMonsterName);
  c.Field("anchorCoinNum", &CoreGameLevel::anchorCoinNum);
  c.Field("coinNumRange", &CoreGameLevel::coinNumRange);
  c.Field("coinNumMultiplier", &CoreGameLevel::coinNumMultiplier);
}

namespace {

const ChapterConfig* CurChapter() {
  GameManager* gm = GameManager::Instance();
  return gm ? gm->CurChapter() : nullptr;
}

PlayerController* CurPlayer() {
  GameManager* gm = GameManager::Instance();
  return gm ? gm->Player.get() : nullptr;
}

}  // namespace

// The reference points into the chapter or into this object, so it must not be kept beyond a
// change of chapter.
const std::vector<float>& CoreGameLevel::CurrWeightByLevels() const {
  const ChapterConfig* chapter = CurChapter();
  return chapter && !chapter->weightByLevels.empty() ? chapter->weightByLevels : weightByLevels;
}

const std::vector<float>& CoreGameLevel::CurrWaveExpWeights() const {
  const ChapterConfig* chapter = CurChapter();
  return chapter && !chapter->waveExpWeights.empty() ? chapter->waveExpWeights : waveExpWeights;
}

int32_t CoreGameLevel::MaxPlayerLevel() const {
  PlayerController* player = CurPlayer();
  return 11 + (player ? player->additionalLvl.Value() : 0);
}

float CoreGameLevel::currLevelExpTotal() const {
  const std::vector<float>& weights = CurrWeightByLevels();
  // Infinity makes the last level of the list final: AddExp's loop can never reach it and
  // PlayerLevelProgress gives 0. The test for a level below 1 comes first because the cast would
  // turn a negative into a huge size.
  if (playerLevel < 1 || weights.size() < static_cast<size_t>(playerLevel)) return engine::mathf::Infinity;
  return weights[static_cast<size_t>(playerLevel - 1)];
}

void CoreGameLevel::ResetCoinNum() {
  waveTotalCoinNum = 0;
  waveCurrCoinDropNum = 0;
  waveCurrCoinNum = 0;
}

void CoreGameLevel::AddCurrCoinNum(int32_t add) {
  // Counted before the checks below, so IsCoinClear still comes true in a wave that grants no
  // experience.
  waveCurrCoinNum += add;
  WaveManager* waves = WaveManager::Instance();
  const int32_t wave = waves ? waves->WaveCounter : 0;
  const std::vector<float>& weights = CurrWaveExpWeights();
  if (wave < 1 || static_cast<size_t>(wave) > weights.size()) {
    engine::LogError("no experience weight for wave " + std::to_string(wave) + " (" +
                     std::to_string(weights.size()) + " weights)");
    return;
  }
  if (waveTotalCoinNum <= 0) {
    engine::LogError("coins collected in a wave that counted none");
    return;
  }
  PlayerController* player = CurPlayer();
  const float multi = player ? player->expMulti.Value() : 1.0f;
  // For a wave of weight 3 with 20 coins, collecting 5 gives a share of 0.25 and, at a multiplier
  // of 1, 0.75 experience.
  const float share = static_cast<float>(add) / static_cast<float>(waveTotalCoinNum);
  AddExp(weights[static_cast<size_t>(wave - 1)] * share * multi);
}

void CoreGameLevel::AddExp(float exp) {
  if (!useLevelUp) return;
  if (playerLevel >= MaxPlayerLevel()) {
    engine::LogDebug("max level reached");
    return;
  }
  currLevelExp += exp;
  const float total = currLevelExpTotal();
  // Float shares can add up to slightly less than the weight, so coming within 0.01 of the total
  // counts as reaching it: 0.995 of 1 becomes 1 and passes the level with 0 left.
  if (currLevelExp >= total - 0.01f) currLevelExp = std::max(currLevelExp, total);
  engine::EventBus& bus = engine().events();
  bus.Broadcast(MsgType::OnPlayerExpChange);
  // One gain can pass several levels: 2.5 gathered against totals of 1, 1 and 3 passes two and
  // keeps 0.5. The total is read again each time because it depends on playerLevel.
  for (float need = currLevelExpTotal(); currLevelExp >= need; need = currLevelExpTotal()) {
    currLevelExp -= need;
    playerLevel += 1;
    bus.Broadcast(MsgType::OnPlayerLevelUp);
  }
}

int32_t CoreGameLevel::GetEntityCoinNum(int32_t entityId) const {
  GameRes* res = GameRes::Instance();
  if (!res) {
    engine::LogError("target enemy not found: " + std::to_string(entityId));
    return coinNumRange.x;
  }
  try {
    const EnemyData* enemy = nullptr;
    const EnemyData* anchor = nullptr;
    for (const std::shared_ptr<EnemyData>& row : res->Enemies)
      if (row && row->id() == entityId) {
        enemy = row.get();
        break;
      }
    if (!enemy) {
      engine::LogError("target enemy not found: " + std::to_string(entityId));
      return coinNumRange.x;
    }
    for (const std::shared_ptr<EnemyData>& row : res->Enemies)
      if (row && row->referName() == anchorMonsterName) {
        anchor = row.get();
        break;
      }
    if (!anchor) {
      engine::LogError("anchor enemy not found: " + anchorMonsterName);
      return coinNumRange.x;
    }
    // An anchor without hit points would divide by zero: every enemy then
    // counts as the anchor's equal.
    const int32_t anchorHp = anchor->maxHp();
    const float ratio = anchorHp > 0 ? static_cast<float>(enemy->maxHp()) / static_cast<float>(anchorHp) : 1.0f;
    // The power 0.8 makes coins grow more slowly than hit points: at 32 times the anchor's, 32^0.8
    // is 16, so 16 * 3 = 48 coins with the default settings. A negative ratio is raised to 0
    // first, since its power would be NaN.
    const float coins = coinNumMultiplier * std::pow(std::max(ratio, 0.0f), 0.8f) * static_cast<float>(anchorCoinNum);
    return engine::mathf::Clamp(engine::mathf::RoundToInt(coins), coinNumRange.x, coinNumRange.y);
  } catch (const std::exception& e) {
    engine::LogError(std::string("coins of enemy ") + std::to_string(entityId) + ": " + e.what());
    return coinNumRange.x;
  }
}

namespace {

int32_t TotalWaves(const CoreGameLevel& level) {
  WaveManager* waves = level.GetComponent<WaveManager>();
  // The manager on the same object comes first, so the tools work even when no singleton is
  // registered.
  if (!waves) waves = WaveManager::Instance();
  return waves ? waves->totalWaves : 0;
}

}  // namespace

void CoreGameLevel::InitWaveExpWeights() {
  waveExpWeights.clear();
  const int32_t total = TotalWaves(*this);
  for (int32_t k = 1; k <= total; ++k) waveExpWeights.push_back(k % 10 == 0 ? 3.0f : 1.0f);
}

void CoreGameLevel::InitWeightByLevels() {
  const int32_t total = TotalWaves(*this);
  bool reported = false;
  auto weight = [&](int32_t k) {  // wave k, from 1
    if (k >= 1 && static_cast<size_t>(k) <= waveExpWeights.size()) return waveExpWeights[static_cast<size_t>(k - 1)];
    if (!reported) engine::LogError("waveExpWeights has no weight for wave " + std::to_string(k));
    reported = true;
    return 0.0f;
  };
  // Weight of the first p waves, a fraction counting as part of the next wave. With weight 3 for
  // wave 10 and 1 for the others, 9.5 gives 9 + 0.5 * 3 = 10.5. A whole p does not ask for wave n
  // + 1, which could report a missing weight needlessly.
  auto cum = [&](float p) {
    const int32_t n = engine::mathf::FloorToInt(p);
    const float f = p - static_cast<float>(n);
    float sum = 0;
    for (int32_t k = 1; k <= n; ++k) sum += weight(k);
    return f > 0 ? sum + f * weight(n + 1) : sum;
  };
  weightByLevels.clear();
  float previous = 0;
  for (float p : levelUpWaves) {
    // The positions must ascend, as each entry is the difference from the one before: 0.5 and 2
    // over waves of weight 1 give 0.5 and 1.5.
    if (!(p < static_cast<float>(total))) break;
    const float at = cum(p);
    weightByLevels.push_back(at - previous);
    previous = at;
  }
}

}  // namespace game
