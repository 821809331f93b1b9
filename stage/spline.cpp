/*
 * Samples a curve through control points into a table, then answers path queries by interpolating
 * in it. The constructor and both Update overloads end in GenerateSplinePoints, which fills the
 * samples, then the total length, then the times; the times divide by the length, so that order
 * must stay. GetPointAtTime and GetDirection use CalculatePercentOnPathData to find the two
 * samples around a fraction and blend them. The samples and times have equal sizes, so one index
 * serves both.
 */
#include "stage/spline.h"

#include <cmath>

#include "engine/engine.h"

namespace game {

using engine::Vector3;

CatmullRom::CatmullRom(const std::vector<Vector3>& points, int res, bool closed) {
  if (points.size() < 3 || res <= 1)
    throw std::invalid_argument("Catmull Rom Error: Too few control points or resolution too small");
  controlPoints = points;
  resolution = res;
  closedLoop = closed;
  GenerateSplinePoints();
}

// The check precedes the assignment, so a throw leaves the old curve intact. A single point on an
// open path is accepted but makes no segments, which empties the table.
void CatmullRom::Update(const std::vector<Vector3>& points) {
  if (points.empty()) throw std::invalid_argument("Invalid control points");
  controlPoints = points;
  GenerateSplinePoints();
}

void CatmullRom::Update(int res, bool closed) {
  if (res <= 1) throw std::invalid_argument("Invalid Resolution. Make sure it's >= 1");
  resolution = res;
  closedLoop = closed;
  GenerateSplinePoints();
}

const std::vector<CatmullRomPoint>& CatmullRom::GetPoints() const {
  if (splinePoints.empty()) throw std::logic_error("Spline not Initialized!");
  return splinePoints;
}

void CatmullRom::ValidatePoints() const {
  if (splinePoints.empty()) throw std::logic_error("Spline not initialized!");
}

void CatmullRom::DrawSpline(engine::Color color) const {
  ValidatePoints();
  engine::DebugLines& lines = engine::Engine::Get().debugLines();
  for (size_t i = 1; i < splinePoints.size(); ++i)
    lines.Add(splinePoints[i - 1].position, splinePoints[i].position, color);
  if (closedLoop) lines.Add(splinePoints.back().position, splinePoints.front().position, color);
}

void CatmullRom::DrawNormals(float extrusion, engine::Color color) const {
  ValidatePoints();
  engine::DebugLines& lines = engine::Engine::Get().debugLines();
  for (const CatmullRomPoint& p : splinePoints) lines.Add(p.position, p.position + p.normal * extrusion, color);
}

void CatmullRom::DrawTangents(float extrusion, engine::Color color) const {
  ValidatePoints();
  engine::DebugLines& lines = engine::Engine::Get().debugLines();
  for (const CatmullRomPoint& p : splinePoints) lines.Add(p.position, p.position + p.tangent * extrusion, color);
}

void CatmullRom::GenerateSplinePoints() {
  const int n = static_cast<int>(controlPoints.size());
  const int segments = closedLoop ? n : n - 1;
  const int count = segments > 0 ? resolution * segments : 0;
  splinePoints.assign(static_cast<size_t>(count), CatmullRomPoint{});
  times.assign(static_cast<size_t>(count), 0.0f);
  const auto P = [&](int k) { return controlPoints[static_cast<size_t>(k)]; };
  for (int i = 0; i < segments; ++i) {
    const bool last = i == segments - 1;
    const Vector3 start = P(i);
    const Vector3 end = closedLoop && last ? P(0) : P(i + 1);
    // An open end has no outer neighbour, so the end point itself stands in and the tangent is
    // half of that one segment. For open points at x = 0, 10 and 20, the first segment gets m0 =
    // (10 - 0) / 2 = 5 and m1 = (20 - 0) / 2 = 10.
    const Vector3 before = i == 0 ? (closedLoop ? P(n - 1) : start) : P(i - 1);
    const Vector3 after = !closedLoop && i == n - 2 ? end : P((i + 2) % n);
    const Vector3 m0 = (end - before) * 0.5f;
    const Vector3 m1 = (after - start) * 0.5f;
    // Inner segments stop one step short, because the next segment's first sample is their end
    // point. At resolution 4 they use t = 0, 0.25, 0.5, 0.75 and the last uses 0, 1/3, 2/3, 1.
    // Dividing by resolution - 1 needs a resolution of at least 2.
    const float step = last ? 1.0f / static_cast<float>(resolution - 1) : 1.0f / static_cast<float>(resolution);
    for (int k = 0; k < resolution; ++k)
      splinePoints[static_cast<size_t>(i * resolution + k)] = Evaluate(start, end, m0, m1, step * static_cast<float>(k));
  }
  CalculateTotalLength();
  CalculateTimes();
}

CatmullRomPoint CatmullRom::Evaluate(Vector3 start, Vector3 end, Vector3 tanPoint1, Vector3 tanPoint2, float t) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  CatmullRomPoint p;
  // At t = 0 only start has weight and at t = 1 only end does, so neighbouring segments meet at
  // their shared control point.
  p.position = (2 * t3 - 3 * t2 + 1) * start + (t3 - 2 * t2 + t) * tanPoint1 + (-2 * t3 + 3 * t2) * end +
               (t3 - t2) * tanPoint2;
  const Vector3 d = (6 * t2 - 6 * t) * start + (3 * t2 - 4 * t + 1) * tanPoint1 + (6 * t - 6 * t2) * end +
                    (3 * t2 - 2 * t) * tanPoint2;
  p.tangent = d.normalized();
  p.normal = Vector3::Cross(p.tangent, Vector3::up()).normalized() * 0.5f;
  return p;
}

void CatmullRom::CalculateTotalLength() {
  totalLength = 0;
  for (size_t j = 0; j + 1 < splinePoints.size(); ++j)
    totalLength += Vector3::Distance(splinePoints[j].position, splinePoints[j + 1].position);
}

void CatmullRom::CalculateTimes() {
  if (times.empty()) return;
  float run = 0;
  times[0] = 0;
  for (size_t j = 1; j < times.size(); ++j) {
    run += Vector3::Distance(splinePoints[j - 1].position, splinePoints[j].position);
    times[j] = totalLength > 0 ? run / totalLength : 0.0f;
  }
  // Ends the table at 1 even when a zero length left 0 here, so no fraction in 0 .. 1 lies past
  // the last time.
  times.back() = 1;
}

int CatmullRom::ClosestIndex(Vector3 pos) const {
  int best = 0;
  float bestDistance = engine::mathf::Infinity;
  for (size_t i = 0; i < splinePoints.size(); ++i) {
    const float d = Vector3::Distance(splinePoints[i].position, pos);
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

TimeOnPathData CatmullRom::CalculatePercentOnPathData(float t, EndOfPathInstruction endOfPathInstruction) const {
  if (splinePoints.empty()) throw std::logic_error("Spline not Initialized!");
  switch (endOfPathInstruction) {
    case EndOfPathInstruction::Loop:
      // fmod keeps the sign, so negative fractions are lifted first: -0.25 + 1 gives 0.75.
      if (t < 0) t += std::ceil(std::fabs(t));
      t = std::fmod(t, 1.0f);
      break;
    case EndOfPathInstruction::Reverse:
      t = engine::mathf::PingPong(t, 1);
      break;
    case EndOfPathInstruction::Stop:
      t = engine::mathf::Clamp01(t);
      break;
  }
  const int last = NumPoints() - 1;
  int hi = last;
  int lo = 0;
  int mid = engine::mathf::RoundToInt(t * static_cast<float>(last));
  mid = engine::mathf::Clamp(mid, 0, last);
  // Narrows lo and hi to neighbours around t. With times 0, 0.1, 0.2, 0.6, 1 and t = 0.5, the
  // guess is 2; 0.5 > 0.2 sets lo = 2, then mid = 3 sets hi = 3. The blend is (0.5 - 0.2) / 0.4 =
  // 0.75.
  do {
    if (t > times[static_cast<size_t>(mid)])
      lo = mid;
    else
      hi = mid;
    mid = (lo + hi) / 2;
  } while (hi - lo > 1);
  TimeOnPathData data;
  data.previousIndex = lo;
  data.nextIndex = hi;
  data.percentBetweenIndices =
      engine::mathf::InverseLerp(times[static_cast<size_t>(lo)], times[static_cast<size_t>(hi)], t);
  return data;
}

Vector3 CatmullRom::GetPointAtTime(float t, EndOfPathInstruction endOfPathInstruction) const {
  const TimeOnPathData d = CalculatePercentOnPathData(t, endOfPathInstruction);
  return Vector3::Lerp(splinePoints[static_cast<size_t>(d.previousIndex)].position,
                       splinePoints[static_cast<size_t>(d.nextIndex)].position, d.percentBetweenIndices);
}

// The result can be shorter than 1: two tangents at right angles blended half way give about 0.71.
Vector3 CatmullRom::GetDirection(float t, EndOfPathInstruction endOfPathInstruction) const {
  const TimeOnPathData d = CalculatePercentOnPathData(t, endOfPathInstruction);
  return Vector3::Lerp(splinePoints[static_cast<size_t>(d.previousIndex)].tangent,
                       splinePoints[static_cast<size_t>(d.nextIndex)].tangent, d.percentBetweenIndices);
}

}  // namespace game
