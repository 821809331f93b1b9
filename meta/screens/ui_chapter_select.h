#pragma once
// The chapter select window: a horizontal strip of chapter pages, one per
// chapter of the mode (heroic or normal), dragged with the finger and
// snapping page by page. Locked and not-yet-open chapters are greyed and
// the select button refuses them with its reason.
//
// - It opens on the page of the selected chapter (the first page when that
//   chapter is not in the mode's list); the locked or not-open state of a
//   page applies from the first page change on.
// - A drag of more than pageChangePercent of a page turns exactly one page;
//   a shorter one turns it when its last step moved more than
//   deltaChangePercent of a page; past either end it snaps back.
// - The first value it is opened with, when it is a std::function<void()>,
//   runs after a chapter was chosen.
//
// Slot values: "selectButton", "exitButton" (menu buttons), "titleText"
// (text), "grayScaleMat", "defaultMat" (materials), "scrollTrigger" (a
// ChapterScrollTrigger: its rect is the drag area), "imagePrefab" (the page
// template: an image with a wave-count text and a lock overlay as its first
// two children), "pageParent" (the strip), "pageSpace", "contentPosY",
// "pageChangePercent", "deltaChangePercent", "easeTime" (floats).
#include <functional>
#include <string>
#include <vector>

#include "core/hotfix_behaviour.h"
#include "core/serialized_script.h"
#include "engine/math.h"
#include "engine/reflection.h"
#include "engine/sprite.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace game {

// Hands the begin-drag, drag and end-drag events over its rect on.
class ChapterScrollTrigger : public HotfixBehaviour, public engine::PointerHandler {
  ENGINE_CLASS(ChapterScrollTrigger, HotfixBehaviour)

  std::function<void(engine::PointerEventData&)> onBeginDrag, onDrag, onEndDrag;

  unsigned Handles() const override { return kBeginDrag | kDrag | kEndDrag; }
  void OnBeginDrag(engine::PointerEventData& d) override {
    if (onBeginDrag) onBeginDrag(d);
  }
  void OnDrag(engine::PointerEventData& d) override {
    if (onDrag) onDrag(d);
  }
  void OnEndDrag(engine::PointerEventData& d) override {
    if (onEndDrag) onEndDrag(d);
  }
};

struct ChapterUIData {
  const engine::Sprite* icon = nullptr;
  std::string title;
  int32_t waveCount = 0;
  bool isLocked = false;
  bool isNotOpen = false;
  std::string desc;
};

struct ChapterUI {
  engine::Ref<engine::Image> icon;
  engine::Ref<engine::Text> waveCountText;
};

class UIChapterSelect : public engine::Reflectable, public IUIContent {
  ENGINE_CLASS(UIChapterSelect, engine::Reflectable)

  int32_t curSelectIndex = 0;
  std::function<void()> onSelectCallback;
  std::vector<ChapterUIData> chapterUIs;
  engine::Vector2 curPageLocation;
  float pageWidth = 0;
  float sideWidth = 0;
  engine::Tween pageTween;
  engine::Vector2 lastCanvasPos;
  int32_t curPageIndex = 0;
  std::vector<ChapterUI> pages;

  UIContent* Owner() const override { return owner_; }
  void SetOwner(UIContent* owner) override { owner_ = owner; }
  void OnEnter(const DynamicArgs& objects) override;
  void OnPause() override {}
  void OnResume() override {}
  void OnExit() override {}

  void Setup();
  float GetPagePos(int32_t index) const;
  void ToPage(int32_t index);
  void OnPageChange(int32_t index);
  void SelectChapter();
  void Close();
  void CleanUp();
  void AddScollerTriggers();
  void OnBeginDrag(engine::PointerEventData& eventData);
  void OnDrag(engine::PointerEventData& eventData);
  void OnEndDrag(engine::PointerEventData& eventData);
  engine::Vector2 ToCanvasPos(engine::Vector2 clickPosition) const;

 private:
  float Number(const char* name) const;
  engine::RectTransform* Strip() const;
  UIContent* owner_ = nullptr;
  std::vector<engine::Ref<engine::GameObject>> pageObjects_;
};

}  // namespace game
