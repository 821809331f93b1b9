#pragma once
// Two layout widgets of the menu screens, sized from the menu canvas width
// the shell measures (MetaGameUI::canvasSize; the widget's own canvas when
// no shell is live).
//
// UIGrid fills rows of numOfColumns cells, copies of a cell template, all
// from the pool "Misc" (made when missing). Rows span the canvas width
// exactly: cells that fit keep their size and the gaps grow; cells that do
// not fit shrink, keeping the row template's gaps. A grid needs at least one
// column (none: nothing is made, and the error is logged); a one-column
// grid keeps the template's spacing.
//
// UIScrollImage is a horizontal strip of full pictures, one page at a time,
// changed by swiping; it tells its owner the new page. Its strip must be
// anchored and pivoted at its left edge, so that a page at rest sits in the
// middle of the canvas. It slides in scaled time.
#include <functional>
#include <string>
#include <vector>

#include "core/hotfix_behaviour.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace game {

class UIGrid : public HotfixBehaviour {
  ENGINE_CLASS(UIGrid, HotfixBehaviour)

  static constexpr const char* kPoolName = "Misc";

  engine::Ref<engine::RectTransform> rowParentPrefab;
  std::vector<engine::Ref<engine::RectTransform>> rows;
  std::vector<engine::Ref<engine::RectTransform>> children;
  int32_t numOfColumns = 4;
  float defaultItemWidth = 100;

  // Rebuilds the grid with childrenCount copies of childPrefab and returns
  // the cells, in order, for the caller to fill.
  const std::vector<engine::Ref<engine::RectTransform>>& Setup(const engine::GameObject& childPrefab,
                                                               int32_t childrenCount);
  // The width Setup spans.
  float CanvasWidth() const;
};

class UIScrollImage : public HotfixBehaviour, public engine::PointerHandler {
  ENGINE_CLASS(UIScrollImage, HotfixBehaviour)

  engine::Ref<engine::RectTransform> imagePrefab;
  float pageSpace = 200;
  engine::Ref<engine::RectTransform> pageParent;
  float pageChangePercent = 0.2f;
  float deltaChangePercent = 0.1f;
  float easeTime = 0.3f;
  engine::Vector2 curPageLocation;
  float pageWidth = 0;
  float sideWidth = 0;
  engine::Tween pageTween;
  engine::Vector2 lastCanvasPos;
  std::vector<engine::Ref<engine::Image>> pages;
  int32_t curPageIndex = 0;
  std::function<void(int32_t)> pageCallback;

  // One page per sprite name; shows page pageIndex.
  void Setup(const std::vector<std::string>& sprites, int32_t pageIndex, std::function<void(int32_t)> callback);
  void ToPage(int32_t index);
  float GetPagePos(int32_t index) const { return (pageSpace + pageWidth) * static_cast<float>(index); }
  // Destroys the page copies (the list keeps its entries).
  void CleanUp();
  engine::RectTransform* Rect() const { return GetComponent<engine::RectTransform>(); }
  engine::Vector2 canvasSize() const;
  engine::Vector2 ToCanvasPos(engine::Vector2 screenPosition) const;

  unsigned Handles() const override { return kBeginDrag | kDrag | kEndDrag; }
  void OnBeginDrag(engine::PointerEventData& data) override;
  void OnDrag(engine::PointerEventData& data) override;
  void OnEndDrag(engine::PointerEventData& data) override;
};

}  // namespace game
