#pragma once
// The run's level and the experience gathered toward the next level, a
// scene singleton of the run HUD. It only listens: each experience gain and
// level-up redraws it from CoreGameLevel. The slider fills over 0.2 s (never
// backwards within a level), starts from 0 at each level gained, shows an
// overflow of 1 or more as the start of the next level, and stays full with
// the "FullLevel" caption at the level cap. Each fill shakes the bar once
// (a fill during a shake starts no second one). It steps aside while a boss
// wave runs: hidden when a boss wave comes next, shown again when that
// wave's enemies are all dead or a normal wave comes next; the handlers keep
// the slider and caption current while it is hidden. Coins heading for the
// level bar fly to the play-plane point under it.
//
// In a run without levels (CoreGameLevel::useLevelUp false) it hides at its
// first start and never listens.
#include <cstdint>
#include <string>

#include "core/singleton.h"
#include "engine/event_bus.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace game {

struct WaveData;

class UILevelExpBar : public Singleton<UILevelExpBar> {
  ENGINE_CLASS(UILevelExpBar, Singleton<UILevelExpBar>)

  static UILevelExpBar* Instance() { return _Instance(); }

  // --- Set in the template ---
  engine::Ref<engine::RectTransform> root;  // the part that shakes
  engine::Ref<engine::Slider> expSlider;
  engine::Ref<engine::Text> lvlText;

  // --- State ---
  bool isShowing = false;
  int32_t displayLevel = 1;
  engine::Tween shakeTween;

  // The run's level (1 without a level keeper).
  int32_t CurLevel() const;
  // "LevelCount", a spacer and the level.
  static std::string LevelCaption(int32_t level);

  void OnUpdateLevel();
  void Show();
  void Hide();
  void OnEnemyWaveAllDead(int waveCount, const WaveData* waveData);
  void OnEnemyWaveSpawn(int waveCount, const WaveData* waveData);

  void Start() override;

 private:
  void SetSlider(float value);
  float SliderValue() const;
  void SetCaption(const std::string& text);
  // The caption of a level or, with level 0, the full-level caption, made
  // in kept buffers (a redraw per experience gain allocates nothing).
  void ShowCaption(int32_t level);
  void Shake();

  std::string translation_, caption_;

  engine::Subscription expSub_;
  engine::Subscription levelSub_;
  engine::Subscription allDeadSub_;
  engine::Subscription clearSub_;
};

}  // namespace game
