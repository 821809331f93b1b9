#pragma once
// The menu bar: five page buttons at the bottom of the menu shell. The
// selected page's button is wider, raised and enlarged, shows its label and
// has the highlight behind it; during a page drag the widths and the
// highlight follow the finger, and a page change animates them. Only the
// buttons of the open pages work (MetaGameUI::IsOpenPage); the others answer
// a tap with the "LockedPage" toast.
//
// The buttons sit under a horizontal layout group (on the bar's object or
// on the buttons' parent); the highlight sits outside it, anchored like the
// buttons' centres. Everything runs in scaled time.
#include <vector>

#include "core/hotfix_behaviour.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "ui/menu/ui_button.h"

namespace game {

class MetaGameUI;

class UIMenuButton : public UIButton {
  ENGINE_CLASS(UIMenuButton, UIButton)

  float rootMoveUp = 35;
  float rootScaleUp = 1.5f;
  engine::Ref<engine::RectTransform> root;
  engine::Ref<engine::RectTransform> textRect;
  engine::Sequence selectionTween;

  void Setup(std::function<void()> call) override;
  // A time of 0 or less selects at once.
  void Selected(float easeTime);
  void Unselected(float easeTime);
};

class UIMenu : public HotfixBehaviour {
  ENGINE_CLASS(UIMenu, HotfixBehaviour)

  float selectedFlexibleWidth = 1.5f;
  std::vector<engine::Ref<UIMenuButton>> buttons;
  engine::Ref<engine::RectTransform> highlightRect;
  std::vector<engine::Ref<engine::RectTransform>> buttonRects;
  engine::Ref<MetaGameUI> owner;
  int32_t curIndex = 0;
  float unselectedWidth = 0;
  float selectedWidth = 0;
  float curPercentage = 0;
  engine::Tween changeTween;

  void Setup(MetaGameUI* shell);
  void OnPageChanged(int32_t index);
  // The bar `percent` pages away from curIndex (positive: higher pages).
  void UpdateButtonPercentage(float percent);
  void OnButtonClicked(int32_t index);

 private:
  void Settle();
  void SetWidths(int32_t selected);
  float ButtonX(int32_t i) const;
  void SetHighlightX(float x);
  void RebuildLayout();
};

}  // namespace game
