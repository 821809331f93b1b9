/*
 * Places the bar from one fractional position, curPercentage, where 2.25 means a quarter of the
 * way from button 2 to button 3. Setup must run first, since it computes the two widths and fills
 * buttonRects, which the other methods index in step with buttons. A tap only asks the shell for a
 * page; the bar itself moves in OnPageChanged, which tweens the position, or in
 * UpdateButtonPercentage, which sets it from an offset. Settle then lays the bar out exactly on
 * curIndex.
 */
#include "ui/menu/ui_menu.h"

#include <cmath>

#include "core/table_asset.h"
#include "engine/ui_layout.h"
#include "ui/menu/meta_game_ui.h"
#include "ui/menu/rect_tweens.h"

namespace game {

ENGINE_DEFINE_CLASS(UIMenuButton, "UIMenuButton") {
  c.Field("rootMoveUp", &UIMenuButton::rootMoveUp);
  c.Field("rootScaleUp", &UIMenuButton::rootScaleUp);
  c.Field("root", &UIMenuButton::root);
  c.Field("textRect", &UIMenuButton::textRect);
}
ENGINE_DEFINE_CLASS(UIMenu, "UIMenu") {
  c.Field("selectedFlexibleWidth", &UIMenu::selectedFlexibleWidth);
  c.Field("buttons", &UIMenu::buttons);
  c.Field("highlightRect", &UIMenu::highlightRect);
}

// --- UIMenuButton ---

void UIMenuButton::Setup(std::function<void()> call) {
  UIButton::Setup(std::move(call));
  if (engine::RectTransform* label = textRect.get()) label->transform().SetLocalScale({0, 0, 0});
}

void UIMenuButton::Selected(float time) {
  engine::RectTransform* r = root.get();
  engine::RectTransform* label = textRect.get();
  if (time <= 0) {
    if (label) label->transform().SetLocalScale({1, 1, 1});
    if (r) r->transform().SetLocalScale({rootScaleUp, rootScaleUp, rootScaleUp});
    return;
  }
  // A sequence still running would pull the same scale and height towards the unselected values,
  // so it is dropped before the new one is built.
  if (selectionTween.IsPlaying()) selectionTween.Kill();
  selectionTween = engine::tweens::NewSequence();
  if (r) {
    selectionTween.Join(engine::tweens::Scale(r->transform(), rootScaleUp, time));
    selectionTween.Join(TweenAnchorY(*r, rootMoveUp, time));
  }
  if (label) selectionTween.Join(engine::tweens::Scale(label->transform(), 1, time));
  selectionTween.SetLink(gameObject());
}

void UIMenuButton::Unselected(float time) {
  if (selectionTween.IsPlaying()) selectionTween.Kill();
  selectionTween = engine::tweens::NewSequence();
  if (engine::RectTransform* r = root.get()) {
    selectionTween.Join(engine::tweens::Scale(r->transform(), 1, time));
    selectionTween.Join(TweenAnchorY(*r, 0, time));
  }
  if (engine::RectTransform* label = textRect.get())
    selectionTween.Join(engine::tweens::Scale(label->transform(), 0, time));
  selectionTween.SetLink(gameObject());
}

// --- UIMenu ---

void UIMenu::RebuildLayout() {
  // The first button stands for all of them: its parent is where the rebuild starts, so an empty
  // list or a null first entry means no rebuild.
  if (buttons.empty() || !buttons[0]) return;
  engine::Transform* parent = buttons[0]->transform().parent();
  if (parent) engine::LayoutGroup::RebuildTree(parent->gameObject());
}

float UIMenu::ButtonX(int32_t i) const {
  // An index outside the bar, an empty slot and a button whose rect is gone all give 0.
  if (i < 0 || i >= static_cast<int32_t>(buttonRects.size())) return 0;
  engine::RectTransform* r = buttonRects[static_cast<size_t>(i)].get();
  return r ? r->anchoredPosition.x : 0;
}

void UIMenu::SetHighlightX(float x) {
  if (engine::RectTransform* h = highlightRect.get()) h->anchoredPosition.x = x;
}

void UIMenu::SetWidths(int32_t selected) {
  for (size_t i = 0; i < buttonRects.size(); ++i)
    if (engine::RectTransform* r = buttonRects[i].get())
      r->SetSizeWithCurrentAnchors(0, static_cast<int32_t>(i) == selected ? selectedWidth : unselectedWidth);
}

void UIMenu::Setup(MetaGameUI* shell) {
  owner = shell;
  const float canvasWidth = shell ? shell->canvasSize.x : 0;
  // The bar is shared out as four plain buttons plus one that is selectedFlexibleWidth times as
  // wide. With a canvas of 1100 and a factor of 1.5, a plain button gets 1100 / 5.5 = 200 and the
  // selected one 300, and 4 * 200 + 300 fills the canvas again.
  unselectedWidth = canvasWidth / (selectedFlexibleWidth + 4);
  selectedWidth = selectedFlexibleWidth * unselectedWidth;
  if (engine::RectTransform* h = highlightRect.get()) h->SetSizeWithCurrentAnchors(0, selectedWidth);
  buttonRects.clear();
  engine::Ref<UIMenu> self(this);
  for (size_t i = 0; i < buttons.size(); ++i) {
    UIMenuButton* b = buttons[i].get();
    if (!b) {
      // An empty entry keeps buttonRects aligned with buttons, so that a page index fits both
      // lists.
      buttonRects.emplace_back();
      continue;
    }
    const int32_t index = static_cast<int32_t>(i);
    if (MetaGameUI::IsOpenPage(index)) {
      b->Setup([self, index] {
        if (UIMenu* m = self.get()) m->OnButtonClicked(index);
      });
    } else {
      b->DisableButton(LocalizeTerm("LockedPage"), nullptr);
    }
    auto* rect = b->GetComponent<engine::RectTransform>();
    if (rect) rect->SetSizeWithCurrentAnchors(0, index == 2 ? selectedWidth : unselectedWidth);
    buttonRects.emplace_back(rect);
  }
  curIndex = 2;
  curPercentage = 2;
  // Sets the selected scales without a tween; OnPageChanged below then starts the animated part,
  // which also raises the root.
  if (buttons.size() > 2 && buttons[2]) buttons[2]->Selected(-1);
  // The positions read by ButtonX come from the layout, so it has to be rebuilt with the new
  // widths before the highlight is placed.
  RebuildLayout();
  SetHighlightX(ButtonX(curIndex));
  OnPageChanged(curIndex);
}

void UIMenu::OnPageChanged(int32_t index) {
  const float time = owner ? owner->easeTime : 0.3f;
  auto button = [&](int32_t i) -> UIMenuButton* {
    return i >= 0 && i < static_cast<int32_t>(buttons.size()) ? buttons[static_cast<size_t>(i)].get() : nullptr;
  };
  if (UIMenuButton* b = button(curIndex)) b->Unselected(time);
  // The old tween goes before curIndex changes, because its update callback measures the offset
  // from the current curIndex. The new one starts from curPercentage as it stands, so a change in
  // the middle of a drag or of another change goes on from there.
  if (changeTween.IsPlaying()) changeTween.Kill();
  curIndex = index;
  engine::Ref<UIMenu> self(this);
  changeTween = engine::tweens::To([self] { return self ? self->curPercentage : 0.f; },
                                   [self](float v) {
                                     if (self) self->curPercentage = v;
                                   },
                                   static_cast<float>(curIndex), time)
                    .OnUpdate([self] {
                      if (UIMenu* m = self.get())
                        m->UpdateButtonPercentage(m->curPercentage - static_cast<float>(m->curIndex));
                    })
                    .OnComplete([self] {
                      if (UIMenu* m = self.get()) m->Settle();
                    })
                    .SetLink(gameObject());
  // Comes after the Unselected call above: when index equals the old curIndex, as in Setup, both
  // act on the same button and the selection has to win.
  if (UIMenuButton* b = button(index)) b->Selected(time);
}

void UIMenu::Settle() {
  curPercentage = static_cast<float>(curIndex);
  SetWidths(curIndex);
  RebuildLayout();
  SetHighlightX(ButtonX(curIndex));
}

void UIMenu::UpdateButtonPercentage(float percent) {
  // Rounds away from zero to find the button being approached. With curIndex 3 and percent -1.5,
  // step is -2, target 1, neighbour 2 and frac 0.5, so curPercentage becomes 2 - 0.5 = 1.5.
  const float step = percent > 0 ? std::ceil(percent) : std::floor(percent);
  const float frac = std::fabs(std::fmod(percent, 1.f));
  const int32_t target = curIndex + static_cast<int32_t>(step);
  const int32_t neighbour = percent >= 0 ? target - 1 : target + 1;
  curPercentage = static_cast<float>(neighbour) + static_cast<float>(target - neighbour) * frac;
  const int32_t count = static_cast<int32_t>(buttonRects.size());
  // Past either end of the bar, or with no offset at all, the bar rests on curIndex.
  if (target < 0 || target >= count || target == curIndex) {
    curPercentage = static_cast<float>(curIndex);
    SetWidths(curIndex);
    SetHighlightX(ButtonX(curIndex));
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    engine::RectTransform* r = buttonRects[static_cast<size_t>(i)].get();
    if (!r) continue;
    float w = unselectedWidth;
    // The two widths change by opposite amounts, so their sum stays the same and the other buttons
    // keep their places. With widths 200 and 300 and frac 0.25, target gets 225 and neighbour 275.
    if (i == target) w = unselectedWidth + (selectedWidth - unselectedWidth) * frac;
    else if (i == neighbour) w = selectedWidth + (unselectedWidth - selectedWidth) * frac;
    r->SetSizeWithCurrentAnchors(0, w);
  }
  const float xn = ButtonX(neighbour), xt = ButtonX(target);
  SetHighlightX(xn + (xt - xn) * frac);
}

void UIMenu::OnButtonClicked(int32_t index) {
  if (MetaGameUI* shell = owner.get()) shell->ToPage(index);
}

}  // namespace game
