#pragma once
// Designers' working lists of waves and level experience, kept next to the
// tables for the authoring tools. Nothing in the game reads them at run time.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/data_asset.h"
#include "engine/reflection.h"

namespace game {

enum class EEnemyWaveType : int { Normal = 0, Boss = 1, Tutorial = 3 };

}  // namespace game

ENGINE_ENUM_NAMES(game::EEnemyWaveType, {"Normal", 0}, {"Boss", 1}, {"Tutorial", 3})

namespace game {

class EditorExcel : public engine::DataAsset {
  ENGINE_CLASS(EditorExcel, engine::DataAsset)

  // The records are named inside EditorExcel: the run has a WaveData of its
  // own.
  struct WaveData : engine::Reflectable {
    ENGINE_CLASS(WaveData, engine::Reflectable)
    int32_t id = 0;
    std::string name;
    int32_t wave_min = 0;
    int32_t wave_max = 0;
    EEnemyWaveType type = EEnemyWaveType::Normal;
    std::string monster1;
    int32_t num1 = 0;
    std::string monster2;
    int32_t num2 = 0;
    std::string monster3;
    int32_t num3 = 0;
  };

  struct LevelExpData : engine::Reflectable {
    ENGINE_CLASS(LevelExpData, engine::Reflectable)
    int32_t level = 0;
    int32_t levelExp = 0;
    int32_t totalExp = 0;
    int32_t afterWaveNum = 0;
    int32_t wavesNeeded = 0;
    int32_t expPerWaveBeforeLvl = 0;
  };

  std::vector<WaveData> Waves;
  std::vector<LevelExpData> Levels;
};

}  // namespace game
