#pragma once
// Waves and wave pools. A WaveData describes one wave: its single
// placements and formation groups (what the spawner spawns), its shooting
// tempo and budget, and the range of wave numbers for which a procedural
// order may draw it. A WavePool is the list of waves of a chapter.
//
// In a content package a pool is a configuration:
//   {"type": "configuration", "class": "WavePool", "fields": {"isPcg": false,
//    "enemyWaves": [{"id": 101, "type": "Normal", "waveRange": [1, 5],
//                    "enemies": [{"prefab": null, "coord": [6, 2]}],
//                    "groups": [{"rect": [5, 1, 3, 2], "count": 6, "formation": "QuickWaveByRect",
//                                "tempoIndex": 1, "path": null}],
//                    "quickWave": {"enemyB": "Bat", "spawnTempo": "t3B6"}}]}}
// A pool's waves are spawned from enemies and groups only; a quickWave
// kept beside them is the line they were written from.
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/hotfix_behaviour.h"
#include "core/my_utils.h"
#include "engine/reflection.h"
#include "run/spawn_grid.h"
#include "run/wave_limits.h"
#include "run/wave_notation.h"

namespace game {

enum class EEnemyWaveType : int { Normal = 0, Boss = 1, Tutorial = 3 };

}  // namespace game

ENGINE_ENUM_NAMES(game::EEnemyWaveType, {"Normal", 0}, {"Boss", 1}, {"Tutorial", 3})

namespace game {

struct WaveData : engine::Reflectable {
  ENGINE_CLASS(WaveData, engine::Reflectable)

  int id = 0;  // within its pool
  EEnemyWaveType type = EEnemyWaveType::Normal;
  // Wave numbers x to y (both included) for which the procedural order may
  // draw it; (≤0, ≤0) means any.
  Vector2Int waveRange;
  float timeout = std::numeric_limits<float>::infinity();  // kept and copied; nothing reads it
  float delayScale = 1;                                    // factor on the spawn delays
  int shootCapacity = 0;                                   // 0 or less: 100
  std::string bulletTempo;                                 // empty: no tempo
  float bulletPeriod = 0;                                  // tempo speed
  int waveExpDrop = 0;                                     // kept and copied; nothing reads it
  int maxSpawnCount = 5;                                   // counted down when drawn
  std::vector<EnemySingle> enemies;
  std::vector<GroupWave> groups;
  std::shared_ptr<QuickWave> quickWave;  // none, or the line the wave was written from
  std::string description;               // designer's note

  WaveData() = default;
  // Every field but description; the quick wave through its Clone.
  WaveData(const WaveData& other);
  WaveData& operator=(const WaveData&) = delete;
};

class WavePool : public HotfixSO {
  ENGINE_CLASS(WavePool, HotfixSO)

  bool isPcg = false;  // the run's order is drawn by wave ranges
  // Shared records: a pool built for a run holds the source pools' waves.
  std::vector<std::shared_ptr<WaveData>> enemyWaves;
};

}  // namespace game

// Read from data within the limits of run/wave_limits.h: at most
// kMaxWaveEntries groups (and placements, see spawn_grid.h), a bulletTempo
// no longer than kMaxTempoLength.
template <>
struct engine::FieldReader<game::WaveData> {
  static void Read(game::WaveData& v, const nlohmann::json& j, FieldReadContext& ctx);
};
