/*
 * Static entry points reach the one live manager through Instance(), and its coroutines carry a
 * scene change across frames. StartApp stores the configuration, prepares localization and
 * settings, logs the login events and then picks the menu or the first run by a flag in the user
 * store. A scene change passes from LoadScene through LoadingScene to OnSceneFinishLoading, with
 * isSceneLoading held from the first to the last. Awake puts hooks into UserData and LogService,
 * and OnDestroy takes them out again.
 */
#include "core/app_manager.h"

#include <cstdlib>

#include "core/app_initializer.h"
#include "core/first_start.h"
#include "core/log_service.h"
#include "core/save_data.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/math.h"
#include "meta/screens/ui_game_setting.h"
#include "ui/ui_loading.h"

namespace game {

ENGINE_DEFINE_CLASS(AppManager, "AppManager") { c.Field("setting", &AppManager::setting); }

bool AppManager::IsLogin() {
  AppManager* self = Instance();
  return self && self->isLogin;
}

// Without a live manager the value is dropped, and IsLogin() goes on answering false.
void AppManager::IsLogin(bool value) {
  if (AppManager* self = Instance()) self->isLogin = value;
}

std::string AppManager::Publisher() {
  AppInitConfig* config = appInitConfig.get();
  return config ? config->publisher : std::string();
}

bool AppManager::DevelopMode() {
  AppManager* self = Instance();
  return self && self->setting && self->setting->developMode;
}

void AppManager::Awake() {
  PersistentSingleton<AppManager>::Awake();
  // A second instance stops here: it leaves the scene and play-time statics alone, and since its
  // hooked_ stays false, its OnDestroy does not remove the first one's hooks.
  if (Instance() != this) return;
  isSceneLoading = false;
  CurScene = 0;
  PlayTime = 0;
  UserData::afterSave = [](const UserData&) { AfterSave(); };
  // Evaluated at each call, so the facts follow the current configuration and setting, not those
  // at Awake.
  LogService::appFacts = [] { return LogService::AppFacts{Publisher(), DevelopMode()}; };
  hooked_ = true;
}

void AppManager::OnDestroy() {
  if (!hooked_) return;
  hooked_ = false;
  UserData::afterSave = nullptr;
  LogService::appFacts = nullptr;
}

void AppManager::AfterSave() {
  // The pushes read stores, and a store opened for the first time saves.
  static bool pushing = false;
  // A save made from inside the pushes returns here; otherwise it would start the pushes again and
  // recurse.
  if (pushing) return;
  pushing = true;
  LogService::LogLatest();
  LogService::LogLatestGameSetting();
  LogService::New("user_props_accu").Add("accu_playtime", engine::mathf::RoundToInt(PlayTime)).AddUserProperties();
  PlayTime = 0;
  pushing = false;
}

void AppManager::StartApp(AppInitConfig* initConfig) {
  // Stored first because Publisher() reads it, and the appFacts hook passes that on.
  appInitConfig = initConfig;
  engine::Engine& e = engine::Engine::Get();
  if (!e.localization().initialized()) e.localization().Initialize();
  UIGameSetting::InitSettingData();
  LogService::New("game_login").LogAll();
  LogService::New("game_login_device_first").LogFirstEvent(LogService::GetAccountId());
  LogService::New("game_login_user_first").LogFirstEvent(LogService::GetDistinctId());
  LogService::New("user_props_accu").Add("accu_logincount", 1).AddUserProperties();

  // Checked only now, since the login events need no instance while the coroutines below do.
  AppManager* self = Instance();
  if (!self) {
    engine::LogError("StartApp: the application template brought no AppManager");
    return;
  }
  UserData& user = SaveData::UserInfo();
  // A store without the flag reads as false and takes the first-run branch.
  if (user.GetBool("hasEnteredGame", false)) {
    LoadMenu();
  } else {
    self->StartCoroutine(StartGameUtility::LoadStartGameData());
    // Before the first run is played: a launch after a crash in it goes to the menu.
    user.SetBool("hasEnteredGame", true);
    user.Save();
  }
  if (DevelopMode()) self->StartCoroutine(self->LoadDebugPage());
}

void AppManager::LoadMenu() { LoadScene(1); }
void AppManager::LoadLevel() { LoadScene(2); }

void AppManager::LoadScene(int sceneIndex) {
  AppManager* self = Instance();
  if (!self) {
    engine::LogError("there is no application manager to change the scene");
    return;
  }
  if (self->isSceneLoading) return;
  std::string address;
  if (self->setting) address = sceneIndex == 1 ? self->setting->menuScene : self->setting->levelScene;
  // Refused before isSceneLoading is set, so a missing address does not block later scene changes.
  if (address.empty()) {
    engine::LogError(std::string("the application setting names no ") + (sceneIndex == 1 ? "menu" : "level") +
                     " scene");
    return;
  }
  // Leaving a level run played on updated content passes its trial.
  if (self->levelEntered_) AppInitializer::Updater().PassTrial();
  self->isSceneLoading = true;
  UILoading::Show();
  // Set at the request, not at completion. It still names the right scene in OnSceneFinishLoading
  // because isSceneLoading keeps another change from starting in between.
  CurScene = sceneIndex;
  self->StartCoroutine(self->LoadingScene(kSceneDelay, std::move(address)));
}

engine::Routine AppManager::LoadingScene(float delay, std::string scene) {
  // Unscaled time, so a paused game still changes scene.
  const double start = engine().time().unscaledTime;
  while (engine().time().unscaledTime - start < static_cast<double>(delay)) co_await engine::NextFrame();
  // Logged without returning: only the completion callback below clears isSceneLoading, so leaving
  // here would block every later scene change.
  if (!engine().content().Exists(scene))
    engine::LogError("the scene \"" + scene + "\" is not in the content packages; an empty scene is loaded");
  auto op = engine().LoadSceneAsync(scene);
  // The address is captured by value because the coroutine ends here and its parameter may be gone
  // when the load completes.
  op->OnCompleted([scene](engine::AsyncOperation&) { OnSceneFinishLoading(scene); });
}

void AppManager::OnSceneFinishLoading(const std::string&) {
  AppManager* self = Instance();
  if (self) {
    self->isSceneLoading = false;
    // Never cleared again, so every later accepted scene change, and the quit, calls PassTrial.
    if (CurScene == 2) self->levelEntered_ = true;
  }
  if (loadCallback) {
    // Called through a copy, so a callback that replaces or clears loadCallback does not destroy
    // the function it is running in.
    auto callback = loadCallback;
    callback();
    if (self) self->StartCoroutine(StartGameUtility::PlayVideo());
  }
}

engine::Routine AppManager::LoadDebugPage() {
  if (!engine().content().Exists(kDebugPageAddress)) {
    engine::LogDebug("develop mode: there is no log viewer in the content");
    co_return;
  }
  auto handle = engine().content().LoadAsync<engine::GameObject>(kDebugPageAddress);
  co_await handle.operation();
  // A null asset is skipped, so a failed load just leaves the game without the page.
  if (engine::GameObject* page = handle.asset()) engine().DontDestroyOnLoad(engine().Instantiate(*page));
}

void AppManager::Update() {
  float dt = engine().time().deltaTime;
  SaveData::totalGameTime(SaveData::totalGameTime() + dt);
  PlayTime += dt;
}

void AppManager::OnApplicationPause(bool paused) {
  if (paused) CheckApplicationPause();
  engine().ads().OnApplicationPause(paused);
}

int64_t AppManager::OnlineSeconds() {
  DateTime start = SaveData::UserInfo().GetTime("startTime");
  if (start == DateTime::MinValue()) return 0;
  // Both ends are compared in UTC, so a change of zone or daylight saving in between does not
  // alter the span. llabs covers a clock that was set back. A span of 950,000,000 ticks gives 95
  // seconds.
  int64_t span = DateTime::Now().ToUniversalTime().ticks - start.ToUniversalTime().ticks;
  return std::llabs(span) / DateTime::kTicksPerSecond;
}

void AppManager::OnApplicationQuit() {
  engine::ContentUpdater& updater = AppInitializer::Updater();
  if (levelEntered_)
    updater.PassTrial();
  else
    updater.SuspendTrial();
  SaveData::UserInfo().Save();
  LogService::New("game_logout").Add("onlinetime", OnlineSeconds()).LogAll();
}

}  // namespace game
