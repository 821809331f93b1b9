/*
 * Checks how enemy groups on a cell grid become spawn positions, start delays and path copies.
 * Cells go through EnemySingle to viewport and then world positions, and SpawnGrid arranges a
 * group's members between the corner cells of its rectangle. In a returned layout x and y are
 * world positions while z holds the member's delay in seconds. The fixture sets up an engine with
 * a camera rig before any conversion runs, and most expected values are built from the same
 * single-cell conversion, which the first tests pin down on its own.
 */
#include "run/spawn_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/entity_rows.h"
#include "core/my_utils.h"
#include "core/save_data.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "run/wave_limits.h"
#include "run/wave_notation.h"
#include "stage/camera_controller.h"
#include "stage/spline.h"
#include "support/camera_rig.h"

namespace {

using engine::Vector2;
using engine::Vector3;
using game::EFormationType;
using game::EnemySingle;
using game::GroupWave;
using game::RectInt;
using game::SpawnGrid;
using game::Vector2Int;

// With this grid and margin the inner columns are 2 to 10 and the inner rows 3 to 19. The column
// margin lies on both sides, but the row margin only at the top, so the last row, 19, is still an
// inner one.
constexpr Vector2Int kGrid{13, 20};
constexpr Vector2Int kMargin{2, 3};
constexpr float kTol = 1e-4f;

// For a layout entry the z compared here is a delay, so a wrong start time fails just like a wrong
// place.
void ExpectNear(Vector3 actual, Vector3 expected) {
  EXPECT_NEAR(actual.x, expected.x, kTol);
  EXPECT_NEAR(actual.y, expected.y, kTol);
  EXPECT_NEAR(actual.z, expected.z, kTol);
}

// A level's cameras: the main camera with its controller and the utility
// camera through whose viewport cells become positions.
struct SpawnGridTest : ::testing::Test {
  engine::Engine e;
  engine::LogCapture log;

  // World and Cell are handed no camera, so the rig has to stand before the first of them is
  // called. Building it in the constructor, after the engine member, ensures that for each test
  // body.
  SpawnGridTest() { testing_support::MakeCameraRig(e); }

  static Vector3 World(Vector3 viewport) { return game::MyUtils::MaxViewportToWorldPoint(viewport, 0); }
  // The default radius of 1 matters for layouts: Group leaves the enemy size at GroupWave's own
  // default, and the expected margin positions agree with it only while that size pushes cells out
  // by 1.
  static Vector3 Cell(int x, int y, float radius = 1) {
    return EnemySingle::CoordToPosition(Vector2Int{x, y}, kGrid, kMargin, radius);
  }

  GroupWave Group(RectInt rect, int count, EFormationType formation) {
    GroupWave g;
    g.rect = rect;
    g.count = count;
    g.formation = formation;
    return g;
  }
  // Drops the path result, since these groups carry none. Tests about paths call SpawnGrid
  // themselves.
  std::vector<Vector3> Layout(const GroupWave& g, float delayScale = 1) {
    std::shared_ptr<game::EnemyPath> path;
    return SpawnGrid::GetSpawnPosListAndPath(g, kGrid, kMargin, path, delayScale);
  }
};

TEST_F(SpawnGridTest, InnerColumnsSpreadEvenlyAndMarginCellsSitOnTheEdge) {
  // Nine inner columns share the width with a gap at both ends, so the step is 1 / (9 + 1) = 0.1:
  // column 2 lands at 0.1 and column 10 at 0.9.
  for (int x = 2; x <= 10; ++x)
    EXPECT_NEAR(EnemySingle::CoordToViewport(Vector2Int{x, 5}, kGrid, kMargin).x, 0.1f * static_cast<float>(x - 1),
                1e-6f)
        << "column " << x;
  // Columns in or beyond the margin clamp to the screen edge, however far out they are; the
  // distance shows up only in the delay.
  for (int x : {-3, 0, 1}) EXPECT_FLOAT_EQ(EnemySingle::CoordToViewport(Vector2Int{x, 5}, kGrid, kMargin).x, 0);
  for (int x : {11, 12, 20}) EXPECT_FLOAT_EQ(EnemySingle::CoordToViewport(Vector2Int{x, 5}, kGrid, kMargin).x, 1);
  // Rows: the first inner row near the top, the last near the bottom.
  EXPECT_NEAR(EnemySingle::CoordToViewport(Vector2Int{5, 3}, kGrid, kMargin).y, 1 - 1.f / 18, 1e-6f);
  // Seventeen inner rows give a step of 1/18. Viewport y grows upwards while rows count downwards,
  // so row 3 is at 17/18 and row 19 at 1/18.
  EXPECT_NEAR(EnemySingle::CoordToViewport(Vector2Int{5, 19}, kGrid, kMargin).y, 1.f / 18, 1e-6f);
  EXPECT_FLOAT_EQ(EnemySingle::CoordToViewport(Vector2Int{5, 2}, kGrid, kMargin).y, 1);
  EXPECT_FLOAT_EQ(EnemySingle::CoordToViewport(Vector2Int{5, -4}, kGrid, kMargin).y, 1);
  EXPECT_FLOAT_EQ(EnemySingle::CoordToViewport(Vector2Int{5, 3}, kGrid, kMargin).z, 1);
  // Fractional cells follow the same line.
  EXPECT_NEAR(EnemySingle::CoordToViewport(Vector2{2.5f, 3}, kGrid, kMargin).x, 0.15f, 1e-6f);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

TEST_F(SpawnGridTest, MarginCellsArePushedOutAndSpawnLaterFurtherOut) {
  // The edge point is taken at the cell's own height, so the only difference left to check is the
  // sideways push by the radius.
  const Vector3 leftEdge = World({0, EnemySingle::CoordToViewport(Vector2Int{1, 5}, kGrid, kMargin).y, 1});
  ExpectNear(Cell(1, 5, 2), leftEdge - Vector3{2, 0, 0});
  ExpectNear(Cell(0, 5, 2), leftEdge - Vector3{2, 0, 0});  // same place, later
  const Vector3 rightEdge = World({1, EnemySingle::CoordToViewport(Vector2Int{11, 5}, kGrid, kMargin).y, 1});
  ExpectNear(Cell(11, 5, 2), rightEdge + Vector3{2, 0, 0});
  ExpectNear(Cell(5, 0, 2), World(EnemySingle::CoordToViewport(Vector2Int{5, 0}, kGrid, kMargin)) + Vector3{0, 2, 0});
  // A corner is pushed both ways.
  ExpectNear(Cell(0, 0, 1), World({0, 1, 1}) + Vector3{-1, 1, 0});
  // An inner cell ignores the radius: even with 3 it stays at its plain viewport position.
  ExpectNear(Cell(5, 5, 3), World(EnemySingle::CoordToViewport(Vector2Int{5, 5}, kGrid, kMargin)));

  struct Row {
    Vector2Int cell;
    float delay;
  };
  // Each cell beyond the margin cell nearest the screen adds half a second. Row 2 gives 0 and row
  // -1, three further, gives 1.5. In the corners the column's value is the result: {0,0} gives 0.5
  // although row 0 alone gives 1, and {12,-3} also gives 0.5.
  const Row rows[] = {{{1, 5}, 0},  {{0, 5}, 0.5f}, {{-1, 5}, 1},  {{11, 5}, 0}, {{12, 5}, 0.5f},
                      {{5, 2}, 0},  {{5, 1}, 0.5f}, {{5, -1}, 1.5f}, {{5, 3}, 0}, {{5, 19}, 0},
                      {{0, 0}, 0.5f}, {{12, -3}, 0.5f}};
  for (const Row& r : rows)
    EXPECT_FLOAT_EQ(EnemySingle::GetSpawnDelay(r.cell, kGrid, kMargin), r.delay) << r.cell.x << "," << r.cell.y;

  EnemySingle single;
  single.coord = {0, 5};
  single.delay = 0.25f;
  single.enemySize = 2;
  // The enemy's own delay is added to that of its cell: 0.25 + 0.5 for column 0. The position
  // takes enemySize as the radius of the push.
  EXPECT_FLOAT_EQ(single.GetSpawnDelay(kGrid, kMargin), 0.75f);
  ExpectNear(single.CoordToPosition(kGrid, kMargin), Cell(0, 5, 2));
}

TEST_F(SpawnGridTest, AGridWithoutInnerCellsGivesTheCentreAndAnError) {
  // Margins that eat up the grid leave a negative number of inner cells, here 0 - 2 = -2 columns.
  // Both axes then fall back to 0.5, so callers still get a usable point.
  Vector3 v = EnemySingle::CoordToViewport(Vector2Int{0, 0}, {0, 0}, {1, 1});
  EXPECT_FLOAT_EQ(v.x, 0.5f);
  EXPECT_FLOAT_EQ(v.y, 0.5f);
  v = EnemySingle::CoordToViewport(Vector2Int{3, 1}, {4, 4}, {3, 5});
  EXPECT_FLOAT_EQ(v.x, 0.5f);
  EXPECT_FLOAT_EQ(v.y, 0.5f);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "has no inner cells"));
}

TEST_F(SpawnGridTest, EvenSpreadsAOneRowGroupAcrossItsRectangle) {
  // 3 × 1 in the top margin: nc = RoundToInt(sqrt(9)) = 3, one row.
  auto list = Layout(Group({5, 1, 3, 1}, 3, EFormationType::Even));
  ASSERT_EQ(list.size(), 3u);
  // The corner cells are columns 5 and 7, so the three members fall at 0, 1/2 and 1 of the way,
  // which is one on each column.
  const Vector3 a = Cell(5, 1), b = Cell(7, 1);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(list[i].x, a.x + (b.x - a.x) * static_cast<float>(i) / 2, kTol);
    EXPECT_NEAR(list[i].y, a.y, kTol);
    EXPECT_FLOAT_EQ(list[i].z, 0.5f);  // row 1 of the top margin: one cell out
  }
}

TEST_F(SpawnGridTest, EvenFillsRowsFromTheLowerCornerAndCentresASingleMember) {
  // 2 × 2, 3 members: nc = RoundToInt(sqrt(3)) = 2, two rows.
  auto list = Layout(Group({5, 0, 2, 2}, 3, EFormationType::Even));
  ASSERT_EQ(list.size(), 3u);
  const Vector3 top = Cell(5, 0), bottom = Cell(6, 1);
  // World y points up, so the lower row gives minY. Both rows lie in the top margin and share one
  // height, which leaves the delay to tell them apart: 0.5 for row 1 and 1.0 for row 0.
  const float minX = top.x, maxX = bottom.x, minY = bottom.y, maxY = top.y;
  ExpectNear(list[0], {minX, minY, 0.5f});
  ExpectNear(list[1], {maxX, minY, 0.5f});
  ExpectNear(list[2], {minX, maxY, 1.0f});

  // A row with one member has no spacing to divide by, so the member goes to the middle of the
  // extent instead of its left end.
  auto one = Layout(Group({5, 1, 3, 1}, 1, EFormationType::Even));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_NEAR(one[0].x, (Cell(5, 1).x + Cell(7, 1).x) / 2, kTol);

  auto column = Layout(Group({5, 1, 3, 1}, 2, EFormationType::OneColumn));
  ASSERT_EQ(column.size(), 2u);
  EXPECT_NEAR(column[0].x, column[1].x, kTol);
  auto two = Layout(Group({5, 0, 3, 3}, 3, EFormationType::TwoColumns));
  ASSERT_EQ(two.size(), 3u);
  EXPECT_NEAR(two[0].y, two[1].y, kTol);
  EXPECT_NEAR(two[2].x, two[0].x, kTol);  // the second row starts at the left again
}

TEST_F(SpawnGridTest, SlashesLayTheDiagonalAndBackSlashesMirrorIt) {
  // The corner cells are (3,0) and (6,4). The rectangle crosses from margin to inner rows so that
  // both height and delay change along the diagonal.
  const RectInt rect{3, 0, 4, 5};  // from the top margin down into the screen
  const int n = 4;
  auto slash = Layout(Group(rect, n, EFormationType::Slash));
  auto slashH = Layout(Group(rect, n, EFormationType::SlashH));
  auto back = Layout(Group(rect, n, EFormationType::BackSlash));
  auto backH = Layout(Group(rect, n, EFormationType::BackSlashH));
  ASSERT_EQ(slash.size(), 4u);
  ASSERT_EQ(back.size(), 4u);
  ASSERT_EQ(backH.size(), 4u);
  for (size_t i = 0; i < 4; ++i) ExpectNear(slash[i], slashH[i]);
  // The same diagonal in opposite orders: the delays run opposite along it.
  for (size_t i = 0; i < 4; ++i) {
    // Entry i of one form sits where entry 3 - i of the other does, yet both have the same delay
    // at the same index. The entry at the lower right is therefore first in one form and last in
    // the other.
    const size_t j = 3 - i;
    EXPECT_NEAR(back[i].x, backH[j].x, kTol);
    EXPECT_NEAR(back[i].y, backH[j].y, kTol);
    EXPECT_NEAR(back[i].z, backH[i].z, kTol);
  }
  // BackSlash begins at the lower right with the shortest delay and climbs to the upper left;
  // BackSlashH starts at the upper left.
  EXPECT_LT(back[0].z, back[3].z);
  EXPECT_GT(back[0].x, back[3].x);
  EXPECT_LT(back[0].y, back[3].y);
  EXPECT_LT(backH[0].x, backH[3].x);
  EXPECT_GT(backH[0].y, backH[3].y);

  // A single member sits at t = 0.
  auto single = Layout(Group(rect, 1, EFormationType::Slash));
  ASSERT_EQ(single.size(), 1u);
  // The lower left end is t = 0, so the member takes the smaller x and y and the smaller of the
  // two delays, 0 from row 4.
  const Vector3 a = Cell(3, 0), b = Cell(6, 4);
  ExpectNear(single[0], {std::min(a.x, b.x), std::min(a.y, b.y), 0});  // delays 1 (row 0) and 0 (row 4)
}

TEST_F(SpawnGridTest, QuickWaveByTimeComesFromOnePointAFifthOfASecondApart) {
  // Cell (4,2) has no delay of its own, so z shows the spacing alone: 0, 0.2, 0.4, 0.6 and 0.8.
  auto list = Layout(Group({4, 2, 1, 1}, 5, EFormationType::QuickWaveByTime), 2);
  ASSERT_EQ(list.size(), 5u);
  const Vector3 a = Cell(4, 2);
  for (size_t i = 0; i < 5; ++i) ExpectNear(list[i], {a.x, a.y, 0.2f * static_cast<float>(i)});
}

TEST_F(SpawnGridTest, QuickWaveByRectWidensTheStepForTheLastLane) {
  // 5 in a top lane of width 4: 4, then the last at the row's left end.
  auto five = Layout(Group({4, 1, 4, 2}, 5, EFormationType::QuickWaveByRect));
  ASSERT_EQ(five.size(), 5u);
  const float minX = Cell(4, 1).x, maxX = Cell(7, 1).x;
  const float minY = Cell(4, 2).y, maxY = Cell(4, 1).y;
  // The first lane is filled from row 2, the row nearest the screen, with delay 0; what doesn't
  // fit moves to row 1 and arrives half a second later.
  for (size_t s = 0; s < 4; ++s) ExpectNear(five[s], {minX + (maxX - minX) * static_cast<float>(s) / 3, minY, 0});
  ExpectNear(five[4], {minX, maxY, 0.5f});

  // 7 in width 5: the step grows by (5 − 2) / 1 to 4, so the two go to the ends.
  auto seven = Layout(Group({4, 1, 5, 2}, 7, EFormationType::QuickWaveByRect));
  ASSERT_EQ(seven.size(), 7u);
  const float right = Cell(8, 1).x;
  EXPECT_NEAR(seven[5].x, minX, kTol);
  EXPECT_NEAR(seven[6].x, right, kTol);
  EXPECT_NEAR(seven[6].y, maxY, kTol);

  // Side lanes (below the first inner row) are columns; one lane is centred.
  auto side = Layout(Group({0, 8, 1, 3}, 3, EFormationType::QuickWaveByRect));
  ASSERT_EQ(side.size(), 3u);
  const Vector3 a = Cell(0, 8), b = Cell(0, 10);
  // Members climb the column from row 10 to row 8, and all wait the 0.5 seconds of column 0.
  for (size_t s = 0; s < 3; ++s) {
    EXPECT_NEAR(side[s].x, a.x, kTol);
    EXPECT_NEAR(side[s].y, b.y + (a.y - b.y) * static_cast<float>(s) / 2, kTol);
    EXPECT_FLOAT_EQ(side[s].z, 0.5f);
  }
}

TEST_F(SpawnGridTest, RandomFormationsStayInsideTheExtents) {
  const RectInt rect{3, 0, 5, 5};
  const Vector3 a = Cell(3, 0), b = Cell(7, 4);
  auto random = Layout(Group(rect, 6, EFormationType::Random));
  auto column = Layout(Group(rect, 6, EFormationType::RandomColumn));
  ASSERT_EQ(random.size(), 6u);
  ASSERT_EQ(column.size(), 6u);
  // Only x is random, so it is checked against the extents. Heights are the same in both
  // formations and rise strictly with the index; RandomColumn draws one x for the whole group.
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_GE(random[i].x, a.x - kTol);
    EXPECT_LE(random[i].x, b.x + kTol);
    EXPECT_FLOAT_EQ(column[i].x, column[0].x);
    EXPECT_NEAR(random[i].y, column[i].y, kTol);
    if (i > 0) {
      EXPECT_GT(random[i].y, random[i - 1].y);
    }
  }
}

TEST_F(SpawnGridTest, AnUnknownFormationGivesNothingAndAnError) {
  // The cast makes a value no formation answers to. The group then yields no entries instead of
  // falling back to some other layout.
  auto list = Layout(Group({3, 0, 2, 2}, 4, static_cast<EFormationType>(5)));
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "invalid popcorn formation 5"));
}

TEST_F(SpawnGridTest, ARectangleWithoutCellsIsLaidOutOnItsCornerCell) {
  // What an unknown lane key compiles to, with columns given.
  for (EFormationType f : {EFormationType::QuickWaveByRect, EFormationType::Even, EFormationType::QuickWaveByTime}) {
    // An empty rectangle still counts as its corner cell, so no member is lost and all three share
    // the position of (0,0).
    auto list = Layout(Group({0, 0, 0, 0}, 3, f));
    ASSERT_EQ(list.size(), 3u) << game::FormationName(f);
    for (const Vector3& p : list) {
      EXPECT_NEAR(p.x, Cell(0, 0).x, kTol);
      EXPECT_NEAR(p.y, Cell(0, 0).y, kTol);
    }
  }
  // A negative width still yields both members, while a group of zero members yields an empty
  // list.
  auto negative = Layout(Group({2, 2, -3, 2}, 2, EFormationType::QuickWaveByRect));
  EXPECT_EQ(negative.size(), 2u);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "has no cells"));
  EXPECT_TRUE(Layout(Group({3, 0, 2, 2}, 0, EFormationType::Even)).empty());
}

TEST_F(SpawnGridTest, RectanglesAndGridsAtTheIntLimitsLayOutOnTheScreenEdges) {
  // Sums such as x + width - 1 exceed int at these values, and signed overflow is undefined
  // behaviour. The arithmetic under test has to stay in range and produce finite numbers for each
  // formation listed.
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  const RectInt rects[] = {{kMax, kMax, kMax, kMax}, {kMin, kMin, kMax, kMax}, {kMin, kMax, kMin, kMax},
                           {kMax, kMin, 1, kMax}, {0, 0, kMax, 1}};
  const EFormationType formations[] = {EFormationType::Even, EFormationType::Slash, EFormationType::BackSlashH,
                                       EFormationType::QuickWaveByTime, EFormationType::QuickWaveByRect,
                                       EFormationType::TwoColumns};
  for (const RectInt& r : rects) {
    for (EFormationType f : formations) {
      SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
                   std::to_string(r.height) + " " + game::FormationName(f));
      GroupWave g = Group(r, 3, f);
      // Giving the group a path, even one without waypoints, takes the path half of the call
      // through the same extreme values.
      g.path = std::make_shared<game::EnemyPath>();
      std::shared_ptr<game::EnemyPath> path;
      auto list = SpawnGrid::GetSpawnPosListAndPath(g, kGrid, kMargin, path, 1);
      ASSERT_EQ(list.size(), 3u);
      for (const Vector3& p : list) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
      ASSERT_NE(path, nullptr);
      // The same rectangle on a grid at the int limits.
      auto extreme = SpawnGrid::GetSpawnPosListAndPath(g, {kMax, kMin}, {kMin, kMax}, path, 1);
      EXPECT_EQ(extreme.size(), 3u);
    }
  }
  // The distance from column to margin does not fit an int here either; an overflow could turn up
  // as a negative delay.
  EXPECT_GE(EnemySingle::GetSpawnDelay({kMin, 0}, {kMax, kMax}, {kMax, kMax}), 0.f);
  EXPECT_GE(EnemySingle::GetSpawnDelay({kMax, 0}, {kMin, kMin}, {kMax, 0}), 0.f);
}

// The form that fills a kept list: the same entries and path as the
// returned list, whatever the list held before (longer, shorter, empty).
TEST_F(SpawnGridTest, TheKeptListFormClearsTheListAndGivesTheSameLayout) {
  struct Case {
    RectInt rect;
    int count;
    EFormationType formation;
    size_t heldBefore;
  };
  // The held sizes cover a list that is longer than the result, shorter, or empty. The last two
  // cases produce no entries, so they pass only if the old contents are really removed.
  const Case cases[] = {{{3, 0, 4, 2}, 6, EFormationType::Even, 0},
                        {{3, 0, 4, 2}, 6, EFormationType::Even, 40},
                        {{5, 0, 3, 2}, 3, EFormationType::Slash, 2},
                        {{0, 8, 2, 5}, 5, EFormationType::TwoColumns, 9},
                        {{2, 1, 6, 3}, 12, EFormationType::QuickWaveByRect, 1},
                        {{3, 0, 2, 2}, 0, EFormationType::Even, 5},
                        {{3, 0, 2, 2}, 4, static_cast<EFormationType>(999), 7}};
  std::vector<Vector3> kept;
  for (const Case& c : cases) {
    SCOPED_TRACE(game::FormationName(c.formation) + " count " + std::to_string(c.count) + " over " +
                 std::to_string(c.heldBefore));
    GroupWave g = Group(c.rect, c.count, c.formation);
    g.path = std::make_shared<game::EnemyPath>();
    g.path->waypoints = {{6, 5, 0}, {2, 19, 0}};
    std::shared_ptr<game::EnemyPath> byValue, intoKept;
    const std::vector<Vector3> expected = SpawnGrid::GetSpawnPosListAndPath(g, kGrid, kMargin, byValue, 1.5f);
    // The filler lies far from the expected values, so an entry left over from before would show
    // in the comparison.
    kept.assign(c.heldBefore, Vector3{99, 99, 99});
    SpawnGrid::GetSpawnPosListAndPath(g, kGrid, kMargin, intoKept, 1.5f, kept);
    ASSERT_EQ(kept.size(), expected.size());
    for (size_t i = 0; i < kept.size(); ++i) ExpectNear(kept[i], expected[i]);
    // The path is delivered even for the cases that spawn nobody, so an empty list does not mean a
    // null path.
    ASSERT_NE(intoKept, nullptr);
    ASSERT_EQ(intoKept->waypoints.size(), byValue->waypoints.size());
    for (size_t i = 0; i < intoKept->waypoints.size(); ++i) ExpectNear(intoKept->waypoints[i], byValue->waypoints[i]);
    EXPECT_EQ(intoKept->offsetType, byValue->offsetType);
  }
}

TEST_F(SpawnGridTest, AGroupOfMoreEnemiesThanAnyDataMayHoldSpawnsNoneWithAnError) {
  auto list = Layout(Group({3, 0, 2, 2}, std::numeric_limits<int>::max(), EFormationType::Even));
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "a group of 2147483647 enemies is more than the 4000"));
  // The limit is inclusive: a group of exactly kMaxGroupEnemies is laid out in full, and only a
  // larger one is refused as a whole rather than cut down to the limit.
  EXPECT_EQ(Layout(Group({3, 0, 2, 2}, game::kMaxGroupEnemies, EFormationType::QuickWaveByRect)).size(),
            static_cast<size_t>(game::kMaxGroupEnemies));
}

TEST_F(SpawnGridTest, TheChapterScaledCountDecidesTheEntries) {
  auto* runtime = e.CreateGameObject("RuntimeData")->AddComponent<game::RuntimeData>();
  // Chapter 9 turns the group's 6 into 9 entries, so callers must size things by the returned list
  // and not by the group's count.
  std::vector<game::NamedVariable> cells{{"id", game::EVariableType::Int, "9"}};
  runtime->currChapterData = std::make_shared<game::ChapterData>();
  runtime->currChapterData->Setup(&cells);
  EXPECT_EQ(Layout(Group({3, 0, 3, 2}, 6, EFormationType::Even)).size(), 9u);
}

TEST_F(SpawnGridTest, ThePathIsClonedInWorldPositionsWithItsOffsetSide) {
  auto path = std::make_shared<game::EnemyPath>();
  // Waypoints are written in cell coordinates, fractions allowed, and become world positions only
  // in the copy.
  path->waypoints = {{6, 5, 0}, {6.5f, 10, 0}, {2, 19, 0}};
  path->name = "zigzag";
  path->resolution = 4;
  path->spdCurve = engine::AnimationCurve::Linear(0, 1, 1, 2);

  auto withPath = [&](RectInt rect) {
    GroupWave g = Group(rect, 2, EFormationType::Slash);
    g.path = path;
    std::shared_ptr<game::EnemyPath> out;
    SpawnGrid::GetSpawnPosListAndPath(g, kGrid, kMargin, out, 1);
    return out;
  };
  auto top = withPath({5, 0, 3, 2});
  ASSERT_NE(top, nullptr);
  // Groups may share one path, so each call must hand out its own object; converting in place
  // would treat world positions as cells the next time.
  EXPECT_NE(top, path);
  EXPECT_EQ(top->offsetType, game::PathOffsetType::X);
  EXPECT_EQ(top->name, "zigzag");
  EXPECT_EQ(top->resolution, 4);
  EXPECT_EQ(top->spdCurve.length(), 2);
  ASSERT_EQ(top->waypoints.size(), 3u);
  // Radius 0 means waypoints are not pushed outwards, unlike the spawn cells that make up
  // spawnMidPos.
  ExpectNear(top->waypoints[0], EnemySingle::CoordToPosition(Vector2{6, 5}, kGrid, kMargin, 0));
  ExpectNear(top->waypoints[1], EnemySingle::CoordToPosition(Vector2{6.5f, 10}, kGrid, kMargin, 0));
  ExpectNear(top->spawnMidPos, (Cell(5, 0) + Cell(7, 1)) / 2);
  ExpectNear(path->waypoints[0], {6, 5, 0});  // the group's own path is untouched

  // The side the group enters from picks the axis: X for the top margin, Y for the left or right
  // one, and None for a rectangle inside the screen.
  EXPECT_EQ(withPath({0, 8, 2, 2})->offsetType, game::PathOffsetType::Y);
  EXPECT_EQ(withPath({11, 8, 2, 2})->offsetType, game::PathOffsetType::Y);
  EXPECT_EQ(withPath({5, 6, 2, 2})->offsetType, game::PathOffsetType::None);

  // Starts from a non-null pointer to show that a group without a path resets the output, so a
  // caller reusing the variable can't keep the previous group's path.
  std::shared_ptr<game::EnemyPath> none = path;
  SpawnGrid::GetSpawnPosListAndPath(Group({5, 0, 3, 2}, 2, EFormationType::Slash), kGrid, kMargin, none, 1);
  EXPECT_EQ(none, nullptr);

  auto spline = top->GetPath();
  ASSERT_NE(spline, nullptr);
  // Three waypoints make two segments, each with the 4 points of the resolution. A single waypoint
  // makes no segment, so the result is null and an error is logged.
  EXPECT_EQ(spline->NumPoints(), 2 * 4);
  game::EnemyPath shortPath;
  shortPath.waypoints = {{0, 0, 0}};
  EXPECT_EQ(shortPath.GetPath(), nullptr);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "makes no spline"));
}

}  // namespace
