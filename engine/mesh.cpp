/*
 * Turns a mesh description into parallel vertex, normal and colour arrays plus a triangle index
 * list, and registers the mesh classes' fields by name. BuildMeshGeometry checks and copies the
 * explicit triangles, has AddShape append each parametric shape through a Builder, and measures
 * the bounds last, once every vertex is in. Mesh::geometry runs this on first use and keeps the
 * result.
 */
#include "engine/mesh.h"

#include <algorithm>
#include <cmath>

namespace engine {

ENGINE_DEFINE_CLASS(MeshShape, "MeshShape") {
  c.Field("kind", &MeshShape::kind);
  c.Field("center", &MeshShape::center);
  c.Field("size", &MeshShape::size);
  c.Field("rotation", &MeshShape::rotation);
  c.Field("color", &MeshShape::color);
  c.Field("sides", &MeshShape::sides);
  c.Field("thickness", &MeshShape::thickness);
}

ENGINE_DEFINE_CLASS(Mesh, "Mesh") {
  c.Field("vertices", &Mesh::vertices);
  c.Field("normals", &Mesh::normals);
  c.Field("colors", &Mesh::colors);
  c.Field("triangles", &Mesh::triangles);
  c.Field("shapes", &Mesh::shapes);
}

ENGINE_DEFINE_CLASS(MeshRenderer, "MeshRenderer") {
  c.Field("mesh", &MeshRenderer::mesh);
  c.Field("color", &MeshRenderer::color);
}

namespace {

constexpr int kMaxSides = 64;

// Appends to a geometry it does not own, turning local points by rot before moving them by origin.
// Indices come from the shared vertex array, so several builders can add to one geometry in turn
// without an offset.
struct Builder {
  MeshGeometry& g;
  Quaternion rot = Quaternion::identity();
  Vector3 origin{0, 0, 0};
  Color color = Color::white();

  int Vertex(Vector3 local, Vector3 normal) {
    g.vertices.push_back(origin + rot * local);
    g.normals.push_back(rot * normal);
    g.colors.push_back(color);
    return static_cast<int>(g.vertices.size()) - 1;
  }
  // A quad a-b-c-d, clockwise seen from the side its normal points to.
  void Quad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 normal) {
    // Fresh vertices for each quad let faces that meet at an edge keep their own normals; a box
    // takes 24 vertices and 12 triangles.
    const int i = Vertex(a, normal), j = Vertex(b, normal), k = Vertex(c, normal), l = Vertex(d, normal);
    g.triangles.insert(g.triangles.end(), {i, j, k, i, k, l});
  }
  void Box(Vector3 c, Vector3 half) {
    const float x = half.x, y = half.y, z = half.z;
    auto p = [&](float sx, float sy, float sz) { return Vector3{c.x + sx * x, c.y + sy * y, c.z + sz * z}; };
    Quad(p(-1, -1, -1), p(-1, 1, -1), p(1, 1, -1), p(1, -1, -1), {0, 0, -1});  // front
    Quad(p(1, -1, 1), p(1, 1, 1), p(-1, 1, 1), p(-1, -1, 1), {0, 0, 1});      // back
    Quad(p(-1, -1, 1), p(-1, 1, 1), p(-1, 1, -1), p(-1, -1, -1), {-1, 0, 0});  // left
    Quad(p(1, -1, -1), p(1, 1, -1), p(1, 1, 1), p(1, -1, 1), {1, 0, 0});      // right
    Quad(p(-1, 1, -1), p(-1, 1, 1), p(1, 1, 1), p(1, 1, -1), {0, 1, 0});      // top
    Quad(p(-1, -1, 1), p(-1, -1, -1), p(1, -1, -1), p(1, -1, 1), {0, -1, 0});  // bottom
  }
};

void AddShape(MeshGeometry& g, const MeshShape& s) {
  Builder b{g, Quaternion::Euler(s.rotation), s.center, s.color};
  const Vector3 half = s.size * 0.5f;
  // Three sides is the least that closes a ring: 2 becomes 3, and 100 becomes 64.
  const int sides = std::clamp(s.sides, 3, kMaxSides);
  switch (s.kind) {
    case MeshShapeKind::Box:
      b.Box({0, 0, 0}, half);
      break;
    case MeshShapeKind::Plane:
      b.Quad({-half.x, 0, -half.z}, {-half.x, 0, half.z}, {half.x, 0, half.z}, {half.x, 0, -half.z}, {0, 1, 0});
      break;
    case MeshShapeKind::Cylinder: {
      const float rx = half.x, rz = half.z, h = half.y;
      for (int i = 0; i < sides; ++i) {
        const float a0 = 2 * mathf::PI * static_cast<float>(i) / static_cast<float>(sides);
        const float a1 = 2 * mathf::PI * static_cast<float>(i + 1) / static_cast<float>(sides);
        const Vector3 p0{std::cos(a0) * rx, 0, std::sin(a0) * rz}, p1{std::cos(a1) * rx, 0, std::sin(a1) * rz};
        const float am = (a0 + a1) * 0.5f;
        // One normal per side, at its middle angle, gives flat facets: with 4 sides the first
        // spans 0 to 90 degrees and faces 45.
        const Vector3 n{std::cos(am), 0, std::sin(am)};
        b.Quad(p1 + Vector3{0, -h, 0}, p1 + Vector3{0, h, 0}, p0 + Vector3{0, h, 0}, p0 + Vector3{0, -h, 0}, n);
        // Caps as fans from the axis.
        const int top = b.Vertex({0, h, 0}, {0, 1, 0});
        const int t1 = b.Vertex(p1 + Vector3{0, h, 0}, {0, 1, 0}), t0 = b.Vertex(p0 + Vector3{0, h, 0}, {0, 1, 0});
        g.triangles.insert(g.triangles.end(), {top, t1, t0});
        const int bottom = b.Vertex({0, -h, 0}, {0, -1, 0});
        const int b0 = b.Vertex(p0 + Vector3{0, -h, 0}, {0, -1, 0}), b1 = b.Vertex(p1 + Vector3{0, -h, 0}, {0, -1, 0});
        g.triangles.insert(g.triangles.end(), {bottom, b0, b1});
      }
      break;
    }
    case MeshShapeKind::Arch: {
      // Two legs up to the spring line, then a half ring of blocks over them.
      const float t = std::max(0.01f, s.thickness);
      const float r = std::max(t, half.x - t * 0.5f);  // radius of the ring's middle line
      // Size 4 by 3 with thickness 0.5 gives r = 1.75 and spring = 1, so the ring's outer edge
      // reaches x = 2 and y = 3. The feet stand at local y = 0, so center marks the arch's base,
      // not its middle.
      const float spring = std::max(0.f, s.size.y - r - t * 0.5f);
      if (spring > 0) {
        b.Box({-r, spring * 0.5f, 0}, {t * 0.5f, spring * 0.5f, half.z});
        b.Box({r, spring * 0.5f, 0}, {t * 0.5f, spring * 0.5f, half.z});
      }
      const float segment = mathf::PI * r / static_cast<float>(sides);
      for (int i = 0; i < sides; ++i) {
        const float a = mathf::PI * (static_cast<float>(i) + 0.5f) / static_cast<float>(sides);
        // The block's own turn applies before the shape's rotation. The added 90 degrees lay its x
        // axis along the arc and its y axis across the ring.
        Builder block{g, b.rot * Quaternion::Euler(0, 0, a * mathf::Rad2Deg + 90),
                      b.origin + b.rot * Vector3{std::cos(a) * r, spring + std::sin(a) * r, 0}, s.color};
        // The extra t * 0.1 at each end narrows the wedges that straight blocks leave along the
        // outer edge.
        block.Box({0, 0, 0}, {segment * 0.5f + t * 0.1f, t * 0.5f, half.z});
      }
      break;
    }
  }
}

}  // namespace

MeshGeometry BuildMeshGeometry(const Mesh& mesh) {
  MeshGeometry g;
  const size_t n = mesh.vertices.size();
  if (mesh.triangles.size() % 3 != 0) {
    g.error = "mesh \"" + mesh.name() + "\": the triangle list's length is not a multiple of 3";
    return g;
  }
  // Only explicit vertices count here, so these triangles cannot refer to shape vertices. Failing
  // before anything is copied leaves the result without geometry, shapes included.
  for (int index : mesh.triangles)
    if (index < 0 || static_cast<size_t>(index) >= n) {
      g.error = "mesh \"" + mesh.name() + "\": triangle index " + std::to_string(index) + " is outside its " +
                std::to_string(n) + " vertices";
      return g;
    }
  g.vertices = mesh.vertices;
  for (size_t i = 0; i < n; ++i) {
    // Padding short lists and dropping surplus entries keeps the arrays level before shapes
    // append; otherwise shape normals and colours would land on the wrong vertices.
    g.normals.push_back(i < mesh.normals.size() ? mesh.normals[i] : Vector3{0, 0, -1});
    g.colors.push_back(i < mesh.colors.size() ? mesh.colors[i] : Color::white());
  }
  g.triangles = mesh.triangles;
  for (const MeshShape& s : mesh.shapes) AddShape(g, s);
  if (!g.vertices.empty()) {
    // Starting from a real vertex keeps the origin out of the bounds of a mesh that lies away from
    // it.
    g.boundsMin = g.boundsMax = g.vertices[0];
    for (const Vector3& v : g.vertices) {
      g.boundsMin = {std::min(g.boundsMin.x, v.x), std::min(g.boundsMin.y, v.y), std::min(g.boundsMin.z, v.z)};
      g.boundsMax = {std::max(g.boundsMax.x, v.x), std::max(g.boundsMax.y, v.y), std::max(g.boundsMax.z, v.z)};
    }
  }
  return g;
}

// A failed build is cached like a good one, and later edits to the fields do not show while built_
// stays true.
const MeshGeometry& Mesh::geometry() const {
  if (!built_) {
    geometry_ = BuildMeshGeometry(*this);
    built_ = true;
  }
  return geometry_;
}

}  // namespace engine
