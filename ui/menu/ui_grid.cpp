/*
 * Lays out pooled cells in rows and runs a swipeable strip of pictures, both measured against the
 * menu canvas. The grid is rebuilt whole by each Setup, which returns the old rows and cells to
 * the pool before it spawns new ones. The strip keeps curPageIndex as its truth: a page's rest
 * position is derived from it, a drag only offsets the strip from there, and the end of the drag
 * goes through ToPage, which slides to the chosen page and reports a change.
 */
#include "ui/menu/ui_grid.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/pool.h"
#include "engine/ui_layout.h"
#include "ui/menu/meta_game_ui.h"
#include "ui/menu/page_swipe.h"
#include "ui/menu/rect_tweens.h"

namespace game {

ENGINE_DEFINE_CLASS(UIGrid, "UIGrid") {
  c.Field("rowParentPrefab", &UIGrid::rowParentPrefab);
  c.Field("numOfColumns", &UIGrid::numOfColumns);
  c.Field("defaultItemWidth", &UIGrid::defaultItemWidth);
}
ENGINE_DEFINE_CLASS(UIScrollImage, "UIScrollImage") {
  c.Field("imagePrefab", &UIScrollImage::imagePrefab);
  c.Field("pageSpace", &UIScrollImage::pageSpace);
  c.Field("pageParent", &UIScrollImage::pageParent);
  c.Field("pageChangePercent", &UIScrollImage::pageChangePercent);
  c.Field("deltaChangePercent", &UIScrollImage::deltaChangePercent);
  c.Field("easeTime", &UIScrollImage::easeTime);
}

namespace {

// The shell's size wins over the widget's own canvas; with neither, the size is zero.
engine::Vector2 MenuCanvasSize(const engine::Component& widget) {
  if (MetaGameUI* shell = MetaGameUI::Instance()) return shell->canvasSize;
  auto* rt = widget.GetComponent<engine::RectTransform>();
  engine::Canvas* c = rt ? rt->canvas() : nullptr;
  return c ? c->size() : engine::Vector2{};
}

bool Centred(engine::TextAnchor a) {
  return a == engine::TextAnchor::UpperCenter || a == engine::TextAnchor::MiddleCenter ||
         a == engine::TextAnchor::LowerCenter;
}

}  // namespace

// --- UIGrid ---

float UIGrid::CanvasWidth() const { return MenuCanvasSize(*this).x; }

// The result refers to the children member, so the next Setup empties the list a caller still
// holds. It is also empty after an error, and an entry is null when the cell template has no
// RectTransform.
const std::vector<engine::Ref<engine::RectTransform>>& UIGrid::Setup(const engine::GameObject& childPrefab,
                                                                     int32_t childrenCount) {
  engine::Engine& e = engine();
  engine::Pool* pool = e.pools().Find(kPoolName);
  if (!pool) pool = &e.pools().Create(kPoolName);
  // The previous rows and cells go back first.
  for (auto* list : {&rows, &children}) {
    // Objects that are gone or no longer spawned are skipped, so nothing is returned to the pool
    // twice.
    for (auto& r : *list)
      if (engine::RectTransform* rt = r.get(); rt && pool->IsSpawned(rt->gameObject())) pool->Despawn(rt->gameObject());
    list->clear();
  }
  engine::RectTransform* rowTemplate = rowParentPrefab.get();
  if (!rowTemplate) {
    engine::LogError("grid \"" + gameObject().name() + "\" has no row template");
    return children;
  }
  if (numOfColumns < 1) {
    engine::LogError("grid \"" + gameObject().name() + "\" has " + std::to_string(numOfColumns) +
                     " columns: it needs at least one");
    return children;
  }
  const float W = CanvasWidth();
  auto* layout = rowTemplate->GetComponent<engine::HorizontalLayoutGroup>();
  // The left padding counts for both sides, so the row template's right padding is taken to be
  // equal.
  const float s = layout ? layout->spacing : 0, L = layout ? layout->padding.left : 0;
  const float columns = static_cast<float>(numOfColumns);
  const float natural = defaultItemWidth * columns, gaps = s * (columns - 1), margins = 2 * L;
  // With W 1000, 4 columns, spacing 10 and padding 25, cells of 200 need 50 + 30 + 800 = 880 and
  // fit: the spacing grows to (1000 - 800 - 50) / 3 = 50. Cells of 460 do not fit: the scale
  // becomes (1000 - 30 - 50) / 1840 = 0.5 and the spacing stays 10.
  float scale = 1, spacing = s;
  if (margins + gaps + natural <= W) {
    if (numOfColumns > 1) spacing = (W - natural - margins) / (columns - 1);
  } else if (natural > 0) {
    scale = (W - gaps - margins) / natural;
  }
  rowTemplate->gameObject().SetActive(false);
  const int32_t count = std::max(0, childrenCount);
  // Rounds up: 10 cells in 4 columns give 13 / 4 = 3 rows, and cell 9 lands in row 9 / 4 = 2. No
  // cells give no rows.
  const int32_t rowCount = (count + numOfColumns - 1) / numOfColumns;
  for (int32_t i = 0; i < rowCount; ++i) {
    engine::GameObject* row = pool->Spawn(rowTemplate->gameObject(), {0, 0, 0}, engine::Quaternion::identity(),
                                          &transform());
    if (auto* rowLayout = row->GetComponent<engine::HorizontalLayoutGroup>();
        rowLayout && !Centred(rowLayout->childAlignment))
      rowLayout->spacing = spacing;
    row->SetActive(true);
    rows.emplace_back(row->GetComponent<engine::RectTransform>());
  }
  for (int32_t j = 0; j < count; ++j) {
    engine::RectTransform* row = rows[static_cast<size_t>(j / numOfColumns)].get();
    engine::GameObject* cell = pool->Spawn(childPrefab, {0, 0, 0}, engine::Quaternion::identity(),
                                           row ? &row->transform() : &transform());
    cell->SetActive(true);
    // Written even when it is 1, so that the size does not depend on the scale a reused cell had
    // before.
    cell->transform().SetLocalScale({scale, scale, scale});
    children.emplace_back(cell->GetComponent<engine::RectTransform>());
  }
  return children;
}

// --- UIScrollImage ---

engine::Vector2 UIScrollImage::canvasSize() const { return MenuCanvasSize(*this); }

// Converts screen pixels to canvas units and shifts them so that the widget's pivot maps to half
// the canvas size. With a scale factor of 2, a canvas 1000 wide and the pivot at 500, a screen x
// of 1200 becomes 600 - 500 + 500 = 600. The drag code uses only differences, in which the shift
// cancels out.
engine::Vector2 UIScrollImage::ToCanvasPos(engine::Vector2 screenPosition) const {
  engine::RectTransform* rect = Rect();
  engine::Vector2 size = canvasSize();
  if (!rect) return screenPosition;
  engine::Canvas* c = rect->canvas();
  const float k = c && c->scaleFactor() > 0 ? c->scaleFactor() : 1.f;
  engine::Rect r = rect->CanvasRect();
  engine::Vector2 pivot{r.x + rect->pivot.x * r.width, r.y + rect->pivot.y * r.height};
  return {screenPosition.x / k - pivot.x + size.x * 0.5f, screenPosition.y / k - pivot.y + size.y * 0.5f};
}

void UIScrollImage::Setup(const std::vector<std::string>& sprites, int32_t pageIndex,
                          std::function<void(int32_t)> callback) {
  engine::RectTransform* tpl = imagePrefab.get();
  engine::RectTransform* strip = pageParent.get();
  if (!tpl || !strip) {
    engine::LogError("paged image strip \"" + gameObject().name() + "\" lacks its page template or strip");
    return;
  }
  tpl->gameObject().SetActive(false);
  // Taken as given, so the caller must pass a valid page; only ToPage clamps.
  curPageIndex = pageIndex;
  pageWidth = tpl->size().x;
  sideWidth = (canvasSize().x - pageWidth) / 2 - pageSpace;
  strip->SetSizeWithCurrentAnchors(0, 2 * sideWidth + (pageWidth + pageSpace) * static_cast<float>(sprites.size()));
  // This drops the references only. Copies from an earlier Setup stay in the strip, and CleanUp
  // finds them through this list, so it has to run before a new Setup.
  pages.clear();
  for (size_t i = 0; i < sprites.size(); ++i) {
    engine::GameObject* copy = engine().Instantiate(tpl->gameObject(), &strip->transform());
    copy->SetActive(true);
    auto* rt = copy->GetComponent<engine::RectTransform>();
    if (rt) {
      rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0.5f};
      // With the left anchor and pivot, x is the page's left edge. On a canvas of 1080 with pages
      // of 800 and a space of 200, sideWidth is -60, so page 0 starts at 140 and page 1 at 1140;
      // moving the strip by -1000 centres page 1.
      rt->anchoredPosition = {GetPagePos(static_cast<int32_t>(i)) + sideWidth + pageSpace, 0};
    }
    auto* image = copy->GetComponent<engine::Image>();
    if (image) image->sprite = sprites[i];
    pages.emplace_back(image);
  }
  // The first page is placed without a slide, and the callback is not told of it.
  strip->anchoredPosition.x = -GetPagePos(curPageIndex);
  pageCallback = std::move(callback);
}

void UIScrollImage::ToPage(int32_t index) {
  // Never below 0, so the clamp range stays valid for an empty strip. With 3 pages, index 5
  // becomes 2.
  const int32_t last = std::max(0, static_cast<int32_t>(pages.size()) - 1);
  index = std::clamp(index, 0, last);
  // Compared before curPageIndex is overwritten. An unchanged page still slides back to rest,
  // which is how a short swipe is undone, but the callback stays silent.
  const bool changed = index != curPageIndex;
  curPageIndex = index;
  if (pageTween.IsPlaying()) pageTween.Kill();
  if (engine::RectTransform* strip = pageParent.get()) pageTween = TweenAnchorX(*strip, -GetPagePos(index), easeTime);
  if (changed && pageCallback) pageCallback(index);
}

void UIScrollImage::CleanUp() {
  for (auto& p : pages)
    if (engine::Image* image = p.get()) engine().Destroy(&image->gameObject());
}

void UIScrollImage::OnBeginDrag(engine::PointerEventData& data) {
  const float y = pageParent ? pageParent->anchoredPosition.y : 0;
  // The drag starts from the page's rest position, even if the strip was caught in mid-slide. The
  // tween is killed so that it does not fight OnDrag over the position.
  curPageLocation = {-GetPagePos(curPageIndex), y};
  lastCanvasPos = ToCanvasPos(data.position);
  if (pageTween.IsPlaying()) pageTween.Kill();
}

void UIScrollImage::OnDrag(engine::PointerEventData& data) {
  lastCanvasPos = ToCanvasPos(data.position);
  // Measured from the press, not added up step by step: a press at 700 now at 500 moves a strip
  // resting at -1000 to -1200.
  const float offset = ToCanvasPos(data.pressPosition).x - lastCanvasPos.x;
  if (engine::RectTransform* strip = pageParent.get())
    strip->anchoredPosition = curPageLocation - engine::Vector2{offset, 0};
}

void UIScrollImage::OnEndDrag(engine::PointerEventData& data) {
  // The width is zero until Setup has measured a page, and it is the divisor below.
  if (pageWidth == 0) return;
  const float release = ToCanvasPos(data.position).x;
  const float total = (ToCanvasPos(data.pressPosition).x - release) / pageWidth;
  // Both values are shares of a page, positive when the finger moves left. For a width of 800, a
  // press at 700, the last step at 440 and the release at 400, total is 0.375 and flick, the final
  // step alone, is 0.05.
  const float flick = (lastCanvasPos.x - release) / pageWidth;
  ToPage(SwipeTargetPage(curPageIndex, total, flick, pageChangePercent, deltaChangePercent));
}

}  // namespace game
