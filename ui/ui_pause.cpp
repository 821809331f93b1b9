/*
 * Switches the run between paused and running, with isPaused guarding each change so that the game
 * manager and the battle report are called once per change. Awake connects the buttons and the
 * command field to the methods below through references that are checked at each click. Resume and
 * the command field both end in UnPause, while the menu button takes its own way out.
 */
#include "ui/ui_pause.h"

#include "core/app_manager.h"
#include "devtools/input_manager.h"
#include "engine/log.h"
#include "run/game_manager.h"
#include "run/level_manager.h"
#include "run/wave_manager.h"
#include "ui/ui_manager.h"

namespace game {

ENGINE_DEFINE_CLASS(UIPause, "UIPause") {
  c.Field("inputCmd", &UIPause::inputCmd);
  c.Field("resumeButton", &UIPause::resumeButton);
  c.Field("menuButton", &UIPause::menuButton);
  c.Field("playUIButton", &UIPause::playUIButton);
}

namespace {

void LogPauseEvent(int32_t battleResult) {
  if (WaveManager* waves = WaveManager::Instance()) waves->LogBattleMap(battleResult);
}

// The owned-abilities panel goes with the pause.
void ShowOwnedAbilities(bool show) {
  UIManager* hud = UIManager::Instance();
  UIExistAbility* owned = hud ? hud->existAbilityUI.get() : nullptr;
  if (!owned) return;
  if (show) {
    owned->Show();
  } else {
    owned->gameObject().SetActive(false);
  }
}

}  // namespace

void UIPause::Awake() {
  UIBase::Awake();
  // Awake runs when the first Pause activates the object, so the panel is already in its paused
  // state here; Pause sets the same value again afterwards.
  isPaused = true;
  engine::Ref<UIPause> self = this;
  if (engine::InputField* cmd = inputCmd.get()) {
    cmd->gameObject().SetActive(AppManager::DevelopMode());
    cmd->onSubmit.AddListener([self](const std::string&) {
      if (UIPause* panel = self.get()) panel->ExecuteCmd();
    });
  }
  auto wire = [&](engine::Ref<engine::Button>& button, void (UIPause::*action)()) {
    if (engine::Button* b = button.get())
      b->onClick.AddListener([self, action] {
        if (UIPause* panel = self.get()) (panel->*action)();
      });
  };
  wire(resumeButton, &UIPause::UnPause);
  wire(menuButton, &UIPause::MainMenu);
  wire(playUIButton, &UIPause::TogglePlayUI);
}

void UIPause::Pause() {
  if (isPaused) return;
  if (GameManager* gm = GameManager::Instance()) gm->Pause();
  gameObject().SetActive(true);
  ShowOwnedAbilities(true);
  isPaused = true;
  LogPauseEvent(1);
}

void UIPause::UnPause() {
  if (!isPaused) return;
  gameObject().SetActive(false);
  ShowOwnedAbilities(false);
  if (GameManager* gm = GameManager::Instance()) gm->UnPause();
  isPaused = false;
  LogPauseEvent(2);
}

void UIPause::MainMenu() {
  if (!isPaused) return;
  if (GameManager* gm = GameManager::Instance()) gm->UnPause();
  // Cleared before leaving, so a second press of the menu button does nothing. The run is resumed
  // first, so the way back to the menu does not start from a paused game.
  isPaused = false;
  if (LevelManager* level = LevelManager::Instance()) {
    level->BackToMenu();
  } else {
    engine::LogError("no level manager to go back to the menu");
  }
}

void UIPause::ExecuteCmd() {
  engine::InputField* field = inputCmd.get();
  if (!field) return;
  const std::string cmd = field->text();
  if (InputManager* console = InputManager::Instance()) console->ExecuteCmd(cmd);
  field->SetText("");
  // Does nothing when the command itself has already resumed the run through this panel.
  UnPause();
}

void UIPause::TogglePlayUI() {
  UIManager* hud = UIManager::Instance();
  engine::CanvasGroup* root = hud ? hud->playUIRoot.get() : nullptr;
  if (!root) return;
  // Turns 1 into 0 and 0 into 1; in the middle of a fade 0.25 becomes 0.75. The player's health
  // bar is left as it is, unlike with HidePlayUi.
  root->alpha = 1 - root->alpha;
}

}  // namespace game
