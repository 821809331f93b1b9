#include "run/game_manager.h"

#include <algorithm>

#include "core/sound_manager.h"
#include "engine/engine.h"

namespace game {

ENGINE_DEFINE_CLASS(GameManager, "GameManager") { c.Field("testFlag", &GameManager::testFlag); }

bool GameManager::TestFlag() const { return testFlag && engine().isEditor(); }

// A negative or undefined scale would run time backwards: it counts as 0.
void GameManager::SetTimeScale(float scale) { engine().time().timeScale = scale > 0 ? scale : 0.0f; }

void GameManager::ResetTimeScale() {
  SetTimeScale(timeBase);
  engine().time().fixedDeltaTime = timeBase * defaultFixedTimestep;
  slowdownTimer = 0;
}

void GameManager::SetTimeScaleForPause() {
  SetTimeScale(0);
  engine().time().fixedDeltaTime = defaultFixedTimestep;
  slowdownTimer = 0;
}

void GameManager::ResetTimeScaleForPause() { ResetTimeScale(); }

void GameManager::Pause() {
  if (Paused) return;
  SetTimeScaleForPause();
  Paused = true;
  LowerMusic();
}

void GameManager::UnPause() {
  ResetTimeScaleForPause();
  Paused = false;
  RestoreMusic();
}

void GameManager::StartSlowDown(float scale, float duration, bool easing) {
  if (!(duration > 0)) {
    ResetTimeScale();
    return;
  }
  SetTimeScale(timeBase * scale);
  const float s = engine().time().timeScale;
  engine().time().fixedDeltaTime = s * defaultFixedTimestep;
  slowdownTimer = slowdownDuration = duration;
  slowdownScale = s;
  isSlowdownEx = easing;
}

void GameManager::SlowDown(float scale, float duration) { StartSlowDown(scale, duration, false); }

void GameManager::SlowDownEx(float scale, float duration) { StartSlowDown(scale, duration, true); }

void GameManager::StopSlowDownCoroutine() {
  if (!slowDownCoroutine) return;
  StopCoroutine(*slowDownCoroutine);
  slowDownCoroutine.reset();
  ResetTimeScale();
  ClearSlowDownOverlays();
}

void GameManager::Update() {
  if (slowdownTimer > 0) {
    slowdownTimer = std::max(0.0f, slowdownTimer - engine().time().unscaledDeltaTime);
    if (isSlowdownEx) {
      const float f = slowdownDuration > 0 ? slowdownTimer / slowdownDuration : 0.0f;
      SetTimeScale(engine::mathf::Lerp(1, slowdownScale, f));
    }
    if (slowdownTimer <= 0) ResetTimeScale();
  }
}

void GameManager::LowerMusic() {
  if (SoundManager* sound = SoundManager::Instance()) sound->LowerBGMVolume(0.25f);
}

void GameManager::RestoreMusic() {
  if (SoundManager* sound = SoundManager::Instance()) sound->ResetBGMVolume();
}

// The curve slow motion dims the screen and makes the player glow; the
// sprites that do it are scene objects of the level, not made here yet.
void GameManager::ClearSlowDownOverlays() {}

}  // namespace game
