#pragma once
// The base of the tweened in-run panels. A designer places each animated
// element where it waits while the panel is hidden; the shown layout has
// every animated element at anchored position (0, 0).
//
// Show: enabling the panel runs the show (Show on an inactive panel only
// activates it, so the show runs once). The show kills a running sequence,
// slides each element (fadein not negative) to (0, 0) from where it stands,
// starting fadeindelay seconds in, and pops the root from scale 0 to 1 over
// 0.3 s. Hide (nothing on an inactive panel): a new sequence slides each
// element (fadeout not negative) back to its authored position and
// deactivates the panel when it completes; a running show is not killed.
// Both run in unscaled time when ignoreTimeScale is set.
//
// Eases: the show uses curve when it has keys, else ease (Unset becomes
// OutQuad); the hide the first that applies of curveFadeOut (keys),
// easeFadeOut (set), curve (keys), ease. A fadein of 0 becomes 0.3 s, a
// fadeout of 0 becomes 0.2 s.
#include <vector>

#include "core/hotfix_behaviour.h"
#include "engine/animation_curve.h"
#include "engine/ease.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace game {

struct UITweenConfig : engine::Reflectable {
  ENGINE_CLASS(UITweenConfig, engine::Reflectable)

  engine::Ref<engine::RectTransform> ui;
  engine::Ease ease = engine::Ease::Unset;
  engine::AnimationCurve curve;
  engine::Ease easeFadeOut = engine::Ease::Unset;
  engine::AnimationCurve curveFadeOut;
  float fadein = 0;
  float fadeout = 0;
  float fadeindelay = 0;
  float fadeoutdelay = 0;
  // Recorded at initialisation: the authored (hidden) and the shown
  // anchored positions.
  engine::Vector3 src;
  engine::Vector3 dst;

  // Records src and dst and fills in the defaults.
  void Init();
  void CloneFrom(const UITweenConfig& other, const engine::CloneContext& ctx);
};

class UIBase : public HotfixBehaviour {
  ENGINE_CLASS(UIBase, HotfixBehaviour)

  std::vector<UITweenConfig> configs;
  bool ignoreTimeScale = false;
  engine::Ref<engine::RectTransform> rootRectTransform;
  engine::Ref<engine::CanvasGroup> rootCanvasGroup;
  // The show or hide sequence built last.
  engine::Sequence sequence;
  bool defaultInteractable = true;
  bool defaultBlockRaycasts = true;

  void Show();
  void Hide();
  // The root group's alpha; at anything but exactly 1 it stops taking
  // touches, at 1 it gets its authored interactivity back.
  virtual void SetAlpha(float value);

  // The panels' static instances are read through this: the instance as it
  // is, empty when there is none.
  template <class T>
  static T* GetInstance(T* instance) {
    return instance;
  }

  // Subclasses overriding the creation step run this one first.
  void Awake() override;
  void OnEnable() override { DoShow(); }

 protected:
  virtual void OnShow() {}
  virtual void UpdateView(engine::Sequence& /*sequence*/) {}
  virtual void OnHide(engine::Sequence& /*sequence*/) {}

 private:
  void DoShow();
  engine::Sequence NewSequence();
};

}  // namespace game
