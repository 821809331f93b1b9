/*
 * Turns a group's rectangle of grid cells into spawn positions and start delays. A cell becomes a
 * viewport point and then a world position, and cells in the margin are pushed off the screen and
 * given extra delay by their distance from the inner cells. GetSpawnPosListAndPath converts two
 * opposite corner cells this way and spreads the enemies between them as the formation asks; in
 * each entry x and y are the position and z is the delay. The group's path is cloned and converted
 * to world positions with the same mapping. The readers at the end limit the counts that data may
 * ask for.
 */
#include "run/spawn_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

#include "engine/engine.h"
#include "engine/log.h"
#include "run/wave_limits.h"
#include "run/wave_notation.h"
#include "stage/spline.h"

namespace game {

ENGINE_DEFINE_CLASS(EnemyPath, "EnemyPath") {
  c.Field("waypoints", &EnemyPath::waypoints);
  c.Field("isLoop", &EnemyPath::isLoop);
  c.Field("resolution", &EnemyPath::resolution);
  c.Field("spdCurve", &EnemyPath::spdCurve);
  c.Field("spawnMidPos", &EnemyPath::spawnMidPos);
  c.Field("offsetType", &EnemyPath::offsetType);
  c.Field("name", &EnemyPath::name);
}

ENGINE_DEFINE_CLASS(EnemySingle, "EnemySingle") {
  c.Field("prefab", &EnemySingle::prefab);
  c.Field("coord", &EnemySingle::coord);
  c.Field("position", &EnemySingle::position);
  c.Field("delay", &EnemySingle::delay);
  c.Field("enemyCount", &EnemySingle::enemyCount);
  c.Field("enemySize", &EnemySingle::enemySize);
  c.Field("varList", &EnemySingle::varList);
}

namespace {

using engine::Vector2;
using engine::Vector3;
using engine::mathf::CeilToInt;
using engine::mathf::Clamp01;
using engine::mathf::Lerp;

std::string Cells(Vector2Int v) { return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ")"; }

// The viewport point of a cell given by its (whole or fractional) column and
// row.
Vector3 ViewportOf(float x, float y, Vector2Int gridSize, Vector2Int marginSize) {
  // Grid sizes are data: the arithmetic on them is done in 64 bits.
  const int64_t gx = gridSize.x, gy = gridSize.y, mx = marginSize.x, my = marginSize.y;
  // There is one gap more than there are inner cells. A grid 10 wide with a margin of 2 has inner
  // columns 2 to 7 and 7 gaps, which puts them at 1/7 to 6/7 of the width.
  const int64_t columns = gx - 2 * mx + 1;
  // Rows have a margin at the top only, so it is subtracted once. With 8 rows and a margin of 2,
  // rows 2 to 7 lie at 6/7 down to 1/7 of the height.
  const int64_t rows = gy - my + 1;
  if (columns <= 0 || rows <= 0)
    engine::LogError("spawn grid " + Cells(gridSize) + " has no inner cells inside its margin " + Cells(marginSize) +
                     "; its cells sit at the centre of the screen");
  // Clamping puts every margin column on the screen edge: in the 10-wide example columns 0 and 1
  // both give 0, columns 8 and 9 both give 1. The 0.5 avoids dividing by zero or a negative count.
  const float vx = columns > 0 ? Clamp01((x - static_cast<float>(mx) + 1) / static_cast<float>(columns)) : 0.5f;
  const float vy = rows > 0 ? Clamp01(1 - (y - static_cast<float>(my) + 1) / static_cast<float>(rows)) : 0.5f;
  return {vx, vy, 1};
}

Vector3 PositionOf(float x, float y, Vector2Int gridSize, Vector2Int marginSize, float radius) {
  Vector3 pos = MyUtils::MaxViewportToWorldPoint(ViewportOf(x, y, gridSize, marginSize), 0);
  // Margin cells come out of the clamping exactly on the edge, so the radius moves them outwards
  // from there. A cell in both a side and the top margin is moved on both axes.
  const float mx = static_cast<float>(marginSize.x);
  if (x < mx)
    pos.x -= radius;
  else if (x >= static_cast<float>(gridSize.x) - mx)
    pos.x += radius;
  if (y < static_cast<float>(marginSize.y)) pos.y += radius;
  return pos;
}

float RandomBetween(float a, float b) {
  // Without a current engine there is no random source, and the first bound is returned.
  engine::Engine* e = engine::Engine::Current();
  return e ? e->random().Range(a, b) : a;
}

float Fraction(int64_t i, int64_t n) { return n <= 1 ? 0.f : static_cast<float>(i) / static_cast<float>(n - 1); }

}  // namespace

// --- EnemyPath ----------------------------------------------------------------

std::unique_ptr<CatmullRom> EnemyPath::GetPath() const {
  // An exception from the spline's constructor is turned into a log entry and a null result, so
  // callers have to test the pointer.
  try {
    return std::make_unique<CatmullRom>(waypoints, resolution, isLoop);
  } catch (const std::exception& e) {
    engine::LogError("path \"" + name + "\" makes no spline: " + e.what());
    return nullptr;
  }
}

std::shared_ptr<EnemyPath> EnemyPath::Clone() const {
  auto copy = std::make_shared<EnemyPath>();
  copy->waypoints = waypoints;
  copy->isLoop = isLoop;
  copy->resolution = resolution;
  copy->name = name;
  copy->spawnMidPos = spawnMidPos;
  copy->offsetType = offsetType;
  // The curve is rebuilt from its keys, so the keys are all that the copy takes over from it.
  copy->spdCurve = engine::AnimationCurve(spdCurve.keys());
  return copy;
}

// --- EnemySingle --------------------------------------------------------------

Vector3 EnemySingle::CoordToViewport(Vector2Int coord, Vector2Int gridSize, Vector2Int marginSize) {
  return ViewportOf(static_cast<float>(coord.x), static_cast<float>(coord.y), gridSize, marginSize);
}

Vector3 EnemySingle::CoordToViewport(Vector2 coord, Vector2Int gridSize, Vector2Int marginSize) {
  return ViewportOf(coord.x, coord.y, gridSize, marginSize);
}

Vector3 EnemySingle::CoordToPosition(Vector2Int coord, Vector2Int gridSize, Vector2Int marginSize, float radius) {
  return PositionOf(static_cast<float>(coord.x), static_cast<float>(coord.y), gridSize, marginSize, radius);
}

Vector3 EnemySingle::CoordToPosition(Vector2 coord, Vector2Int gridSize, Vector2Int marginSize, float radius) {
  return PositionOf(coord.x, coord.y, gridSize, marginSize, radius);
}

float EnemySingle::GetSpawnDelay(Vector2Int coord, Vector2Int gridSize, Vector2Int marginSize) {
  const int64_t gx = gridSize.x, mx = marginSize.x, my = marginSize.y, x = coord.x, y = coord.y;
  // The margin cell next to the inner cells waits 0 seconds and each cell further out adds 0.5.
  // With a margin of 2, column 1 gives 0 and column 0 gives 0.5; in a grid 10 wide, column 8 gives
  // 0 and column 9 gives 0.5. Columns are tested first, so a corner cell waits by its column
  // alone.
  if (x < mx) return static_cast<float>(mx - x - 1) * 0.5f;
  if (x >= gx - mx) return static_cast<float>(x - (gx - mx)) * 0.5f;
  if (y < my) return static_cast<float>(my - y - 1) * 0.5f;
  return 0;
}

Vector3 EnemySingle::CoordToViewport(Vector2Int gridSize, Vector2Int marginSize) const {
  return CoordToViewport(coord, gridSize, marginSize);
}

Vector3 EnemySingle::CoordToPosition(Vector2Int gridSize, Vector2Int marginSize) const {
  // The placement's enemySize serves as the radius that moves it off the screen.
  return CoordToPosition(coord, gridSize, marginSize, enemySize);
}

float EnemySingle::GetSpawnDelay(Vector2Int gridSize, Vector2Int marginSize) const {
  // The placement's own delay is added to the one its cell implies.
  return delay + GetSpawnDelay(coord, gridSize, marginSize);
}

// --- Formations ---------------------------------------------------------------

std::vector<Vector3> SpawnGrid::GetSpawnPosListAndPath(const GroupWave& groupWave, Vector2Int gridSize,
                                                       Vector2Int marginSize, std::shared_ptr<EnemyPath>& path,
                                                       float delayScale) {
  std::vector<Vector3> list;
  GetSpawnPosListAndPath(groupWave, gridSize, marginSize, path, delayScale, list);
  return list;
}

void SpawnGrid::GetSpawnPosListAndPath(const GroupWave& groupWave, Vector2Int gridSize, Vector2Int marginSize,
                                       std::shared_ptr<EnemyPath>& path, float delayScale,
                                       std::vector<Vector3>& list) {
  // Clearing keeps the vector's capacity, so a caller that passes the same list again reuses its
  // storage.
  list.clear();
  RectInt rect = groupWave.rect;
  if (rect.width <= 0 || rect.height <= 0) {
    engine::LogError("group rectangle (" + std::to_string(rect.x) + ", " + std::to_string(rect.y) + ", " +
                     std::to_string(rect.width) + ", " + std::to_string(rect.height) +
                     ") has no cells; its group is laid out on its corner cell");
    // From here on width and height are at least 1, which the divisions by them below rely on.
    rect.width = std::max(rect.width, 1);
    rect.height = std::max(rect.height, 1);
  }
  // The far corner in 64 bits, saturated: a rectangle at the int limits
  // has its far corner at the limit.
  auto farCell = [](int from, int cells) {
    // The far cell belongs to the rectangle, hence the minus 1: from 4 with 3 cells ends at 6.
    const int64_t v = int64_t{from} + cells - 1;
    return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  };
  const Vector2Int a{rect.x, rect.y};
  const Vector2Int b{farCell(rect.x, rect.width), farCell(rect.y, rect.height)};
  // Corners in the margin are moved out by a fixed radius of 1, whatever the size of the group's
  // enemies.
  const Vector3 pa = EnemySingle::CoordToPosition(a, gridSize, marginSize, 1);
  const Vector3 pb = EnemySingle::CoordToPosition(b, gridSize, marginSize, 1);
  const float da = EnemySingle::GetSpawnDelay(a, gridSize, marginSize) * delayScale;
  const float db = EnemySingle::GetSpawnDelay(b, gridSize, marginSize) * delayScale;
  // Each axis and the delay are sorted on their own, so a minimum need not come from corner a.
  // Rows count downwards on the screen, so minY belongs to the rectangle's lowest row, and
  // formations that climb from it give that row the shortest delay.
  const float minX = std::min(pa.x, pb.x), maxX = std::max(pa.x, pb.x);
  const float minY = std::min(pa.y, pb.y), maxY = std::max(pa.y, pb.y);
  const float minD = std::min(da, db), maxD = std::max(da, db);

  int count = groupWave.GetCount();
  // Read data holds at most kMaxGroupEnemies, which chapter scaling can
  // raise by less than half; a group made in code past that is refused.
  if (count > 2 * kMaxGroupEnemies) {
    engine::LogError("a group of " + std::to_string(count) + " enemies is more than the " +
                     std::to_string(2 * kMaxGroupEnemies) + " one group may spawn; none are spawned");
    // A refused group gets an empty list, but its path is still prepared below.
    count = 0;
  }
  if (count > 0) {
    list.reserve(static_cast<size_t>(count));
    // Picks columns so that the spacing follows the rectangle's shape: 12 enemies in 4 by 3 cells
    // give the root of 12 × 4 / 3, which is 4 columns, and so 3 rows. The clamp keeps at least one
    // column and no more columns than enemies.
    const int evenColumns = std::clamp(
        engine::mathf::RoundToInt(std::sqrt(static_cast<float>(count) * static_cast<float>(rect.width) /
                                            static_cast<float>(rect.height))),
        1, count);
    auto evenRows = [&](int nc) {
      // Rounding up makes room for a partly filled last row: 10 enemies in 4 columns stand as 4, 4
      // and 2. That row keeps the column spacing and fills from minX. All enemies of a row share
      // one height and delay, and a single column stands in the middle.
      const int rows = CeilToInt(static_cast<float>(count) / static_cast<float>(nc));
      int placed = 0;
      for (int r = 0; r < rows; ++r) {
        const float tr = Fraction(r, rows);
        const float y = Lerp(minY, maxY, tr), d = Lerp(minD, maxD, tr);
        for (int j = 0; j < nc && placed < count; ++j, ++placed)
          list.push_back({Lerp(minX, maxX, nc < 2 ? 0.5f : Fraction(j, nc)), y, d});
      }
    };
    switch (groupWave.formation) {
      case EFormationType::Random:
        for (int i = 0; i < count; ++i) {
          const float t = Fraction(i, count);
          // Only x is random; the heights and delays are spread evenly, so the enemies still
          // arrive in order from bottom to top.
          list.push_back({RandomBetween(minX, maxX), Lerp(minY, maxY, t), Lerp(minD, maxD, t)});
        }
        break;
      case EFormationType::RandomColumn: {
        // Drawn once before the loop, so the whole group shares one column.
        const float x = RandomBetween(minX, maxX);
        for (int i = 0; i < count; ++i) {
          const float t = Fraction(i, count);
          list.push_back({x, Lerp(minY, maxY, t), Lerp(minD, maxD, t)});
        }
        break;
      }
      case EFormationType::Even:
        evenRows(evenColumns);
        break;
      case EFormationType::OneColumn:
        evenRows(1);
        break;
      case EFormationType::TwoColumns:
        // Two columns have the fractions 0 and 1, so they stand on the rectangle's left and right
        // edges.
        evenRows(2);
        break;
      case EFormationType::Slash:
      case EFormationType::SlashH:
        for (int i = 0; i < count; ++i) {
          const float t = Fraction(i, count);
          list.push_back({Lerp(minX, maxX, t), Lerp(minY, maxY, t), Lerp(minD, maxD, t)});
        }
        break;
      case EFormationType::BackSlash:
        for (int i = 0; i < count; ++i) {
          const float t = Fraction(i, count);
          // Runs from the lower right to the upper left as the delay grows. BackSlashH uses the
          // same line from the other end, so its upper left enemy comes first.
          list.push_back({Lerp(minX, maxX, 1 - t), Lerp(minY, maxY, t), Lerp(minD, maxD, t)});
        }
        break;
      case EFormationType::BackSlashH:
        for (int i = 0; i < count; ++i) {
          const float t = Fraction(i, count);
          list.push_back({Lerp(minX, maxX, t), Lerp(minY, maxY, 1 - t), Lerp(minD, maxD, t)});
        }
        break;
      case EFormationType::QuickWaveByTime:
        // All enemies start at the same point, 0.2 seconds apart: the fifth comes 0.8 seconds
        // after the first. maxD plays no part here.
        for (int i = 0; i < count; ++i) list.push_back({minX, minY, minD + static_cast<float>(i) * 0.2f});
        break;
      case EFormationType::QuickWaveByRect: {
        // Lanes filled one after another; the step widens for the last,
        // partly filled lane and is never reset within the group.
        const bool sideLanes = rect.y > marginSize.y;
        const int laneLength = sideLanes ? rect.height : rect.width;
        const int lanes = CeilToInt(static_cast<float>(count) / static_cast<float>(laneLength));
        int64_t step = 1;  // in 64 bits: it only grows, by up to a lane's length per lane
        int placed = 0;
        for (int j = 0; j < lanes; ++j) {
          // A single lane has no span to spread over, so a column lane goes to the middle and a
          // row lane to minY.
          const float tj = lanes == 1 ? (sideLanes ? 0.5f : 0.f) : static_cast<float>(j) / static_cast<float>(lanes - 1);
          const float across = sideLanes ? Lerp(minX, maxX, tj) : Lerp(minY, maxY, tj);
          const float d = Lerp(minD, maxD, tj);
          const int remaining = count - placed;
          // Take 10 enemies in lanes of 4: the third lane has 2 left, the step grows by (4 - 2) /
          // (2 - 1) to 3, and they take cells 0 and 3. Division rounds down, so the last enemy
          // still fits in the lane. A lone enemy keeps the step, since remaining - 1 would be
          // zero.
          if (remaining < laneLength && remaining > 1) step += (laneLength - remaining) / (remaining - 1);
          for (int64_t s = 0; s < laneLength && placed < count; s += step, ++placed) {
            if (sideLanes) {
              list.push_back({across, Lerp(minY, maxY, laneLength < 2 ? 0.f : Fraction(s, laneLength)), d});
            } else {
              list.push_back({Lerp(minX, maxX, laneLength < 2 ? 0.5f : Fraction(s, laneLength)), across, d});
            }
          }
        }
        break;
      }
      default:
        // An unknown formation leaves the list empty, while the path below is still prepared.
        engine::LogError("invalid popcorn formation " + FormationName(groupWave.formation));
        break;
    }
  }

  if (!groupWave.path) {
    // The caller's pointer is reset, so a path from an earlier call does not stay attached to a
    // group that has none.
    path = nullptr;
    return;
  }
  // The conversion below overwrites the waypoints, so it works on a copy; on the group's own path
  // a second call would convert world positions as if they were cells.
  path = groupWave.path->Clone();
  for (Vector3& waypoint : path->waypoints)
    waypoint = EnemySingle::CoordToPosition(Vector2{waypoint.x, waypoint.y}, gridSize, marginSize, 0);
  path->spawnMidPos = (pa + pb) / 2;
  // The group's centre cell decides the offset: in a side margin Y, otherwise in the top margin X,
  // elsewhere none. In a grid 10 wide with a margin of 2, columns 7 to 9 have their centre at 8
  // and give Y.
  const int64_t centreX = (int64_t{a.x} + b.x) / 2, centreY = (int64_t{a.y} + b.y) / 2;
  if (centreX < marginSize.x || centreX >= int64_t{gridSize.x} - marginSize.x)
    path->offsetType = PathOffsetType::Y;
  else if (centreY < marginSize.y)
    path->offsetType = PathOffsetType::X;
  else
    path->offsetType = PathOffsetType::None;
}

}  // namespace game

void engine::FieldReader<game::EnemySingle>::Read(game::EnemySingle& v, const nlohmann::json& j,
                                                   FieldReadContext& ctx) {
  ReadFields(&v, game::EnemySingle::StaticClass(), j, ctx);
  if (v.enemyCount < 0 || v.enemyCount > game::kMaxGroupEnemies) {
    // The scope names the field, so the failure can be traced to enemyCount within its placement.
    FieldReadContext::Scope at(ctx, "enemyCount");
    ctx.Fail(std::to_string(v.enemyCount) + " is outside 0 .. " + std::to_string(game::kMaxGroupEnemies) + " enemies");
  }
}

void engine::FieldReader<std::vector<game::EnemySingle>>::Read(std::vector<game::EnemySingle>& v,
                                                                const nlohmann::json& j, FieldReadContext& ctx) {
  if (!j.is_array()) ctx.Fail("expected an array, got " + JsonKind(j));
  // Both checks stand ahead of the resize, which makes one EnemySingle for each element of the
  // array.
  if (j.size() > game::kMaxWaveEntries)
    ctx.Fail(std::to_string(j.size()) + " placements are more than the " + std::to_string(game::kMaxWaveEntries) +
             " allowed");
  // Clearing before the resize makes every entry start from its defaults, so a placement that
  // leaves out a field does not inherit a value from the vector's earlier content.
  v.clear();
  v.resize(j.size());
  for (size_t i = 0; i < j.size(); ++i) {
    FieldReadContext::Scope at(ctx, "[" + std::to_string(i) + "]");
    FieldReader<game::EnemySingle>::Read(v[i], j[i], ctx);
  }
}
