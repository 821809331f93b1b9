#pragma once
// The one-shot game actions that designers name in data (chapter events,
// tree tasks, background scripts, scene events) as a mask of bit flags, so
// one field can trigger several actions. Stored as its number; a single
// flag's value is 2 to the power of its bit.
#include <cstdint>

#include "engine/reflection.h"

namespace game {

enum class GameUtilityType : int32_t {
  None = 0,
  PauseSequence = 1 << 0,
  UnpauseSequence = 1 << 1,
  PauseTime = 1 << 2,
  UnpauseTime = 1 << 3,
  EnableAtk = 1 << 4,
  DisableAtk = 1 << 5,
  EnableNormalAtk = 1 << 6,
  DisableNormalAtk = 1 << 7,
  EnableAbsorb = 1 << 8,
  DisableAbsorb = 1 << 9,
  EnableMovement = 1 << 10,
  DisableMovement = 1 << 11,
  EnableUi = 1 << 12,
  DisableUi = 1 << 13,
  EnablePlayerCollider = 1 << 14,
  DisablePlayerCollider = 1 << 15,
  StartEvolution = 1 << 16,
  EnableAbsorbUI = 1 << 17,
  DisableAbsorbUI = 1 << 18,
  PauseAllEnemy = 1 << 19,
  UnpauseAllEnemy = 1 << 20,
  EnableLevelUp = 1 << 21,
  DisableLevelUp = 1 << 22,
  EnablePlayerWeapon = 1 << 23,
  DisablePlayerWeapon = 1 << 24,
  ForcePlayerUseMasterSword = 1 << 25,
  SetPlayerMoveBound = 1 << 26,
  ResetPlayerMoveBound = 1 << 27,
  ShowBossAbility = 1 << 28,
  PlayerEvolve = 1 << 29,
  BossHealPlayer = 1 << 30,
  // EnableAtk | EnableNormalAtk | EnableAbsorb | EnableMovement | EnablePlayerCollider
  EnableAllPlayer = 17744,
  // DisableAtk | DisableNormalAtk | DisableAbsorb | DisableMovement | DisablePlayerCollider
  DisableAllPlayer = 35488,
};

constexpr GameUtilityType operator|(GameUtilityType a, GameUtilityType b) {
  return static_cast<GameUtilityType>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}
constexpr GameUtilityType operator&(GameUtilityType a, GameUtilityType b) {
  return static_cast<GameUtilityType>(static_cast<int32_t>(a) & static_cast<int32_t>(b));
}

}  // namespace game

// Data may name a single member; masks of several are written as numbers.
ENGINE_ENUM_NAMES(game::GameUtilityType, {"None", 0}, {"PauseSequence", 1 << 0}, {"UnpauseSequence", 1 << 1},
                  {"PauseTime", 1 << 2}, {"UnpauseTime", 1 << 3}, {"EnableAtk", 1 << 4}, {"DisableAtk", 1 << 5},
                  {"EnableNormalAtk", 1 << 6}, {"DisableNormalAtk", 1 << 7}, {"EnableAbsorb", 1 << 8},
                  {"DisableAbsorb", 1 << 9}, {"EnableMovement", 1 << 10}, {"DisableMovement", 1 << 11},
                  {"EnableUi", 1 << 12}, {"DisableUi", 1 << 13}, {"EnablePlayerCollider", 1 << 14},
                  {"DisablePlayerCollider", 1 << 15}, {"StartEvolution", 1 << 16}, {"EnableAbsorbUI", 1 << 17},
                  {"DisableAbsorbUI", 1 << 18}, {"PauseAllEnemy", 1 << 19}, {"UnpauseAllEnemy", 1 << 20},
                  {"EnableLevelUp", 1 << 21}, {"DisableLevelUp", 1 << 22}, {"EnablePlayerWeapon", 1 << 23},
                  {"DisablePlayerWeapon", 1 << 24}, {"ForcePlayerUseMasterSword", 1 << 25},
                  {"SetPlayerMoveBound", 1 << 26}, {"ResetPlayerMoveBound", 1 << 27}, {"ShowBossAbility", 1 << 28},
                  {"PlayerEvolve", 1 << 29}, {"BossHealPlayer", 1 << 30}, {"EnableAllPlayer", 17744},
                  {"DisableAllPlayer", 35488})
