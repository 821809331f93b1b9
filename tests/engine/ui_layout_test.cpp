// Layout groups: rows, columns and grids of a rect's active children.
#include "engine/ui_layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/engine.h"

namespace engine {
namespace {

// Checks where layout groups put their children by comparing whole canvas rects. The fixture
// anchors a 500 by 300 group at the canvas's bottom-left corner, so expected positions read
// directly as canvas coordinates, with y going up. Each test adds a layout component and children,
// then calls the rebuild itself; no frame is stepped, so a rebuild has to follow a change of
// settings before the rects are read.
class LayoutTest : public ::testing::Test {
 protected:
  LayoutTest() {
    engine_.SetScreenSize(1080, 1920);
    GameObject* canvas = engine_.CreateGameObject("Canvas");
    canvas->AddComponent<Canvas>();
    group_ = engine_.CreateGameObject("Group", &canvas->transform());
    rect_ = group_->AddComponent<RectTransform>();
    rect_->anchorMin = rect_->anchorMax = rect_->pivot = {0, 0};
    rect_->sizeDelta = {500, 300};
  }
  RectTransform* Child(Vector2 size, float scale = 1) {
    GameObject* go = engine_.CreateGameObject("Child", &group_->transform());
    auto* rt = go->AddComponent<RectTransform>();
    rt->sizeDelta = size;
    go->transform().SetLocalScale({scale, scale, 1});
    return rt;
  }
  // A child's rect on the canvas, scale included.
  static Rect At(RectTransform* r) { return r->CanvasRect(); }

  Engine engine_;
  GameObject* group_ = nullptr;
  RectTransform* rect_ = nullptr;
};

TEST_F(LayoutTest, RowsPlaceChildrenByAlignmentPaddingSpacingAndScale) {
  auto* row = group_->AddComponent<HorizontalLayoutGroup>();
  row->spacing = 10;
  row->padding.left = 20;
  row->padding.right = 30;
  row->padding.top = 40;
  row->padding.bottom = 50;
  RectTransform* a = Child({100, 60});
  RectTransform* b = Child({100, 100}, 0.5f);  // takes 50 x 50
  RectTransform* hidden = Child({100, 100});
  // If the inactive child counted, the row would be 270 wide and the centred and right-aligned
  // cases would shift left.
  hidden->gameObject().SetActive(false);
  struct Case {
    TextAnchor align;
    Rect a, b;
  } cases[] = {
      // Room: x 20..470 (450 wide), y 50..260 (210 high); the row is 160 wide.
      {TextAnchor::UpperLeft, {20, 200, 100, 60}, {130, 210, 50, 50}},
      {TextAnchor::MiddleCenter, {165, 125, 100, 60}, {275, 130, 50, 50}},
      {TextAnchor::LowerRight, {310, 50, 100, 60}, {420, 50, 50, 50}},
  };
  // For the middle case, x is 20 + (450 - 160) / 2 = 165, and each child is centred by its own
  // height: 50 + (210 - 60) / 2 = 125 for the first.
  for (const Case& c : cases) {
    row->childAlignment = c.align;
    row->Rebuild();
    EXPECT_EQ(At(a), c.a) << static_cast<int>(c.align);
    EXPECT_EQ(At(b), c.b) << static_cast<int>(c.align);
  }
}

TEST_F(LayoutTest, ColumnsFitTheirContentsAndGridsFillRowsOfColumns) {
  auto* column = group_->AddComponent<VerticalLayoutGroup>();
  column->spacing = 5;
  column->padding.top = 10;
  column->padding.bottom = 10;
  column->fitToContents = true;
  RectTransform* a = Child({200, 100});
  RectTransform* b = Child({300, 50});
  column->Rebuild();
  EXPECT_EQ(rect_->size().y, 175) << "10 + 100 + 5 + 50 + 10";
  // The group grows upward from its bottom edge at 0, so the first child hangs from 175 - 10 = 165
  // and starts at 65.
  EXPECT_EQ(At(a), (Rect{0, 65, 200, 100}));
  EXPECT_EQ(At(b), (Rect{0, 10, 300, 50}));
  // The grid becomes a child of this same group, so the column is switched off first to keep it
  // from placing the grid as one more entry.
  group_->GetComponent<VerticalLayoutGroup>()->SetEnabled(false);

  GameObject* gridObj = engine_.CreateGameObject("Grid", &group_->transform());
  auto* gridRect = gridObj->AddComponent<RectTransform>();
  gridRect->anchorMin = gridRect->anchorMax = gridRect->pivot = {0, 1};
  gridRect->sizeDelta = {400, 0};
  auto* grid = gridObj->AddComponent<GridLayoutGroup>();
  grid->cellSize = {100, 80};
  grid->spacing = {10, 20};
  grid->constraintCount = 3;
  grid->fitToContents = true;
  std::vector<RectTransform*> cells;
  for (int i = 0; i < 5; ++i) {
    GameObject* go = engine_.CreateGameObject("Cell", &gridObj->transform());
    cells.push_back(go->AddComponent<RectTransform>());
  }
  LayoutGroup::RebuildTree(*group_);
  EXPECT_EQ(gridRect->size().y, 180) << "two rows of 80 and a gap of 20";
  // Cells are measured from the grid's top edge, where its pivot sits; the second row's bottom
  // lies 80 + 20 + 80 = 180 below it.
  const float top = At(gridRect).yMax();
  EXPECT_EQ(At(cells[0]), (Rect{0, top - 80, 100, 80}));
  EXPECT_EQ(At(cells[2]), (Rect{220, top - 80, 100, 80}));
  EXPECT_EQ(At(cells[3]), (Rect{0, top - 180, 100, 80})) << "the fourth starts the second row";
  EXPECT_EQ(At(cells[4]), (Rect{110, top - 180, 100, 80}));
}

}  // namespace
}  // namespace engine
