/*
 * Slides a panel's elements in and out and deactivates its object when the way out has finished.
 * Awake has to come first, because Init records the positions and default timings that DoShow and
 * Hide read. Both build a new sequence from configs, then pass it to UpdateView or OnHide once the
 * slides are in it. The sequence is a shared member, which lets a new show stop a hide still under
 * way.
 */
#include "ui/ui_base.h"

namespace game {

ENGINE_DEFINE_CLASS(UITweenConfig, "UITweenConfig") {
  c.Field("ui", &UITweenConfig::ui);
  c.Field("ease", &UITweenConfig::ease);
  c.Field("curve", &UITweenConfig::curve);
  c.Field("easeFadeOut", &UITweenConfig::easeFadeOut);
  c.Field("curveFadeOut", &UITweenConfig::curveFadeOut);
  c.Field("fadein", &UITweenConfig::fadein);
  c.Field("fadeout", &UITweenConfig::fadeout);
  c.Field("fadeindelay", &UITweenConfig::fadeindelay);
  c.Field("fadeoutdelay", &UITweenConfig::fadeoutdelay);
}

ENGINE_DEFINE_CLASS(UIBase, "UIBase") {
  c.Field("configs", &UIBase::configs);
  c.Field("ignoreTimeScale", &UIBase::ignoreTimeScale);
  c.Field("rootRectTransform", &UIBase::rootRectTransform);
  c.Field("rootCanvasGroup", &UIBase::rootCanvasGroup);
}

// The authored position becomes src, where Hide sends the element, and the anchor origin becomes
// dst, where showing brings it. Running this again after a slide would record the moved position
// as src. A time of 0 means the default, while a negative one is kept and excludes the element
// from that direction.
void UITweenConfig::Init() {
  if (engine::RectTransform* rect = ui.get()) src = {rect->anchoredPosition.x, rect->anchoredPosition.y, 0};
  dst = {0, 0, 0};
  if (ease == engine::Ease::Unset) ease = engine::Ease::OutQuad;
  if (fadein == 0) fadein = 0.3f;
  if (fadeout == 0) fadeout = 0.2f;
}

void UITweenConfig::CloneFrom(const UITweenConfig& other, const engine::CloneContext& ctx) {
  *this = other;
  // Must follow the assignment, which overwrites ui with the source's reference; this copy takes
  // the clone context into account.
  engine::FieldTraits<engine::Ref<engine::RectTransform>>::Copy(ui, other.ui, ctx);
}

namespace {

// A slide of the element's anchored position to `to`; none without an
// element.
engine::Tween Slide(const engine::Ref<engine::RectTransform>& ui, engine::Vector3 to, float duration) {
  // Both lambdas hold the Ref, so an element destroyed during the slide is skipped.
  engine::Ref<engine::RectTransform> rect = ui;
  return engine::tweens::To(
      [rect]() { return rect ? rect->anchoredPosition : engine::Vector2{}; },
      [rect](engine::Vector2 v) {
        if (rect) rect->anchoredPosition = v;
      },
      engine::Vector2{to.x, to.y}, duration);
}

}  // namespace

void UIBase::Awake() {
  for (UITweenConfig& config : configs) config.Init();
  if (engine::CanvasGroup* group = rootCanvasGroup.get()) {
    defaultInteractable = group->interactable;
    defaultBlockRaycasts = group->blocksRaycasts;
  }
}

engine::Sequence UIBase::NewSequence() {
  engine::Sequence s = engine::tweens::NewSequence();
  s.SetUpdate(ignoreTimeScale);
  s.SetLink(gameObject());
  return s;
}

void UIBase::Show() {
  if (gameObject().activeInHierarchy()) {
    DoShow();
  } else {
    gameObject().SetActive(true);  // the enabling runs the show
  }
}

void UIBase::DoShow() {
  OnShow();
  // Stops without completing: completing a running hide would deactivate the panel being shown.
  if (sequence.IsPlaying()) sequence.Kill(false);
  sequence = NewSequence();
  for (const UITweenConfig& config : configs) {
    if (config.fadein < 0 || !config.ui) continue;
    engine::Tween slide = Slide(config.ui, config.dst, config.fadein);
    if (!config.curve.keys().empty()) {
      slide.SetEase(config.curve);
    } else {
      slide.SetEase(config.ease);
    }
    // Inserted by time, so slides overlap: a delay of 0.1 and a fadein of 0.3 end at 0.4 s.
    sequence.Insert(config.fadeindelay, slide);
  }
  if (engine::RectTransform* root = rootRectTransform.get()) {
    root->transform().SetLocalScale({0, 0, 0});
    sequence.Insert(0, engine::tweens::Scale(root->transform(), 1.0f, 0.3f));
  }
  UpdateView(sequence);
}

void UIBase::Hide() {
  if (!gameObject().activeInHierarchy()) return;
  sequence = NewSequence();
  for (const UITweenConfig& config : configs) {
    if (config.fadeout < 0 || !config.ui) continue;
    engine::Tween slide = Slide(config.ui, config.src, config.fadeout);
    // The first setting present wins: fade-out curve, fade-out ease, show curve, show ease. The
    // last is always usable because Init replaces an unset one.
    if (!config.curveFadeOut.keys().empty()) {
      slide.SetEase(config.curveFadeOut);
    } else if (config.easeFadeOut != engine::Ease::Unset) {
      slide.SetEase(config.easeFadeOut);
    } else if (!config.curve.keys().empty()) {
      slide.SetEase(config.curve);
    } else {
      slide.SetEase(config.ease);
    }
    sequence.Insert(config.fadeoutdelay, slide);
  }
  engine::Ref<engine::GameObject> panel = &gameObject();
  sequence.OnComplete([panel] {
    if (panel) panel->SetActive(false);
  });
  OnHide(sequence);
}

void UIBase::SetAlpha(float value) {
  engine::CanvasGroup* group = rootCanvasGroup.get();
  if (!group) return;
  group->alpha = value;
  // Only exactly 1 restores input, so 0.99 still blocks it. The values saved in Awake keep a group
  // authored as non-interactable that way.
  const bool opaque = value == 1.0f;
  group->interactable = opaque && defaultInteractable;
  group->blocksRaycasts = opaque && defaultBlockRaycasts;
}

}  // namespace game
