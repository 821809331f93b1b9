#pragma once
// The spawn grid. Enemies enter the field from a grid of cells that covers
// the screen plus an outer margin: gridSize (Gx columns, Gy rows, margins
// included) and marginSize (Mx margin columns on each side, My margin rows
// at the top; there is no bottom margin). Columns count from the left, rows
// from the top. A placement names a cell; the cell becomes a world position
// on the play plane through the camera's widest viewport.
//
// Cell to viewport (vx, vy, 1):
//   vx = Clamp01((x − Mx + 1) / (Gx − 2·Mx + 1))
//   vy = Clamp01(1 − (y − My + 1) / (Gy − My + 1))
// so the n inner columns sit at 1/(n+1) .. n/(n+1) of the width, the inner
// rows run from near the top to near the bottom, and every margin cell is
// clamped onto the screen edge. A grid with no inner columns (or rows) puts
// its cells at the centre of that axis and logs an error.
// Cell to world: that viewport point at depth 0, then margin cells pushed
// out by a radius: left of the inner columns to the left, right of them to
// the right, and (independently) above the inner rows upward.
// Cell to spawn delay: the margin cell next to the screen 0, each further
// one out 0.5 s more; a corner cell follows its side.
//
// Formations lay the members of a group out in the group's rectangle of
// cells; see GetSpawnPosListAndPath.
#include <memory>
#include <string>
#include <vector>

#include "core/my_utils.h"
#include "core/typed_variable.h"
#include "engine/animation_curve.h"
#include "engine/game_object.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/reflection.h"
#include "run/wave_limits.h"

namespace game {

class CatmullRom;
struct GroupWave;

// A rectangle of grid cells: from cell (x, y), width columns and height
// rows. In data [x, y, width, height].
struct RectInt {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const RectInt&) const = default;
};

enum class PathOffsetType : int { None = 0, X = 1, Y = 2 };

}  // namespace game

// Each of the four numbers lies within ±kMaxGridCells (run/wave_limits.h).
template <>
struct engine::FieldReader<game::RectInt> {
  static void Read(game::RectInt& v, const nlohmann::json& j, FieldReadContext& ctx) {
    if (!j.is_array() || j.size() != 4) ctx.Fail("expected an array of 4 whole numbers, got " + JsonKind(j));
    int parts[4];
    for (size_t i = 0; i < 4; ++i) {
      FieldReadContext::Scope at(ctx, "[" + std::to_string(i) + "]");
      FieldReader<int>::Read(parts[i], j[i], ctx);
      if (parts[i] > game::kMaxGridCells || parts[i] < -game::kMaxGridCells)
        ctx.Fail(std::to_string(parts[i]) + " is beyond the limit of " + std::to_string(game::kMaxGridCells) +
                 " grid cells");
    }
    v = {parts[0], parts[1], parts[2], parts[3]};
  }
};

ENGINE_ENUM_NAMES(game::PathOffsetType, {"None", 0}, {"X", 1}, {"Y", 2})

namespace game {

// A movement path handed to an enemy's trees. For formation groups the
// waypoints' x and y are grid cells until the spawner converts them.
struct EnemyPath : engine::Reflectable {
  ENGINE_CLASS(EnemyPath, engine::Reflectable)

  std::vector<engine::Vector3> waypoints;
  bool isLoop = false;
  int resolution = 10;  // samples per segment
  engine::AnimationCurve spdCurve;
  engine::Vector3 spawnMidPos;
  PathOffsetType offsetType = PathOffsetType::None;
  std::string name;

  // A new Catmull-Rom spline through the waypoints, closed when isLoop;
  // none, with an error, when the waypoints or the resolution make no
  // spline.
  std::unique_ptr<CatmullRom> GetPath() const;
  // Copies of the waypoints, the same settings, and a new curve with the
  // same keys.
  std::shared_ptr<EnemyPath> Clone() const;
};

// A single placement of a wave.
struct EnemySingle : engine::Reflectable {
  ENGINE_CLASS(EnemySingle, engine::Reflectable)

  engine::Ref<engine::GameObject> prefab;  // what to spawn
  Vector2Int coord;                         // the grid cell
  engine::Vector3 position;                 // local position inside an enemy group
  float delay = 0;                          // extra spawn delay, seconds
  int enemyCount = 1;                       // enemies the wave counts for it
  float enemySize = 1;                      // how far a margin cell is pushed out, world units
  std::vector<NamedVariable> varList;       // designer-set; the spawner does not read it

  // --- Grid arithmetic shared by every spawn ---
  static engine::Vector3 CoordToViewport(Vector2Int coord, Vector2Int gridSize, Vector2Int marginSize);
  static engine::Vector3 CoordToViewport(engine::Vector2 coord, Vector2Int gridSize, Vector2Int marginSize);
  static engine::Vector3 CoordToPosition(Vector2Int coord, Vector2Int gridSize, Vector2Int marginSize, float radius);
  static engine::Vector3 CoordToPosition(engine::Vector2 coord, Vector2Int gridSize, Vector2Int marginSize,
                                         float radius);
  static float GetSpawnDelay(Vector2Int coord, Vector2Int gridSize, Vector2Int marginSize);

  // The same for this placement's cell (radius enemySize; delay plus the
  // cell's delay).
  engine::Vector3 CoordToViewport(Vector2Int gridSize, Vector2Int marginSize) const;
  engine::Vector3 CoordToPosition(Vector2Int gridSize, Vector2Int marginSize) const;
  float GetSpawnDelay(Vector2Int gridSize, Vector2Int marginSize) const;
};

}  // namespace game

// An EnemySingle's fields, and its enemyCount within 0 .. kMaxGroupEnemies.
template <>
struct engine::FieldReader<game::EnemySingle> {
  static void Read(game::EnemySingle& v, const nlohmann::json& j, FieldReadContext& ctx);
};
// A list of placements (a wave's or an enemy group's) of at most
// kMaxWaveEntries, counted before any is read.
template <>
struct engine::FieldReader<std::vector<game::EnemySingle>> {
  static void Read(std::vector<game::EnemySingle>& v, const nlohmann::json& j, FieldReadContext& ctx);
};

namespace game {

// The spawner's layout of formation groups.
class SpawnGrid {
 public:
  // One (x, y, delay) entry per member of the group, in spawn order: world
  // x and y on the play plane and the spawn delay in seconds. The group's
  // chapter-scaled count decides the number of entries. path becomes a
  // clone of the group's path with its waypoints turned into world
  // positions (none when the group has none).
  //
  // The rectangle's corner cells A = (x, y) and B = (x + width − 1,
  // y + height − 1) give the world extents (radius 1) and the delay range
  // (each corner's delay × delayScale); entry i has t = i / (count − 1) (0
  // for a single member):
  //   Random        x random in the extents, y and delay along t
  //   RandomColumn  one random x for the whole group, y and delay along t
  //   Even, OneColumn, TwoColumns  rows of nc members (nc from the
  //                 rectangle's shape, 1 or 2), rows spread from the first
  //                 corner to the second, members across the row (one
  //                 member centred)
  //   Slash, SlashH the diagonal from A to B; BackSlash mirrored in x;
  //                 BackSlashH mirrored in y
  //   QuickWaveByTime  all at A, 0.2 s apart
  //   QuickWaveByRect  lanes of the rectangle filled one after another
  //                 (rows for top groups, columns for side groups), the
  //                 step widened for the last, partly filled lane
  //   other         no entries and an error
  // A rectangle without cells is laid out on its corner cell, with an error.
  static std::vector<engine::Vector3> GetSpawnPosListAndPath(const GroupWave& groupWave, Vector2Int gridSize,
                                                             Vector2Int marginSize, std::shared_ptr<EnemyPath>& path,
                                                             float delayScale);
  // The same into `list` (cleared first), keeping its storage.
  static void GetSpawnPosListAndPath(const GroupWave& groupWave, Vector2Int gridSize, Vector2Int marginSize,
                                     std::shared_ptr<EnemyPath>& path, float delayScale,
                                     std::vector<engine::Vector3>& list);
};

}  // namespace game
