#pragma once
// Health bars. UIHpBar is the small world-space bar an entity's template
// carries below its Health; it finds its owner itself (the Health on its own
// object or above, taken once for the object's whole life). UIBossHpBar is
// the HUD's one bar that sums the hit points of every boss of a boss wave.
// UIPlayerHpBar trails the player with a lag that depends on its distance
// and draws a line to it.
//
// - Drawing: currBar's local x scale is the fill fraction, set at once on
//   every change; flashBar trails it, sliding to the new fill over 0.2 s
//   after a 0.2 s delay (a change meanwhile restarts the slide from where the
//   trailing bar stands). The fraction is kept within 0..1 (a maximum of 0
//   or less draws an empty bar).
// - Visibility of a world bar: root is active exactly while the owner is
//   visible and below its maximum, except that during a boss wave mini
//   bosses and bosses show no bar of their own (the boss bar shows them).
//   Show and Hide switch the bar's renderers on and off apart from that.
// - The boss bar opens at each boss wave's spawn, taking the summed maximum
//   then, and closes when that wave's enemies are all dead or at any wave
//   clear. With no boss registered and no maximum taken it reads full; once
//   the bosses taken at the spawn are all gone it reads empty.
// - The player's bar leaves the player at its first start to follow it from
//   the scene root; it keeps its left reference point (hpBarLength left of
//   its anchor) on the screen, and destroys itself once its target is gone.
#include <cstdint>
#include <vector>

#include "core/recyclable.h"
#include "engine/animation_curve.h"
#include "engine/camera.h"
#include "engine/event_bus.h"
#include "engine/math.h"
#include "engine/renderer.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace game {

class Health;
struct WaveData;

class UIHpBar : public RecyclableAttachment {
  ENGINE_CLASS(UIHpBar, RecyclableAttachment)

  // --- Set in the template ---
  engine::Ref<engine::GameObject> root;     // the visible part, turned toward the camera
  engine::Ref<engine::GameObject> flashBar;  // optional trailing bar
  engine::Ref<engine::GameObject> currBar;   // the current fill
  engine::Ref<engine::Text> currText;        // optional: the hit points as a number

  // --- State ---
  engine::Ref<Health> owner;
  int32_t currValue = -1;  // the value drawn last; -1 draws on the next update
  std::vector<engine::Ref<engine::Renderer>> renderers;  // every renderer below the bar
  engine::Tween flashBarTween;

  // Takes the owner only while none is set.
  virtual void SetOwner(Health* value);
  virtual int32_t GetCurrValue();
  virtual int32_t GetMaxValue();
  // Redraws when the current value changed.
  void UpdateView();
  virtual void CheckVisible();
  // Starts the trailing bar's slide to toFill; empty without flashBar.
  engine::Tween FlashBarTween(float toFill, float duration);
  // Switch every renderer of the bar on or off.
  void Show();
  void Hide();

  void Awake() override;
  void Update() override;
  void SpawnReset() override;

 protected:
  void FaceCamera();
};

class UIBossHpBar : public UIHpBar {
  ENGINE_CLASS(UIBossHpBar, UIHpBar)

  bool isEnabled = false;  // open and updating
  int32_t maxHp = 0;       // the bosses' summed maximum, taken at the wave's spawn

  // The HUD's boss bar; null without a HUD or bar.
  static UIBossHpBar* Instance();
  // The healths of the registered enemies that are mini bosses or bosses,
  // built anew on each call.
  std::vector<Health*> OwnerList() const;
  void CheckMaxHp();
  // Opens the bar (its root's x scale to 1 over 0.2 s, unscaled) / closes
  // it at once.
  void Show();
  void Hide();
  void OnEnemyWaveSpawn(const WaveData* waveData);
  void OnEnemyWaveAllDead(int waveCount, const WaveData* waveData);
  void OnEnemyWaveClear();

  int32_t GetCurrValue() override;
  int32_t GetMaxValue() override { return maxHp; }
  void CheckVisible() override {}

  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  engine::Subscription allDeadSub_;
  engine::Subscription spawnSub_;
  engine::Subscription clearSub_;
  engine::Tween openTween_;
};

class UIPlayerHpBar : public UIHpBar {
  ENGINE_CLASS(UIPlayerHpBar, UIHpBar)

  // --- Set in the template ---
  float followMaxDistance = 5;  // where the speed curve reaches its end
  engine::AnimationCurve distanceVsSpdCurve;  // distance share (0..1) to speed share (0..1)
  engine::Vector2 followSpeedSpdRange{0, 0};  // follow speed per second at shares 0 (x) and 1 (y)
  engine::Ref<engine::GameObject> followTarget;
  float hpBarLength = 1.9f;  // from the anchor to the left reference point

  // --- State ---
  engine::Vector3 defaultOffset;  // the authored offset from followTarget
  engine::Ref<engine::LineRenderer> lineRenderer;
  engine::Ref<engine::Camera> mainCamera;

  void CheckVisible() override {}
  void Start() override;
  void Update() override;
};

}  // namespace game
