#pragma once
// The root of the in-run HUD. It holds the references through which the
// rest of the game reaches the HUD's pieces: the steering touch area and
// the hurt flash. It also serves as the default parent of floating texts.
// The HUD records itself as Instance when it is created (none before) and
// dies with the level scene. The wave texts and the play HUD's fades come
// with the rest of the HUD.
#include "combat/move_input.h"
#include <memory>

#include "core/hotfix_behaviour.h"
#include "engine/content.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "engine/ui.h"
#include "ui/hud/ui_hp_bar.h"
#include "ui/ui_pause.h"

namespace game {

class UIManager : public HotfixBehaviour {
  ENGINE_CLASS(UIManager, HotfixBehaviour)

  // The live HUD; null before one was created and once it is gone.
  static UIManager* Instance() { return instance_.get(); }

  // The touch area that steers the player.
  engine::Ref<MoveInput> moveInput;
  // Full-screen flash of the player's hurt.
  engine::Ref<engine::CanvasGroup> hurtFlash;
  // The group of the wave texts; shown at each wave's start.
  engine::Ref<engine::CanvasGroup> waveUIRoot;
  // The root of the play HUD, faded in and out (the pause panel can hide it).
  engine::Ref<engine::CanvasGroup> playUIRoot;
  // The pause panel; inactive until the first pause.
  engine::Ref<UIPause> pauseUI;
  // The boss health bar.
  engine::Ref<UIBossHpBar> bossHpBar;

  // The HUD's own canvas, taken at OnShow.
  engine::Ref<engine::Canvas> canvas;

  // Loads the HUD panels of the run (the run start-up waits for it), one
  // after the other: the HUD root, the game-over panel, the revive panel.
  static engine::Routine LoadAllUI();
  // Loads the HUD template ("Assets/Prefabs/GamePlay/MainUI.prefab"), makes
  // a copy of it in the scene, takes it as Instance and shows it. A template
  // that does not load or has no UIManager is logged and leaves no HUD.
  static engine::Routine Load();
  // Set-up after loading: the canvas, the wave texts transparent.
  void OnShow();
  // Fade the play HUD (playUIRoot) in or out over animTime seconds of game
  // time, and show or hide the player's health bar with it.
  void ShowPlayUi(float animTime);
  void HidePlayUi(float animTime);

  void Awake() override { instance_ = this; }

 private:
  static inline engine::Ref<UIManager> instance_;
  // Keeps the template loaded while its copy lives.
  std::shared_ptr<engine::AssetRequest> template_;
};

}  // namespace game
