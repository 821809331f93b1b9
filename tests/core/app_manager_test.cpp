/*
 * Drives the application manager through scene changes, start-up, play time, pausing and quitting,
 * and checks what reaches the scenes, the save files and the analytics records. Each test calls
 * Instantiate, which configures the save file key and leaves one running manager; engine steps of
 * a chosen length then move time forward. CountScenes writes into the live manager's setting, so
 * it has to come after Instantiate. CurScene, PlayTime and loadCallback are static, so they belong
 * to the process and not to one manager or engine.
 */
#include "core/app_manager.h"

#include <gtest/gtest.h>

#include "core/log_service.h"
#include "core/my_utils.h"
#include "meta/screens/ui_game_setting.h"
#include "run/game_manager.h"
#include "tests/core/startup_fixture.h"

namespace startup_test {
namespace {

// The application manager as start-up leaves it: its template instantiated
// over the built-in content, the save stores keyed.
class AppManagerTest : public StartupFixture {
 protected:
  // Tests that play a second launch call MakeEngine again themselves, on the same data folder.
  void SetUp() override {
    StartupFixture::SetUp();
    MakeEngine();
  }

  // The save key is configured before the manager exists, because the stores it reads and writes
  // are encrypted with it. The result is read from the static Instance after the first step, so
  // tests that use it assert first that it is not null.
  game::AppManager* Instantiate() {
    EXPECT_TRUE(game::FileUtility::ConfigureFromContent(engine_->content()));
    auto* appTemplate = engine_->content().Load<engine::GameObject>(game::AppManager::kTemplateAddress);
    engine_->Instantiate(*appTemplate);
    engine_->Step(kDt);  // started, as start-up leaves it
    return game::AppManager::Instance();
  }
  // Scenes that count their loads instead of the content's.
  void CountScenes() {
    // The registered scenes put nothing into the world; they only count, which separates a second
    // load from a scene that is merely still active.
    engine_->RegisterScene("TestMenu", [this](engine::Engine&) { ++menuLoads_; });
    engine_->RegisterScene("TestLevel", [this](engine::Engine&) { ++levelLoads_; });
    auto* app = game::AppManager::Instance();
    app->setting->menuScene = "TestMenu";
    app->setting->levelScene = "TestLevel";
  }
  // Tells only that some user_set record carries the key, not which value it has. Records from
  // start-up count too unless the test clears them first.
  bool UserPropertySent(const std::string& key) const {
    for (auto& r : engine_->firstAnalytics().records())
      if (r.call == "user_set" && r.properties.contains(key)) return true;
    return false;
  }
  game::AppInitConfig* Config() { return engine_->content().Load<game::AppInitConfig>(game::AppInitConfig::kAddress); }

  int menuLoads_ = 0, levelLoads_ = 0;
};

TEST_F(AppManagerTest, TwoRequestsInOneFrameLoadOnceAfterHalfASecondOfUnscaledTimeEvenWhilePaused) {
  auto* app = Instantiate();
  ASSERT_NE(app, nullptr);
  CountScenes();
  // Game time stands still from here on, so the load can only happen if the wait counts unscaled
  // time.
  engine_->time().timeScale = 0;
  game::AppManager::LoadLevel();
  game::AppManager::LoadLevel();
  game::AppManager::LoadMenu();
  // The first request wins: CurScene stays at 2, the level, although the last call asked for the
  // menu, whose number is 1.
  EXPECT_TRUE(app->isSceneLoading);
  EXPECT_EQ(game::AppManager::CurScene, 2);
  // The scene load begins in the first frame that has seen 0.5 s.
  for (int frame = 1; frame <= 4; ++frame) {
    // Four steps of 0.1 s reach 0.4 s, still short of the wait; the fifth reaches 0.5 s and loads.
    engine_->Step(0.1f);
    EXPECT_EQ(levelLoads_, 0) << "frame " << frame;
  }
  engine_->Step(0.1f);
  EXPECT_EQ(levelLoads_, 1);
  EXPECT_EQ(menuLoads_, 0);
  EXPECT_FALSE(app->isSceneLoading);
  EXPECT_EQ(engine_->activeScene().name, "TestLevel");
  EXPECT_EQ(game::AppManager::Instance(), app) << "the application manager survives";
  // A further second is twice the wait. A request that had been queued instead of dropped would
  // load its scene here and raise a count.
  engine_->Step(1);
  EXPECT_EQ(levelLoads_, 1);
  // Once idle again, the next request is taken.
  game::AppManager::LoadMenu();
  // CurScene changes with the request itself, half a second before the scene is loaded.
  EXPECT_EQ(game::AppManager::CurScene, 1);
  for (int i = 0; i < 5; ++i) engine_->Step(0.1f);
  EXPECT_EQ(menuLoads_, 1);
}

TEST_F(AppManagerTest, ReloadSceneLoadsTheLevelSceneAgain) {
  auto* app = Instantiate();
  ASSERT_NE(app, nullptr);
  CountScenes();
  for (int round = 1; round <= 2; ++round) {
    // No scene was loaded before the first round, so ReloadScene asks for the level whatever is
    // active. The second round shows that a load of the scene that is already active is not
    // skipped.
    game::MyUtils::ReloadScene();
    EXPECT_EQ(game::AppManager::CurScene, 2);
    for (int i = 0; i < 5; ++i) engine_->Step(0.1f);
    EXPECT_EQ(levelLoads_, round);
  }
  EXPECT_EQ(menuLoads_, 0);
}

TEST_F(AppManagerTest, TheLoadingScreenCoversTheChangeAndStaysForTheNewScene) {
  auto* app = Instantiate();
  ASSERT_NE(app, nullptr);
  CountScenes();
  game::AppManager::LoadMenu();
  engine_->Step(kDt);  // the loading screen's template arrives
  ASSERT_NE(game::UILoading::Instance.get(), nullptr);
  EXPECT_TRUE(game::UILoading::Instance->IsShown());
  // Forty frames cover the wait and the load, as the menu count confirms. The screen must still be
  // up afterwards, since the counting scene has nothing in it that would hide it.
  StepFrames(40);
  EXPECT_EQ(menuLoads_, 1);
  ASSERT_NE(game::UILoading::Instance.get(), nullptr);
  EXPECT_TRUE(game::UILoading::Instance->IsShown()) << "the loaded scene hides it when it is ready";
}

TEST_F(AppManagerTest, AFirstStartSavesHasEnteredGameBeforeTheRunAndTheNextStartGoesToTheMenu) {
  auto* app = Instantiate();
  ASSERT_NE(app, nullptr);
  // The built-in scenes are used here, not the counting ones, because the game manager and the
  // chapter come from the real level scene.
  game::AppManager::StartApp(Config());
  // On disk at once, before the level scene is even asked for.
  EXPECT_EQ(game::AppManager::CurScene, 0);
  // Read back from the file and not from SaveData, so a flag that was set in memory only would
  // fail.
  auto saved = game::FileUtility::LoadJo(dir_ / "data" / "UserInfo.json");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->value("hasEnteredGame", false), true);
  // The wait is for a condition, with a limit of 30, because the number of frames a real scene
  // needs is not fixed.
  ASSERT_TRUE(StepUntil([&] { return engine_->activeScene().name == "Assets/Scenes/Level.scene"; }, 30));
  EXPECT_EQ(game::AppManager::CurScene, 2);
  EXPECT_NE(game::GameManager::Instance(), nullptr) << "the level scene holds the game manager";
  ASSERT_NE(game::RuntimeData::Instance(), nullptr);
  EXPECT_EQ(game::RuntimeData::Instance()->currChapterId(), 1);

  // The next launch finds the stores of this one.
  MakeEngine();
  // A new engine and manager over the same data folder: hasEnteredGame is now read as true, so
  // StartApp asks for the menu at once and CurScene is 1 right after the call, where the first
  // start still had 0.
  Instantiate();
  game::AppManager::StartApp(Config());
  EXPECT_EQ(game::AppManager::CurScene, 1);
  ASSERT_TRUE(StepUntil([&] { return engine_->activeScene().name == "Assets/Scenes/Menu.scene"; }, 30));
}

TEST_F(AppManagerTest, StartAppLogsInWritesTheSettingDefaultsOnceAndKeepsThePlayersSettings) {
  Instantiate();
  game::AppManager::StartApp(Config());
  // Collects the login records in the order they were sent. The prefix test also catches the two
  // names that end in _first, while the user_add record is recognised by its property.
  std::vector<std::string> order;
  for (auto& r : engine_->firstAnalytics().records()) {
    if (r.name.rfind("game_login", 0) == 0) order.push_back(r.call + " " + r.name);
    if (r.call == "user_add" && r.properties.contains("accu_logincount")) {
      order.push_back("user_add accu_logincount");
      EXPECT_EQ(r.properties["accu_logincount"], 1);
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"track game_login", "track_first game_login_device_first",
                                             "track_first game_login_user_first", "user_add accu_logincount"}));

  game::UserData& settings = game::SaveData::GameSetting();
  // hasSet marks that the defaults have been written. Vibration starts off, the three switches
  // start on and the volumes are full.
  EXPECT_TRUE(settings.GetBool_ReadOnly("hasSet"));
  EXPECT_EQ(settings.GetInt_ReadOnly("vibrationEnable"), 0);
  for (const char* key : {"mainVolumeEnable", "musicEnable", "soundEffectEnable"})
    EXPECT_EQ(settings.GetInt_ReadOnly(key), 1) << key;
  for (const char* key : {"mainVolume", "musicVolume", "soundEffectVolume"})
    EXPECT_EQ(settings.GetFloat_ReadOnly(key), 1.f) << key;
  EXPECT_TRUE(UserPropertySent("latest_gamesetting"));

  // The player turns the music off; the defaults are never written again.
  settings.SetInt("musicEnable", 0);
  // Saved so that the second engine below finds the change on disk.
  settings.Save();
  // Called twice after the change, once in the same run and once after a new launch; hasSet has to
  // stop both from setting the music back to 1.
  game::UIGameSetting::InitSettingData();
  MakeEngine();
  // No manager is instantiated for this engine, so the save key is configured directly before the
  // stores are read.
  game::FileUtility::ConfigureFromContent(engine_->content());
  game::UIGameSetting::InitSettingData();
  EXPECT_EQ(game::SaveData::GameSetting().GetInt_ReadOnly("musicEnable"), 0);
}

TEST_F(AppManagerTest, PlayTimeGrowsWithGameTimeOnlyAndEverySaveReportsIt) {
  auto* app = Instantiate();
  ASSERT_NE(app, nullptr);
  game::AppManager::PlayTime = 0;
  // The total is kept in the save data and need not start at zero, so the test compares with this
  // value.
  float total = game::SaveData::totalGameTime();
  engine_->time().timeScale = 0;
  StepFrames(30);
  EXPECT_EQ(game::AppManager::PlayTime, 0.f);
  EXPECT_EQ(game::SaveData::totalGameTime(), total);
  engine_->time().timeScale = 1;
  // Ten steps of 0.25 s make 2.5 s, a sum that floats hold exactly.
  for (int i = 0; i < 10; ++i) engine_->Step(0.25f);
  EXPECT_FLOAT_EQ(game::AppManager::PlayTime, 2.5f);
  EXPECT_FLOAT_EQ(game::SaveData::totalGameTime(), total + 2.5f);
  // Drops the start-up records, so everything found below comes from this one save.
  engine_->firstAnalytics().ClearRecords();
  ASSERT_TRUE(game::SaveData::UserInfo().Save());
  const engine::AnalyticsRecord* played = nullptr;
  for (auto& r : engine_->firstAnalytics().records())
    if (r.call == "user_add" && r.properties.contains("accu_playtime")) played = &r;
  ASSERT_NE(played, nullptr);
  EXPECT_EQ(played->properties["accu_playtime"], 2) << "2.5 rounds to the even 2";
  // Reporting takes the whole 2.5 s out of PlayTime, so the next save counts only time played
  // after this one. The total is kept separately.
  EXPECT_EQ(game::AppManager::PlayTime, 0.f);
  EXPECT_TRUE(UserPropertySent("latest_level")) << "the latest values go with every save";
}

TEST_F(AppManagerTest, QuitSavesAndReportsTheSecondsSinceStartUp) {
  auto* app = Instantiate();
  ASSERT_NE(app, nullptr);
  game::DateTime started = game::DateTime::Now();
  // Moves the start 42 s into the past, so the test gets an online time without waiting for it.
  started.ticks -= 42 * game::DateTime::kTicksPerSecond;
  game::SaveData::UserInfo().SetTime("startTime", started);
  // Set but not saved here; finding 7 on disk afterwards proves that Quit wrote the store.
  game::SaveData::UserInfo().SetInt("probe", 7);
  engine_->Quit();
  const engine::AnalyticsRecord* logout = LastEvent("game_logout");
  ASSERT_NE(logout, nullptr);
  // A missing property gives -1 and fails the lower bound. The upper bound leaves two seconds for
  // the real clock to move on during the test.
  int64_t seconds = logout->properties.value("onlinetime", int64_t{-1});
  EXPECT_GE(seconds, 42);
  EXPECT_LE(seconds, 44);
  auto saved = game::FileUtility::LoadJo(dir_ / "data" / "UserInfo.json");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->value("probe", 0), 7);
  EXPECT_EQ(Events("game_logout"), 1) << "only the application manager reports it";
}

TEST_F(AppManagerTest, BackgroundAndForegroundReachTheAdsService) {
  Instantiate();
  engine_->SendApplicationPause(true);
  engine_->SendApplicationPause(false);
  EXPECT_EQ(engine_->ads().pauseStates(), (std::vector<bool>{true, false}));
}

TEST_F(AppManagerTest, ALoadCallbackRunsAfterTheSceneLoadAndThenTheIntroVideo) {
  auto* app = Instantiate();
  ASSERT_NE(app, nullptr);
  int calls = 0;
  // Set before LoadLevel, and counted so that a second run would show. StopGamePlay pauses the
  // game manager, which exists only once the level scene is loaded.
  game::AppManager::loadCallback = [&] {
    ++calls;
    game::StartGameUtility::StopGamePlay();
  };
  game::AppManager::LoadLevel();
  engine::LogCapture log;
  ASSERT_TRUE(StepUntil([&] { return engine_->activeScene().name == "Assets/Scenes/Level.scene"; }, 30));
  // One more frame after the scene has become active, for the callback and the video routine that
  // follows it.
  engine_->Step(kDt);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(game::AppManager::loadCallback, nullptr) << "StopGamePlay clears it";
  ASSERT_NE(game::GameManager::Instance(), nullptr);
  EXPECT_TRUE(game::GameManager::Instance()->Paused);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "no video screen")) << "the video routine ran";
}

TEST_F(AppManagerTest, PublisherAndDevelopModeReadTheConfigurationAndTheSetting) {
  // Both can be asked before a manager or a configuration exists and then give an empty text and
  // false.
  EXPECT_EQ(game::AppManager::Publisher(), "");
  EXPECT_FALSE(game::AppManager::DevelopMode());
  auto* app = Instantiate();
  ASSERT_NE(app, nullptr);
  // Assigned by hand, because StartApp, which takes the configuration in the other tests, is not
  // called here.
  game::AppManager::appInitConfig = Config();
  EXPECT_EQ(game::AppManager::Publisher(), "Official");
  EXPECT_FALSE(game::AppManager::DevelopMode());
  // The setting is read on each call, so a change shows at once, with no restart and no new
  // manager.
  app->setting->developMode = true;
  EXPECT_TRUE(game::AppManager::DevelopMode());
  app->setting->developMode = false;
  game::AppManager::IsLogin(true);
  EXPECT_TRUE(game::AppManager::IsLogin());
}

}  // namespace
}  // namespace startup_test
