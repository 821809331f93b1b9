/*
 * Runs tweens on colour, position, scale and alpha for as long as a component is enabled. OnEnable
 * builds the tween and keeps its handle, and OnDisable kills it if it is still playing; the
 * colour, move, scale and shake components also put back the value they started from. AutoHideUI
 * differs in that other code starts its fades through Show and Hide. Getters and setters given to
 * tweens hold a Ref and test it, since the tweened object may go before the tween does.
 */
#include "stage/auto_tweens.h"

#include "core/game_res.h"
#include "engine/engine.h"

namespace game {

ENGINE_DEFINE_CLASS(AutoAlpha, "AutoAlpha") {
  c.Field("to", &AutoAlpha::to);
  c.Field("time", &AutoAlpha::time);
  c.Field("ease", &AutoAlpha::ease);
  c.Field("sr", &AutoAlpha::sr);
}

ENGINE_DEFINE_CLASS(AutoColor, "AutoColor") {
  c.Field("to", &AutoColor::to);
  c.Field("time", &AutoColor::time);
  c.Field("ease", &AutoColor::ease);
  c.Field("sr", &AutoColor::sr);
}

ENGINE_DEFINE_CLASS(AutoColorTMP, "AutoColorTMP") {
  c.Field("to", &AutoColorTMP::to);
  c.Field("time", &AutoColorTMP::time);
  c.Field("ease", &AutoColorTMP::ease);
  c.Field("target", &AutoColorTMP::target);
}

ENGINE_DEFINE_CLASS(AutoMoveX, "AutoMoveX") {
  c.Field("toX", &AutoMoveX::toX);
  c.Field("time", &AutoMoveX::time);
  c.Field("ease", &AutoMoveX::ease);
  c.Field("loopCount", &AutoMoveX::loopCount);
}

ENGINE_DEFINE_CLASS(AutoMoveY, "AutoMoveY") {
  c.Field("toY", &AutoMoveY::toY);
  c.Field("time", &AutoMoveY::time);
  c.Field("ease", &AutoMoveY::ease);
  c.Field("loopCount", &AutoMoveY::loopCount);
}

ENGINE_DEFINE_CLASS(AutoScale, "AutoScale") {
  c.Field("toScale", &AutoScale::toScale);
  c.Field("time", &AutoScale::time);
  c.Field("ease", &AutoScale::ease);
  c.Field("curve", &AutoScale::curve);
  c.Field("loopCount", &AutoScale::loopCount);
  c.Field("loopType", &AutoScale::loopType);
  c.Field("isIgnoreTime", &AutoScale::isIgnoreTime);
  c.Field("interval", &AutoScale::interval);
}

ENGINE_DEFINE_CLASS(AutoShake, "AutoShake") {
  c.Field("strength", &AutoShake::strength);
  c.Field("vibrato", &AutoShake::vibrato);
  c.Field("time", &AutoShake::time);
  c.Field("randomness", &AutoShake::randomness);
}

ENGINE_DEFINE_CLASS(AutoHideUI, "AutoHideUI") {
  c.Field("canvasGroup", &AutoHideUI::canvasGroup);
  c.Field("showtime", &AutoHideUI::showtime);
  c.Field("hidetime", &AutoHideUI::hidetime);
}

namespace {

// The check lets callers pass a handle whose tween has ended or was never started, as on the first
// call to Show.
void KillIfPlaying(engine::Tween& t) {
  if (t.IsPlaying()) t.Kill();
}

// Compares exactly, field by field, to tell AutoScale whether its copy is still current. A key
// field that shapes the curve but is not compared here would let AutoScale go on using an outdated
// copy.
bool SameCurve(const engine::AnimationCurve& a, const engine::AnimationCurve& b) {
  if (a.preWrapMode != b.preWrapMode || a.postWrapMode != b.postWrapMode || a.length() != b.length()) return false;
  for (int i = 0; i < a.length(); ++i) {
    const engine::Keyframe& x = a.keys()[i];
    const engine::Keyframe& y = b.keys()[i];
    if (x.time != y.time || x.value != y.value || x.inTangent != y.inTangent || x.outTangent != y.outTangent ||
        x.tangentMode != y.tangentMode)
      return false;
  }
  return true;
}

}  // namespace

void AutoAlpha::OnEnable() {
  engine::SpriteRenderer* r = sr.get();
  if (!r) return;
  engine::Ref<engine::SpriteRenderer> ref(r);
  // The loop count of -1 repeats without end, and Yoyo runs every second round backwards, so the
  // alpha swings between its starting value and the target.
  tween = engine::tweens::Fade([ref] { return ref ? ref->color : engine::Color::clear(); },
                               [ref](engine::Color c) {
                                 if (ref) ref->color = c;
                               },
                               to, time)
              .SetEase(ease)
              .SetLoops(-1, engine::LoopType::Yoyo)
              .SetLink(*r);
}

void AutoAlpha::OnDisable() { KillIfPlaying(tween); }

void AutoColor::Awake() {
  // Read in Awake, before OnEnable can start a tween, so that OnDisable restores the original
  // colour and not one caught in mid-tween.
  if (sr) defaultColor = sr->color;
}

void AutoColor::OnEnable() {
  engine::SpriteRenderer* r = sr.get();
  if (!r) return;
  engine::Ref<engine::SpriteRenderer> ref(r);
  tween = engine::tweens::To([ref] { return ref ? ref->color : engine::Color::clear(); },
                             [ref](engine::Color c) {
                               if (ref) ref->color = c;
                             },
                             to, time)
              .SetEase(ease)
              .SetLoops(-1, engine::LoopType::Yoyo)
              .SetLink(*r);
}

void AutoColor::OnDisable() {
  KillIfPlaying(tween);
  // Dropping the handle leaves nothing of the old tween for later calls to act on.
  tween = {};
  if (sr) sr->color = defaultColor;
}

// Works as AutoColor does, but on a UI graphic; the colour must likewise be read before the first
// tween runs.
void AutoColorTMP::Awake() {
  if (target) defaultColor = target->color;
}

void AutoColorTMP::OnEnable() {
  engine::Graphic* g = target.get();
  if (!g) return;
  engine::Ref<engine::Graphic> ref(g);
  tween = engine::tweens::To([ref] { return ref ? ref->color : engine::Color::clear(); },
                             [ref](engine::Color c) {
                               if (ref) ref->color = c;
                             },
                             to, time)
              .SetEase(ease)
              .SetLoops(-1, engine::LoopType::Yoyo)
              .SetLink(*g);
}

void AutoColorTMP::OnDisable() {
  KillIfPlaying(tween);
  tween = {};
  if (target) target->color = defaultColor;
}

void AutoMoveX::OnEnable() {
  // Read at every enabling, so the object may be moved while disabled and will then swing from its
  // new place.
  initX = transform().localPosition().x;
  // Being relative, toX is an offset and not a destination: from a local x of 2, a toX of 3 swings
  // between 2 and 5.
  tween = engine::tweens::LocalMoveX(transform(), toX, time)
              .SetRelative()
              .SetEase(ease)
              .SetLoops(loopCount, engine::LoopType::Yoyo);
}

void AutoMoveX::OnDisable() {
  // Only x is put back, which leaves y and z to other movers such as AutoMoveY. Without the
  // return, the next enabling would take a mid-swing x as its start and the object would wander.
  engine::Vector3 p = transform().localPosition();
  p.x = initX;
  transform().SetLocalPosition(p);
  KillIfPlaying(tween);
}

// Mirrors AutoMoveX on the y axis, so both can run on one object without undoing each other's
// axis.
void AutoMoveY::OnEnable() {
  initY = transform().localPosition().y;
  tween = engine::tweens::LocalMoveY(transform(), toY, time)
              .SetRelative()
              .SetEase(ease)
              .SetLoops(loopCount, engine::LoopType::Yoyo);
}

void AutoMoveY::OnDisable() {
  engine::Vector3 p = transform().localPosition();
  p.y = initY;
  transform().SetLocalPosition(p);
  KillIfPlaying(tween);
}

// Taken once, so every disabling returns to this same scale however often the component is
// switched.
void AutoScale::Awake() { defaultScale = transform().localScale(); }

void AutoScale::OnEnable() {
  tween = engine::tweens::NewSequence();
  if (isIgnoreTime) tween.SetUpdate(true);
  engine::Tween scale = engine::tweens::Scale(transform(), toScale, time);
  const GameRes* res = GameRes::Instance();
  // An empty name, an absent GameRes or an unknown curve all lead to the plain ease below.
  const engine::AnimationCurve* named = !curve.empty() && res ? res->GetCurve(curve) : nullptr;
  if (named) {
    // A changed curve goes into a new object instead of overwriting the old one, so whatever still
    // shares the earlier copy keeps its values. An unchanged curve reuses the copy.
    if (!curveCopy || !SameCurve(*curveCopy, *named)) curveCopy = std::make_shared<engine::AnimationCurve>(*named);
    scale.SetEase(curveCopy);
  } else {
    scale.SetEase(ease);
  }
  tween.Prepend(scale);
  // The pause sits inside the sequence, after the scaling, so it is part of every round: a time of
  // 0.5 with an interval of 1 makes rounds of 1.5 seconds.
  if (interval > engine::mathf::Epsilon) tween.AppendInterval(interval);
  tween.SetLoops(loopCount, loopType);
}

void AutoScale::OnDisable() {
  KillIfPlaying(tween);
  tween = {};
  transform().SetLocalScale(defaultScale);
}

void AutoShake::Awake() { defaultPos = transform().localPosition(); }

void AutoShake::OnEnable() {
  // A shake's offsets are taken from its start, and a finished round ends
  // there, so each round shakes about the same place.
  tween = engine::tweens::ShakePosition(transform(), time, strength, vibrato, randomness, false, true)
              .SetLoops(-1, engine::LoopType::Restart);
}

void AutoShake::OnDisable() {
  KillIfPlaying(tween);
  tween = {};
  // Returns to the position read in Awake, so a local position set since then does not survive
  // disabling.
  transform().SetLocalPosition(defaultPos);
}

// Killing the running fade first keeps Show and Hide from both writing the alpha. The new fade
// starts from the present value: interrupted at 0.4, it goes from 0.4 to 1 over the full showtime.
void AutoHideUI::Show() {
  KillIfPlaying(tween);
  engine::CanvasGroup* g = canvasGroup.get();
  if (!g) return;
  engine::Ref<engine::CanvasGroup> ref(g);
  tween = engine::tweens::To([ref] { return ref ? ref->alpha : 0.f; },
                             [ref](float a) {
                               if (ref) ref->alpha = a;
                             },
                             1.f, showtime)
              .SetLink(*g);
}

void AutoHideUI::Hide() {
  KillIfPlaying(tween);
  engine::CanvasGroup* g = canvasGroup.get();
  if (!g) return;
  engine::Ref<engine::CanvasGroup> ref(g);
  // InExpo holds the change back until near the end: halfway through hidetime, a group that began
  // at 1 is still at about 0.97. Only the alpha changes; the object stays active.
  tween = engine::tweens::To([ref] { return ref ? ref->alpha : 0.f; },
                             [ref](float a) {
                               if (ref) ref->alpha = a;
                             },
                             0.f, hidetime)
              .SetEase(engine::Ease::InExpo)
              .SetLink(*g);
}

}  // namespace game
