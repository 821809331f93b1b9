#pragma once
// Effect components that despawn, enable, flash, pause or emit.
//   AutoDespawnOutOffCam  (pooled) despawns once its fixed-viewport point is
//                         on or beyond a bound of the viewport window.
//   AutoEnabler           at start enables `target` after `delay` seconds
//                         (a random time in [randDelayMin, randDelayMax] when
//                         delay is exactly 0), if its own object is then active.
//   AutoFlashColor        flashes its sprite renderers: toColor for
//                         toColorStayTime, their own colours for
//                         defaultColorStayTime, again and again while enabled.
//   AutoPauseTime         pauses the game while enabled; unpauses when
//                         disabled and again when destroyed.
//   AutoShakeScale        its shake step does nothing.
//   AutoTrailEmitter      clears its trail when enabled, emits while enabled.
#include <vector>

#include "core/hotfix_behaviour.h"
#include "core/recyclable.h"
#include "engine/animator.h"
#include "engine/renderer.h"

namespace game {

class AutoDespawnOutOffCam : public RecyclableMainbody {
  ENGINE_CLASS(AutoDespawnOutOffCam, RecyclableMainbody)
  engine::Vector2 horizontalViewport{-0.5f, 1.5f};  // min x, max x
  engine::Vector2 verticalViewport{-0.5f, 1.5f};    // min y, max y
  void Update() override;
};

class AutoEnabler : public HotfixBehaviour {
  ENGINE_CLASS(AutoEnabler, HotfixBehaviour)
  engine::Ref<engine::Animator> target;
  float delay = 0;
  float randDelayMin = 0;
  float randDelayMax = 0;
  void Do();
  void Start() override;
};

class AutoFlashColor : public HotfixBehaviour {
  ENGINE_CLASS(AutoFlashColor, HotfixBehaviour)
  std::vector<engine::Ref<engine::SpriteRenderer>> targetRenderers;
  engine::Color toColor = engine::Color::white();
  float toColorStayTime = 0.1f;
  float defaultColorStayTime = 0.1f;
  std::vector<engine::Color> defaultColor;
  float timer = 0;
  bool isIncrease = true;
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;

 private:
  void Paint(bool flash);
  bool recorded_ = false;
};

class AutoPauseTime : public HotfixBehaviour {
  ENGINE_CLASS(AutoPauseTime, HotfixBehaviour)
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
};

class AutoShakeScale : public HotfixBehaviour {
  ENGINE_CLASS(AutoShakeScale, HotfixBehaviour)
  engine::Vector3 amount{0, 0, 0};
  float time = 1;
  void Shake() {}
  void OnComplete() { Shake(); }
  void Start() override { Shake(); }
};

class AutoTrailEmitter : public HotfixBehaviour {
  ENGINE_CLASS(AutoTrailEmitter, HotfixBehaviour)
  engine::Ref<engine::TrailRenderer> trail;  // none: its own
  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;
};

}  // namespace game
