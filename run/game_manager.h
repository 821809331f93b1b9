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
#include <optional>

#include "combat/player_controller.h"
#include "core/singleton.h"
#include "engine/routine.h"

namespace game {

class GameManager : public Singleton<GameManager> {
  ENGINE_CLASS(GameManager, Singleton<GameManager>)

  static GameManager* Instance() { return _Instance(); }

  // --- Set in the scene ---
  bool testFlag = false;  // extra diagnostics, only in the editor

  // --- State ---
  float TimeScale = 0;  // a plain stored value; nothing reads it
  bool Paused = false;
  // The live player, set when the run creates it; none before.
  engine::Ref<PlayerController> Player;
  float defaultFixedTimestep = 0.025f;  // the physics step at time scale 1
  float slowdownTimer = 0;              // unscaled seconds left of the slow motion
  float slowdownDuration = 1;
  float slowdownScale = 0;
  bool isSlowdownEx = false;
  static constexpr float timeBase = 1;  // the neutral time scale
  // The running curve slow motion, if one was started.
  std::optional<engine::RoutineHandle> slowDownCoroutine;

  // testFlag set and the game running in the editor.
  bool TestFlag() const;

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
  // Stops a running curve slow motion, resets the time scale and clears its
  // dimmer and glow; nothing when none runs.
  void StopSlowDownCoroutine();

  void Update() override;

 private:
  void SetTimeScale(float scale);
  void StartSlowDown(float scale, float duration, bool easing);
  void LowerMusic();
  void RestoreMusic();
  void ClearSlowDownOverlays();
};

}  // namespace game
