/*
 * Plays looping decorations on widgets for as long as they are enabled. The components share one
 * cycle: Awake records the resting value, OnEnable starts a tween and keeps its handle, and
 * OnDisable stops it, so Awake has to come before the first OnEnable. Colours go back to rest on
 * disable; moves, rotation and scales do so on the next enable, and the shake does both. Stop and
 * Eased handle the steps the components have in common.
 */
#include "ui/menu/ui_auto_effects.h"

#include "ui/menu/rect_tweens.h"

namespace game {

ENGINE_DEFINE_CLASS(UIAutoColor, "UIAutoColor") {
  c.Field("to", &UIAutoColor::to);
  c.Field("time", &UIAutoColor::time);
  c.Field("delay", &UIAutoColor::delay);
  c.Field("ease", &UIAutoColor::ease);
  c.Field("target", &UIAutoColor::target);
  c.Field("loopTimes", &UIAutoColor::loopTimes);
}
ENGINE_DEFINE_CLASS(UIAutoColorTMP, "UIAutoColorTMP") {
  c.Field("to", &UIAutoColorTMP::to);
  c.Field("time", &UIAutoColorTMP::time);
  c.Field("ease", &UIAutoColorTMP::ease);
  c.Field("target", &UIAutoColorTMP::target);
  c.Field("delay", &UIAutoColorTMP::delay);
  c.Field("isIgnoreTime", &UIAutoColorTMP::isIgnoreTime);
}
ENGINE_DEFINE_CLASS(UIAutoMove, "UIAutoMove") {
  c.Field("to", &UIAutoMove::to);
  c.Field("time", &UIAutoMove::time);
  c.Field("delay", &UIAutoMove::delay);
  c.Field("ease", &UIAutoMove::ease);
}
ENGINE_DEFINE_CLASS(UIAutoMoveX, "UIAutoMoveX") {
  c.Field("toX", &UIAutoMoveX::toX);
  c.Field("time", &UIAutoMoveX::time);
  c.Field("delay", &UIAutoMoveX::delay);
  c.Field("ease", &UIAutoMoveX::ease);
  c.Field("loopType", &UIAutoMoveX::loopType);
}
ENGINE_DEFINE_CLASS(UIAutoMoveY, "UIAutoMoveY") {
  c.Field("toY", &UIAutoMoveY::toY);
  c.Field("time", &UIAutoMoveY::time);
  c.Field("delay", &UIAutoMoveY::delay);
  c.Field("ease", &UIAutoMoveY::ease);
}
ENGINE_DEFINE_CLASS(UIAutoRotate, "UIAutoRotate") {
  c.Field("to", &UIAutoRotate::to);
  c.Field("time", &UIAutoRotate::time);
  c.Field("delay", &UIAutoRotate::delay);
  c.Field("ease", &UIAutoRotate::ease);
}
ENGINE_DEFINE_CLASS(UIAutoScale, "UIAutoScale") {
  c.Field("to", &UIAutoScale::to);
  c.Field("time", &UIAutoScale::time);
  c.Field("delay", &UIAutoScale::delay);
  c.Field("ease", &UIAutoScale::ease);
  c.Field("loopTimes", &UIAutoScale::loopTimes);
  c.Field("updateType", &UIAutoScale::updateType);
}
ENGINE_DEFINE_CLASS(UIAutoScaleEx, "UIAutoScaleEx") {
  c.Field("to", &UIAutoScaleEx::to);
  c.Field("time", &UIAutoScaleEx::time);
  c.Field("delay", &UIAutoScaleEx::delay);
  c.Field("ease", &UIAutoScaleEx::ease);
}
ENGINE_DEFINE_CLASS(UIAutoShake, "UIAutoShake") {
  c.Field("strength", &UIAutoShake::strength);
  c.Field("amount", &UIAutoShake::amount);
  c.Field("time", &UIAutoShake::time);
}

namespace {

// Resets the handle as well, so it no longer refers to a killed tween and stopping twice is
// harmless.
void Stop(engine::Tween& t) {
  if (t.IsActive()) t.Kill();
  t = engine::Tween();
}

// Unset leaves the tween with the engine's default ease. The parameter is a non-const reference,
// so callers store the tween in a variable first.
engine::Tween& Eased(engine::Tween& t, engine::Ease ease) {
  if (ease != engine::Ease::Unset) t.SetEase(ease);
  return t;
}

// Yields zero without a RectTransform; SetAnchored then does nothing, so the two can be paired
// without a check.
engine::Vector2 AnchoredOf(const engine::Component& c) {
  auto* rt = c.GetComponent<engine::RectTransform>();
  return rt ? rt->anchoredPosition : engine::Vector2{};
}

void SetAnchored(engine::Component& c, engine::Vector2 p) {
  if (auto* rt = c.GetComponent<engine::RectTransform>()) rt->anchoredPosition = p;
}

}  // namespace

// --- Colours ---

void UIAutoColor::Awake() {
  HotfixBehaviour::Awake();
  // The target must be assigned by now, because OnDisable writes this colour to whatever target
  // holds at that time.
  if (engine::Graphic* g = target.get()) defaultColor = g->color;
}

void UIAutoColor::OnEnable() {
  engine::Graphic* g = target.get();
  if (!g) return;
  // The graphic may sit on another object and be destroyed first. SetLink covers only this
  // component's own object, so the callbacks test the Ref.
  engine::Ref<engine::Graphic> ref(g);
  tween = engine::tweens::To([ref] { return ref ? ref->color : engine::Color::white(); },
                             [ref](engine::Color c) {
                               if (ref) ref->color = c;
                             },
                             to, time)
              .SetDelay(delay)
              .SetLoops(loopTimes, engine::LoopType::Yoyo)
              .SetUpdate(true)
              .SetLink(gameObject());
  Eased(tween, ease);
}

void UIAutoColor::OnDisable() {
  // Stopped before the colour is restored, so that the tween cannot write over it.
  Stop(tween);
  if (engine::Graphic* g = target.get()) g->color = defaultColor;
}

void UIAutoColorTMP::Awake() {
  HotfixBehaviour::Awake();
  if (engine::Text* t = target.get()) defaultColor = t->color;
}

void UIAutoColorTMP::OnEnable() {
  engine::Text* t = target.get();
  if (!t) return;
  engine::Ref<engine::Text> ref(t);
  // Unlike UIAutoColor, this one has no loop count and repeats without end, and isIgnoreTime
  // decides whether it ignores the time scale.
  tween = engine::tweens::To([ref] { return ref ? ref->color : engine::Color::white(); },
                             [ref](engine::Color c) {
                               if (ref) ref->color = c;
                             },
                             to, time)
              .SetDelay(delay)
              .SetLoops(-1, engine::LoopType::Yoyo)
              .SetUpdate(isIgnoreTime)
              .SetLink(gameObject());
  Eased(tween, ease);
}

void UIAutoColorTMP::OnDisable() {
  Stop(tween);
  if (engine::Text* t = target.get()) t->color = defaultColor;
}

// --- Moves ---

void UIAutoMove::Awake() {
  HotfixBehaviour::Awake();
  defaultPos = AnchoredOf(*this);
}

void UIAutoMove::OnEnable() {
  // The move is relative to where the rect stands when it starts, so it must start from rest. With
  // rest at x = 100 and an offset of 30, a run cut off at 115 would otherwise make the next one go
  // from 115 to 145.
  SetAnchored(*this, defaultPos);
  auto* rt = GetComponent<engine::RectTransform>();
  if (!rt) return;
  moveTween =
      TweenAnchorPos(*rt, to, time).SetRelative().SetDelay(delay).SetLoops(-1, engine::LoopType::Restart).SetUpdate(true);
  Eased(moveTween, ease);
}

void UIAutoMove::OnDisable() { Stop(moveTween); }

void UIAutoMoveX::Awake() {
  HotfixBehaviour::Awake();
  defaultPos = AnchoredOf(*this);
}

void UIAutoMoveX::OnEnable() {
  SetAnchored(*this, defaultPos);
  auto* rt = GetComponent<engine::RectTransform>();
  if (!rt) return;
  // Here the loop type is a setting: Restart jumps back to the start each round, Yoyo travels
  // back.
  moveTween = TweenAnchorX(*rt, toX, time).SetRelative().SetDelay(delay).SetLoops(-1, loopType).SetUpdate(true);
  Eased(moveTween, ease);
}

void UIAutoMoveX::OnDisable() { Stop(moveTween); }

void UIAutoMoveY::Awake() {
  HotfixBehaviour::Awake();
  defaultPos = AnchoredOf(*this);
}

void UIAutoMoveY::OnEnable() {
  SetAnchored(*this, defaultPos);
  auto* rt = GetComponent<engine::RectTransform>();
  if (!rt) return;
  // Yoyo swings between the resting y and y + toY: with 50 and 10, from 50 up to 60 and back.
  autoTween =
      TweenAnchorY(*rt, toY, time).SetRelative().SetDelay(delay).SetLoops(-1, engine::LoopType::Yoyo).SetUpdate(true);
  Eased(autoTween, ease);
}

void UIAutoMoveY::OnDisable() { Stop(autoTween); }

// --- Turn and scales ---

void UIAutoRotate::Awake() {
  HotfixBehaviour::Awake();
  defaultRot = transform().localEulerAngles();
}

void UIAutoRotate::OnEnable() {
  // The turn is relative too, so without this reset the angle would drift with each disable and
  // enable.
  transform().SetLocalEulerAngles(defaultRot);
  autoTween = engine::tweens::LocalRotate(transform(), to, time, engine::RotateMode::Fast)
                  .SetRelative()
                  .SetDelay(delay)
                  .SetLoops(-1, engine::LoopType::Yoyo)
                  .SetUpdate(true);
  Eased(autoTween, ease);
}

void UIAutoRotate::OnDisable() { Stop(autoTween); }

void UIAutoScale::Awake() {
  HotfixBehaviour::Awake();
  defaultScale = transform().localScale();
}

void UIAutoScale::OnEnable() {
  transform().SetLocalScale(defaultScale);
  // Not relative: to is the scale reached, not an amount added to defaultScale. updateType selects
  // the update step that drives the tween.
  tween = engine::tweens::Scale(transform(), engine::Vector3{to.x, to.y, 0}, time)
              .SetDelay(delay)
              .SetLoops(loopTimes, engine::LoopType::Yoyo)
              .SetUpdate(updateType, true);
  Eased(tween, ease);
}

void UIAutoScale::OnDisable() { Stop(tween); }

void UIAutoScaleEx::Awake() {
  HotfixBehaviour::Awake();
  defaultScale = transform().localScale();
}

// One round is a wait, the growth, a 0.3 s return, a quick beat and a 0.3 s rest. With delay 1 and
// time 0.5 that makes 1 + 0.5 + 0.3 + 0.06 + 0.3 = 2.16 s.
void UIAutoScaleEx::OnEnable() {
  engine::Transform& t = transform();
  t.SetLocalScale(defaultScale);
  engine::Tween grow = engine::tweens::Scale(t, engine::Vector3{to.x, to.y, 0}, time);
  // Aims at the recorded scale, so each round ends its return at the same size whatever the growth
  // reached.
  engine::Tween back = engine::tweens::Scale(t, defaultScale, 0.3f);
  Eased(grow, ease);
  Eased(back, ease);
  sequence = engine::tweens::NewSequence();
  // The beat goes to 1.05 on all axes and back: two Yoyo loops of 0.03 s, an even number, so it
  // finishes where it began.
  sequence.AppendInterval(delay)
      .Append(grow)
      .Append(back)
      .Append(engine::tweens::Scale(t, 1.05f, 0.03f).SetEase(engine::Ease::Linear).SetLoops(2, engine::LoopType::Yoyo))
      .AppendInterval(0.3f);
  sequence.SetLoops(-1).SetUpdate(true).SetLink(gameObject());
}

void UIAutoScaleEx::OnDisable() { Stop(sequence); }

// --- Shake ---

void UIAutoShake::Awake() {
  HotfixBehaviour::Awake();
  defaultPos = AnchoredOf(*this);
}

void UIAutoShake::OnEnable() {
  SetAnchored(*this, defaultPos);
  auto* rt = GetComponent<engine::RectTransform>();
  if (!rt) return;
  engine::Ref<engine::RectTransform> ref(rt);
  // The shake works on three axes, so the position is widened with z = 0 and z is dropped again on
  // writing.
  tween = engine::tweens::Shake(
              [ref] {
                return ref ? engine::Vector3{ref->anchoredPosition.x, ref->anchoredPosition.y, 0} : engine::Vector3{};
              },
              [ref](engine::Vector3 v) {
                if (ref) ref->anchoredPosition = {v.x, v.y};
              },
              time, strength, amount, 90, false, true)
              .SetLoops(-1)
              .SetLink(gameObject());
}

void UIAutoShake::OnDisable() {
  Stop(tween);
  // A shake can be cut off at any offset, so the widget is put back at rest at once.
  SetAnchored(*this, defaultPos);
}

}  // namespace game
