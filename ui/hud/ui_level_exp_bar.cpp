/*
 * Redraws the level caption and the experience slider from CoreGameLevel when a message says that
 * experience or level changed. OnUpdateLevel does the work and needs no message data: displayLevel
 * and the slider's own value remember what was drawn, and the difference decides between a reset,
 * a fill with a shake, or nothing. Wave messages switch the two parts on and off, and Show redraws
 * as they return.
 */
#include "ui/hud/ui_level_exp_bar.h"

#include <charconv>

#include "core/msg_type.h"
#include "engine/engine.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "engine/math.h"
#include "run/core_game_level.h"
#include "run/wave_data.h"

namespace game {

ENGINE_DEFINE_CLASS(UILevelExpBar, "UILevelExpBar") {
  c.Field("root", &UILevelExpBar::root);
  c.Field("expSlider", &UILevelExpBar::expSlider);
  c.Field("lvlText", &UILevelExpBar::lvlText);
}

namespace {

bool IsBossWave(const WaveData* wave) { return wave && wave->type == EEnemyWaveType::Boss; }

void SetActive(engine::Component* c, bool active) {
  if (c) c->gameObject().SetActive(active);
}

}  // namespace

int32_t UILevelExpBar::CurLevel() const {
  CoreGameLevel* level = CoreGameLevel::Instance();
  return level ? level->PlayerLevel() : 1;
}

// ShowCaption builds the same text in its own buffers, so a change of the format here belongs
// there too.
std::string UILevelExpBar::LevelCaption(int32_t level) {
  return engine::Engine::Get().localization().GetTranslation("LevelCount") + "<size=20> </size>" +
         std::to_string(level);
}

void UILevelExpBar::Start() {
  CoreGameLevel* level = CoreGameLevel::Instance();
  if (level && !level->useLevelUp) {
    Hide();
    return;
  }
  engine::EventBus& bus = engine().events();
  expSub_ = bus.Subscribe<>(MsgType::OnPlayerExpChange, [this] { OnUpdateLevel(); }, this);
  levelSub_ = bus.Subscribe<>(MsgType::OnPlayerLevelUp, [this] { OnUpdateLevel(); }, this);
  allDeadSub_ = bus.Subscribe<int, const WaveData*>(
      MsgType::EnemyWaveAllDead_Data, [this](int count, const WaveData* wave) { OnEnemyWaveAllDead(count, wave); },
      this);
  // The handler named for spawns runs on a wave's clear, and the wave data sent with that message
  // decides whether the bar shows.
  clearSub_ = bus.Subscribe<int, const WaveData*>(
      MsgType::EnemyWaveClear_Data, [this](int count, const WaveData* wave) { OnEnemyWaveSpawn(count, wave); }, this);
  SetSlider(0);
  displayLevel = 1;
  SetCaption(LevelCaption(1));
  isShowing = true;
}

// Has no early return like Show's: Start calls it while isShowing is still false, and such a check
// would leave the parts active.
void UILevelExpBar::Hide() {
  isShowing = false;
  SetActive(expSlider.get(), false);
  SetActive(lvlText.get(), false);
}

void UILevelExpBar::Show() {
  if (isShowing) return;
  isShowing = true;
  SetActive(expSlider.get(), true);
  SetActive(lvlText.get(), true);
  OnUpdateLevel();
}

void UILevelExpBar::OnEnemyWaveAllDead(int /*waveCount*/, const WaveData* waveData) {
  if (IsBossWave(waveData)) Show();
}

void UILevelExpBar::OnEnemyWaveSpawn(int /*waveCount*/, const WaveData* waveData) {
  if (!waveData) return;
  if (IsBossWave(waveData))
    Hide();
  else
    Show();
}

void UILevelExpBar::OnUpdateLevel() {
  CoreGameLevel* level = CoreGameLevel::Instance();
  if (!level) return;
  const int32_t cur = level->PlayerLevel();
  const float progress = level->PlayerLevelProgress();
  if (engine::DebugLogOn()) engine::LogDebug(engine::Localization::Format("curlevel[${0}] progress[${1}]", cur, progress));
  // A new level must empty the slider first: going from 0.9 in level 2 to 0.4 in level 3, the test
  // below would find 0.4 not above 0.9 and skip the fill.
  if (displayLevel < cur) {
    displayLevel = cur;
    SetSlider(0);
    engine::LogDebug("Update Level set exp to zero");
  }
  if (displayLevel >= level->MaxPlayerLevel()) {
    ShowCaption(0);
    SetSlider(1);
    return;
  }
  ShowCaption(displayLevel);
  if (engine::DebugLogOn())
    engine::LogDebug(engine::Localization::Format(
        "Update Level: expRatio - {0}, displayLvl - {1}, CurLevel - {2},  expSlider - {3} ", progress, displayLevel,
        cur, SliderValue()));
  // The fill below only goes up, so a run at its very start needs the slider set to 0 directly.
  if (displayLevel == 1 && progress < engine::mathf::Epsilon) {
    SetSlider(0);
    return;
  }
  // Written as a negation so that a progress that is not a number also stops here; equal values
  // neither fill nor shake.
  if (!(progress > SliderValue())) return;
  // The tweens here are linked to what they move, and a linked tween calls
  // nothing once its object is gone: their callbacks hold it by plain
  // pointer, which std::function keeps in place (a fill per experience gain
  // makes no heap blocks for them).
  if (engine::Slider* slider = expSlider.get()) {
    engine::tweens::To([slider] { return slider->value; }, [slider](float v) { slider->SetValue(v); }, progress, 0.2f)
        .SetLink(*slider)
        .OnComplete([slider, progress] {
          if (progress >= 1) slider->SetValue(progress - 1);
        });
  }
  Shake();
}

void UILevelExpBar::Shake() {
  engine::RectTransform* r = root.get();
  if (!r || shakeTween.IsPlaying()) return;
  // The end puts root at an anchored position of (0, 0) whatever it had before, so the template
  // has to place it there. Unscaled time lets the shake run on while the game is paused.
  shakeTween = engine::tweens::Shake(
                   [r] {
                     const engine::Vector2 p = r->anchoredPosition;
                     return engine::Vector3{p.x, p.y, 0};
                   },
                   [r](engine::Vector3 v) { r->anchoredPosition = {v.x, v.y}; }, 0.2f, engine::Vector3{10, 10, 0},
                   50, 10, false, true)
                   .SetUpdate(true)
                   .SetLink(*r)
                   .OnComplete([r] { r->anchoredPosition = {0, 0}; });
}

void UILevelExpBar::SetSlider(float value) {
  if (engine::Slider* slider = expSlider.get()) slider->SetValue(value);
}

float UILevelExpBar::SliderValue() const {
  engine::Slider* slider = expSlider.get();
  return slider ? slider->value : 0.0f;
}

void UILevelExpBar::SetCaption(const std::string& text) {
  if (engine::Text* label = lvlText.get()) label->text = text;
}

void UILevelExpBar::ShowCaption(int32_t level) {
  engine::Text* label = lvlText.get();
  if (!label) return;
  // Cleared so that a key without a translation cannot leave the last caption's word behind.
  translation_.clear();
  engine().localization().TryGetTranslation(level > 0 ? "LevelCount" : "FullLevel", translation_);
  caption_ = translation_;
  if (level > 0) {
    // An int32_t needs at most 11 characters, sign included. to_chars writes no terminator, so the
    // end pointer bounds the append.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, level).ptr;
    caption_ += "<size=20> </size>";
    caption_.append(digits, end);
  }
  if (label->text != caption_) label->text = caption_;
}

}  // namespace game
