/*
 * Checks a sampled Catmull-Rom path against values worked out by hand: sample positions, lengths,
 * lookup by fraction, behaviour past the ends, rebuilding and errors. Most tests use a straight
 * line along x, where a point's x is also its distance from the start. Lookup fractions are shares
 * of the total length, not of the sample count, so they are compared with the stored times. The
 * debug line test also needs a live engine, whose list collects the lines and is emptied by a
 * step.
 */
#include "stage/spline.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine.h"

namespace {

using engine::Vector3;
using game::CatmullRom;
using game::EndOfPathInstruction;

// The tolerance is absolute and applies to each axis. Failures do not stop the calling test.
void ExpectNear(Vector3 actual, Vector3 expected, float tol = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

// Every point lies on the x axis, so the curve stays on it too. Being at namespace scope, it can
// be used in lambdas that capture nothing.
const std::vector<Vector3> kLine{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}};

TEST(CatmullRomTest, OpenLineSamplesLengthAndTimes) {
  CatmullRom s(kLine, 2, false);
  ASSERT_EQ(s.NumPoints(), 4);
  // An open path has 3 − 1 = 2 segments of 2 samples, and the last segment includes its end. The
  // second value is the middle of the first segment: (0 + 10) / 2 + (5 − 10) / 8 = 4.375. The
  // start tangent is 5, not 10, which fits the end point standing in for its missing neighbour.
  const float xs[] = {0, 4.375f, 10, 20};
  for (int i = 0; i < 4; ++i) ExpectNear(s.GetPoint(i), {xs[i], 0, 0});
  EXPECT_FLOAT_EQ(s.TotalLength(), 20);
  // Each time is the distance so far over the total, as in 4.375 / 20 = 0.21875.
  const float ts[] = {0, 0.21875f, 0.5f, 1};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(s.Times()[i], ts[i]) << i;
  for (int i = 0; i < 4; ++i) {
    ExpectNear(s.GetTan(i), {1, 0, 0});
    ExpectNear(s.GetNormal(i), {0, 0, 0.5f});  // tangent × up, half length
  }
}

TEST(CatmullRomTest, EndsOfThePathUnderEachInstruction) {
  CatmullRom s(kLine, 2, false);
  ExpectNear(s.GetPointAtTime(0, EndOfPathInstruction::Loop), s.GetPoint(0));
  ExpectNear(s.GetPointAtTime(1, EndOfPathInstruction::Stop), s.GetPoint(3));
  // Exactly 1 already wraps to the start when looping, but is still the far end when reversing,
  // which is back at the start only at 2. Stop clamps, so 7 acts as 1 and −3 as 0.
  ExpectNear(s.GetPointAtTime(1, EndOfPathInstruction::Loop), s.GetPoint(0));
  ExpectNear(s.GetPointAtTime(1, EndOfPathInstruction::Reverse), s.GetPoint(3));
  ExpectNear(s.GetPointAtTime(7, EndOfPathInstruction::Stop), s.GetPoint(3));
  ExpectNear(s.GetPointAtTime(-3, EndOfPathInstruction::Stop), s.GetPoint(0));
  ExpectNear(s.GetPointAtTime(2, EndOfPathInstruction::Reverse), s.GetPoint(0));
}

TEST(CatmullRomTest, FractionsOutsideZeroToOneWrapOrBounce) {
  CatmullRom s(kLine, 4, false);
  // Looping adds or drops whole rounds: −1.6 + 2 = 0.4. Reversing mirrors at the ends: 2 − 1.25 =
  // 0.75, and −0.4 becomes 0.4. This arithmetic rounds in float, hence the wider tolerance below.
  struct Case {
    float t, same;
    EndOfPathInstruction how;
  } cases[] = {{-0.25f, 0.75f, EndOfPathInstruction::Loop},
               {-1.6f, 0.4f, EndOfPathInstruction::Loop},
               {1.3f, 0.3f, EndOfPathInstruction::Loop},
               {1.25f, 0.75f, EndOfPathInstruction::Reverse},
               {-0.4f, 0.4f, EndOfPathInstruction::Reverse}};
  for (const Case& c : cases) {
    ExpectNear(s.GetPointAtTime(c.t, c.how), s.GetPointAtTime(c.same, c.how), 1e-4f);
    ExpectNear(s.GetDirection(c.t, c.how), s.GetDirection(c.same, c.how), 1e-4f);
  }
}

TEST(CatmullRomTest, PointsBetweenSamplesGoByArcLength) {
  CatmullRom s(kLine, 2, false);
  // Fraction 0.75 lies halfway between samples 2 (0.5) and 3 (1).
  game::TimeOnPathData d = s.CalculatePercentOnPathData(0.75f, EndOfPathInstruction::Stop);
  EXPECT_EQ(d.previousIndex, 2);
  EXPECT_EQ(d.nextIndex, 3);
  EXPECT_FLOAT_EQ(d.percentBetweenIndices, 0.5f);
  ExpectNear(s.GetPointAtTime(0.75f, EndOfPathInstruction::Stop), {15, 0, 0});
  d = s.CalculatePercentOnPathData(0.21875f, EndOfPathInstruction::Stop);  // exactly on sample 1
  ExpectNear(s.GetPointAtTime(0.21875f, EndOfPathInstruction::Stop), s.GetPoint(1));
  // 0.1 × 20 = 2 lies between samples 0 and 1, although those are only 4.375 apart and the later
  // ones 10.
  ExpectNear(s.GetPointAtTime(0.1f, EndOfPathInstruction::Loop), {2, 0, 0}, 1e-4f);
}

TEST(CatmullRomTest, ClosedPathHasOneSegmentMorePerPointAndEndsOnTheFirstPoint) {
  const std::vector<Vector3> tri{{0, 0, 0}, {4, 0, 0}, {0, 3, 0}};
  CatmullRom s(tri, 5, true);
  // Three segments of 5 samples, so control point k sits at sample 5k. The last segment includes
  // its end, which puts sample 14 back on the first point.
  ASSERT_EQ(s.NumPoints(), 15);
  ExpectNear(s.GetPoint(0), tri[0]);
  ExpectNear(s.GetPoint(5), tri[1]);
  ExpectNear(s.GetPoint(10), tri[2]);
  ExpectNear(s.GetPoint(14), tri[0]);
  // The length is the sum of the straight pieces between samples, not that of the ideal curve, so
  // it depends on the resolution.
  float sum = 0;
  for (int i = 0; i + 1 < s.NumPoints(); ++i) sum += Vector3::Distance(s.GetPoint(i), s.GetPoint(i + 1));
  EXPECT_FLOAT_EQ(s.TotalLength(), sum);
  EXPECT_EQ(s.Times().back(), 1);
  for (int i = 0; i + 1 < s.NumPoints(); ++i) EXPECT_LE(s.Times()[i], s.Times()[i + 1]);
}

TEST(CatmullRomTest, ClosestIndexTakesTheFirstOfEquals) {
  CatmullRom s(kLine, 2, false);
  // The squared distance is 1 + 25 = 26 to sample 2 and about 69 to sample 1.
  EXPECT_EQ(s.ClosestIndex({11, 5, 0}), 2);
  EXPECT_EQ(s.ClosestIndex({15, 0, 0}), 2);  // as near to 10 as to 20
  EXPECT_EQ(s.ClosestIndex({-100, 0, 0}), 0);
}

TEST(CatmullRomTest, ErrorsCarryTheirMessages) {
  // The return type is spelled out because the two returns differ in type. A call that throws
  // nothing yields a text that matches no expected message.
  auto message = [](auto f) -> std::string {
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  };
  const std::string tooFew = "Catmull Rom Error: Too few control points or resolution too small";
  // The constructor refuses two points, while Update further down accepts two, and even one.
  EXPECT_EQ(message([] { CatmullRom({{0, 0, 0}, {1, 0, 0}}, 4, false); }), tooFew);
  EXPECT_EQ(message([] { CatmullRom(kLine, 1, false); }), tooFew);
  EXPECT_THROW(CatmullRom(kLine, 0, false), std::invalid_argument);

  CatmullRom s(kLine, 3, false);
  EXPECT_EQ(message([&] { s.Update(std::vector<Vector3>{}); }), "Invalid control points");
  EXPECT_EQ(message([&] { s.Update(1, true); }), "Invalid Resolution. Make sure it's >= 1");
  EXPECT_EQ(s.NumPoints(), 6);  // refused updates change nothing

  s.Update(std::vector<Vector3>{{1, 2, 3}});  // one point: no segment, no samples
  EXPECT_EQ(s.NumPoints(), 0);
  EXPECT_EQ(message([&] { s.GetPoints(); }), "Spline not Initialized!");
  EXPECT_THROW(s.GetPointAtTime(0.5f, EndOfPathInstruction::Loop), std::logic_error);
  // This lookup does not throw without samples. Its 0 is then no valid index, so callers must
  // check NumPoints first.
  EXPECT_EQ(s.ClosestIndex({0, 0, 0}), 0);
}

TEST(CatmullRomTest, UpdatesRebuildAndTwoPointsAreTaken) {
  CatmullRom s(kLine, 2, false);
  // Sets both the resolution and the closed flag. Later updates of the points alone keep them: 3 ×
  // 3 samples here, 2 × 3 after the next update, and 3 once the path is open with one segment.
  s.Update(3, true);
  EXPECT_EQ(s.NumPoints(), 9);
  s.Update(std::vector<Vector3>{{0, 0, 0}, {0, 6, 0}});
  EXPECT_EQ(s.NumPoints(), 6);  // closed: two segments
  s.Update(3, false);
  ASSERT_EQ(s.NumPoints(), 3);
  ExpectNear(s.GetPoint(0), {0, 0, 0});
  ExpectNear(s.GetPoint(2), {0, 6, 0});
  EXPECT_FLOAT_EQ(s.TotalLength(), 6);
  // A tangent straight up has no normal: zero, not NaN.
  ExpectNear(s.GetNormal(1), {0, 0, 0});
}

TEST(CatmullRomTest, ZeroLengthPathGivesDefinedTimesAndPoints) {
  CatmullRom s({{2, 2, 0}, {2, 2, 0}, {2, 2, 0}}, 3, false);
  EXPECT_EQ(s.TotalLength(), 0);
  // Dividing by a total length of 0 would make the times NaN. They are 0 instead, and the last
  // stays 1, so a fraction such as 0.3 still falls between two samples.
  for (size_t i = 0; i + 1 < s.Times().size(); ++i) EXPECT_EQ(s.Times()[i], 0);
  EXPECT_EQ(s.Times().back(), 1);
  for (float t : {0.f, 0.3f, 1.f}) {
    game::TimeOnPathData d = s.CalculatePercentOnPathData(t, EndOfPathInstruction::Loop);
    EXPECT_FALSE(std::isnan(d.percentBetweenIndices));
    ExpectNear(s.GetPointAtTime(t, EndOfPathInstruction::Stop), {2, 2, 0});
    ExpectNear(s.GetDirection(t, EndOfPathInstruction::Stop), {0, 0, 0});
  }
}

}  // namespace

TEST(CatmullRomTest, DebugLinesJoinTheSamplesAndShowNormalsAndTangentsForOneFrame) {
  // DrawSpline is handed no engine, yet its lines land in this one's list, so it has to be alive
  // before the call.
  engine::Engine e;
  const engine::Color red{1, 0, 0, 1};
  CatmullRom open(kLine, 2, false);
  open.DrawSpline(red);
  const auto& lines = e.debugLines().lines();
  ASSERT_EQ(lines.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    ExpectNear(lines[i].from, open.GetPoint(static_cast<int>(i)));
    ExpectNear(lines[i].to, open.GetPoint(static_cast<int>(i) + 1));
    EXPECT_EQ(lines[i].color.r, 1);
  }
  e.Step(1 / 60.f);
  EXPECT_TRUE(e.debugLines().lines().empty());

  CatmullRom closed(kLine, 2, true);
  closed.DrawSpline(red);
  // A closed path gets one line more than an open one, joining the last sample to the first.
  ASSERT_EQ(e.debugLines().lines().size(), static_cast<size_t>(closed.NumPoints()));
  ExpectNear(e.debugLines().lines().back().to, closed.GetPoint(0));
  e.debugLines().Clear();

  // Four normals come first, then four tangents, so entries 1 and 5 both belong to sample 1. A
  // normal has length 0.5, so size 2 draws it 1 long; a tangent has length 1 and is drawn 3 long.
  open.DrawNormals(2, red);
  open.DrawTangents(3, red);
  ASSERT_EQ(e.debugLines().lines().size(), 8u);
  ExpectNear(e.debugLines().lines()[1].to, open.GetPoint(1) + Vector3{0, 0, 1});
  ExpectNear(e.debugLines().lines()[5].to, open.GetPoint(1) + Vector3{3, 0, 0});
}
