#pragma once
// Small components that give an interface element an endless animation for
// as long as the component is enabled: a colour pulse, a drift, a sway, a
// turn, a breathing scale, a pop with a wobble, a shake. Designers put them
// on elements; no code calls them.
//
// Each captures the element's default state at creation (the colour of its
// target, or its own anchored position, rotation or scale). When enabled it
// puts the element back into that state (the colour ones do not) and starts
// its tween; when disabled it kills the tween, and the colour ones and the
// shake put the element back into its default state. A loop count of -1 is
// endless. Most run in unscaled time: UIAutoShake runs in scaled time,
// UIAutoColorTMP in scaled time unless isIgnoreTime, UIAutoScale by its
// update type independent of the time scale.
#include "core/hotfix_behaviour.h"
#include "engine/ease.h"
#include "engine/math.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace game {

class UIAutoColor : public HotfixBehaviour {
  ENGINE_CLASS(UIAutoColor, HotfixBehaviour)
  engine::Color to = engine::Color::white();
  float time = 1;
  float delay = 0;
  engine::Ease ease = engine::Ease::Unset;
  engine::Ref<engine::Graphic> target;
  int32_t loopTimes = -1;
  engine::Color defaultColor = engine::Color::white();
  engine::Tween tween;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

class UIAutoColorTMP : public HotfixBehaviour {
  ENGINE_CLASS(UIAutoColorTMP, HotfixBehaviour)
  engine::Color to = engine::Color::white();
  float time = 1;
  engine::Ease ease = engine::Ease::Unset;
  engine::Ref<engine::Text> target;
  float delay = 0;
  bool isIgnoreTime = false;
  engine::Color defaultColor = engine::Color::white();
  engine::Tween tween;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

class UIAutoMove : public HotfixBehaviour {
  ENGINE_CLASS(UIAutoMove, HotfixBehaviour)
  engine::Vector2 to;
  float time = 1;
  float delay = 0;
  engine::Ease ease = engine::Ease::Linear;
  engine::Vector2 defaultPos;
  engine::Tween moveTween;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

class UIAutoMoveX : public HotfixBehaviour {
  ENGINE_CLASS(UIAutoMoveX, HotfixBehaviour)
  float toX = 0;
  float time = 1;
  float delay = 0;
  engine::Ease ease = engine::Ease::Linear;
  engine::LoopType loopType = engine::LoopType::Yoyo;
  engine::Vector2 defaultPos;
  engine::Tween moveTween;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

class UIAutoMoveY : public HotfixBehaviour {
  ENGINE_CLASS(UIAutoMoveY, HotfixBehaviour)
  float toY = 0;
  float time = 1;
  float delay = 0;
  engine::Ease ease = engine::Ease::Linear;
  engine::Vector2 defaultPos;
  engine::Tween autoTween;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

class UIAutoRotate : public HotfixBehaviour {
  ENGINE_CLASS(UIAutoRotate, HotfixBehaviour)
  engine::Vector3 to;
  float time = 1;
  float delay = 0;
  engine::Ease ease = engine::Ease::Linear;
  engine::Vector3 defaultRot;
  engine::Tween autoTween;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

class UIAutoScale : public HotfixBehaviour {
  ENGINE_CLASS(UIAutoScale, HotfixBehaviour)
  engine::Vector2 to{1, 1};
  float time = 1;
  float delay = 0;
  engine::Ease ease = engine::Ease::Linear;
  int32_t loopTimes = -1;
  engine::UpdateType updateType = engine::UpdateType::Normal;
  engine::Vector3 defaultScale{1, 1, 1};
  engine::Tween tween;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

class UIAutoScaleEx : public HotfixBehaviour {
  ENGINE_CLASS(UIAutoScaleEx, HotfixBehaviour)
  engine::Vector2 to{1, 1};
  float time = 1;
  float delay = 0;
  engine::Ease ease = engine::Ease::Linear;
  engine::Vector3 defaultScale{1, 1, 1};
  engine::Sequence sequence;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

class UIAutoShake : public HotfixBehaviour {
  ENGINE_CLASS(UIAutoShake, HotfixBehaviour)
  float strength = 1;
  int32_t amount = 10;
  float time = 1;
  engine::Vector2 defaultPos;
  engine::Tween tween;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace game
