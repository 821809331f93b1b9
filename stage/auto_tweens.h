#pragma once
// Effect components driven by one tween each. Each builds its tween when
// enabled and kills it when disabled; the colour, scale and position they
// restore were recorded when they were created (AutoMoveX and AutoMoveY
// record their start each time they are enabled). Scaled game time unless
// said otherwise.
//   AutoAlpha      fades sr's alpha to `to` and back, forever; disabling
//                  leaves the alpha where it is.
//   AutoColor      tweens sr's colour to `to` and back, forever; disabling
//                  restores the colour it had at creation.
//   AutoColorTMP   the same on a text label's colour.
//   AutoMoveX/Y    moves the local x (y) by +toX (toY) and back, loopCount
//                  times (−1: forever); disabling puts it back.
//   AutoScale      scales to toScale (eased by the named curve of the game's
//                  resources, else by ease), then waits `interval`, looping
//                  loopCount times with loopType, in unscaled time with
//                  isIgnoreTime; disabling restores the scale.
//   AutoShake      shakes its local position forever; disabling puts it back.
//   AutoHideUI     Show() fades a canvas group in over showtime, Hide()
//                  out over hidetime with InExpo (for scene events).
#include <memory>
#include <string>

#include "core/hotfix_behaviour.h"
#include "engine/ease.h"
#include "engine/renderer.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace game {

class AutoAlpha : public HotfixBehaviour {
  ENGINE_CLASS(AutoAlpha, HotfixBehaviour)
  float to = 0;
  float time = 1;
  engine::Ease ease = engine::Ease::Unset;
  engine::Ref<engine::SpriteRenderer> sr;
  engine::Tween tween;
  void OnEnable() override;
  void OnDisable() override;
};

class AutoColor : public HotfixBehaviour {
  ENGINE_CLASS(AutoColor, HotfixBehaviour)
  engine::Color to = engine::Color::white();
  float time = 1;
  engine::Ease ease = engine::Ease::Unset;
  engine::Ref<engine::SpriteRenderer> sr;
  engine::Tween tween;
  engine::Color defaultColor = engine::Color::white();
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

class AutoColorTMP : public HotfixBehaviour {
  ENGINE_CLASS(AutoColorTMP, HotfixBehaviour)
  engine::Color to = engine::Color::white();
  float time = 1;
  engine::Ease ease = engine::Ease::Unset;
  engine::Ref<engine::Graphic> target;
  engine::Tween tween;
  engine::Color defaultColor = engine::Color::white();
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

class AutoMoveX : public HotfixBehaviour {
  ENGINE_CLASS(AutoMoveX, HotfixBehaviour)
  float toX = 0;  // offset
  float time = 1;
  engine::Ease ease = engine::Ease::Linear;
  int loopCount = -1;
  engine::Tween tween;
  float initX = 0;
  void OnEnable() override;
  void OnDisable() override;
};

class AutoMoveY : public HotfixBehaviour {
  ENGINE_CLASS(AutoMoveY, HotfixBehaviour)
  float toY = 0;  // offset
  float time = 1;
  engine::Ease ease = engine::Ease::Linear;
  int loopCount = -1;
  engine::Tween tween;
  float initY = 0;
  void OnEnable() override;
  void OnDisable() override;
};

class AutoScale : public HotfixBehaviour {
  ENGINE_CLASS(AutoScale, HotfixBehaviour)
  engine::Vector3 toScale{1, 1, 1};
  float time = 1;
  engine::Ease ease = engine::Ease::Unset;
  std::string curve;  // a curve of the game's resources; empty: use ease
  int loopCount = -1;
  engine::LoopType loopType = engine::LoopType::Yoyo;
  bool isIgnoreTime = false;
  float interval = 0;
  engine::Vector3 defaultScale{1, 1, 1};
  engine::Sequence tween;
  // The named curve as the last tween took it, shared by the next ones
  // while the game's curve stays the same.
  std::shared_ptr<const engine::AnimationCurve> curveCopy;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

class AutoShake : public HotfixBehaviour {
  ENGINE_CLASS(AutoShake, HotfixBehaviour)
  float strength = 1;
  int vibrato = 10;
  float time = 1;
  float randomness = 90;
  engine::Tween tween;
  engine::Vector3 defaultPos{0, 0, 0};
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

class AutoHideUI : public HotfixBehaviour {
  ENGINE_CLASS(AutoHideUI, HotfixBehaviour)
  engine::Ref<engine::CanvasGroup> canvasGroup;
  float showtime = 0.1f;
  float hidetime = 1;
  engine::Tween tween;
  void Show();
  void Hide();
};

}  // namespace game
