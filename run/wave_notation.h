#pragma once
// The compact wave notation: a wave written in one line, as summoning
// bosses use it. A QuickWave names up to three enemy kinds, A, B and C (by
// the enemy table's reference name, with their own numbers), and its
// spawnTempo places groups of them in lanes around the screen, separated by
// waits. GetWaveData compiles it into a WaveData made only of GroupWaves.
//
// spawnTempo is scanned left to right for three kinds of token; anything
// else (blanks, say) is skipped:
//   group  [a-z][(]?[+-]?[0-9]*[)]?[0-9]*[/]?[0-9]*[A-Z][0-9]*[a-z]*
//          lane key, optional (offset), optional columns[/rows], the enemy
//          kind, the count, the formation's initials:  t3B6   q2A4bs   e(1)2/3C5s
//   angle  ([+-]digits)  the move angle of the group before it
//   wait   [-=]+          "-" one cell further out (0.5 s later at spawnPeriod
//          1), "=" five; the wait count adds up over the whole line
//
// Lanes, with the grid of the spawner: q w e r t y u i o along the top from
// left to right (above the screen, one row further up per wait), a s d f
// down the left side and h j k l up the right side (one column further out
// per wait; side groups are turned, their columns become rows). Any other key
// gives an empty rectangle at the grid origin.
//
// Formations by initials, in any case: E Even, R Random, RC RandomColumn,
// OC OneColumn, TC TwoColumns, S Slash, BS BackSlash, SH SlashH, BSH
// BackSlashH, QWBT QuickWaveByTime, QWBR QuickWaveByRect. Without (or with
// unknown) initials a group with columns fills its rectangle by lanes
// (QuickWaveByRect) and one without comes from one point, 0.2 s apart
// (QuickWaveByTime). A group that names a formation must also give a count,
// or it counts 0 and spawns nothing.
//
// A notation longer than kMaxNotationLength (run/wave_limits.h) compiles to
// no groups, and a group whose count (after enemyMulti), columns, rows or
// offset pass their limits spawns nothing; both are logged as errors.
//
// Worked example, grid 13 × 20, margin 2 × 3: "t3B6--q2A4bs(45)" is t3B6 (3
// columns of kind B, 6 enemies: rectangle (5, 1, 3, 2), by lanes), a wait of
// 2, then q2A4bs (2 columns of kind A, 4 enemies, BackSlash: rectangle
// (1, −1, 2, 2)) turned to move at 45 degrees.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/my_utils.h"
#include "engine/game_object.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/reflection.h"
#include "run/spawn_grid.h"

namespace game {

struct WaveData;

enum class EFormationType : int {
  Even = 0,
  Random = 1,
  RandomColumn = 2,
  OneColumn = 11,
  TwoColumns = 12,
  Slash = 21,
  BackSlash = 22,
  SlashH = 23,
  BackSlashH = 24,
  QuickWaveByTime = 101,
  QuickWaveByRect = 102,
};

}  // namespace game

ENGINE_ENUM_NAMES(game::EFormationType, {"Even", 0}, {"Random", 1}, {"RandomColumn", 2}, {"OneColumn", 11},
                  {"TwoColumns", 12}, {"Slash", 21}, {"BackSlash", 22}, {"SlashH", 23}, {"BackSlashH", 24},
                  {"QuickWaveByTime", 101}, {"QuickWaveByRect", 102})

namespace game {

// The member's name, or its number for a value without one.
std::string FormationName(EFormationType formation);

// One formation group of a wave.
struct GroupWave : engine::Reflectable {
  ENGINE_CLASS(GroupWave, engine::Reflectable)

  RectInt rect;  // the cells the group occupies when it spawns
  int count = 0;  // enemies before chapter scaling
  EFormationType formation = EFormationType::Even;
  engine::Ref<engine::GameObject> prefab;  // what to spawn
  std::shared_ptr<EnemyPath> path;         // optional
  float moveAngle = 720;                   // degrees; above 360 means not set
  int tempoIndex = -1;                     // shooting-tempo group (0, 1, 2 for A, B, C); −1 none
  engine::Vector2 moveSpd;                 // move-speed range; zero keeps the enemy's own
  int moveSpdMulti = 0;                    // percent added to move speed
  int bulletAmount = -1;                   // the kind's amount
  int maxHpAdd = 0;                        // percent added to maximum hit points

  // The count scaled by the current chapter (see ScaledCount); unscaled
  // when no chapter row is current.
  int GetCount() const;
  // Chapters 5 to 7: CeilToInt(count × 1.25); 8 to 10: CeilToInt(count ×
  // 1.4); any other: count.
  static int ScaledCount(int count, int chapterId);
};

// A wave in the compact notation.
struct QuickWave : engine::Reflectable {
  ENGINE_CLASS(QuickWave, engine::Reflectable)

  int id = 0;  // copied into the compiled wave
  // Kinds A, B and C: the enemy table's reference names and their numbers.
  std::string enemyA, enemyB, enemyC;
  int amountA = 0, amountB = 0, amountC = 0;           // the groups' bulletAmount
  int spdMultiA = 0, spdMultiB = 0, spdMultiC = 0;     // the groups' moveSpdMulti
  engine::Vector2 spdA, spdB, spdC;                    // the groups' moveSpd
  int maxHpAddA = 0, maxHpAddB = 0, maxHpAddC = 0;     // the groups' maxHpAdd
  std::string spawnTempo;                              // the notation
  float spawnPeriod = 1;                               // the wave's delayScale
  std::string bulletTempo;                             // copied into the wave
  int bulletPeriod = 1;                                // copied into the wave
  float enemyMulti = 1;                                // factor on every group's count
  int shootCapacity = 0;                               // copied into the wave

  // A new wave of the groups the notation names, for a spawner grid.
  std::shared_ptr<WaveData> GetWaveData(Vector2Int gridSize, Vector2Int marginSize) const;
  // One group token, placed waitCount cells further out.
  GroupWave GetGroupWave(std::string_view groupStr, int waitCount, Vector2Int gridSize,
                         Vector2Int marginSize) const;
  // The first signed integer of an angle token becomes the group's moveAngle.
  static void GetGroupVars(std::string_view str, GroupWave& groupWave);
  // "-" counts 1, "=" counts 5.
  static int GetWaitCount(std::string_view str);
  // The formation of the initials (any case); else QuickWaveByRect with
  // columns (columnCount > 0) and QuickWaveByTime without.
  static EFormationType GetFormationType(std::string_view formationStr, int columnCount);
  // The group's rectangle in the lane of key, and its move angle.
  static RectInt GetGridRect(int spawnDelay, char key, Vector2Int gridSize, Vector2Int marginSize, float& moveAngle,
                             int column, int row, int count, int offset);
  // Every field copied except id.
  std::shared_ptr<QuickWave> Clone() const;

  // Formation initials to formation, built on first use.
  static const std::map<std::string, EFormationType>& formationLut();
};

}  // namespace game

// Read from data within the limits of run/wave_limits.h: a group's count
// within 0 .. kMaxGroupEnemies; a quick wave's spawnTempo and bulletTempo no
// longer than kMaxNotationLength and kMaxTempoLength.
template <>
struct engine::FieldReader<game::GroupWave> {
  static void Read(game::GroupWave& v, const nlohmann::json& j, FieldReadContext& ctx);
};
template <>
struct engine::FieldReader<game::QuickWave> {
  static void Read(game::QuickWave& v, const nlohmann::json& j, FieldReadContext& ctx);
};
