#pragma once
// Meshes: triangles with per-vertex normals and colours, drawn by a
// MeshRenderer through its material with a depth buffer, lit by nothing but
// the fog of the render settings and the global shader values. Headless a
// mesh is data; the SDL backend draws it through stage cameras with OpenGL.
//
// In data, a configuration of class "Mesh". A designer writes either raw
// lists or simple shapes, or both (the shapes' triangles follow the raw
// ones):
//   {"type": "configuration", "class": "Mesh", "fields": {
//     "vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "triangles": [0, 1, 2],
//     "colors": [[1, 1, 1, 1], ...], "normals": [[0, 0, -1], ...],
//     "shapes": [
//       {"kind": "Box", "center": [0, 1, 0], "size": [2, 2, 2], "color": [0.3, 0.3, 0.4, 1]},
//       {"kind": "Plane", "center": [0, 0, 5], "size": [20, 0, 10]},           // a floor strip facing up
//       {"kind": "Cylinder", "center": [3, 2, 0], "size": [1, 4, 1], "sides": 8},  // a pillar: diameter x, height y
//       {"kind": "Arch", "center": [0, 0, 0], "size": [8, 6, 1], "thickness": 0.8, "sides": 8},
//       {"kind": "Box", "center": [0, 0, 0], "size": [1, 1, 1], "rotation": [0, 0, 45]}]}}
// - Raw lists: a missing normal is (0, 0, −1), a missing colour white.
//   Triangles are index triples, wound clockwise seen from the front; an index
//   outside the vertex list fails the mesh with an error (nothing drawn).
// - Shapes (sizes are full extents): Box; Plane, a quad of size x by z at
//   the centre's height; Cylinder, `sides` faces round the y axis; Arch, a
//   half ring in the x-y plane standing on y = center.y, of outer width size.x,
//   height size.y and depth size.z, built from `sides` blocks of `thickness`
//   on two legs. `rotation` (Euler degrees) turns a shape about its centre.
#include <string>
#include <vector>

#include "engine/data_asset.h"
#include "engine/math.h"
#include "engine/reflection.h"
#include "engine/renderer.h"

namespace engine {

enum class MeshShapeKind : int { Box = 0, Plane = 1, Cylinder = 2, Arch = 3 };

struct MeshShape : Reflectable {
  ENGINE_CLASS(MeshShape, Reflectable)
  MeshShapeKind kind = MeshShapeKind::Box;
  Vector3 center{0, 0, 0};
  Vector3 size{1, 1, 1};
  Vector3 rotation{0, 0, 0};
  Color color = Color::white();
  int sides = 8;
  float thickness = 0.5f;
};

// The triangles a mesh draws, in one list of vertices.
struct MeshGeometry {
  std::vector<Vector3> vertices;
  std::vector<Vector3> normals;
  std::vector<Color> colors;
  std::vector<int> triangles;  // index triples
  // Smallest box around every vertex (zero when empty).
  Vector3 boundsMin{0, 0, 0};
  Vector3 boundsMax{0, 0, 0};
  std::string error;  // why the mesh draws nothing, or empty
};

class Mesh : public DataAsset {
  ENGINE_CLASS(Mesh, DataAsset)

  std::vector<Vector3> vertices;
  std::vector<Vector3> normals;
  std::vector<Color> colors;
  std::vector<int> triangles;
  std::vector<MeshShape> shapes;

  // The raw lists and the shapes as one geometry, built on first use; call
  // MarkChanged after changing the fields.
  const MeshGeometry& geometry() const;
  void MarkChanged() { built_ = false; }

 private:
  mutable MeshGeometry geometry_;
  mutable bool built_ = false;
};

// Builds the geometry of raw lists and shapes (Mesh::geometry's work).
MeshGeometry BuildMeshGeometry(const Mesh& mesh);

// Draws its mesh with the renderer's material, times `color`.
class MeshRenderer : public Renderer {
  ENGINE_CLASS(MeshRenderer, Renderer)
 public:
  Ref<Mesh> mesh;
  Color color = Color::white();
};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::MeshShapeKind, {"Box", 0}, {"Plane", 1}, {"Cylinder", 2}, {"Arch", 3})
