#pragma once
// The spline of every authored path: a Catmull-Rom curve through a list of
// control points (each segment a cubic Hermite piece whose tangents are half
// the chord across its neighbours), sampled once into a fixed table of
// positions, unit tangents and half-length normals. Lookups by path fraction
// go by arc length through the table of sample times, with a binary search
// started at the fraction's guess; the curve is never evaluated again.
//
// Samples: resolution per segment; an open path of n points has n − 1
// segments, a closed one n (the last returns to the first point). Only the
// last segment's samples include its end point, so a closed path's last
// sample lies on its first control point.
//
// Errors: bad arguments throw std::invalid_argument, using a spline without
// samples throws std::logic_error, each with the message given below. A path
// of zero length has every sample time 0 (the last 1) instead of dividing by
// its length.
#include <stdexcept>
#include <vector>

#include "engine/math.h"

namespace game {

struct CatmullRomPoint {
  engine::Vector3 position;
  engine::Vector3 tangent;  // unit length
  engine::Vector3 normal;   // length 1/2
};

// Where a path fraction falls between two samples.
struct TimeOnPathData {
  int previousIndex = 0;
  int nextIndex = 0;
  float percentBetweenIndices = 0;
};

// Fractions outside 0 .. 1: Loop wraps (1 is 0 again), Reverse runs back and
// forth, Stop clamps.
enum class EndOfPathInstruction : int { Loop = 0, Reverse = 1, Stop = 2 };

class CatmullRom {
 public:
  // "Catmull Rom Error: Too few control points or resolution too small" for
  // fewer than 3 points or a resolution of 1 or less.
  CatmullRom(const std::vector<engine::Vector3>& controlPoints, int resolution, bool closedLoop);

  // New control points ("Invalid control points" when empty; fewer than 3 are
  // taken).
  void Update(const std::vector<engine::Vector3>& controlPoints);
  // "Invalid Resolution. Make sure it's >= 1" for a resolution of 1 or less.
  void Update(int resolution, bool closedLoop);

  // "Spline not Initialized!" when there are no samples.
  const std::vector<CatmullRomPoint>& GetPoints() const;
  // Debug lines of the engine's current frame: between consecutive samples
  // (and from the last back to the first on a closed path); from each sample
  // along its normal or tangent times extrusion. Each first checks that
  // samples exist ("Spline not initialized!").
  void DrawSpline(engine::Color color) const;
  void DrawNormals(float extrusion, engine::Color color) const;
  void DrawTangents(float extrusion, engine::Color color) const;
  float TotalLength() const { return totalLength; }
  int NumPoints() const { return static_cast<int>(splinePoints.size()); }
  // Index in 0 .. NumPoints() − 1 (std::out_of_range outside).
  engine::Vector3 GetPoint(int index) const { return splinePoints.at(static_cast<size_t>(index)).position; }
  engine::Vector3 GetTan(int index) const { return splinePoints.at(static_cast<size_t>(index)).tangent; }
  engine::Vector3 GetNormal(int index) const { return splinePoints.at(static_cast<size_t>(index)).normal; }
  // The nearest sample (the first of equals; 0 without samples).
  int ClosestIndex(engine::Vector3 pos) const;
  const std::vector<float>& Times() const { return times; }

  TimeOnPathData CalculatePercentOnPathData(float t, EndOfPathInstruction endOfPathInstruction) const;
  engine::Vector3 GetPointAtTime(float t, EndOfPathInstruction endOfPathInstruction) const;
  // The blend of the two samples' tangents (not normalised again).
  engine::Vector3 GetDirection(float t, EndOfPathInstruction endOfPathInstruction) const;

  static CatmullRomPoint Evaluate(engine::Vector3 start, engine::Vector3 end, engine::Vector3 tanPoint1,
                                  engine::Vector3 tanPoint2, float t);

 private:
  void ValidatePoints() const;
  void GenerateSplinePoints();
  void CalculateTotalLength();
  void CalculateTimes();

  int resolution = 2;
  bool closedLoop = false;
  float totalLength = 0;
  std::vector<float> times;
  std::vector<CatmullRomPoint> splinePoints;
  std::vector<engine::Vector3> controlPoints;
};

}  // namespace game
