/*
 * Turns pointer events into button events, sounds and a pressed look. PointerDown and PointerUp
 * set _zonePressed and call OnPress and OnRelease; Update then reads that flag each frame to
 * repeat the held event, run the timers, keep the scale in step and drive the idle pop. Timers and
 * the press, error and pop animations use unscaled time, so they go on while the game is paused.
 * SetEnabled governs whether the button reacts and how it looks, whereas Show and Hide switch the
 * component and its object.
 */
#include "ui/touch_button.h"

#include "core/log_service.h"
#include "core/my_utils.h"
#include "core/msg_type.h"
#include "core/sound_manager.h"
#include "engine/engine.h"

namespace game {

ENGINE_DEFINE_CLASS(TouchButton, "TouchButton") {
  c.Field("toggledImage", &TouchButton::toggledImage);
  c.Field("untoggledImage", &TouchButton::untoggledImage);
  c.Field("toggledText", &TouchButton::toggledText);
  c.Field("untoggledText", &TouchButton::untoggledText);
  c.Field("needReport", &TouchButton::needReport);
  c.Field("useBuiltinSound", &TouchButton::useBuiltinSound);
  c.Field("tapSound", &TouchButton::tapSound);
  c.Field("useBuiltinAnim", &TouchButton::useBuiltinAnim);
  c.Field("needDragConflict", &TouchButton::needDragConflict);
  c.Field("usePressColor", &TouchButton::usePressColor);
  c.Field("useButtonMask", &TouchButton::useButtonMask);
  c.Field("isClickableForDisabledStat", &TouchButton::isClickableForDisabledStat);
  c.Field("normalColor", &TouchButton::normalColor);
  c.Field("disabledColor", &TouchButton::disabledColor);
  c.Field("pressedColor", &TouchButton::pressedColor);
  c.Field("maskNormalColor", &TouchButton::maskNormalColor);
  c.Field("maskDisabledColor", &TouchButton::maskDisabledColor);
  c.Field("releasedSprite", &TouchButton::releasedSprite);
  c.Field("pressedSprite", &TouchButton::pressedSprite);
  c.Field("enabledSprite", &TouchButton::enabledSprite);
  c.Field("disabledSprite", &TouchButton::disabledSprite);
  c.Field("isSelfOnly", &TouchButton::isSelfOnly);
  c.Field("masks", &TouchButton::masks);
  c.Field("useHighlightMasks", &TouchButton::useHighlightMasks);
  c.Field("highlightMaskScale", &TouchButton::highlightMaskScale);
  c.Field("needIdlePop", &TouchButton::needIdlePop);
  c.Field("idlePopTransform", &TouchButton::idlePopTransform);
  c.Field("idlePopInterval", &TouchButton::idlePopInterval);
  c.Field("idlePopIgnoreStat", &TouchButton::idlePopIgnoreStat);
}

void TouchButton::Awake() {
  HotfixBehaviour::Awake();
  // The resting place that every idle pop starts from and returns to. It is read once, so a later
  // move of the part is undone by the next pop.
  if (engine::RectTransform* pop = idlePopTransform.get()) idlePopDefaultPos = pop->anchoredPosition;
}

// Skips masks that have been destroyed. The result holds raw pointers, so it is collected afresh
// for each use and not stored.
std::vector<engine::Image*> TouchButton::LiveMasks() const {
  std::vector<engine::Image*> live;
  for (const auto& mask : masks)
    if (engine::Image* image = mask.get()) live.push_back(image);
  return live;
}

engine::Image* TouchButton::buttonImage() {
  engine::Image* image = GetComponent<engine::Image>();
  // The enabled look is the image's own sprite, taken the first time.
  if (image && !imageLooked_) {
    // Has to happen before any sprite is swapped, or a pressed sprite could be taken for the
    // enabled one. That holds because the methods here reach the button's image only through this
    // one.
    imageLooked_ = true;
    if (enabledSprite.empty()) enabledSprite = image->sprite;
  }
  return image;
}

bool TouchButton::IgnoredAsNotSelf(const engine::PointerEventData* data) const {
  // With isSelfOnly, an event counts only if the pointer entered this very object and not, say, a
  // child of it. A call without event data is never ignored.
  return data && isSelfOnly && data->pointerEnter != &gameObject();
}

void TouchButton::PointerDown(engine::PointerEventData* data) {
  if (IgnoredAsNotSelf(data)) return;
  if (data) eventData = *data;
  // State and timers are set before the listeners run, so they already see the button as pressed.
  _zonePressed = true;
  holdTimer = 0.01f;
  releaseTimer = 0;
  lastPressTimer = 0;
  if (needReport) {
    LogService::New("game_ui")
        .Add("uieventtype", 0)
        .Add("uiname", gameObject().name())
        .Add("scenename", engine().activeScene().name)
        .Log();
  }
  ButtonPressedFirstTime.Invoke();
  OnPress();
  engine().events().Broadcast(MsgType::TouchPress);
}

void TouchButton::PointerUp(engine::PointerEventData* data) {
  if (IgnoredAsNotSelf(data)) return;
  _zonePressed = false;
  if (data) eventData = *data;
  // A release that ends a drag does not count as a tap when needDragConflict is set, but the look
  // is still restored and the release still broadcast below.
  if (!(needDragConflict && data && data->dragging)) ButtonReleased.Invoke();
  OnRelease();
  engine().events().Broadcast(MsgType::TouchRelease);
  // Cleared last, so that the release listeners can still read how long the button was held.
  holdTimer = 0;
}

void TouchButton::OnPointerPressed() { ButtonPressed.Invoke(); }

void TouchButton::OnPress() {
  if (useBuiltinSound)
    if (SoundManager* sound = SoundManager::Instance()) sound->Play(tapSound);
  if (useBuiltinAnim) {
    // Starts each press from full size, so quick repeated taps do not begin from a half-shrunk
    // button. The way back to full size is in Update, not in OnRelease.
    builtinAnim.Kill();
    transform().SetLocalScale({1, 1, 1});
    builtinAnim = engine::tweens::Scale(transform(), 0.9f, 0.1f).SetUpdate(true);
  }
  engine::Image* image = buttonImage();
  if (usePressColor && image) image->color = pressedColor;
  if (!pressedSprite.empty() && image) image->sprite = pressedSprite;
}

void TouchButton::OnRelease() {
  engine::Image* image = buttonImage();
  // The button may have been disabled while it was held, so the colour follows its present state.
  if (usePressColor && image) image->color = _isButtonDisabled ? disabledColor : normalColor;
  if (!releasedSprite.empty() && image) image->sprite = releasedSprite;
  if (useHighlightMasks && !masks.empty()) MyUtils::HighlightMasks(LiveMasks(), 0, 0.3f, highlightMaskScale, "", false);
}

void TouchButton::CheckIdlePop(float unscaled) {
  if (!needIdlePop) {
    idleTimer = 0;
    return;
  }
  engine::RectTransform* pop = idlePopTransform.get();
  if (!idlePopIgnoreStat && (_zonePressed || _isButtonDisabled)) {
    idleTimer = 0;
    // A pop under way stops too, or it would go on moving the part.
    idlePopTween.Kill();
    if (pop) pop->anchoredPosition = idlePopDefaultPos;
    return;
  }
  // The idle time stands still during a pop, so the interval counts from the end of the last one.
  // With an interval of 5 seconds and a pop of 0.15 + 0.45 seconds, pops start about 5.6 seconds
  // apart.
  if (idlePopTween.IsPlaying()) return;
  idleTimer += unscaled;
  if (idleTimer < idlePopInterval) return;
  idleTimer = 0;
  if (!pop) return;  // nothing to pop
  // The tween outlives this call, so its callbacks hold references that they test each time
  // instead of the raw pointer.
  engine::Ref<engine::RectTransform> ref(pop);
  auto move = [ref](engine::Vector2 to, float duration) {
    return engine::tweens::To([ref] { return ref ? ref->anchoredPosition : engine::Vector2{}; },
                              [ref](engine::Vector2 v) {
                                if (ref) ref->anchoredPosition = v;
                              },
                              to, duration)
        .SetLink(*ref.get());
  };
  engine::Ref<TouchButton> self(this);
  idlePopTween = engine::tweens::NewSequence()
                     .Append(move(idlePopDefaultPos + engine::Vector2{0, idlePopHeight}, 0.15f)
                                 .SetEase(engine::Ease::OutQuad)
                                 .OnStart([self] {
                                   if (TouchButton* b = self.get())
                                     MyUtils::HighlightMasks(b->LiveMasks(), 0, 0.4f, 2, "", true);
                                 }))
                     .Append(move(idlePopDefaultPos, 0.45f).SetEase(engine::Ease::OutBounce))
                     .SetUpdate(true);
}

void TouchButton::Update() {
  const float unscaled = engine().time().unscaledDeltaTime;
  if (_zonePressed) {
    // The latest event follows the pressing pointer.
    if (const engine::Touch* touch = engine().input().FindTouch(eventData.pointerId)) {
      // The delta needs the old position, so it is computed before that is overwritten: from x 100
      // to 108 it is 8.
      eventData.delta = touch->position - eventData.position;
      eventData.position = touch->position;
    }
    OnPointerPressed();
    holdTimer += unscaled;
    engine().events().Broadcast(MsgType::Touching);
  } else {
    releaseTimer += unscaled;
  }
  // Waits for the press animation to end, so a tap shorter than 0.1 seconds still shrinks fully
  // and then snaps back. From then on the scale is written every frame, so a scale set by other
  // code does not last while useBuiltinAnim is on.
  if (useBuiltinAnim && !builtinAnim.IsPlaying()) {
    const float s = _zonePressed ? 0.9f : 1.0f;
    transform().SetLocalScale({s, s, s});
    engine::Image* image = buttonImage();
    if (image && !pressedSprite.empty() && !releasedSprite.empty())
      image->sprite = _zonePressed ? pressedSprite : releasedSprite;
  }
  // At -1 the timer stands still; PointerDown sets it to 0, and from then on it counts the time
  // since the last press.
  if (lastPressTimer != -1) lastPressTimer += unscaled;
  CheckIdlePop(unscaled);
}

engine::Image* TouchButton::ButtonMask() const {
  engine::Transform& t = transform();
  if (t.childCount() == 0) return nullptr;
  // Only the last child is looked at, so a child added after the mask makes this return null.
  engine::Transform* last = t.GetChild(t.childCount() - 1);
  return last->gameObject().name() == "ButtonMask" ? last->gameObject().GetComponent<engine::Image>() : nullptr;
}

void TouchButton::SetEnabled(bool value) {
  // Enabling always opens the canvas group again. Disabling closes it only if the button is not
  // meant to take taps in its disabled state.
  if (value || !isClickableForDisabledStat) {
    if (engine::CanvasGroup* group = canvasGroup()) {
      group->interactable = value;
      group->blocksRaycasts = value;
    }
  }
  _isButtonDisabled = !value;
  engine::Image* mask = useButtonMask ? ButtonMask() : nullptr;
  // Without the built-in look only the canvas group and the flag change. With it, a mask takes
  // precedence over the image, and a disabled sprite over the colours.
  if (!useBuiltinAnim) return;
  if (mask) {
    mask->color = value ? maskNormalColor : maskDisabledColor;
    return;
  }
  if (engine::Image* image = buttonImage()) {
    if (!disabledSprite.empty())
      image->sprite = value ? enabledSprite : disabledSprite;
    else
      image->color = value ? normalColor : disabledColor;
  }
}

void TouchButton::Show() {
  // Qualified because this class's own SetEnabled governs clickability and looks, not whether the
  // component runs.
  engine::Component::SetEnabled(true);
  gameObject().SetActive(true);
}

void TouchButton::Hide() {
  // Cleared before the component is disabled, so that OnDisable finds no press to end and hiding a
  // held button does not invoke ButtonReleased.
  _zonePressed = false;
  engine::Component::SetEnabled(false);
  gameObject().SetActive(false);
}

void TouchButton::Toggle(bool toggled) {
  if (engine::Image* image = (toggled ? toggledImage : untoggledImage).get()) image->SetEnabled(true);
  if (engine::Text* text = (toggled ? toggledText : untoggledText).get()) text->SetEnabled(true);
}

void TouchButton::Error() {
  if (SoundManager* sound = SoundManager::Instance()) sound->Play("buzz");
  engine::CanvasGroup* group = canvasGroup();
  if (group) {
    group->interactable = false;
    group->blocksRaycasts = false;
  }
  engine::Ref<engine::CanvasGroup> groupRef(group);
  auto restore = [groupRef] {
    if (engine::CanvasGroup* g = groupRef.get()) {
      g->interactable = true;
      g->blocksRaycasts = true;
    }
  };
  engine::Image* image = buttonImage();
  engine::RectTransform* rect = image ? image->rectTransform() : nullptr;
  if (errorShake.IsActive()) errorShake.Kill();
  if (!rect) {
    // With no image to shake, the button is still blocked for the same 0.4 seconds, and restore
    // opens it again.
    errorShake = engine::tweens::DelayedCall(0.4f, restore, true).SetLink(gameObject());
    return;
  }
  engine::Ref<engine::RectTransform> ref(rect);
  errorShake = engine::tweens::Shake(
                   [ref] {
                     // The shake works on three axes while the anchored position has two, so z
                     // goes in as 0 and is dropped on the way back.
                     return ref ? engine::Vector3{ref->anchoredPosition.x, ref->anchoredPosition.y, 0}
                                : engine::Vector3{};
                   },
                   [ref](engine::Vector3 v) {
                     if (ref) ref->anchoredPosition = {v.x, v.y};
                   },
                   0.4f, 15, 50, 90, false, true)
                   .SetUpdate(true)
                   .OnComplete(restore)
                   .SetLink(gameObject());
}

void TouchButton::Highlight(float time, bool ignoreTimeScale) {
  MyUtils::HighlightMasks(LiveMasks(), 0, time, highlightMaskScale, "", ignoreTimeScale);
}

void TouchButton::OnDisable() {
  // Ends a press that is cut short when the component is disabled, so listeners get their release
  // and the button does not keep its pressed look.
  if (!_zonePressed) return;
  _zonePressed = false;
  ButtonReleased.Invoke();
  OnRelease();
}

}  // namespace game
