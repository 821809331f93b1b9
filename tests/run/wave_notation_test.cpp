/*
 * Compiles short text lines into groups of enemies and checks the result, from single tokens up to
 * a whole wave. Several tests put a line into a QuickWave's spawnTempo and read the groups that
 * GetWaveData returns; others call the helpers for waits, formations, angles and rectangles
 * directly. A group's final size depends on the current chapter and its template on the loaded
 * enemy resources, so the tests for those set up that shared state first. The last tests feed
 * texts and numbers at the limits and expect a logged error or a clamped result.
 */
#include "run/wave_notation.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/entity_rows.h"
#include "core/game_res.h"
#include "core/save_data.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "run/wave_data.h"

namespace {

using game::EFormationType;
using game::GroupWave;
using game::QuickWave;
using game::RectInt;
using game::Vector2Int;

// The spawner grid of the worked example: 13 × 20 cells, margin 2 × 3.
constexpr Vector2Int kGrid{13, 20};
// The margin row is where groups from above line up: t3B6 needs 6 / 3 = 2 rows, so its rectangle
// starts at row 3 - 2 = 1, and each cell of waiting moves it one row further up.
constexpr Vector2Int kMargin{2, 3};

// Gives the three letters A, B and C a name each. The names alone are enough for the tests, since
// a name without a matching resource leaves the group's template null.
QuickWave Kinds() {
  QuickWave q;
  q.enemyA = "Slime";
  q.enemyB = "Bat";
  q.enemyC = "Knight";
  return q;
}

// What one compiled group must hold. The rows in rect are the count divided by the columns,
// rounded up: 5 enemies in 3 columns take 2 rows. The tempo index is 0, 1 or 2 for the kinds A, B
// and C, and -1 for another letter.
struct ExpectedGroup {
  RectInt rect;
  int count;
  EFormationType formation;
  float moveAngle;
  int tempoIndex;
};

// One line of notation with its groups in the order they are written. In "-eA-eA=eA" the waits add
// up to 1, 2 and 7, so the single-row groups start at 2 - 1 = 1, 2 - 2 = 0 and 2 - 7 = -5.
struct NotationCase {
  const char* notation;
  std::vector<ExpectedGroup> groups;
};

// One row per notation: what each compiled group must be.
const NotationCase kCases[] = {
    // The worked example: t3B6, a wait of 2, then q2A4bs turned to 45 degrees.
    {"t3B6--q2A4bs(45)",
     {{{5, 1, 3, 2}, 6, EFormationType::QuickWaveByRect, 0, 1},
      {{1, -1, 2, 2}, 4, EFormationType::BackSlash, 45, 0}}},
    // Blanks between tokens are skipped.
    {" t3B6 -- q2A4bs (45) ",
     {{{5, 1, 3, 2}, 6, EFormationType::QuickWaveByRect, 0, 1},
      {{1, -1, 2, 2}, 4, EFormationType::BackSlash, 45, 0}}},
    // No columns: the columns role parsed the letter, failed and set 0.
    {"eB", {{{4, 2, 1, 1}, 1, EFormationType::QuickWaveByTime, 0, 1}}},
    {"eB5", {{{4, 2, 1, 1}, 5, EFormationType::QuickWaveByTime, 0, 1}}},
    {"e5B", {{{2, 2, 5, 1}, 1, EFormationType::QuickWaveByRect, 0, 1}}},
    // A formation without a count: the count role failed and set 0.
    {"eBs", {{{4, 2, 1, 1}, 0, EFormationType::Slash, 0, 1}}},
    // Five cells further out either way: five rows up.
    {"e1A3", {{{4, 0, 1, 3}, 3, EFormationType::QuickWaveByRect, 0, 0}}},
    {"-----e1A3", {{{4, -5, 1, 3}, 3, EFormationType::QuickWaveByRect, 0, 0}}},
    {"=e1A3", {{{4, -5, 1, 3}, 3, EFormationType::QuickWaveByRect, 0, 0}}},
    // Waits add up over the line and are never reset.
    {"-eA-eA=eA", {{{4, 1, 1, 1}, 1, EFormationType::QuickWaveByTime, 0, 0},
                   {{4, 0, 1, 1}, 1, EFormationType::QuickWaveByTime, 0, 0},
                   {{4, -5, 1, 1}, 1, EFormationType::QuickWaveByTime, 0, 0}}},
    // Offset, explicit rows, kind C, the side lanes and an unknown key.
    {"t(2)1C1", {{{8, 2, 1, 1}, 1, EFormationType::QuickWaveByRect, 0, 2}}},
    {"t(-1)1C1", {{{5, 2, 1, 1}, 1, EFormationType::QuickWaveByRect, 0, 2}}},
    {"t2/3A4", {{{5, 0, 2, 3}, 4, EFormationType::QuickWaveByRect, 0, 0}}},
    {"a2A4", {{{0, 3, 2, 2}, 4, EFormationType::QuickWaveByRect, 90, 0}}},
    {"-a2A4", {{{-1, 3, 2, 2}, 4, EFormationType::QuickWaveByRect, 90, 0}}},
    {"h2A4", {{{11, 12, 2, 2}, 4, EFormationType::QuickWaveByRect, -90, 0}}},
    {"zA3", {{{0, 0, 0, 0}, 3, EFormationType::QuickWaveByTime, 0, 0}}},
    // Angles: before any group ignored, signed after one.
    {"(30)eB", {{{4, 2, 1, 1}, 1, EFormationType::QuickWaveByTime, 0, 1}}},
    {"eB(-45)", {{{4, 2, 1, 1}, 1, EFormationType::QuickWaveByTime, -45, 1}}},
    // Initials in the line are lower case; a kind outside A, B, C has no tempo.
    {"t3A5e", {{{5, 1, 3, 2}, 5, EFormationType::Even, 0, 0}}},
    {"t3A5bsh", {{{5, 1, 3, 2}, 5, EFormationType::BackSlashH, 0, 0}}},
    {"eD2", {{{4, 2, 1, 1}, 2, EFormationType::QuickWaveByTime, 0, -1}}},
    {"", {}},
    {"--==", {}},
};

TEST(WaveNotationTest, CompilesEachNotationIntoItsGroups) {
  engine::LogCapture log;
  // The same object compiles each row in turn, so a wait or group left over from one line would
  // show up as a failure in the next.
  QuickWave q = Kinds();
  for (const NotationCase& c : kCases) {
    SCOPED_TRACE(std::string("notation \"") + c.notation + "\"");
    q.spawnTempo = c.notation;
    auto wave = q.GetWaveData(kGrid, kMargin);
    // A wrong number of groups ends the test here, before the loop below could index past the end
    // of the shorter list.
    ASSERT_EQ(wave->groups.size(), c.groups.size());
    for (size_t i = 0; i < c.groups.size(); ++i) {
      SCOPED_TRACE("group " + std::to_string(i));
      const GroupWave& g = wave->groups[i];
      const ExpectedGroup& e = c.groups[i];
      EXPECT_EQ(g.rect, e.rect) << g.rect.x << "," << g.rect.y << "," << g.rect.width << "," << g.rect.height;
      EXPECT_EQ(g.count, e.count);
      EXPECT_EQ(g.formation, e.formation) << game::FormationName(g.formation);
      EXPECT_FLOAT_EQ(g.moveAngle, e.moveAngle);
      EXPECT_EQ(g.tempoIndex, e.tempoIndex);
    }
  }
}

// A minus sign counts 1 and an equals sign 5, in any mixture: "-=-" is 1 + 5 + 1 = 7, and an empty
// text is no wait.
TEST(WaveNotationTest, FiveMinusSignsEqualOneEqualsSign) {
  EXPECT_EQ(QuickWave::GetWaitCount("-----"), QuickWave::GetWaitCount("="));
  EXPECT_EQ(QuickWave::GetWaitCount("-----"), 5);
  EXPECT_EQ(QuickWave::GetWaitCount("-=-"), 7);
  EXPECT_EQ(QuickWave::GetWaitCount(""), 0);
}

// The second argument is the number of columns. It matters when the initials name no formation:
// more than 0 columns then gives the rectangle form, 0 or fewer the one by time.
TEST(WaveNotationTest, FormationInitialsInAnyCase) {
  EXPECT_EQ(QuickWave::GetFormationType("BS", 0), EFormationType::BackSlash);
  EXPECT_EQ(QuickWave::GetFormationType("bs", 0), EFormationType::BackSlash);
  EXPECT_EQ(QuickWave::GetFormationType("SH", 0), EFormationType::SlashH);
  EXPECT_EQ(QuickWave::GetFormationType("Rc", 3), EFormationType::RandomColumn);
  // Known initials win over the columns, for 5 columns would otherwise give the rectangle form.
  EXPECT_EQ(QuickWave::GetFormationType("qwbt", 5), EFormationType::QuickWaveByTime);
  EXPECT_EQ(QuickWave::GetFormationType("tc", 0), EFormationType::TwoColumns);
  EXPECT_EQ(QuickWave::GetFormationType("oc", 0), EFormationType::OneColumn);
  // Unknown or missing initials fall back by the columns.
  EXPECT_EQ(QuickWave::GetFormationType("x", 3), EFormationType::QuickWaveByRect);
  EXPECT_EQ(QuickWave::GetFormationType("", 0), EFormationType::QuickWaveByTime);
  EXPECT_EQ(QuickWave::GetFormationType("", -1), EFormationType::QuickWaveByTime);
  // Pins the size of the table, so that a formation added or removed is noticed here.
  EXPECT_EQ(QuickWave::formationLut().size(), 11u);
}

// The letter in the token picks which set of numbers the group gets, here those ending in C, while
// the period, bullet and capacity settings belong to the wave as a whole.
TEST(WaveNotationTest, AGroupTakesItsKindsNumbersAndTheWaveTheLinesSettings) {
  QuickWave q = Kinds();
  q.id = 7;
  q.amountC = 3;
  q.spdMultiC = 20;
  q.spdC = {1, 2};
  q.maxHpAddC = 50;
  q.spawnPeriod = 0.5f;
  q.bulletTempo = "1,0,1";
  q.bulletPeriod = 2;
  q.shootCapacity = 40;
  q.spawnTempo = "tC2";
  auto wave = q.GetWaveData(kGrid, kMargin);
  EXPECT_EQ(wave->id, 7);
  // The line's spawn period becomes the wave's delay scale unchanged.
  EXPECT_FLOAT_EQ(wave->delayScale, 0.5f);
  EXPECT_EQ(wave->bulletTempo, "1,0,1");
  EXPECT_FLOAT_EQ(wave->bulletPeriod, 2);
  EXPECT_EQ(wave->shootCapacity, 40);
  EXPECT_TRUE(wave->enemies.empty());
  ASSERT_EQ(wave->groups.size(), 1u);
  const GroupWave& g = wave->groups[0];
  EXPECT_EQ(g.tempoIndex, 2);
  EXPECT_EQ(g.bulletAmount, 3);
  EXPECT_EQ(g.moveSpdMulti, 20);
  EXPECT_EQ(g.moveSpd, (engine::Vector2{1, 2}));
  EXPECT_EQ(g.maxHpAdd, 50);
  EXPECT_EQ(g.prefab.get(), nullptr);  // no run resources loaded
  EXPECT_EQ(g.path, nullptr);

  // A letter outside A, B and C: no kind at all.
  q.spawnTempo = "tD2";
  // The group is copied out, because the wave returned by the call is gone at the end of this
  // statement.
  const GroupWave none = q.GetWaveData(kGrid, kMargin)->groups.at(0);
  // Without a kind the numbers are -1 instead of those of a neighbouring kind.
  EXPECT_EQ(none.tempoIndex, -1);
  EXPECT_EQ(none.bulletAmount, -1);
  EXPECT_EQ(none.maxHpAdd, -1);
}

TEST(WaveNotationTest, EachGroupIsWrittenToTheDebugLog) {
  engine::Engine e;
  engine::LogCapture log;
  QuickWave q = Kinds();
  q.spawnTempo = "t3B6--q2A4bs";
  q.GetWaveData(kGrid, kMargin);
  // A row count of -1 means that the token gave no rows; the number at the end is the wait
  // gathered before the group, 0 for the first and 2 for the second after its two minus signs.
  EXPECT_TRUE(log.Contains(engine::LogLevel::Debug,
                           "key: t, columnCount: 3, rowCount: -1,  curEnemyName: Bat,  enemyCount: 6, "
                           "formationType:, 等待：0"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Debug,
                           "key: q, columnCount: 2, rowCount: -1,  curEnemyName: Slime,  enemyCount: 4, "
                           "formationType:bs, 等待：2"));
}

// Two factors apply at different times. Compiling gives 3 × 1.5 = 4.5, rounded to 5 and stored in
// count; GetCount then scales the stored 5 by the current chapter each time it is called.
TEST(WaveNotationTest, EnemyMultiAndChapterScalingMakeThreeFiveThenSeven) {
  engine::Engine e;
  QuickWave q = Kinds();
  q.enemyMulti = 1.5f;
  q.spawnTempo = "tA3";
  GroupWave g = q.GetWaveData(kGrid, kMargin)->groups.at(0);
  EXPECT_EQ(g.count, 5);
  EXPECT_EQ(g.GetCount(), 5);  // no runtime data: no chapter, no scaling

  auto* runtime = e.CreateGameObject("RuntimeData")->AddComponent<game::RuntimeData>();
  std::vector<game::NamedVariable> cells{{"id", game::EVariableType::Int, "9"}};
  runtime->currChapterData = std::make_shared<game::ChapterData>();
  // Setup reads the cells, so the chapter's id is 9 from here on and the group compiled earlier
  // now answers with the scaled number.
  runtime->currChapterData->Setup(&cells);
  EXPECT_EQ(g.GetCount(), 7);  // CeilToInt(5 × 1.4)
}

TEST(WaveNotationTest, ChapterScalingByChapter) {
  struct Row {
    int chapter, count, scaled;
  };
  // Chapters 1 and 4 leave the count alone, 5 to 7 raise it a little, 8 to 10 by 1.4 rounded up (6
  // gives 8.4, so 9, and 5 gives 7), and 11 is back to no scaling. A count of 0 stays 0.
  const Row rows[] = {{1, 6, 6},  {4, 6, 6},   {5, 6, 8},  {7, 6, 8},  {8, 6, 9},
                      {10, 6, 9}, {11, 6, 6}, {9, 5, 7}, {6, 4, 5}, {9, 0, 0}};
  for (const Row& r : rows)
    EXPECT_EQ(GroupWave::ScaledCount(r.count, r.chapter), r.scaled) << "chapter " << r.chapter << " count " << r.count;
}

TEST(WaveNotationTest, TheTemplateComesFromTheEnemyTableWhileTheResourcesAreLoaded) {
  engine::Engine e;
  engine::GameObject* bat = e.CreateTemplate("Bat");
  std::vector<game::NamedVariable> cells{{"referName", game::EVariableType::String, "Bat"},
                                         {"prefab", game::EVariableType::Object, ""}};
  // The prefab cell refers to its object through this link and not through its text.
  cells[1].linkedObject = bat;
  auto row = std::make_shared<game::EnemyData>();
  row->Setup(&cells);
  game::GameRes res;
  // The empty first entry shows that the search by name steps over rows that are null.
  res.Enemies = {nullptr, row};
  // The instance points at a local object, so it has to be set back to null before the test ends,
  // or later tests would reach a destroyed one.
  game::GameRes::SetInstance(&res);

  QuickWave q = Kinds();
  q.spawnTempo = "eB1";
  EXPECT_EQ(q.GetWaveData(kGrid, kMargin)->groups.at(0).prefab.get(), nullptr);  // the table is not loaded
  // The row was in the list all along; the lookup is made once the pool counts as loaded.
  res.enemyPool = std::make_shared<game::ExcelSO>();
  EXPECT_EQ(q.GetWaveData(kGrid, kMargin)->groups.at(0).prefab.get(), bat);
  q.spawnTempo = "eA1";  // Slime: no row
  EXPECT_EQ(q.GetWaveData(kGrid, kMargin)->groups.at(0).prefab.get(), nullptr);
  game::GameRes::SetInstance(nullptr);
}

// The fields are given values unlike each other, so that one copied into the wrong place would be
// seen; the copy starts with an id of 0.
TEST(WaveNotationTest, CloneCopiesEverythingButTheId) {
  QuickWave q = Kinds();
  q.id = 3;
  q.amountB = 2;
  q.spdA = {1, 3};
  q.spawnTempo = "eB";
  q.spawnPeriod = 2;
  q.enemyMulti = 0.5f;
  q.shootCapacity = 9;
  auto copy = q.Clone();
  EXPECT_EQ(copy->id, 0);
  EXPECT_EQ(copy->enemyB, "Bat");
  EXPECT_EQ(copy->amountB, 2);
  EXPECT_EQ(copy->spdA, (engine::Vector2{1, 3}));
  EXPECT_EQ(copy->spawnTempo, "eB");
  EXPECT_FLOAT_EQ(copy->spawnPeriod, 2);
  EXPECT_FLOAT_EQ(copy->enemyMulti, 0.5f);
  EXPECT_EQ(copy->shootCapacity, 9);
}

// The same group is passed each time, which shows that a token overwrites the angle before it and
// that a number too large for an int leaves the old angle of -120 in place.
TEST(WaveNotationTest, AnAngleTokenSetsTheFirstSignedNumber) {
  GroupWave g;
  QuickWave::GetGroupVars("(+30)", g);
  EXPECT_FLOAT_EQ(g.moveAngle, 30);
  QuickWave::GetGroupVars("(-120)", g);
  EXPECT_FLOAT_EQ(g.moveAngle, -120);
  QuickWave::GetGroupVars("(99999999999)", g);  // no integer: unchanged
  EXPECT_FLOAT_EQ(g.moveAngle, -120);
}

// Texts at and past the limits: a clear error, or a sound result, and never
// a crash, an overflow or a stack exhausted by the scanner.
TEST(WaveNotationTest, TextsAtAndPastTheLimits) {
  // The rows use the int limits to show that sums of offsets, margins and waits do not wrap round.
  constexpr int kMax = std::numeric_limits<int>::max();
  // A group that breaks a limit is still returned but with a count of 0, while a line above 4096
  // characters yields no group at all. The last row has 3 + 4093 = 4096 characters and still
  // passes; its trailing wait comes after the group and does not move it.
  struct Case {
    std::string notation;
    float enemyMulti;
    Vector2Int grid, margin;
    size_t groups;
    int count;            // of the last group
    int rectY;            // of the last group
    const char* error;    // part of the error logged; "" for none
  } cases[] = {
      // One token of 30000 characters, a wait and a group.
      {std::string(30000, '='), 1, kGrid, kMargin, 0, 0, 0, "wave notation of 30000 characters is longer than the 4096"},
      {"eA1" + std::string(29997, 'b'), 1, kGrid, kMargin, 0, 0, 0, "longer than the 4096 allowed"},
      // A fuzzer's find on a 34 × 6 grid: a count past the int range parses
      // as none, and a margin at the int limits overflows nothing.
      {"---t1C6000000160", 1, {34, 6}, kMargin, 1, 0, 0, ""},
      {"---t1C6000000160", 1, {34, 6}, {kMax, std::numeric_limits<int>::min()}, 1, 0, 0, ""},
      {"eA2147483647", 1, kGrid, kMargin, 1, 0, 0, "count 2147483647 is beyond the limit of 2000"},
      {"eA2000", 1, kGrid, kMargin, 1, 2000, 2, ""},
      {"eA5", 1e30f, kGrid, kMargin, 1, 0, 0, "count after enemyMulti 2147483647 is beyond the limit of 2000"},
      {"t(2147483647)1A1", 1, kGrid, kMargin, 1, 0, 0, "offset 2147483647 is beyond the limit of 10000"},
      {"t(-2147483648)1A1", 1, kGrid, kMargin, 1, 0, 0, "offset -2147483648 is beyond"},
      {"t99999/2A1", 1, kGrid, kMargin, 1, 0, 0, "columns 99999 is beyond"},
      {"t1/99999A1", 1, kGrid, kMargin, 1, 0, 0, "rows 99999 is beyond"},
      // Long texts within the limit: one group with a 4000-letter
      // formation text, and a wait of 20000 cells.
      {"eA1" + std::string(4000, 'b'), 1, kGrid, kMargin, 1, 1, 2, ""},
      {std::string(4000, '=') + "e1A3", 1, kGrid, kMargin, 1, 3, -20000, ""},
      {"eA1" + std::string(4093, '-'), 1, kGrid, kMargin, 1, 1, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notation.substr(0, 30) + " (" + std::to_string(c.notation.size()) + " characters)");
    // A new capture for each row, so that an error of an earlier row cannot count for this one.
    engine::LogCapture log;
    QuickWave q = Kinds();
    q.spawnTempo = c.notation;
    q.enemyMulti = c.enemyMulti;
    auto wave = q.GetWaveData(c.grid, c.margin);
    ASSERT_EQ(wave->groups.size(), c.groups);
    if (c.groups > 0) {
      EXPECT_EQ(wave->groups.back().count, c.count);
      // A group with a count of 0 spawns nothing, so its rectangle is left unchecked.
      if (c.count > 0) {
        EXPECT_EQ(wave->groups.back().rect.y, c.rectY);
      }
    }
    if (*c.error) {
      EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.error));
    } else {
      EXPECT_FALSE(log.Contains(engine::LogLevel::Error, ""));
    }
  }
}

// GetGroupWave is called directly, which passes by the length limit on whole lines and puts the
// splitting itself to the test. The long run of letters names no formation and there are no
// columns, so the fallback by time applies; the wait is 30000 × 5 = 150000.
TEST(WaveNotationTest, AGroupTokenOfAnyLengthIsSplitWithoutRecursion) {
  const QuickWave q = Kinds();
  const GroupWave g = q.GetGroupWave("eA1" + std::string(30000, 'b'), 0, kGrid, kMargin);
  EXPECT_EQ(g.count, 1);
  EXPECT_EQ(g.formation, EFormationType::QuickWaveByTime);
  EXPECT_EQ(g.tempoIndex, 0);
  EXPECT_EQ(QuickWave::GetWaitCount(std::string(30000, '=')), 150000);
}

// Sums that would leave the int range stop at its ends, since signed overflow is undefined in C++.
// The angle is an output: 90 for the left lane and 0 for the top one.
TEST(WaveNotationTest, GridRectanglesAtTheIntLimitsSaturate) {
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  float angle = 0;
  RectInt left = QuickWave::GetGridRect(kMax, 'a', {kMax, kMax}, {kMin, kMin}, angle, kMax, kMax, kMax, kMax);
  EXPECT_EQ(left, (RectInt{kMin, kMin, kMax, kMax}));
  EXPECT_FLOAT_EQ(angle, 90);
  RectInt right = QuickWave::GetGridRect(kMax, 'l', {kMax, kMin}, {kMin, kMax}, angle, kMax, 1, 0, kMin);
  EXPECT_EQ(right, (RectInt{kMax, kMax, 1, kMax}));
  RectInt top = QuickWave::GetGridRect(kMin, 'o', {kMax, kMin}, {kMin, kMax}, angle, -1, -1, kMax, kMax);
  // Negative columns and rows are raised to one cell, so that the rectangle is not empty.
  EXPECT_EQ(top, (RectInt{kMax, kMax, 1, 1}));
  EXPECT_FLOAT_EQ(angle, 0);
}

}  // namespace
