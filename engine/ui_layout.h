#pragma once
// Layout groups: a rect transform's active children placed in a row, a
// column or a grid inside its padding, in child order.
//
// - Sizes are each child's own rect size times its local scale (children
//   keep their sizes; the grid alone sets them to its cell size).
// - Children are placed by their top-left corner: a child's anchors become
//   its parent's top-left corner and its anchored position follows from its
//   pivot, so the child can still scale about its own pivot.
// - childAlignment places the whole row (column, grid) inside the padding
//   when it is smaller than the room there, and each child across the row
//   (column) by the same alignment.
// - With fitToContents the group's own size along its main axis (the
//   height for a column or a grid, the width for a row) becomes the room the
//   children take plus the padding.
// - A group lays out in its late update every frame; Rebuild lays out at
//   once, and RebuildTree every group of a subtree, innermost first.
#include "engine/game_object.h"
#include "engine/math.h"
#include "engine/ui.h"

namespace engine {

struct RectOffset : Reflectable {
  ENGINE_CLASS(RectOffset, Reflectable)
  float left = 0, right = 0, top = 0, bottom = 0;
};

class LayoutGroup : public Component {
  ENGINE_CLASS(LayoutGroup, Component)
 public:
  RectOffset padding;
  TextAnchor childAlignment = TextAnchor::UpperLeft;
  bool fitToContents = false;

  void LateUpdate() override { Rebuild(); }
  virtual void Rebuild() {}
  // Every layout group in the subtree of go, the deepest first.
  static void RebuildTree(GameObject& go);

 protected:
  // The active children with a rect transform, in order.
  std::vector<RectTransform*> LayoutChildren() const;
  // Puts a child's scaled rect with its top-left corner at (left, top):
  // left from the parent rect's left edge, top down from its top edge.
  static void Place(RectTransform& child, float left, float top);
  static Vector2 ScaledSize(const RectTransform& child);
};

class HorizontalLayoutGroup : public LayoutGroup {
  ENGINE_CLASS(HorizontalLayoutGroup, LayoutGroup)
 public:
  float spacing = 0;
  void Rebuild() override;
};

class VerticalLayoutGroup : public LayoutGroup {
  ENGINE_CLASS(VerticalLayoutGroup, LayoutGroup)
 public:
  float spacing = 0;
  void Rebuild() override;
};

// Cells of cellSize in rows of constraintCount columns (at least 1), filled
// left to right, top to bottom.
class GridLayoutGroup : public LayoutGroup {
  ENGINE_CLASS(GridLayoutGroup, LayoutGroup)
 public:
  Vector2 cellSize{100, 100};
  Vector2 spacing;
  int constraintCount = 1;
  void Rebuild() override;
};

}  // namespace engine
