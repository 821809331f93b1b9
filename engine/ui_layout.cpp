/*
 * Works out where a group's children go and writes that into their rect transforms. Each Rebuild
 * collects the children, adds up the room they need, optionally resizes its own rect, then reads
 * its size back and shares out the space left over by childAlignment. The resize has to come
 * before the read, or the alignment would use the old room. RebuildTree handles nested groups
 * before their parents, so a parent measures sizes that are already fitted.
 */
#include "engine/ui_layout.h"

#include <algorithm>
#include <cmath>

namespace engine {

ENGINE_DEFINE_CLASS(RectOffset, "RectOffset") {
  c.Field("left", &RectOffset::left);
  c.Field("right", &RectOffset::right);
  c.Field("top", &RectOffset::top);
  c.Field("bottom", &RectOffset::bottom);
}
ENGINE_DEFINE_CLASS(LayoutGroup, "LayoutGroup") {
  c.Field("padding", &LayoutGroup::padding);
  c.Field("childAlignment", &LayoutGroup::childAlignment);
  c.Field("fitToContents", &LayoutGroup::fitToContents);
}
ENGINE_DEFINE_CLASS(HorizontalLayoutGroup, "HorizontalLayoutGroup") {
  c.Field("spacing", &HorizontalLayoutGroup::spacing);
}
ENGINE_DEFINE_CLASS(VerticalLayoutGroup, "VerticalLayoutGroup") { c.Field("spacing", &VerticalLayoutGroup::spacing); }
ENGINE_DEFINE_CLASS(GridLayoutGroup, "GridLayoutGroup") {
  c.Field("cellSize", &GridLayoutGroup::cellSize);
  c.Field("spacing", &GridLayoutGroup::spacing);
  c.Field("constraintCount", &GridLayoutGroup::constraintCount);
}

namespace {

// 0 left/upper, 0.5 centre/middle, 1 right/lower.
float Column(TextAnchor a) { return static_cast<float>(static_cast<int>(a) % 3) * 0.5f; }
float Row(TextAnchor a) { return static_cast<float>(static_cast<int>(a) / 3) * 0.5f; }

void Walk(GameObject& go) {
  for (Transform* child : go.transform().children()) Walk(child->gameObject());
  if (!go.activeInHierarchy()) return;
  for (auto* g : go.GetComponents<LayoutGroup>())
    if (g->enabled()) g->Rebuild();
}

}  // namespace

void LayoutGroup::RebuildTree(GameObject& go) { Walk(go); }

std::vector<RectTransform*> LayoutGroup::LayoutChildren() const {
  std::vector<RectTransform*> out;
  for (Transform* child : transform().children()) {
    GameObject& c = child->gameObject();
    // Tests the child's own flag, not the hierarchy's, so a Rebuild called while the group itself
    // is inactive still counts its children.
    if (!c.activeSelf()) continue;
    if (auto* rt = c.GetComponent<RectTransform>()) out.push_back(rt);
  }
  return out;
}

Vector2 LayoutGroup::ScaledSize(const RectTransform& child) {
  Vector2 s = child.size();
  Vector3 k = child.transform().localScale();
  // The absolute value lets a mirrored child (scale -1) take the same room as an unmirrored one.
  return {s.x * std::fabs(k.x), s.y * std::fabs(k.y)};
}

// With both anchors on the parent's top-left corner, the anchored position is the pivot's offset
// from it, y pointing up. A 100 by 40 child with a centred pivot and scale 1, placed at left 10,
// top 20, gets (60, -40).
void LayoutGroup::Place(RectTransform& child, float left, float top) {
  Vector2 s = child.size();
  Vector3 k = child.transform().localScale();
  child.anchorMin = {0, 1};
  child.anchorMax = {0, 1};
  child.anchoredPosition = {left + std::fabs(k.x) * child.pivot.x * s.x,
                            -top - std::fabs(k.y) * (1 - child.pivot.y) * s.y};
}

void HorizontalLayoutGroup::Rebuild() {
  auto* self = GetComponent<RectTransform>();
  if (!self) return;
  auto children = LayoutChildren();
  float total = 0;
  // Spacing counts between children only: widths 50 and 30 with spacing 10 make 90.
  for (size_t i = 0; i < children.size(); ++i) total += ScaledSize(*children[i]).x + (i ? spacing : 0);
  if (fitToContents) self->SetSizeWithCurrentAnchors(0, total + padding.left + padding.right);
  Vector2 size = self->size();
  float roomW = size.x - padding.left - padding.right, roomH = size.y - padding.top - padding.bottom;
  // A room of 200 and a total of 90, centred, start the row 55 past the padding. When the children
  // do not fit, the difference is negative and a centred row overflows equally on both sides.
  float x = padding.left + (roomW - total) * Column(childAlignment);
  for (RectTransform* c : children) {
    Vector2 s = ScaledSize(*c);
    Place(*c, x, padding.top + (roomH - s.y) * Row(childAlignment));
    x += s.x + spacing;
  }
}

// The horizontal layout with the axes exchanged: heights are summed, and each child is aligned
// across the column by its own width.
void VerticalLayoutGroup::Rebuild() {
  auto* self = GetComponent<RectTransform>();
  if (!self) return;
  auto children = LayoutChildren();
  float total = 0;
  for (size_t i = 0; i < children.size(); ++i) total += ScaledSize(*children[i]).y + (i ? spacing : 0);
  if (fitToContents) self->SetSizeWithCurrentAnchors(1, total + padding.top + padding.bottom);
  Vector2 size = self->size();
  float roomW = size.x - padding.left - padding.right, roomH = size.y - padding.top - padding.bottom;
  float y = padding.top + (roomH - total) * Row(childAlignment);
  for (RectTransform* c : children) {
    Vector2 s = ScaledSize(*c);
    Place(*c, padding.left + (roomW - s.x) * Column(childAlignment), y);
    y += s.y + spacing;
  }
}

void GridLayoutGroup::Rebuild() {
  auto* self = GetComponent<RectTransform>();
  if (!self) return;
  auto children = LayoutChildren();
  // At least one column, as the count divides below.
  const int columns = std::max(1, constraintCount);
  const int n = static_cast<int>(children.size());
  // Rounds up: 7 children in 3 columns need (7 + 2) / 3 = 3 rows.
  const int rows = (n + columns - 1) / columns;
  // With fewer children than columns, only the filled columns count towards the width that is
  // aligned.
  const int used = std::min(n, columns);
  float totalW = static_cast<float>(used) * cellSize.x + static_cast<float>(std::max(0, used - 1)) * spacing.x;
  float totalH = static_cast<float>(rows) * cellSize.y + static_cast<float>(std::max(0, rows - 1)) * spacing.y;
  if (fitToContents) self->SetSizeWithCurrentAnchors(1, totalH + padding.top + padding.bottom);
  Vector2 size = self->size();
  float roomW = size.x - padding.left - padding.right, roomH = size.y - padding.top - padding.bottom;
  float x0 = padding.left + (roomW - totalW) * Column(childAlignment);
  float y0 = padding.top + (roomH - totalH) * Row(childAlignment);
  for (int i = 0; i < n; ++i) {
    RectTransform* c = children[static_cast<size_t>(i)];
    // Sized before Place, which reads the child's size to find its pivot.
    c->SetSizeWithCurrentAnchors(0, cellSize.x);
    c->SetSizeWithCurrentAnchors(1, cellSize.y);
    int col = i % columns, row = i / columns;
    Place(*c, x0 + static_cast<float>(col) * (cellSize.x + spacing.x),
          y0 + static_cast<float>(row) * (cellSize.y + spacing.y));
  }
}

}  // namespace engine
