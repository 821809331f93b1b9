#pragma once
// The root of the in-run HUD. It holds the references through which the
// rest of the game reaches the HUD's pieces (the steering touch area, the
// hurt flash, the boss bar and the in-run panels), shows the wave number and
// the enemy counter, and fades the play HUD in and out. It also serves as
// the default parent of floating texts. The HUD records itself as Instance
// when it is created (none before) and dies with the level scene; the next
// run's loading replaces it.
//
// - Wave text: at each wave's clear the next wave's number of the total
//   ("CurWave" with the wave number from 1 and the total); no next wave
//   changes nothing; a tutorial wave empties the text and hides the text's
//   parent for the rest of the run.
// - Enemy counter, each frame: "alive/spawned" of the current wave, empty
//   while none has spawned (and left as it is without a spawner).
#include <memory>

#include "combat/move_input.h"
#include "core/hotfix_behaviour.h"
#include "engine/content.h"
#include "engine/event_bus.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "engine/ui.h"
#include "engine/ui_input_field.h"
#include "ui/hud/ui_hp_bar.h"
#include "ui/ui_boss_ability.h"
#include "ui/ui_pause.h"

namespace game {

struct WaveData;

class UIManager : public HotfixBehaviour {
  ENGINE_CLASS(UIManager, HotfixBehaviour)

  static constexpr const char* kTemplateAddress = "Assets/Prefabs/GamePlay/MainUI.prefab";

  // The live HUD; null before one was created and once it is gone.
  static UIManager* Instance() { return instance_.get(); }

  // The touch area that steers the player.
  engine::Ref<MoveInput> moveInput;
  // Full-screen flash of the player's hurt.
  engine::Ref<engine::CanvasGroup> hurtFlash;
  // The developer command field of the in-run console (InputManager):
  // hidden until "/" opens it in develop mode.
  engine::Ref<engine::InputField> cmdInput;
  // The boss health bar.
  engine::Ref<UIBossHpBar> bossHpBar;
  // The level-up panel.
  engine::Ref<UILevelUp> levelUpUI;
  // The pause panel; inactive until the first pause.
  engine::Ref<UIPause> pauseUI;
  // The owned-abilities panel the pause panel shows.
  engine::Ref<UIExistAbility> existAbilityUI;
  // The wave number ("CurWave": current wave of the total).
  engine::Ref<engine::Text> waveText;
  // The enemy counter of the current wave ("alive/spawned").
  engine::Ref<engine::Text> enemyText;
  // The root of the play HUD, faded in and out (the pause panel can hide it).
  engine::Ref<engine::CanvasGroup> playUIRoot;
  // The group of the wave texts; transparent after loading, opaque from
  // each wave's start.
  engine::Ref<engine::CanvasGroup> waveUIRoot;

  // The HUD's own canvas, taken at OnShow.
  engine::Ref<engine::Canvas> canvas;

  // Loads the in-run panels one after the other (the run start-up waits for
  // it): the HUD root, the world-space HUD, the ability choice, the boss
  // ability, the game-over and the revive panels.
  static engine::Routine LoadAllUI();
  // Loads the HUD template, makes a copy of it in the scene, takes it as
  // Instance and shows it. A template that does not load or has no
  // UIManager is logged and leaves no HUD.
  static engine::Routine Load();
  // Set-up after loading: the wave clear listened to, the canvas taken, the
  // wave texts transparent.
  void OnShow();
  // The next wave's number; see above.
  void OnWaveClear(int wave, const WaveData* waveData);
  // The enemy counter; see above.
  void UpdateEnemyText();
  // Fade the play HUD (playUIRoot) in or out over animTime seconds of game
  // time, and show or hide the player's health bar with it.
  void ShowPlayUi(float animTime);
  void HidePlayUi(float animTime);

  void Awake() override { instance_ = this; }
  void Update() override { UpdateEnemyText(); }

 private:
  static inline engine::Ref<UIManager> instance_;
  // Keeps the template loaded while its copy lives.
  std::shared_ptr<engine::AssetRequest> template_;
  engine::Subscription waveClearSub_;
};

}  // namespace game
