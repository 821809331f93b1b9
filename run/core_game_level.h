#pragma once
// The player's in-run level and the coins of the waves, a scene singleton on
// the wave manager's object. The level starts at 1 in every run and is apart
// from the account level of the menu.
//
// Enemies of a wave carry coins; each coin dropped and collected books a
// share of the wave's experience weight (the running wave's entry of
// CurrWaveExpWeights, split among the wave's coins), times the player's
// experience multiplier. Experience passes levels by CurrWeightByLevels:
// entry i−1 is what passing level i takes. The chapter's lists, when not
// empty, replace this object's own.
//
// OnPlayerExpChange is broadcast once per experience gain and
// OnPlayerLevelUp once per level passed; the level-up cues after the wave
// are the wave manager's.
#include <cstdint>
#include <string>
#include <vector>

#include "core/my_utils.h"
#include "core/singleton.h"

namespace game {

class CoreGameLevel : public Singleton<CoreGameLevel> {
  ENGINE_CLASS(CoreGameLevel, Singleton<CoreGameLevel>)

  static CoreGameLevel* Instance() { return _Instance(); }

  // --- Set in the scene ---
  bool useLevelUp = true;  // level-ups, coins and level-up cues are on
  std::vector<float> levelUpWaves;    // wave positions at which each level is reached
  std::vector<float> weightByLevels;  // experience to pass level i (entry i−1)
  std::vector<float> waveExpWeights;  // experience weight of wave k (entry k−1)
  std::string anchorMonsterName = "Minion";  // the enemy that carries anchorCoinNum coins
  int32_t anchorCoinNum = 3;
  Vector2Int coinNumRange{1, 100};  // least and most coins of one enemy
  float coinNumMultiplier = 1;

  // --- State of the run ---
  int32_t playerLevel = 1;
  float currLevelExp = 0;  // gathered toward the next level
  // Coins of the running wave: carried by its enemies, dropped, collected.
  int32_t waveTotalCoinNum = 0;
  int32_t waveCurrCoinDropNum = 0;
  int32_t waveCurrCoinNum = 0;

  const std::vector<float>& CurrWeightByLevels() const;
  const std::vector<float>& CurrWaveExpWeights() const;
  int32_t PlayerLevel() const { return playerLevel; }
  // 11 plus the player's additionalLvl stat (11 without a player).
  int32_t MaxPlayerLevel() const;
  // Experience to pass the current level; +infinity past the list's end.
  float currLevelExpTotal() const;
  float PlayerLevelProgress() const { return currLevelExp / currLevelExpTotal(); }

  // The three wave counters to 0 (at each wave's start).
  void ResetCoinNum();
  void AddTotalCoinNum(int32_t add) { waveTotalCoinNum += add; }
  void AddCurrCoinDropNum(int32_t add) { waveCurrCoinDropNum += add; }
  // Counts collected coins and grants their share of the running wave's
  // weight. A wave number beyond the weight list, or a wave that counted no
  // coins, grants nothing (with an error line).
  void AddCurrCoinNum(int32_t add);
  // Every coin dropped in this wave has been collected.
  bool IsCoinClear() const { return waveCurrCoinNum >= waveCurrCoinDropNum; }
  // Experience and level-ups; nothing when level-ups are off; ignored with
  // "max level reached" at the highest level.
  void AddExp(float exp);
  // Coins an enemy of the enemy table carries, scaled from its hit points
  // against the anchor enemy's; the least count (with an error) when either
  // row is missing or unreadable.
  int32_t GetEntityCoinNum(int32_t entityId) const;

  // Designers' tools: fill the weight lists (no caller in the running game).
  // A multiple of 10 weighs 3, any other wave 1, for the wave manager's
  // totalWaves waves.
  void InitWaveExpWeights();
  // The experience between consecutive levelUpWaves positions, in wave
  // weights; stops after the last position or at the first one not below
  // totalWaves. Waves beyond the weight list count 0 (with an error line).
  void InitWeightByLevels();
};

}  // namespace game
