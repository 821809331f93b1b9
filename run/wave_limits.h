#pragma once
// Limits on the wave data that designers and downloaded packages write:
// waves, their groups and placements, the compact notation and the
// shooting tempo. Readers refuse data past them with an error naming the
// file and the field; the notation compiler refuses a group past them. They
// are far above what any wave needs (the largest group the game ships holds
// 40 enemies; its longest notation is 34 characters).
#include <cstddef>

namespace game {

// Enemies of one group (GroupWave.count, and a notation group's count after
// enemyMulti), and the enemies one placement counts for (enemyCount).
inline constexpr int kMaxGroupEnemies = 2000;
// Grid cells: each number of a group's rectangle, and a notation group's
// columns, rows and offset, lie within ±kMaxGridCells.
inline constexpr int kMaxGridCells = 10000;
// Placements and groups of one wave, each.
inline constexpr size_t kMaxWaveEntries = 1000;
// Characters of a compact notation (spawnTempo) and of a shooting tempo
// (bulletTempo).
inline constexpr size_t kMaxNotationLength = 4096;
inline constexpr size_t kMaxTempoLength = 4096;

}  // namespace game
