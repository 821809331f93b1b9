/*
 * Carries a run from its start-up to its restart and keeps the engine clock while it lasts. Awake
 * starts a coroutine that loads the assets in turn, creates the player and starts the level; it
 * sets isGameStarted at its end, and OnApplicationPause ignores the app going to the background
 * before that. Pauses, timed slow motion, frame pauses and the curve coroutine all write the same
 * clock and end in ResetTimeScale, so the last writer decides the speed. Update ends the timed
 * slow motion and the frame pause, while the curve coroutine counts its own time.
 */
#include "run/game_manager.h"

#include <algorithm>

#include "core/app_manager.h"
#include "core/game_res.h"
#include "core/msg_type.h"
#include "core/save_data.h"
#include "core/sound_manager.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/tween.h"
#include "run/dialog_manager.h"
#include "run/level_manager.h"
#include "run/wave_manager.h"
#include "stage/bg_ctrl.h"
#include "ui/ui_ability_selector.h"
#include "ui/ui_boss_ability.h"
#include "ui/ui_loading.h"
#include "ui/ui_game_over.h"
#include "ui/ui_manager.h"
#include "ui/ui_revive.h"

namespace game {

// Registers just the three members that are set in the scene; the run's state and the loaded
// assets stay out of the field list.
ENGINE_DEFINE_CLASS(GameManager, "GameManager") {
  c.Field("testFlag", &GameManager::testFlag);
  c.Field("blackScreen", &GameManager::blackScreen);
  c.Field("playerGlow", &GameManager::playerGlow);
}

void GameManager::Awake() {
  // Asked before the base class's Awake, so that nothing done there to the instance can change the
  // answer. A second manager neither starts another run nor gets runsTheRun_.
  GameManager* existing = Instance();
  const bool existed = existing && existing != this;
  Singleton<GameManager>::Awake();
  if (!existed) {
    isGameStarted = false;
    runsTheRun_ = true;
    InitGame();
  }
}

void GameManager::InitGame() { StartCoroutine(InitGameRoutine()); }

// The result comes back through out, so the caller's variable must outlive the await; the callers
// here use locals of their own coroutine. out is cleared first, so after a failed load it is null
// and never the asset of the load before.
engine::Routine GameManager::Load(std::string address, engine::Object*& out) {
  out = nullptr;
  std::shared_ptr<engine::AssetRequest> request = engine().content().LoadObjectAsync(address);
  co_await request;
  if (request->failed() || !request->asset()) {
    engine::LogError("the run cannot load \"" + address + "\": " + request->error());
    co_return;
  }
  // A kept request holds its asset for as long as this manager lives; a failed one is dropped
  // above.
  loads_.push_back(request);
  out = request->asset();
}

engine::Routine GameManager::InitGameRoutine() {
  // A run needs its chapter: runtime data without a chapter row (tools,
  // scenes opened on their own) waits like missing runtime data.
  {
    engine::WaitUntil runtime{[] {
      RuntimeData* data = RuntimeData::Instance();
      return data && data->currChapterData;
    }};
    co_await runtime;
  }
  engine().time().targetFrameRate = TargetFrameRate;
  // 1/60 s, about 0.0167, replaces the 0.025 the field starts with. Only the stored value changes
  // here; the clock takes it on at the next call that sets fixedDeltaTime.
  defaultFixedTimestep = 1.0f / static_cast<float>(TargetFrameRate);

  // Arguments of awaited routines are named locals: g++ 12 destroys a
  // temporary of a co_await expression twice.
  const std::string gameResPath = "Assets/Data/GameRes.asset";
  co_await GameRes::Init(gameResPath);

  // Fetched again because the wait above kept no pointer. The shared pointer keeps the chapter row
  // alive through the awaits below, even if the runtime data moves on to another chapter.
  RuntimeData* runtime = RuntimeData::Instance();
  std::shared_ptr<ChapterData> chapterRow = runtime ? runtime->currChapterData : nullptr;
  engine::Object* loaded = nullptr;
  const std::string playerRef = runtime ? runtime->playerRef : std::string();
  co_await Load(playerRef, loaded);
  auto* playerTemplate = dynamic_cast<engine::GameObject*>(loaded);
  playerPrefab = playerTemplate ? playerTemplate->GetComponent<PlayerController>() : nullptr;
  if (!playerPrefab) engine::LogError("the run's player template has no PlayerController");

  std::optional<std::string> configRefer;
  if (!chapterRow) {
    engine::LogError("the run has no chapter row");
  } else {
    // Reading the row can throw. The error is logged and configRefer stays empty, so the load is
    // skipped and the ChapterConfig check below ends the start-up.
    try {
      configRefer = chapterRow->configRefer();
    } catch (const std::exception& e) {
      engine::LogError(std::string("the chapter row has no configuration: ") + e.what());
    }
  }
  // Without a configRefer no Load runs to clear this, and it would still point to the player
  // template.
  loaded = nullptr;
  if (configRefer) co_await Load(*configRefer, loaded);
  curChapter = dynamic_cast<ChapterConfig*>(loaded);
  if (!curChapter) {
    engine::LogError("the chapter's configuration is no ChapterConfig; the run does not start");
    co_return;
  }
  co_await Load(curChapter->bgRefer, loaded);
  bgConfig = dynamic_cast<BackgroundConfig*>(loaded);

  std::unique_ptr<WavePool> wavePool;
  // Stays null when the chapter has no wave configuration; that is checked only after the HUD is
  // loaded and the player created, so both are there even when the level does not start.
  if (ChapterWaveConfig* waves = curChapter->chapterWave.get()) wavePool = waves->GetWavePool();
  if (WaveManager* waves = WaveManager::Instance()) {
    try {
      if (chapterRow) waves->totalWaves = chapterRow->waveCount();
    } catch (const std::exception& e) {
      engine::LogError(std::string("the chapter row has no wave count: ") + e.what());
    }
  }
  const std::string localizationPath = "Assets/Data/Localization_GamePlay.prefab";
  co_await Load(localizationPath, loaded);
  if (auto* localization = dynamic_cast<engine::GameObject*>(loaded)) engine().Instantiate(*localization);
  co_await UIManager::LoadAllUI();

  // Comes before the broadcast, so listeners of GameStart find Player already set if the template
  // loaded.
  SpawnPlayer({0, -24, 0});
  engine().events().Broadcast(MsgType::GameStart);
  if (BgCtrl* bg = BgCtrl::Instance()) bg->Init(bgConfig.get());
  WaveManager* waves = WaveManager::Instance();
  if (!waves || !wavePool) {
    engine::LogError("the chapter has no waves; the level does not start");
    co_return;
  }
  waves->Init(wavePool.get());
  if (LevelManager* level = LevelManager::Instance()) level->StartLevel();

  co_await LoadAudioBanks();
  UILoading::Hide();
  // Set after the audio banks, so the level already runs for a while with isGameStarted still
  // unset by this routine.
  isGameStarted = true;
}

engine::Routine GameManager::LoadAudioBanks() {
  for (const char* name : kAudioBanks) {
    engine::Object* loaded = nullptr;
    const std::string address = std::string(kAudioBankFolder) + name + ".bank";
    co_await Load(address, loaded);
    auto* bank = dynamic_cast<engine::TextAsset*>(loaded);
    if (!bank) {
      // A null asset was already logged by Load; only an asset of the wrong type needs its own
      // message. Either way the next bank is still tried.
      if (loaded) engine::LogError("the audio bank \"" + address + "\" is no text asset");
      continue;
    }
    engine().audio().LoadBank(name, bank->text, false);
  }
}

void GameManager::SpawnPlayer(engine::Vector3 pos) {
  // The old player goes at once, before its copy is made, so there are never two. This happens
  // even without a template, and then Player stays null.
  if (PlayerController* old = Player.get()) engine().DestroyImmediate(&old->gameObject());
  Player = nullptr;
  if (!playerPrefab) return;
  engine::GameObject* copy = engine().Instantiate(playerPrefab->gameObject(), pos, engine::Quaternion::identity());
  Player = copy->GetComponent<PlayerController>();
  engine::tweens::MoveY(copy->transform(), -5, 1.2f);
}

void GameManager::GameStart() {
  Paused = false;
  ResetTimeScale();
  isGameStarted = true;
  isGameOver = false;
}

bool GameManager::TestFlag() const { return testFlag && engine().isEditor(); }

// A negative or undefined scale would run time backwards: it counts as 0.
void GameManager::SetTimeScale(float scale) { engine().time().timeScale = scale > 0 ? scale : 0.0f; }

// Also zeroes slowdownTimer; otherwise Update would go on with the slow motion and write its scale
// over the neutral one.
void GameManager::ResetTimeScale() {
  SetTimeScale(timeBase);
  engine().time().fixedDeltaTime = timeBase * defaultFixedTimestep;
  slowdownTimer = 0;
}

void GameManager::SetTimeScaleForPause() {
  SetTimeScale(0);
  // Does not follow the scale here: 0 times the default would give a physics step of 0.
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
  // Written as a negation so that an undefined duration (NaN) resets the time scale as well, just
  // as 0 and negative ones do.
  if (!(duration > 0)) {
    ResetTimeScale();
    return;
  }
  SetTimeScale(timeBase * scale);
  // Read back rather than computed again, because SetTimeScale turns negative scales into 0. A
  // scale of 0.5 gives a fixed step of 0.5 × 1/60 = 1/120 s.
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
      // f is the share of time left and falls from 1 to 0. With scale 0.5 over 2 s, 1 s left gives
      // f = 0.5 and a time scale of 0.75.
      const float f = slowdownDuration > 0 ? slowdownTimer / slowdownDuration : 0.0f;
      SetTimeScale(engine::mathf::Lerp(1, slowdownScale, f));
    }
    if (slowdownTimer <= 0) ResetTimeScale();
  }
  // A frame pause holds the time until its last frame has passed.
  if (unpauseFrameCount > 0 && engine().time().frameCount > unpauseFrameCount) {
    // 0 means that no frame pause is pending.
    unpauseFrameCount = 0;
    ResetTimeScale();
  }
}

void GameManager::OnDestroy() {
  // A duplicate manager must leave the clock alone when it goes, since the first one may be in the
  // middle of a slow motion.
  if (runsTheRun_) ResetTimeScale();
}

namespace {

// The panel exists and holds the run (its object active, its component
// enabled).
template <class T>
bool Open(const T* panel) {
  return panel && panel->isActiveAndEnabled();
}

}  // namespace

void GameManager::OnApplicationPause(bool paused) {
  if (!paused || !isGameStarted) return;
  UIManager* hud = UIManager::Instance();
  if (!hud) return;  // a HUD that did not load was reported then
  UIPause* pause = hud->pauseUI.get();
  if (!pause) {
    engine::LogError("the HUD has no pause panel to open");
    return;
  }
  // Panels that already hold the run keep it.
  if (Open(UIRevive::Instance()) || Open(pause) || Open(UIGameOver::Instance()) || Open(UIBossAbility::Instance()) ||
      Open(UIAbilitySelector::Instance()))
    return;
  if (DialogManager::IsDialogActive()) return;
  pause->Pause();
}

void GameManager::SlowDownByCurve(float scale, const std::string& curveName, float duration) {
  // Two curve routines would both write the scale in each frame, so the earlier one is stopped
  // before the new handle replaces it.
  StopSlowDownCoroutine();
  slowDownCoroutine = StartCoroutine(SlowDownCoroutine(scale, curveName, duration));
}

engine::Routine GameManager::SlowDownCoroutine(float scale, std::string curveName, float duration) {
  GameRes* res = GameRes::Instance();
  const engine::AnimationCurve* found = res ? res->GetCurve(curveName) : nullptr;
  if (!found) engine::LogError("no curve \"" + curveName + "\" for the slow motion");
  // Copied, so the routine does not depend on the game resources across its awaits. Without a
  // curve, a stays 0 below, which holds the starting scale with the overlays at full strength.
  const engine::AnimationCurve curve = found ? *found : engine::AnimationCurve();
  float t = 0;
  while (t < duration) {
    const float a = found ? curve.Evaluate(duration > 0 ? t / duration : 1.0f) : 0.0f;
    // With scale 0.2 and a curve value of 0.5 the time scale is 0.6, the dimmer's alpha 0.125 and
    // the glow's 0.25.
    SetTimeScale(engine::mathf::Lerp(scale, timeBase, a));
    engine().time().fixedDeltaTime = engine().time().timeScale * defaultFixedTimestep;
    if (blackScreen) blackScreen->color.a = engine::mathf::Lerp(0.25f, 0, a);
    if (playerGlow) playerGlow->color.a = engine::mathf::Lerp(0.5f, 0, a);
    co_await engine::NextFrame();
    // Added after the await, so it is the new frame's time. It must be unscaled: with a scale of
    // 0, scaled time would never reach the duration.
    t += engine().time().unscaledDeltaTime;
  }
  ResetTimeScale();
}

void GameManager::FramePause(int frameCount) {
  SetTimeScale(0);
  // Called in frame 100 with 3, this stores 103: frames 101 to 103 stand still and Update resets
  // the scale in frame 104. Negative counts are taken as 0.
  unpauseFrameCount = engine().time().frameCount + static_cast<uint64_t>(std::max(frameCount, 0));
}

void GameManager::Retry() {
  Paused = false;
  // Stops a curve slow motion before its own reset, and the start-up too if it is still running;
  // hence the handle is dropped and the clock reset by hand.
  StopAllCoroutines();
  slowDownCoroutine.reset();
  ResetTimeScale();
  if (!isGameOver) GameStop(false);
  LowerMusic();
  AppManager::LoadLevel();
}

void GameManager::LowerMusic() {
  if (SoundManager* sound = SoundManager::Instance()) sound->LowerBGMVolume(0.25f);
}

void GameManager::RestoreMusic() {
  if (SoundManager* sound = SoundManager::Instance()) sound->ResetBGMVolume();
}

// The curve slow motion dims the screen and makes the player glow; stopping
// it clears both (their colours otherwise unchanged).
void GameManager::ClearSlowDownOverlays() {
  if (blackScreen) blackScreen->color.a = 0;
  if (playerGlow) playerGlow->color.a = 0;
}

}  // namespace game
