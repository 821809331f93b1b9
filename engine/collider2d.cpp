/*
 * Turns collider components into circles and convex polygons in world space and answers overlap,
 * point and ray questions about them. WorldAffine flattens a chain of transforms into a 2D affine
 * map plus a depth, ConvexPieces cuts a local outline into convex pieces, and BuildWorldShape
 * combines the two into a WorldShape. The tests at the end use the identity transform because the
 * corners are already in world space. They do not look at the shape's valid flag, so it has to be
 * checked before them. The components enter and leave the physics world through world_, which this
 * code reads but does not set.
 */
#include "engine/collider2d.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/engine.h"
#include "engine/physics2d.h"
#include "engine/physics2d_shapes.h"

namespace engine {

ENGINE_DEFINE_CLASS(Collider2D, "Collider2D") {
  c.Field("offset", &Collider2D::offset);
  c.Field("isTrigger", &Collider2D::isTrigger);
}
ENGINE_DEFINE_CLASS(CircleCollider2D, "CircleCollider2D") { c.Field("radius", &CircleCollider2D::radius); }
ENGINE_DEFINE_CLASS(BoxCollider2D, "BoxCollider2D") { c.Field("size", &BoxCollider2D::size); }
ENGINE_DEFINE_CLASS(PolygonCollider2D, "PolygonCollider2D") { c.Field("points", &PolygonCollider2D::points); }

// The derived part, with its radius, size or points, is already destroyed when this runs, so
// Detach can rely only on the members of Collider2D itself.
Collider2D::~Collider2D() {
  if (world_) world_->Detach(*this);
}

void Collider2D::OnEnable() {
  // A collider that already has a world is not added a second time.
  if (!world_) engine().physics().Add(*this);
}

void Collider2D::OnDisable() {
  if (world_) world_->Remove(*this);
}

Bounds Collider2D::bounds() const {
  using namespace physics2d_detail;
  Bounds placed;
  // The world's own box is used when it has one for this collider; otherwise the shape is built
  // afresh from the transform.
  if (world_ && world_->PlacedBounds(*this, placed)) return placed;
  const Transform& t = gameObject().transform();
  Affine2 xf = WorldAffine(t);
  b2AABB box;
  bool valid;
  if (shape_ == Shape::Circle) {
    // As BuildWorldShape makes it, without the shape's lists.
    b2Vec2 center;
    float radius;
    valid = std::isfinite(xf.a) && std::isfinite(xf.b) && std::isfinite(xf.c) && std::isfinite(xf.d) &&
            std::isfinite(xf.tx) && std::isfinite(xf.ty) &&
            BuildWorldCircle(static_cast<const CircleCollider2D&>(*this), xf, center, radius, box);
  } else {
    std::vector<std::vector<Vector2>> pieces;
    // The pieces are cut again on each call that gets here, so a polygon costs far more than a
    // circle or a box.
    if (shape_ == Shape::Polygon) pieces = ConvexPieces(static_cast<const PolygonCollider2D*>(this)->points);
    WorldShape s;
    BuildWorldShape(*this, xf, pieces, s);
    valid = s.valid;
    box = s.aabb;
  }
  if (!valid) return Bounds{t.position(), {0, 0, 0}};
  Vector3 lo{box.lowerBound.x, box.lowerBound.y, xf.z};
  Vector3 hi{box.upperBound.x, box.upperBound.y, xf.z};
  return Bounds::FromMinMax(lo, hi);
}

namespace physics2d_detail {

namespace {

bool Finite(float f) { return std::isfinite(f); }
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}
bool Finite(Vector2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

float Cross(Vector2 o, Vector2 a, Vector2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Shoelace formula: positive for counter-clockwise, negative for clockwise. The default polygon, a
// unit square, gives four terms of 0.5, so 2 / 2 = 1. The sum is kept in double because far from
// the origin large products nearly cancel.
float SignedArea(const std::vector<Vector2>& p) {
  double area = 0;
  for (size_t i = 0, n = p.size(); i < n; ++i) {
    Vector2 a = p[i], b = p[(i + 1) % n];
    area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  return static_cast<float>(area / 2);
}

// Corners closer than this are one corner.
constexpr float kWeldSq = 1e-12f;
// Outlines longer than this use their convex hull: ear clipping is cubic.
constexpr size_t kMaxCorners = 256;

// Drops repeated corners and corners on a straight line between their
// neighbours.
std::vector<Vector2> Clean(const std::vector<Vector2>& in) {
  std::vector<Vector2> out;
  out.reserve(in.size());
  for (Vector2 p : in) {
    // One bad corner discards the whole outline, which ConvexPieces then treats as having too few
    // corners.
    if (!Finite(p)) return {};
    if (out.empty() || (p - out.back()).sqrMagnitude() > kWeldSq) out.push_back(p);
  }
  while (out.size() > 1 && (out.front() - out.back()).sqrMagnitude() <= kWeldSq) out.pop_back();
  bool changed = true;
  while (changed && out.size() >= 3) {
    changed = false;
    for (size_t i = 0, n = out.size(); i < n; ++i) {
      Vector2 prev = out[(i + n - 1) % n], p = out[i], next = out[(i + 1) % n];
      float c = Cross(prev, p, next);
      float scale = (p - prev).magnitude() * (next - p).magnitude();
      // The cross product is the product of both edge lengths and the sine of the turn, so
      // dividing out the lengths makes this a limit on the angle, whatever the size of the
      // outline.
      if (std::fabs(c) <= 1e-6f * scale) {
        out.erase(out.begin() + static_cast<long>(i));
        // Removing a corner gives its neighbours new neighbours, so the scan starts again from the
        // first corner.
        changed = true;
        break;
      }
    }
  }
  return out;
}

bool SegmentsCross(Vector2 a, Vector2 b, Vector2 c, Vector2 d) {
  // Each value tells on which side of one segment an end of the other lies; opposite signs in both
  // pairs mean a crossing. For (0,0)-(2,2) against (0,2)-(2,0) they are -4, 4, 4 and -4.
  float d1 = Cross(c, d, a), d2 = Cross(c, d, b), d3 = Cross(a, b, c), d4 = Cross(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  // Touching (a corner on another edge) counts as crossing for an outline.
  auto on = [](Vector2 p, Vector2 q, Vector2 r, float cr) {
    return cr == 0 && std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
           r.y <= std::max(p.y, q.y);
  };
  return on(c, d, a, d1) || on(c, d, b, d2) || on(a, b, c, d3) || on(a, b, d, d4);
}

bool SelfCrossing(const std::vector<Vector2>& p) {
  size_t n = p.size();
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      if (j == i + 1 || (i == 0 && j == n - 1)) continue;  // neighbouring edges share a corner
      if (SegmentsCross(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n])) return true;
    }
  return false;
}

std::vector<Vector2> ConvexHull(std::vector<Vector2> p) {
  // The hull is built as a lower chain from left to right and an upper chain back again, which
  // needs the points sorted by x, then y.
  std::sort(p.begin(), p.end(), [](Vector2 a, Vector2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  if (p.size() < 3) return p;
  std::vector<Vector2> h(2 * p.size());
  size_t k = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && Cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  // The limit t keeps the upper chain from popping corners of the finished lower chain.
  for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && Cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
    h[k++] = p[i - 1];
  }
  // The way back ends on the starting point, which is now in the list twice; the last one is
  // dropped.
  h.resize(k - 1);
  return h;
}

bool IsConvex(const std::vector<Vector2>& p) {
  for (size_t i = 0, n = p.size(); i < n; ++i)
    if (Cross(p[(i + n - 1) % n], p[i], p[(i + 1) % n]) <= 0) return false;
  return true;
}

// A convex outline in pieces of at most the module's corner count, fanned
// from the first corner.
void Fan(const std::vector<Vector2>& p, std::vector<std::vector<Vector2>>& out) {
  const size_t n = p.size();
  if (n <= static_cast<size_t>(b2_maxPolygonVertices)) {
    out.push_back(p);
    return;
  }
  for (size_t start = 1; start + 1 < n;) {
    // Each piece holds p[0] and up to b2_maxPolygonVertices - 1 further corners. With a limit of
    // 8, ten corners give 0..7 and then 0, 7, 8, 9; the shared corner 7 leaves no gap between the
    // pieces.
    size_t end = std::min(start + b2_maxPolygonVertices - 2, n - 1);
    std::vector<Vector2> piece{p[0]};
    for (size_t i = start; i <= end; ++i) piece.push_back(p[i]);
    out.push_back(std::move(piece));
    start = end;
  }
}

// Needs a, b, c counter-clockwise. Points on the border count as inside, so a corner that touches
// a candidate ear blocks it.
bool InTriangle(Vector2 p, Vector2 a, Vector2 b, Vector2 c) {
  return Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0;
}

// Triangles of a simple counter-clockwise outline; false when no ear is left.
bool EarClip(const std::vector<Vector2>& p, std::vector<std::vector<Vector2>>& out) {
  std::vector<size_t> v(p.size());
  for (size_t i = 0; i < v.size(); ++i) v[i] = i;
  while (v.size() > 3) {
    bool clipped = false;
    for (size_t i = 0, m = v.size(); i < m; ++i) {
      size_t ia = v[(i + m - 1) % m], ib = v[i], ic = v[(i + 1) % m];
      // A reflex or straight corner cannot be an ear.
      if (Cross(p[ia], p[ib], p[ic]) <= 0) continue;
      bool ear = true;
      for (size_t k : v) {
        if (k == ia || k == ib || k == ic) continue;
        if (InTriangle(p[k], p[ia], p[ib], p[ic])) {
          ear = false;
          break;
        }
      }
      if (!ear) continue;
      out.push_back({p[ia], p[ib], p[ic]});
      // Only the index list shrinks; p stays whole, so the indices in it remain good. An outline
      // of 6 corners loses three ears here and its last triangle is added after the loop.
      v.erase(v.begin() + static_cast<long>(i));
      clipped = true;
      break;
    }
    if (!clipped) return false;
  }
  if (Cross(p[v[0]], p[v[1]], p[v[2]]) > 0) out.push_back({p[v[0]], p[v[1]], p[v[2]]});
  return true;
}

// Fills a polygon of the module from corners in world space; false for a
// corner or edge that is degenerate. Mirrored outlines are turned back to
// counter-clockwise.
bool MakePolygon(const Vector2* pts, int n, bool mirrored, b2PolygonShape& out, b2AABB& box) {
  // A radius of 0 leaves out the skin Box2D gives its polygons by default, so the tests work on
  // the exact outline.
  out.m_radius = 0;
  out.m_count = n;
  b2Vec2 sum(0, 0);
  for (int i = 0; i < n; ++i) {
    Vector2 p = pts[mirrored ? n - 1 - i : i];
    if (!Finite(p)) return false;
    out.m_vertices[i].Set(p.x, p.y);
    sum += out.m_vertices[i];
  }
  float area2 = 0;
  for (int i = 0; i < n; ++i) {
    b2Vec2 a = out.m_vertices[i], b = out.m_vertices[(i + 1) % n];
    b2Vec2 e = b - a;
    float len = e.Length();
    // Written as a negated comparison so that a NaN length is refused too.
    if (!(len > 1e-7f)) return false;
    // The edge turned a quarter clockwise, which points outwards only for counter-clockwise
    // corners.
    out.m_normals[i].Set(e.y / len, -e.x / len);
    area2 += b2Cross(a, b);
  }
  if (!(area2 > 1e-12f)) return false;
  out.m_centroid = (1.0f / static_cast<float>(n)) * sum;
  box.lowerBound = box.upperBound = out.m_vertices[0];
  for (int i = 1; i < n; ++i) {
    box.lowerBound = b2Min(box.lowerBound, out.m_vertices[i]);
    box.upperBound = b2Max(box.upperBound, out.m_vertices[i]);
  }
  return true;
}

const b2Transform& Identity() {
  static const b2Transform xf = [] {
    b2Transform t;
    t.SetIdentity();
    return t;
  }();
  return xf;
}

b2CircleShape Circle(b2Vec2 center, float radius) {
  b2CircleShape c;
  c.m_p = center;
  c.m_radius = radius;
  return c;
}

b2AABB CircleBox(b2Vec2 c, float r) {
  b2AABB box;
  box.lowerBound.Set(c.x - r, c.y - r);
  box.upperBound.Set(c.x + r, c.y + r);
  return box;
}

}  // namespace

// The chain is gathered from the object up to its root and composed back down from the root. Each
// link's local matrix is multiplied on the right of what has been built so far.
Affine2 WorldAffine(const Transform& transform) {
  const Transform* chain[64];
  int depth = 0;
  int idle = 0;  // links at the root end that leave everything in place
  bool planar = true;
  for (const Transform* t = &transform; t; t = t->parent()) {
    if (depth == 64) {
      // Deeper than any scene we build: take the slower exact route.
      Vector3 o = transform.TransformPoint({0, 0, 0});
      Vector3 ax = transform.TransformPoint({1, 0, 0}) - o, ay = transform.TransformPoint({0, 1, 0}) - o;
      return {ax.x, ax.y, ay.x, ay.y, o.x, o.y, o.z};
    }
    chain[depth++] = t;
    // By their bits, without a branch per value: a zero of either sign
    // counts for planarity, only +0 (and exact ones) for a still link.
    const Quaternion q = t->localRotation();
    const Vector3 sc = t->localScale(), p = t->localPosition();
    const uint32_t qx = Bits(q.x), qy = Bits(q.y);
    // The shift drops the sign bit, so -0 passes as zero. A rotation about x or y anywhere in the
    // chain forces the general route below.
    if ((qx | qy) << 1) planar = false;
    constexpr uint32_t kOne = 0x3f800000u;
    const uint32_t moved = qx | qy | Bits(q.z) | (Bits(q.w) ^ kOne) | (Bits(sc.x) ^ kOne) | (Bits(sc.y) ^ kOne) |
                           (Bits(sc.z) ^ kOne) | Bits(p.x) | Bits(p.y) | Bits(p.z);
    // Starts again at each link that moves something, so at the end it counts only the unbroken
    // run at the root. With a moved object under two still parents, depth goes from 3 to 1.
    idle = moved == 0 ? idle + 1 : 0;
  }
  // Composed onto the unit plane, such links give it back to the bit (signs
  // of zeros included), so the ones nearest the root (a pool's or a group's
  // root) are passed over. Further down they are composed even so.
  depth -= idle;
  if (planar) {
    // Rotations about z only: the plane stays the plane.
    Affine2 m;
    float sz = 1;
    for (int i = depth - 1; i >= 0; --i) {
      const Transform* t = chain[i];
      Quaternion q = t->localRotation();
      Vector3 s = t->localScale(), p = t->localPosition();
      float n = q.z * q.z + q.w * q.w;
      // Double-angle formulas, which give the cosine and sine without trigonometry. For a quarter
      // turn z = w = 0.7071, so cs = 0 and sn = 1.
      float cs = q.w * q.w - q.z * q.z, sn = 2 * q.z * q.w;
      if (n != 1) {  // not quite a unit rotation
        // An all-zero quaternion has no direction to normalise and counts as no rotation.
        cs = n > 0 ? cs / n : 1;
        sn = n > 0 ? sn / n : 0;
      }
      // Local matrix [[cs·sx, -sn·sy], [sn·sx, cs·sy]] with translation p.
      float la = cs * s.x, lb = sn * s.x, lc = -sn * s.y, ld = cs * s.y;
      Affine2 r;
      r.a = m.a * la + m.c * lb;
      r.b = m.b * la + m.d * lb;
      r.c = m.a * lc + m.c * ld;
      r.d = m.b * lc + m.d * ld;
      r.tx = m.a * p.x + m.c * p.y + m.tx;
      r.ty = m.b * p.x + m.d * p.y + m.ty;
      // Depth follows the z scales of the links above: under a parent with z scale 2, a local z of
      // 3 adds 6.
      r.z = m.z + sz * p.z;
      sz *= s.z;
      m = r;
    }
    return m;
  }
  // General rotations: compose 3x4 matrices, then take the plane's image.
  float R[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  float T[3] = {0, 0, 0};
  for (int i = depth - 1; i >= 0; --i) {
    const Transform* t = chain[i];
    Quaternion q = t->localRotation();
    Vector3 s = t->localScale(), p = t->localPosition();
    float x = q.x, y = q.y, z = q.z, w = q.w;
    float L[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                     {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                     {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    const float sc[3] = {s.x, s.y, s.z};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) L[r][c] *= sc[c];
    float lp[3] = {p.x, p.y, p.z};
    // The products go to temporaries because each new entry still needs the old values of its row.
    float NR[3][3], NT[3];
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) NR[r][c] = R[r][0] * L[0][c] + R[r][1] * L[1][c] + R[r][2] * L[2][c];
      NT[r] = R[r][0] * lp[0] + R[r][1] * lp[1] + R[r][2] * lp[2] + T[r];
    }
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) R[r][c] = NR[r][c];
      T[r] = NT[r];
    }
  }
  // The first two columns are the images of the local x and y axes with their z part dropped, so a
  // tilted object is seen flattened along z. The depth is that of the origin.
  return {R[0][0], R[1][0], R[0][1], R[1][1], T[0], T[1], T[2]};
}

// Works in local space, without offset or transform. The result is empty for an outline with too
// few corners or no area, and its pieces are counter-clockwise with at most b2_maxPolygonVertices
// corners, as BuildWorldShape needs. usedHull may be null; it is set when the hull replaced the
// outline.
std::vector<std::vector<Vector2>> ConvexPieces(const std::vector<Vector2>& outline, bool* usedHull) {
  if (usedHull) *usedHull = false;
  std::vector<Vector2> p = Clean(outline);
  std::vector<std::vector<Vector2>> out;
  if (p.size() < 3) return out;
  float area = SignedArea(p);
  if (!(std::fabs(area) > 1e-12f)) return out;
  // The convexity test, the ear clipping and the fan all take left turns as convex, so a clockwise
  // outline is reversed first.
  if (area < 0) std::reverse(p.begin(), p.end());
  if (IsConvex(p)) {
    Fan(p, out);
    return out;
  }
  if (p.size() <= kMaxCorners && !SelfCrossing(p) && EarClip(p, out)) return out;
  // Ear clipping that got stuck may have left some triangles behind; they would overlap the hull's
  // pieces.
  out.clear();
  if (usedHull) *usedHull = true;
  std::vector<Vector2> hull = ConvexHull(p);
  if (hull.size() >= 3) Fan(hull, out);
  return out;
}

void BuildWorldShape(const Collider2D& collider, const Affine2& xf, const std::vector<std::vector<Vector2>>& pieces,
                     WorldShape& out) {
  // Stays false until the shape is complete, so an early return leaves an invalid shape even if
  // some parts are already filled. The lists are cleared rather than replaced, which lets a reused
  // WorldShape keep its memory.
  out.valid = false;
  out.circle = false;
  out.parts.clear();
  out.partBoxes.clear();
  if (!Finite(xf.a) || !Finite(xf.b) || !Finite(xf.c) || !Finite(xf.d) || !Finite(xf.tx) || !Finite(xf.ty)) return;
  // A negative determinant means that the map flips the winding, as a scale of (-1, 1) does.
  // MakePolygon then reads the corners backwards, since its normals and area test need them
  // counter-clockwise.
  const bool mirrored = xf.Determinant() < 0;
  switch (collider.shape()) {
    case Collider2D::Shape::Circle:
      out.circle = true;
      out.valid = BuildWorldCircle(static_cast<const CircleCollider2D&>(collider), xf, out.center, out.radius, out.aabb);
      return;
    case Collider2D::Shape::Box: {
      Vector2 size = static_cast<const BoxCollider2D&>(collider).size;
      // A negative size gives the same box as a positive one. A size of 0 on either axis makes
      // edges of no length, which MakePolygon refuses.
      float hx = std::fabs(size.x) / 2, hy = std::fabs(size.y) / 2;
      Vector2 o = collider.offset;
      Vector2 corners[4] = {xf.Apply({o.x - hx, o.y - hy}), xf.Apply({o.x + hx, o.y - hy}),
                            xf.Apply({o.x + hx, o.y + hy}), xf.Apply({o.x - hx, o.y + hy})};
      out.parts.emplace_back();
      out.partBoxes.emplace_back();
      if (!MakePolygon(corners, 4, mirrored, out.parts.back(), out.partBoxes.back())) return;
      break;
    }
    case Collider2D::Shape::Polygon: {
      if (pieces.empty()) return;
      Vector2 mapped[b2_maxPolygonVertices];
      out.parts.resize(pieces.size());
      out.partBoxes.resize(pieces.size());
      for (size_t i = 0; i < pieces.size(); ++i) {
        const auto& piece = pieces[i];
        int n = static_cast<int>(piece.size());
        // The offset is added before the map, so it turns and scales with the object. The array
        // mapped has room for one piece within the module's limit, so pieces must come from
        // ConvexPieces or keep to the same limit.
        for (int k = 0; k < n; ++k) mapped[k] = xf.Apply(piece[k] + collider.offset);
        if (!MakePolygon(mapped, n, mirrored, out.parts[i], out.partBoxes[i])) return;
      }
      break;
    }
  }
  // There is at least one box here: a box collider adds one, and a polygon without pieces has
  // already returned.
  out.aabb = out.partBoxes[0];
  for (const b2AABB& box : out.partBoxes) out.aabb.Combine(box);
  out.valid = true;
}

bool ShapesOverlap(const WorldShape& a, const WorldShape& b) {
  if (a.circle && b.circle) {
    float dx = a.center.x - b.center.x, dy = a.center.y - b.center.y, r = a.radius + b.radius;
    // Compares squares to save the root; circles that just touch count as overlapping. Two of
    // radius 1 at distance 2 give 4 <= 4.
    return dx * dx + dy * dy <= r * r;
  }
  if (a.circle || b.circle) {
    const WorldShape& c = a.circle ? a : b;
    const WorldShape& p = a.circle ? b : a;
    return OverlapsCircle(p, c.center, c.radius);
  }
  // Any pair of parts that overlaps is enough. The box test comes first because it is much cheaper
  // than the exact one.
  for (size_t i = 0; i < a.parts.size(); ++i)
    for (size_t j = 0; j < b.parts.size(); ++j)
      if (BoxesOverlap(a.partBoxes[i], b.partBoxes[j]) &&
          b2TestOverlap(&a.parts[i], 0, &b.parts[j], 0, Identity(), Identity()))
        return true;
  return false;
}

bool OverlapsCircle(const WorldShape& s, b2Vec2 center, float radius) {
  if (s.circle) {
    float dx = s.center.x - center.x, dy = s.center.y - center.y, r = s.radius + radius;
    return dx * dx + dy * dy <= r * r;
  }
  b2CircleShape c = Circle(center, radius);
  b2AABB box = CircleBox(center, radius);
  for (size_t i = 0; i < s.parts.size(); ++i)
    if (BoxesOverlap(box, s.partBoxes[i]) && b2TestOverlap(&c, 0, &s.parts[i], 0, Identity(), Identity()))
      return true;
  return false;
}

bool ContainsPoint(const WorldShape& s, b2Vec2 p) {
  if (s.circle) return CircleContainsPoint(s.center, s.radius, p);
  for (size_t i = 0; i < s.parts.size(); ++i) {
    const b2AABB& box = s.partBoxes[i];
    // A point on the border of the box is not skipped but left to the exact test.
    if (p.x < box.lowerBound.x || p.y < box.lowerBound.y || p.x > box.upperBound.x || p.y > box.upperBound.y)
      continue;
    if (s.parts[i].TestPoint(Identity(), p)) return true;
  }
  return false;
}

// The fraction is measured along p1 to p2. Without a hit, fraction and normal keep the values the
// caller gave them.
bool RayCastShape(const WorldShape& s, b2Vec2 p1, b2Vec2 p2, float maxFraction, float& fraction, b2Vec2& normal) {
  if (s.circle) {
    // From the point of the ray nearest the centre, which stays exact on
    // long rays where the plain quadratic loses its digits.
    b2Vec2 r = p2 - p1;
    float length = r.Length();
    if (!(length > 0)) return false;
    b2Vec2 d = (1.0f / length) * r;
    float along = b2Dot(s.center - p1, d);
    b2Vec2 nearest = p1 + along * d - s.center;
    // Negative when the line passes the circle by; otherwise its root is half the length of the
    // chord.
    float gap = s.radius * s.radius - b2Dot(nearest, nearest);
    if (gap < 0) return false;
    // The entry point only: a ray that starts inside a circle gets a negative t and reports no
    // hit. From (0,0) to (10,0) with a circle of radius 1 at (5,0), along is 5, gap 1 and t 4, so
    // the fraction is 0.4 and the normal (-1,0).
    float t = along - std::sqrt(gap);
    if (!(t >= 0 && t <= maxFraction * length)) return false;
    fraction = t / length;
    normal = p1 + t * d - s.center;
    normal.Normalize();
    return true;
  }
  bool hit = false;
  b2RayCastInput input{p1, p2, maxFraction};
  for (const b2PolygonShape& part : s.parts) {
    b2RayCastOutput o;
    if (part.RayCast(&o, input, Identity(), 0) && o.fraction <= input.maxFraction) {
      hit = true;
      // Shortens the ray to the hit just found, so later parts count only if they are at least as
      // near.
      input.maxFraction = o.fraction;
      fraction = o.fraction;
      normal = o.normal;
    }
  }
  return hit;
}

}  // namespace physics2d_detail

}  // namespace engine
