/*
 * Presents a finished run's result as a timed reveal. Show stores the result in info, Setup puts
 * the starting values on screen and schedules OnOpenAnimFinished, and that starts the ShowRewards
 * routine. The routine waits for one tween at a time, so the order of its statements is the order
 * seen on screen. The home button's interactable flag is the shared sign that the reveal is over:
 * Setup clears it, the routine's last step sets it, and IsRevealed reads it.
 */
#include "ui/ui_game_over.h"

#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/number_text.h"
#include "engine/tween.h"
#include "ui/ui_panel_loading.h"

namespace game {

ENGINE_DEFINE_CLASS(UIGameOver, "UIGameOver") {
  c.Field("canvas", &UIGameOver::canvas);
  c.Field("titleText", &UIGameOver::titleText);
  c.Field("homeButton", &UIGameOver::homeButton);
  c.Field("rewardShowTime", &UIGameOver::rewardShowTime);
  c.Field("rewardRects", &UIGameOver::rewardRects);
  c.Field("openTime", &UIGameOver::openTime);
  c.Field("expText", &UIGameOver::expText);
  c.Field("goldText", &UIGameOver::goldText);
  c.Field("lvlText", &UIGameOver::lvlText);
  c.Field("expSlider", &UIGameOver::expSlider);
  c.Field("lvlUpFx", &UIGameOver::lvlUpFx);
  c.Field("showExpTime", &UIGameOver::showExpTime);
  c.Field("showExpFullTime", &UIGameOver::showExpFullTime);
  c.Field("levelUpWaitTime", &UIGameOver::levelUpWaitTime);
}

namespace {

// A maximum of 0 or less gives an empty bar instead of a division by zero; 30 of 120 gives 0.25.
float Fraction(float value, float max) { return max > 0 ? value / max : 0.0f; }

// The home button can be pressed or not, and looks it (faded while held
// back, when its object carries a canvas group).
void SetPressable(engine::Button& button, bool pressable) {
  button.interactable = pressable;
  if (auto* group = button.gameObject().GetComponent<engine::CanvasGroup>()) group->alpha = pressable ? 1.0f : 0.4f;
}

// Fills the slider to value over duration seconds of real time.
engine::Tween FillTo(engine::Slider& slider, float value, float duration) {
  // The tween outlives this call, so its callbacks hold a checked reference to the slider. The
  // fill starts from the value the slider has when the tween begins, not from 0.
  engine::Ref<engine::Slider> ref(&slider);
  return engine::tweens::To([ref] { return ref ? ref->value : 0.0f; },
                            [ref](float v) {
                              if (ref) ref->SetValue(v);
                            },
                            value, duration)
      .SetUpdate(true)
      .SetLink(slider);
}

// Also ends the wait when the tween is killed, so an element destroyed in mid-animation does not
// hold up the rest of the reveal.
engine::WaitUntil Finished(engine::Tween tween) {
  return engine::WaitUntil{[tween] { return !tween.IsActive(); }};
}

}  // namespace

engine::Routine UIGameOver::Load() {
  UIGameOver* panel = nullptr;
  std::shared_ptr<engine::AssetRequest> keep;
  co_await LoadPanel<UIGameOver>(kTemplateAddress, panel, keep);
  if (!panel) co_return;
  instance_ = panel;
  panel->template_ = keep;
  panel->gameObject().SetActive(false);
}

void UIGameOver::Show(const GameOverInfo& result) {
  UIGameOver* panel = Instance();
  if (!panel) {
    engine::LogError("no game-over panel to show the run's result");
    return;
  }
  // Stored before Setup, which reads it, and kept because ShowRewards needs the values after this
  // call has returned.
  panel->info = result;
  panel->Setup();
  char line[160];
  // The strings from FormatFloat live until the end of this statement, so their c_str pointers are
  // valid during the call. A line longer than the buffer is cut off.
  std::snprintf(line, sizeof line, "%d/ %s, %d/ %s, lvlBefore %d, lvlAfter %d,", result.expBefore,
                engine::FormatFloat(result.expMaxBefore).c_str(), result.expAfter,
                engine::FormatFloat(result.expMaxAfter).c_str(), result.lvlBefore, result.lvlAfter);
  engine::LogDebug(line);
}

void UIGameOver::Setup() {
  if (engine::Text* t = expText.get()) t->text = "x " + engine::FormatInt(info.expReward);
  if (engine::Text* t = goldText.get()) t->text = "x " + engine::FormatInt(info.coinReward);
  // ShowRewards scales these up to 1, so they must start from nothing.
  for (const engine::Ref<engine::RectTransform>& rect : rewardRects)
    if (engine::RectTransform* r = rect.get()) r->transform().SetLocalScale(engine::Vector3::zero());
  if (engine::Text* t = titleText.get())
    t->text = engine().localization().GetTranslation(info.isPlayerDied ? "GameOver" : "LevelClear");
  if (engine::Button* home = homeButton.get()) {
    // Keeps a repeated Setup from stacking listeners, which would call FinishGame several times
    // for one press.
    home->onClick.RemoveAllListeners();
    engine::Ref<UIGameOver> self(this);
    home->onClick.AddListener([self] {
      if (self) self->FinishGame();
    });
    SetPressable(*home, false);
  }
  if (engine::GameObject* fx = lvlUpFx.get()) fx->SetActive(false);
  gameObject().SetActive(true);
  if (engine::Text* t = lvlText.get()) t->text = engine::FormatInt(info.lvlBefore);
  if (engine::Slider* s = expSlider.get()) s->SetValue(Fraction(static_cast<float>(info.expBefore), info.expMaxBefore));
  // A delay still pending from an earlier Setup would start a second reveal alongside the new one.
  openDelay_.Kill();
  engine::Ref<UIGameOver> self(this);
  openDelay_ = engine::tweens::DelayedCall(openTime, [self] {
                 if (self) self->OnOpenAnimFinished();
               }, true)
                   .SetLink(*this);
}

void UIGameOver::OnOpenAnimFinished() { StartCoroutine(ShowRewards()); }

// With the header's default times and three reward entries, the reveal takes 0.9 s for the entries
// and 2 s for the bar. A gained level adds 2 s for the full bar and a 1 s pause, 5.9 s in all.
engine::Routine UIGameOver::ShowRewards() {
  co_await engine::NextFrame();
  for (const engine::Ref<engine::RectTransform>& rect : rewardRects) {
    engine::RectTransform* r = rect.get();
    if (!r) continue;
    // Waiting inside the loop makes the entries pop one after another; without it they would all
    // grow together.
    co_await Finished(engine::tweens::Scale(r->transform(), 1, rewardShowTime)
                          .SetEase(engine::Ease::OutElastic)
                          .SetUpdate(true)
                          .SetLink(*r));
  }
  engine::Slider* slider = expSlider.get();
  // From 80/100 at level 3 to 30/120 at level 4, the bar goes from 0.8 to 1, drops to 0 and then
  // rises to 0.25. Without a gained level it moves straight to the new fraction.
  if (info.lvlBefore < info.lvlAfter) {
    if (slider) co_await Finished(FillTo(*slider, 1, showExpFullTime));
    if (engine::GameObject* fx = lvlUpFx.get()) fx->SetActive(true);
    co_await engine::WaitRealSeconds{levelUpWaitTime};
    if (engine::Text* t = lvlText.get()) t->text = engine::FormatInt(info.lvlAfter);
    // The slider is looked up again after the waits, since it may have been destroyed during them.
    // Without the reset the last fill would run backwards from 1.
    if ((slider = expSlider.get())) slider->SetValue(0);
  }
  if ((slider = expSlider.get()))
    co_await Finished(FillTo(*slider, Fraction(static_cast<float>(info.expAfter), info.expMaxAfter), showExpTime));
  if (engine::Button* home = homeButton.get()) SetPressable(*home, true);
}

bool UIGameOver::IsRevealed() const {
  const engine::Button* home = homeButton.get();
  // Both tests are needed: the button stays interactable once the reveal is over, even if the
  // panel is hidden later.
  return home && home->interactable && gameObject().activeSelf();
}

void UIGameOver::FinishGame() {
  if (LevelManager* level = LevelManager::Instance()) level->BackToMenu();
}

}  // namespace game
