#pragma once
// The persistent application singleton. It comes with the application
// template that start-up instantiates, together with SaveData, RuntimeData
// and SoundManager. StartApp sends the login events and then either runs the
// first start (straight into chapter 1) or loads the menu scene.
//
// Scene changes: LoadMenu and LoadLevel show the loading screen, wait 0.5 s
// of unscaled time (so a paused game still changes scene) and then load the
// scene asset of the setting's address; the persistent objects survive. A
// change asked for while one runs is dropped, not queued. The loading screen
// stays up: the loaded scene hides it when it is ready.
//
// Every frame adds the frame's game time to the saved total and to PlayTime,
// which every store save reports and sets back to 0. Quitting saves the user
// store and sends "game_logout" with the seconds since start-up.
//
// A content update on trial is trusted once a level run on it has ended (the
// next scene change after the level scene loaded) or the game quits cleanly
// after one; a clean quit before that leaves the trial to the next start.
#include <functional>
#include <string>

#include "core/app_init_config.h"
#include "core/app_setting.h"
#include "core/singleton.h"
#include "engine/routine.h"

namespace game {

class AppManager : public PersistentSingleton<AppManager> {
  ENGINE_CLASS(AppManager, PersistentSingleton<AppManager>)

  static constexpr const char* kTemplateAddress = "Assets/Prefabs/Misc/AppManager.prefab";
  // The in-game log viewer of development builds.
  static constexpr const char* kDebugPageAddress = "Assets/Prefabs/Misc/DebugPage.prefab";
  static constexpr float kSceneDelay = 0.5f;

  engine::Ref<AppSetting> setting;
  // Run once a scene load completes, then the intro video plays. Nothing in
  // the game sets it; a code patch or data may (StartGameUtility::StopGamePlay).
  static inline std::function<void()> loadCallback;
  bool isLogin = false;
  bool isSceneLoading = false;
  static inline engine::Ref<AppInitConfig> appInitConfig;
  // The scene last asked for: 0 none yet, 1 menu, 2 level.
  static inline int CurScene = 0;
  // Seconds of game time since the last save of a store.
  static inline float PlayTime = 0;

  static AppManager* Instance() { return _Instance(); }
  static bool IsLogin();
  static void IsLogin(bool value);
  // The configuration's publisher; empty without one.
  static std::string Publisher();
  // The setting's develop mode; false without an instance or a setting.
  static bool DevelopMode();

  // The hand-over from start-up.
  static void StartApp(AppInitConfig* initConfig);
  static void LoadMenu();
  static void LoadLevel();
  engine::Routine LoadingScene(float delay, std::string scene);
  static void OnSceneFinishLoading(const std::string& scene);
  engine::Routine LoadDebugPage();
  // Run when the application goes to the background; nothing yet.
  void CheckApplicationPause() {}

  void Awake() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

  // Whole seconds from the user store's "startTime" to now, as a positive
  // span; 0 when none was stored.
  static int64_t OnlineSeconds();

 private:
  static void LoadScene(int sceneIndex);
  // The pushes a store save makes while the manager lives.
  static void AfterSave();
  bool hooked_ = false;
  // The level scene has loaded in this run.
  bool levelEntered_ = false;
};

}  // namespace game
