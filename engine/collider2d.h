#pragma once
// 2D colliders: circle, box and polygon. Each is a component whose shape sits
// at `offset` in its object's local space and follows the object's transform
// (see physics2d.h for contacts, callbacks and queries). A collider is in the
// physics world while it is enabled on an active scene object.
#include <vector>

#include "engine/game_object.h"
#include "engine/math.h"

namespace engine {

class Physics2D;

class Collider2D : public Component {
  ENGINE_CLASS(Collider2D, Component)

  enum class Shape { Circle, Box, Polygon };

  ~Collider2D() override;

  // Where the shape sits in the object's local space.
  Vector2 offset;
  // A trigger reports contacts with every collider it overlaps; two solid
  // colliders report nothing to each other.
  bool isTrigger = false;

  Shape shape() const { return shape_; }
  // The axis-aligned box around the shape in world space, from the transform
  // as it is now; z is the object's depth with no extent. Empty (centre at
  // the object, no size) for a shape that is degenerate or not finite.
  Bounds bounds() const;
  // Whether the collider takes part in the physics world now.
  bool inWorld() const { return world_ != nullptr; }

  void OnEnable() override;
  void OnDisable() override;

 protected:
  explicit Collider2D(Shape shape) : shape_(shape) {}

 private:
  friend class Physics2D;
  Shape shape_;
  Physics2D* world_ = nullptr;
  int proxy_ = -1;
};

class CircleCollider2D : public Collider2D {
  ENGINE_CLASS(CircleCollider2D, Collider2D)

  CircleCollider2D() : Collider2D(Shape::Circle) {}
  // In local units; scaled by the larger of the object's x and y scale.
  // Below 0 counts as 0.
  float radius = 0.5f;
};

class BoxCollider2D : public Collider2D {
  ENGINE_CLASS(BoxCollider2D, Collider2D)

  BoxCollider2D() : Collider2D(Shape::Box) {}
  // Width and height in local units, centred on the offset. A box without
  // area touches nothing.
  Vector2 size{1, 1};
};

class PolygonCollider2D : public Collider2D {
  ENGINE_CLASS(PolygonCollider2D, Collider2D)

  PolygonCollider2D() : Collider2D(Shape::Polygon) {}
  // The outline in local units, in either winding, convex or not. A polygon
  // with fewer than three distinct corners or no area touches nothing; one
  // whose edges cross takes the convex hull of its points (with a warning).
  std::vector<Vector2> points{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
};

}  // namespace engine
