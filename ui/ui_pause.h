#pragma once
// The pause panel of the main HUD (UIManager::pauseUI). It starts inactive;
// Pause pauses the run (GameManager::Pause), shows the panel with the HUD's
// owned-abilities panel and reports "game_battlemap" with battleresult 1;
// UnPause hides both, resumes the run and reports battleresult 2. Either does nothing when the panel is already in
// that state, and sends nothing then. MainMenu (only while paused) resumes
// the run and goes back to the menu; TogglePlayUI flips the play HUD's
// alpha between shown and hidden.
//
// The panel's buttons are wired to these when it is created (at the first
// Pause); the developer command field is there only in develop mode, and
// Enter in it runs ExecuteCmd: the field's text goes to the in-run console
// (InputManager::ExecuteCmd), the field is emptied and the run resumes.
#include "engine/object.h"
#include "engine/ui.h"
#include "engine/ui_input_field.h"
#include "ui/ui_base.h"

namespace game {

class UIPause : public UIBase {
  ENGINE_CLASS(UIPause, UIBase)

  // The developer command line; its object is active only in develop mode.
  engine::Ref<engine::InputField> inputCmd;
  // The panel's controls.
  engine::Ref<engine::Button> resumeButton;
  engine::Ref<engine::Button> menuButton;
  engine::Ref<engine::Button> playUIButton;
  // The panel has paused the run.
  bool isPaused = false;

  void Pause();
  void UnPause();
  void MainMenu();
  void TogglePlayUI();
  void ExecuteCmd();

  void Awake() override;
};

}  // namespace game
