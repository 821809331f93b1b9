#pragma once
// The run's game manager: the level scene's singleton. It owns the run's time
// scale (pause, slow motion) and the player, and hosts the delayed calls that
// have no host of their own.
//
// Time scale: every change goes through the engine clock's timeScale, and
// the fixed physics step follows it (fixed step = time scale × the default
// fixed step), so physics keeps the same number of steps per real second.
// Pausing sets the scale to 0 and the fixed step back to its default; what
// runs on unscaled time (slow-motion timers, unscaled tweens) goes on.
// A slow motion is timed in unscaled seconds: a plain one holds its scale and
// then snaps back; an easing one (SlowDownEx) moves the scale linearly back
// towards 1 while its timer runs. A pause during a slow motion ends it, so
// unpausing returns to the neutral scale.
//
// The start-up routine of a run (started when the first manager of the
// scene is created) waits for the runtime data, loads the game resources,
// the player template, the chapter's configuration and background, builds
// the wave pool, loads the HUD, then creates the player at (0, -24, 0) (it
// slides up to y -5 over 1.2 s), broadcasts GameStart and starts the
// background, the wave manager and the level manager, in this order, and
// then loads the audio banks ("Sound", "Master", "Master.strings" from
// Assets/Audio/Banks/, one after the other, their samples loaded only when
// an event first needs them; a bank that does not load is logged and the
// run goes on without it). A
// chapter configuration that does not load ends it before the background
// (the loading screen stays); a chapter without waves ends it before the
// level manager starts.
#include <memory>
#include <optional>
#include <string>

#include "combat/player_controller.h"
#include "core/save_data.h"
#include "core/singleton.h"
#include "engine/renderer.h"
#include "engine/content.h"
#include "engine/routine.h"
#include "run/chapter_config.h"

namespace game {

class GameManager : public Singleton<GameManager> {
  ENGINE_CLASS(GameManager, Singleton<GameManager>)

  static GameManager* Instance() { return _Instance(); }
  static constexpr int TargetFrameRate = 60;
  static bool IsGameStarted() { return Instance() && Instance()->isGameStarted; }
  static void IsGameStarted(bool value) {
    if (GameManager* gm = Instance()) gm->isGameStarted = value;
  }

  // --- Set in the scene ---
  bool testFlag = false;  // extra diagnostics, only in the editor
  // The full-screen dimmer and the player's glow of the curve slow motion.
  engine::Ref<engine::SpriteRenderer> blackScreen;
  engine::Ref<engine::SpriteRenderer> playerGlow;

  // --- State ---
  float TimeScale = 0;  // a plain stored value; nothing reads it
  bool Paused = false;
  // The live player, set when the run creates it; none before.
  engine::Ref<PlayerController> Player;
  engine::Ref<PlayerController> playerPrefab;  // the player template
  bool isGameStarted = false;  // the start-up routine has finished
  bool isGameOver = false;
  // The chapter configuration of this run and its background.
  engine::Ref<ChapterConfig> curChapter;
  engine::Ref<BackgroundConfig> bgConfig;
  float defaultFixedTimestep = 0.025f;  // the physics step at time scale 1
  float slowdownTimer = 0;              // unscaled seconds left of the slow motion
  float slowdownDuration = 1;
  float slowdownScale = 0;
  bool isSlowdownEx = false;
  static constexpr float timeBase = 1;  // the neutral time scale
  // The running curve slow motion, if one was started.
  std::optional<engine::RoutineHandle> slowDownCoroutine;
  uint64_t unpauseFrameCount = 0;  // frame number set by FramePause

  // testFlag set and the game running in the editor.
  bool TestFlag() const;
  ChapterConfig* CurChapter() const { return curChapter.get(); }
  static RuntimeData* rtData() { return RuntimeData::Instance(); }
  // The audio banks the start-up loads, in order, and their folder.
  static constexpr const char* kAudioBankFolder = "Assets/Audio/Banks/";
  static constexpr const char* kAudioBanks[] = {"Sound", "Master", "Master.strings"};

  // The first manager of a scene starts the run's start-up.
  void Awake() override;
  void InitGame();
  engine::Routine InitGameRoutine();
  // Replaces the player by a new copy of playerPrefab at pos, sliding up to
  // y -5 over 1.2 s.
  void SpawnPlayer(engine::Vector3 pos);
  void GameStart();
  void GameStop(bool isQuit) { (void)isQuit; }
  void ResetOnSceneLoaded() { isGameOver = false; }

  // Time scale timeBase, fixed step timeBase × defaultFixedTimestep, no slow
  // motion.
  void ResetTimeScale();
  // Time scale 0, fixed step defaultFixedTimestep, no slow motion.
  virtual void SetTimeScaleForPause();
  virtual void ResetTimeScaleForPause();
  // Nothing when already paused; else pauses the time and lowers the music.
  virtual void Pause();
  // Always: neutral time scale, not paused, music volume restored.
  virtual void UnPause();
  // Time scale timeBase × scale (the fixed step with it) for duration
  // unscaled seconds. A duration of 0 or less is no slow motion at all: the
  // time scale is reset at once.
  void SlowDown(float scale, float duration);
  // As SlowDown, easing back towards 1 over the duration.
  void SlowDownEx(float scale, float duration);
  // Slow motion along the named curve of the game resources: the time
  // scale goes from scale (curve 0) to timeBase (curve 1) over duration
  // unscaled seconds, the dimmer and the glow fading with it. A running
  // curve slow motion is stopped first. An unknown curve name holds the
  // scale for the duration (with an error).
  void SlowDownByCurve(float scale, const std::string& curveName, float duration);
  engine::Routine SlowDownCoroutine(float scale, std::string curveName, float duration);
  // Time scale 0 for frameCount frames; the time scale is reset in the
  // first frame after them.
  void FramePause(int frameCount);
  // Restarts the run: no pause, no routines, neutral time, the level scene
  // loaded again.
  void Retry();
  // Stops a running curve slow motion, resets the time scale and clears its
  // dimmer and glow; nothing when none runs.
  void StopSlowDownCoroutine();

  void Update() override;
  // The manager that ran the run hands the clock back neutral as it goes:
  // a slow motion, frame pause or pause still running when the scene
  // changes would otherwise hold the menu and the next run at its scale.
  void OnDestroy() override;
  // Sent to the background during a run (start-up finished, no interrupting
  // panel open): the HUD's pause panel opens. Coming back does nothing here.
  void OnApplicationPause(bool paused) override;

 private:
  // The run's loaded assets: their uses are held, so they stay loaded.
  std::vector<std::shared_ptr<engine::AssetRequest>> loads_;
  bool runsTheRun_ = false;  // this manager started the run's start-up
  // Awaits a load of address and keeps it; the asset, or null with an
  // error.
  engine::Routine Load(std::string address, engine::Object*& out);
  engine::Routine LoadAudioBanks();
  void SetTimeScale(float scale);
  void StartSlowDown(float scale, float duration, bool easing);
  void LowerMusic();
  void RestoreMusic();
  void ClearSlowDownOverlays();
};

}  // namespace game
