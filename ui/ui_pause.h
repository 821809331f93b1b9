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
// Pause); the developer command field is there only in develop mode.
#include "engine/object.h"
#include "engine/ui.h"
#include "ui/ui_base.h"

namespace game {

class UIPause : public UIBase {
  ENGINE_CLASS(UIPause, UIBase)

  // The developer command line; its object is active only in develop mode.
  engine::Ref<engine::Text> inputCmd;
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

  void Awake() override;
};

}  // namespace game
