#pragma once
// The HUD's absorb display: an absorb-time hint that warns as the time runs
// out, a counter of the shots the AP buys with count-up and count-down
// animations, and colour phases that step up as stronger counter weapons
// come within reach (phase 0 while absorbing without AP, 1 from the first
// AP, k + 1 when counter weapon k becomes available).
//
// The player's absorb field drives it through the static calls; each call
// does nothing while no display exists. Values are shots, as the caller
// counts them. The counter's delays run in scaled time.
#include <cstdint>
#include <vector>

#include "core/hotfix_behaviour.h"
#include "engine/animator.h"
#include "engine/gradient.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "engine/ui_particle.h"

namespace engine {
class SpriteRenderer;
}

namespace game {

class AbsorbBehaviour;

class UIAbsorb : public HotfixBehaviour {
  ENGINE_CLASS(UIAbsorb, HotfixBehaviour)

  static UIAbsorb* Instance() { return instance_.get(); }

  // --- Set in the template ---
  engine::Ref<engine::Canvas> canvas;
  engine::Ref<engine::CanvasGroup> canvasGroup;
  engine::Ref<engine::Text> msgText;
  // Triggers "Show", "Hide", "ShowDanger", "ShowReady".
  engine::Ref<engine::Animator> hintAnim;
  // Triggers "Show", "CountUp", "CountDown", "Hide"; bool "IsDanger".
  engine::Ref<engine::Animator> textAnim;
  engine::Ref<engine::RectTransform> sliderParent;
  engine::Ref<engine::Image> sliderImage;
  // How fast the shown absorb time falls back, seconds per second.
  float valueChangeSpd = 10;
  engine::Ref<engine::Slider> slider;
  engine::Ref<engine::Image> hintBgImage;
  engine::Color bgInitColor = engine::Color::white();
  // Slider colours during the last fifth of the absorb time.
  engine::Gradient warningBgColor;
  // Per phase: slider and counter colours.
  std::vector<engine::Color> toColors;
  std::vector<engine::Color> fromColors;
  // Entry k plays when phase k + 1 starts.
  std::vector<engine::Ref<engine::UIParticle>> phaseParticles;

  // --- State ---
  int32_t currNum = 0;
  int32_t currLv = -1;
  float currTimer = 0;
  bool isDanger = false;
  bool isShowing = false;
  // The colours the slider shows now, also written to the slider image's
  // material as "_ColorFrom" and "_ColorTo" when it has one.
  engine::Color sliderColorFrom = engine::Color::white();
  engine::Color sliderColorTo = engine::Color::white();
  // The counter text's colour ramp, top to bottom (its colour is the top).
  engine::Color textColorTop = engine::Color::white();
  engine::Color textColorBottom = engine::Color::white();
  int32_t currPhase = -1;

  static void StartAbsorb();
  static void EndAbsorb();
  // The first AP gained while none was held.
  static void ShowAp(int32_t currAp);
  static void ApCountUp(int32_t curValue);
  static void ApCountDown(int32_t curValue);

  void Init();
  void CountUp(int32_t n);
  void CountDown(int32_t n);
  void ChangePhase(int32_t phaseIndex);
  void UpdateHint();
  // The player's absorb field and its times; 0 without a player.
  AbsorbBehaviour* absorbBehaviour() const;
  float GetMaxTime() const;
  float GetCurrTime() const;

  void Awake() override;
  void Update() override;

 private:
  void SetTextLater(int32_t n);
  void SetSliderColors(engine::Color from, engine::Color to);
  static inline engine::Ref<UIAbsorb> instance_;
};

// A plain label of the run player's AP: "AP " and the count, refreshed every
// frame (also while paused); it keeps its text while the run has no player.
class UIApText : public engine::Component {
  ENGINE_CLASS(UIApText, engine::Component)
 public:
  engine::Ref<engine::Text> text;  // none: the Text on the same object

  void LateUpdate() override;
};

// The absorb field's stand-in picture: the sprite renderer on its object
// draws exactly while the field of the absorb behaviour above it is open
// (its collider enabled, the extra time after the absorb time included).
class AbsorbFieldVisual : public engine::Component {
  ENGINE_CLASS(AbsorbFieldVisual, engine::Component)
 public:
  void LateUpdate() override;
};

}  // namespace game
