/*
 * Builds the strip of chapter pages and turns drags into page changes. OnEnter reads the chapters
 * of the current mode into chapterUIs, and Setup makes one copy of the page template for each. The
 * trigger's drag events then move the strip, and a release goes through OnEndDrag to ToPage, which
 * tweens to the page and lets OnPageChange update the title, the button and curSelectIndex.
 * chapterUIs, pages and the mode's chapter list share one index, so their order has to stay the
 * same. SelectChapter and Close both run CleanUp, which destroys the copies.
 */
#include "meta/screens/ui_chapter_select.h"

#include <algorithm>
#include <any>

#include "core/table_asset.h"
#include "engine/engine.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "engine/material.h"
#include "engine/number_text.h"
#include "meta/meta_manager.h"
#include "meta/screens/screen_util.h"
#include "ui/menu/meta_game_ui.h"
#include "ui/menu/page_swipe.h"
#include "ui/menu/rect_tweens.h"
#include "ui/menu/ui_button.h"
#include "ui/menu/ui_content.h"

namespace game {

ENGINE_DEFINE_CLASS(ChapterScrollTrigger, "ChapterScrollTrigger") {}
ENGINE_DEFINE_CLASS(UIChapterSelect, "UIChapterSelect") {}

float UIChapterSelect::Number(const char* name) const { return owner_->Get(name).AsFloat(); }

engine::RectTransform* UIChapterSelect::Strip() const { return owner_->Widget<engine::RectTransform>("pageParent"); }

void UIChapterSelect::OnEnter(const DynamicArgs& objects) {
  MetaManager* meta = MetaManager::Instance();
  if (!owner_ || !meta) return;
  // Dropped first, so that a callback from an earlier opening can't run when this one passes none.
  onSelectCallback = nullptr;
  if (!objects.empty())
    if (const auto* call = std::any_cast<std::function<void()>>(&objects.front())) onSelectCallback = *call;
  curSelectIndex = 0;
  owner_->Widget<UIButton>("exitButton")->Setup([this] { Close(); });
  owner_->Widget<UIButton>("selectButton")->Setup([this] { SelectChapter(); });
  chapterUIs.clear();
  const bool heroic = meta->isHeroicMode;
  const int32_t unlock = heroic ? meta->heroicChapterUnlock : meta->normalChapterUnlock();
  const auto& list = meta->ModeChapters();
  for (size_t i = 0; i < list.size(); ++i) {
    const ChapterData& chapter = *list[i];
    ChapterUIData ui;
    ui.icon = chapter.icon();
    ui.title = chapter.locName();
    ui.waveCount = chapter.waveCount();
    // Ids are compared, not list positions: with unlock at 3, chapter 3 is open and chapter 4 is
    // locked.
    ui.isLocked = chapter.id() > unlock;
    ui.isNotOpen = chapter.limitType() == LimitType::NotOpen;
    chapterUIs.push_back(std::move(ui));
    if (chapter.id() == meta->curSelectChapterId()) curSelectIndex = static_cast<int32_t>(i);
  }
  // Set before Setup, which places the strip on this page.
  curPageIndex = curSelectIndex;
  if (!chapterUIs.empty())
    owner_->Widget<engine::Text>("titleText")->text = chapterUIs[static_cast<size_t>(curPageIndex)].title;
  Setup();
}

void UIChapterSelect::Setup() {
  auto* tpl = owner_->Widget<engine::RectTransform>("imagePrefab");
  engine::RectTransform* strip = Strip();
  const float pageSpace = Number("pageSpace");
  const float contentPosY = Number("contentPosY");
  auto* gray = dynamic_cast<engine::Material*>(owner_->Get("grayScaleMat").AsObject());
  auto* plain = dynamic_cast<engine::Material*>(owner_->Get("defaultMat").AsObject());
  // The template itself stays hidden, so each copy has to be activated after it is made.
  tpl->gameObject().SetActive(false);
  pageWidth = tpl->size().x;
  MetaGameUI* shell = MetaGameUI::Instance();
  const float canvasWidth = shell ? shell->canvasSize.x : 0;
  // The margin that centres a page, less one pageSpace that each page's own offset adds back. With
  // a canvas of 1080, a page of 600 and a space of 40 it is 240 - 40 = 200, and a strip of 3 pages
  // is 3 * 640 + 2 * 200 = 2320 wide.
  sideWidth = (canvasWidth - pageWidth) * 0.5f - pageSpace;
  strip->SetSizeWithCurrentAnchors(
      0, (pageWidth + pageSpace) * static_cast<float>(chapterUIs.size()) + 2 * sideWidth);
  pages.clear();
  pageObjects_.clear();
  engine::Engine& e = engine::Engine::Get();
  for (size_t i = 0; i < chapterUIs.size(); ++i) {
    const ChapterUIData& data = chapterUIs[i];
    engine::GameObject* copy = e.Instantiate(tpl->gameObject(), &strip->transform());
    copy->SetActive(true);
    pageObjects_.emplace_back(copy);
    auto* rt = copy->GetComponent<engine::RectTransform>();
    // Anchor and pivot sit at the left middle, so x is the page's left edge measured from the
    // strip's left edge. With the numbers above, page 0 starts at 200 + 40 = 240 and page 1 at
    // 880; moving the strip by -640 brings page 1 to 240.
    rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0.5f};
    rt->anchoredPosition = {GetPagePos(static_cast<int32_t>(i)) + sideWidth + pageSpace, contentPosY};
    const bool grey = data.isLocked || data.isNotOpen;
    ChapterUI ui;
    if (auto* image = copy->GetComponent<engine::Image>()) {
      ShowSprite(*image, data.icon);
      image->material = grey ? gray : plain;
      ui.icon = image;
    }
    engine::Transform& t = copy->transform();
    // The children are found by position, the wave count first and the overlay second; a template
    // with fewer children just goes without them.
    if (t.childCount() > 0)
      if (auto* label = t.GetChild(0)->gameObject().GetComponent<engine::Text>()) {
        label->text = LocalizeTerm("WaveCount") + engine::FormatInt(data.waveCount);
        ui.waveCountText = label;
      }
    if (t.childCount() > 1) t.GetChild(1)->gameObject().SetActive(grey);
    pages.push_back(ui);
  }
  // The opening page is set at once, without a tween and without OnPageChange.
  strip->anchoredPosition.x = -GetPagePos(curPageIndex);
  AddScollerTriggers();
}

// The distance from page 0 to the page at index: the strip rests at minus this value when that
// page is shown.
float UIChapterSelect::GetPagePos(int32_t index) const {
  const float pageSpace = owner_ ? Number("pageSpace") : 0;
  return (pageSpace + pageWidth) * static_cast<float>(index);
}

void UIChapterSelect::AddScollerTriggers() {
  auto* trigger = owner_->Widget<ChapterScrollTrigger>("scrollTrigger");
  trigger->onBeginDrag = [this](engine::PointerEventData& d) { OnBeginDrag(d); };
  trigger->onDrag = [this](engine::PointerEventData& d) { OnDrag(d); };
  trigger->onEndDrag = [this](engine::PointerEventData& d) { OnEndDrag(d); };
}

// Turns a screen position into canvas units relative to the drag area's pivot, shifted by half the
// canvas size. At a scale factor of 2, a click at x 800 becomes 400 before the shift. The callers
// only use differences of two results, in which the pivot and the shift cancel out; the division
// by the scale is what matters to them.
engine::Vector2 UIChapterSelect::ToCanvasPos(engine::Vector2 clickPosition) const {
  auto* area = owner_->Widget<ChapterScrollTrigger>("scrollTrigger")->GetComponent<engine::RectTransform>();
  MetaGameUI* shell = MetaGameUI::Instance();
  const engine::Vector2 size = shell ? shell->canvasSize : engine::Vector2{};
  if (!area) return clickPosition;
  engine::Canvas* c = area->canvas();
  const float k = c && c->scaleFactor() > 0 ? c->scaleFactor() : 1.f;
  const engine::Rect r = area->CanvasRect();
  const engine::Vector2 pivot{r.x + area->pivot.x * r.width, r.y + area->pivot.y * r.height};
  return {clickPosition.x / k - pivot.x + size.x * 0.5f, clickPosition.y / k - pivot.y + size.y * 0.5f};
}

void UIChapterSelect::OnBeginDrag(engine::PointerEventData& eventData) {
  // The drag is measured from the page's resting place, not from where a running tween has brought
  // the strip.
  curPageLocation = {-GetPagePos(curPageIndex), Strip()->anchoredPosition.y};
  lastCanvasPos = ToCanvasPos(eventData.position);
  // A tween left running would go on writing the strip's x against the finger.
  if (pageTween.IsPlaying()) pageTween.Kill();
}

void UIChapterSelect::OnDrag(engine::PointerEventData& eventData) {
  // Kept for OnEndDrag, which takes the way from here to the release as the last step of the drag.
  lastCanvasPos = ToCanvasPos(eventData.position);
  // Positive when the finger has moved left. Pressed at 700 and now at 500, the offset is 200, and
  // a strip resting at -640 goes to -840.
  const float offset = ToCanvasPos(eventData.pressPosition).x - lastCanvasPos.x;
  Strip()->anchoredPosition = curPageLocation - engine::Vector2{offset, 0};
}

void UIChapterSelect::OnEndDrag(engine::PointerEventData& eventData) {
  // Without a page width the divisions below have no meaning.
  if (pageWidth == 0) return;
  const float release = ToCanvasPos(eventData.position).x;
  // Both distances are in page widths, positive towards the next page: pressed at 700 and released
  // at 400 with a page of 600 gives 0.5.
  const float moved = (ToCanvasPos(eventData.pressPosition).x - release) / pageWidth;
  const float flick = (lastCanvasPos.x - release) / pageWidth;
  ToPage(SwipeTargetPage(curPageIndex, moved, flick, Number("pageChangePercent"), Number("deltaChangePercent")));
}

void UIChapterSelect::ToPage(int32_t index) {
  const int32_t last = std::max(0, static_cast<int32_t>(pages.size()) - 1);
  // Past either end the nearest page is taken; with no pages, last is 0 and so is the index.
  index = std::clamp(index, 0, last);
  const int32_t old = curPageIndex;
  curPageIndex = index;
  if (pageTween.IsPlaying()) pageTween.Kill();
  // Tweens even when the index is unchanged, since that is how a short drag snaps back.
  // OnPageChange is left out in that case.
  pageTween = TweenAnchorX(*Strip(), -GetPagePos(index), Number("easeTime"));
  if (old != index) OnPageChange(index);
}

void UIChapterSelect::OnPageChange(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(chapterUIs.size())) return;
  curSelectIndex = index;
  const ChapterUIData& data = chapterUIs[static_cast<size_t>(index)];
  owner_->Widget<engine::Text>("titleText")->text = data.title;
  auto* select = owner_->Widget<UIButton>("selectButton");
  // A chapter that is both locked and not open shows the locked reason, as this test comes first.
  if (data.isLocked) {
    select->DisableButton(engine::Localization::Format(LocalizeTerm("ChapterLocked"), index - 1), nullptr);
  } else if (data.isNotOpen) {
    engine::LogDebug("isNotOpen");
    select->DisableButton(engine::Localization::Format(LocalizeTerm("ChapterNotOpen"), index - 1), nullptr);
  } else {
    select->EnableButton();
  }
}

void UIChapterSelect::SelectChapter() {
  MetaManager* meta = MetaManager::Instance();
  if (!meta) return;
  const auto& list = meta->ModeChapters();
  if (curSelectIndex >= 0 && curSelectIndex < static_cast<int32_t>(list.size()))
    meta->curSelectChapterId(list[static_cast<size_t>(curSelectIndex)]->id());
  // A local copy, so the function stays alive while it runs even if it opens this window again and
  // replaces onSelectCallback. It is called after the choice is stored and before the window is
  // closed.
  std::function<void()> callback = onSelectCallback;
  CleanUp();
  if (callback) callback();
  CloseLastMenuWindow();
}

void UIChapterSelect::Close() {
  CloseLastMenuWindow();
  CleanUp();
}

// Setup only empties the lists, so the page copies have to be destroyed here. A copy that is
// already gone gives null and is skipped.
void UIChapterSelect::CleanUp() {
  engine::Engine& e = engine::Engine::Get();
  for (auto& page : pageObjects_)
    if (engine::GameObject* go = page.get()) e.Destroy(go);
  pageObjects_.clear();
  pages.clear();
}

}  // namespace game
