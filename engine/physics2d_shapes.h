#pragma once
// Inside the 2D physics only: colliders' shapes in world space on the
// collision module's shapes and tests. Polygons are kept with a zero skin, so
// shapes touch exactly where their outlines do.
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/collider2d.h"

namespace engine::physics2d_detail {

// A collider's local plane carried into the world:
//   x' = a·x + c·y + tx,  y' = b·x + d·y + ty.
struct Affine2 {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  float z = 0;  // the object's depth

  Vector2 Apply(Vector2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  float Determinant() const { return a * d - b * c; }
};

// The transform's local plane (z = 0) in the world, through all its parents.
Affine2 WorldAffine(const Transform& transform);

// Convex pieces, each counter-clockwise with at most b2_maxPolygonVertices
// corners, that together cover the outline. Empty when the outline has fewer
// than three distinct corners, no area or a coordinate that is not finite.
// `usedHull` is set when the outline crossed itself or had too many corners,
// so its convex hull was used instead.
std::vector<std::vector<Vector2>> ConvexPieces(const std::vector<Vector2>& outline, bool* usedHull = nullptr);

struct WorldShape {
  bool valid = false;  // a usable, finite shape
  bool circle = false;
  b2Vec2 center{0, 0};
  float radius = 0;
  std::vector<b2PolygonShape> parts;
  std::vector<b2AABB> partBoxes;
  b2AABB aabb{};
};

// A circle collider where its transform puts it now; false when a value is
// not finite. Inline: the step places every circle through it.
inline bool BuildWorldCircle(const CircleCollider2D& collider, const Affine2& xf, b2Vec2& center, float& radius,
                             b2AABB& box) {
  float r = collider.radius;
  if (!std::isfinite(r)) return false;
  r = std::max(r, 0.0f);
  float scale = std::sqrt(std::max(xf.a * xf.a + xf.b * xf.b, xf.c * xf.c + xf.d * xf.d));
  Vector2 c = xf.Apply(collider.offset);
  float rs = r * scale;
  if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(rs)) return false;
  center.Set(c.x, c.y);
  radius = rs;
  box.lowerBound.Set(center.x - rs, center.y - rs);
  box.upperBound.Set(center.x + rs, center.y + rs);
  return true;
}

// The collider's shape where its transform puts it now. `pieces` are the
// polygon's convex pieces from ConvexPieces (unused for circles and boxes).
void BuildWorldShape(const Collider2D& collider, const Affine2& xf, const std::vector<std::vector<Vector2>>& pieces,
                     WorldShape& out);

inline bool BoxesOverlap(const b2AABB& a, const b2AABB& b) {
  return !(b.lowerBound.x > a.upperBound.x || b.lowerBound.y > a.upperBound.y || a.lowerBound.x > b.upperBound.x ||
           a.lowerBound.y > b.upperBound.y);
}

// Touching counts as overlapping.
bool ShapesOverlap(const WorldShape& a, const WorldShape& b);
bool OverlapsCircle(const WorldShape& s, b2Vec2 center, float radius);
// Points on the outline count as inside.
bool ContainsPoint(const WorldShape& s, b2Vec2 p);
inline bool CircleContainsPoint(b2Vec2 center, float radius, b2Vec2 p) {
  return b2DistanceSquared(center, p) <= radius * radius;
}
// Where the segment p1 → p2 first enters the shape, as a fraction of the
// segment no greater than maxFraction, with the surface normal there. False
// when it does not enter it within that (an origin inside is the caller's
// test).
bool RayCastShape(const WorldShape& s, b2Vec2 p1, b2Vec2 p2, float maxFraction, float& fraction, b2Vec2& normal);

}  // namespace engine::physics2d_detail
