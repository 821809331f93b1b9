#pragma once
// The press-and-hold touch area of the play HUD. It reports the first press,
// every frame held and the release through its event lists and the event
// bus (TouchPress, Touching, TouchRelease), keeps hold and release timers in
// unscaled time, and shows its press (scale, tint, sprites). The player's
// steering area derives from it.
//
// - Pointer events come from the UI event pass for the button's own rect
//   (an Image on its object or below takes the rays).
// - eventData is the latest pointer event; while a press lasts its position
//   follows the pressing pointer every frame.
// - ReleaseTime is +infinity before the first press and 0 while pressed; it
//   counts up after each release. HoldTime is 0.01 right after a press.
// - A button disabled while pressed ends the press: ButtonReleased fires
//   (TouchRelease is not broadcast and the hold time is kept).
#include <string>
#include <vector>

#include "core/hotfix_behaviour.h"
#include "engine/math.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace game {

class TouchButton : public HotfixBehaviour, public engine::PointerHandler {
  ENGINE_CLASS(TouchButton, HotfixBehaviour)

  engine::UiEvent<> ButtonPressedFirstTime;
  engine::UiEvent<> ButtonReleased;
  engine::UiEvent<> ButtonPressed;
  engine::PointerEventData eventData;
  // Shown in the toggled and the untoggled state (Toggle); each optional.
  engine::Ref<engine::Image> toggledImage;
  engine::Ref<engine::Image> untoggledImage;
  engine::Ref<engine::Text> toggledText;
  engine::Ref<engine::Text> untoggledText;

  bool needReport = false;
  bool useBuiltinSound = true;
  std::string tapSound = "clickbubble";
  bool useBuiltinAnim = false;
  bool needDragConflict = false;
  bool usePressColor = false;
  bool useButtonMask = true;
  bool isClickableForDisabledStat = false;
  engine::Color normalColor = engine::Color::white();
  engine::Color disabledColor{0.7f, 0.7f, 0.7f, 1};
  engine::Color pressedColor = engine::Color::white();
  engine::Color maskNormalColor{0, 0, 0, 0.01f};
  engine::Color maskDisabledColor{0, 0, 0, 0.33f};
  // Sprite names; empty: not used.
  std::string releasedSprite;
  std::string pressedSprite;
  std::string enabledSprite;
  std::string disabledSprite;
  bool isSelfOnly = false;
  // Highlight masks, flashed on release (with useHighlightMasks) and by the
  // idle pops.
  std::vector<engine::Ref<engine::Image>> masks;
  bool useHighlightMasks = false;
  float highlightMaskScale = 1;
  // The idle pop: while released and enabled (or always, with
  // idlePopIgnoreStat) idlePopTransform bobs up idlePopHeight canvas units
  // after each idlePopInterval seconds untouched, in unscaled time.
  bool needIdlePop = false;
  engine::Ref<engine::RectTransform> idlePopTransform;
  float idlePopInterval = 1;
  bool idlePopIgnoreStat = false;
  float idleTimer = 0;
  engine::Tween idlePopTween;
  engine::Vector2 idlePopDefaultPos;
  float idlePopHeight = 15;

  engine::Tween builtinAnim;
  bool _zonePressed = false;
  float holdTimer = 0;
  float releaseTimer = engine::mathf::Infinity;
  float lastPressTimer = -1;
  bool _isButtonDisabled = false;

  float HoldTime() const { return holdTimer; }
  float ReleaseTime() const { return releaseTimer; }
  float LastPressTime() const { return lastPressTimer; }
  bool IsPressed() const { return _zonePressed; }
  bool isButtonDisabled() const { return _isButtonDisabled; }
  bool NeedIdlePop() const { return needIdlePop; }
  void NeedIdlePop(bool value) { needIdlePop = value; }
  float IdlePopInterval() const { return idlePopInterval; }
  void IdlePopInterval(float value) { idlePopInterval = value; }
  bool IdlePopIgnoreStat() const { return idlePopIgnoreStat; }
  void IdlePopIgnoreStat(bool value) { idlePopIgnoreStat = value; }
  engine::RectTransform* rectTransform() const { return GetComponent<engine::RectTransform>(); }
  engine::Image* buttonImage();
  engine::Button* button() const { return GetComponent<engine::Button>(); }
  engine::CanvasGroup* canvasGroup() const { return GetComponent<engine::CanvasGroup>(); }

  // The button's look and touch state for enabled or disabled (not the
  // component's own switch, which stays Component::SetEnabled).
  void SetEnabled(bool value);
  // Enables the component and activates its object.
  void Show();
  // Clears the press, then disables the component and deactivates its object.
  void Hide();
  // Enables the toggled image and text when toggled, else the untoggled ones
  // (the others keep their state).
  void Toggle(bool toggled);
  // A refused press: the sound "buzz", and the button's image shakes for
  // 0.4 s of unscaled time while the button takes no touches.
  void Error();
  // Flashes the masks (delay 0, the given time, highlightMaskScale).
  void Highlight(float time, bool ignoreTimeScale);
  engine::Tween errorShake;

  void Awake() override;

  // --- Overridable steps ---
  // Per frame: the press and release timers, Touching while held, the press
  // look of the built-in animation.
  void Update() override;
  virtual void PointerDown(engine::PointerEventData* data);
  virtual void PointerUp(engine::PointerEventData* data);
  // Each frame while pressed: fires ButtonPressed.
  virtual void OnPointerPressed();

  void OnDisable() override;

  unsigned Handles() const override { return kDown | kUp; }
  void OnPointerDown(engine::PointerEventData& data) override { PointerDown(&data); }
  void OnPointerUp(engine::PointerEventData& data) override { PointerUp(&data); }

 private:
  bool IgnoredAsNotSelf(const engine::PointerEventData* data) const;
  void OnPress();
  void OnRelease();
  engine::Image* ButtonMask() const;
  std::vector<engine::Image*> LiveMasks() const;
  void CheckIdlePop(float unscaled);
  bool imageLooked_ = false;
};

}  // namespace game
