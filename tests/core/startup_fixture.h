#pragma once
// An engine as the game starts it: the built-in package of data/ mounted,
// plus a package "startup" of the test's own files over it (its start-up
// configuration first of all), a data folder of the test's own and the
// network taken as a local one. Steps frames of 1/60 s.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_initializer.h"
#include "core/app_manager.h"
#include "core/file_utility.h"
#include "core/first_start.h"
#include "core/save_data.h"
#include "core/serialized_script.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "support/package_writer.h"
#include "ui/message_box.h"
#include "ui/ui_loading.h"

namespace startup_test {

namespace fs = std::filesystem;
using testing_support::PackageFiles;

constexpr float kDt = 1.f / 60.f;

// The configuration's fields as the tests start from them.
inline nlohmann::json DefaultConfigFields() {
  return {{"publisher", "pub"},
          {"buildVersion", 1},
          {"testServer", ""},
          {"publicServerList", nlohmann::json::array()},
          {"manifests", {"startup"}},
          {"patchPublicKey", ""},
          {"attributionDevKey", "AbCdEfGhIjKlMnOpQrStUv"},
          {"adsAppKey", "abc123xyz"}};
}

inline std::string ConfigAsset(const nlohmann::json& fields) {
  return nlohmann::json{{"type", "configuration"}, {"class", "AppInitConfig"}, {"fields", fields}}.dump(2);
}

class StartupFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("startup_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    ResetStatics();
  }
  void TearDown() override {
    DropEngine();
    fs::remove_all(dir_);
  }

  static void ResetStatics() {
    game::SaveData::ClearStores();
    game::FileUtility::ClearConfiguration();
    game::AppManager::loadCallback = nullptr;
    game::AppManager::appInitConfig = nullptr;
    game::AppManager::CurScene = 0;
    game::AppManager::PlayTime = 0;
    game::NetworkManager::DefaultTimeOut = -1;
    game::StartGameUtility::chapterPool.reset();
    game::StartGameUtility::allChapters.clear();
    game::StartGameUtility::characters.clear();
    game::StartGameUtility::videoController = nullptr;
    game::StartGameUtility::startVideoAsset.reset();
    game::HotfixTypeManager::SetProvider(nullptr);
  }

  void DropEngine() {
    engine_.reset();
    ResetStatics();
  }

  // The test's package: its configuration and any other files.
  void WriteStartupPackage(const nlohmann::json& configFields, PackageFiles extra = {}) {
    extra[game::AppInitConfig::kAddress] = ConfigAsset(configFields);
    testing_support::WritePackage(dir_ / "builtin" / "startup", "startup", "1", extra);
  }

  // A fresh engine on the data folder `data` (default: the test's own).
  void MakeEngine(bool developmentBuild = false, fs::path data = {}) {
    DropEngine();
    engine::EngineOptions options;
    options.persistentDataPath = data.empty() ? dir_ / "data" : data;
    options.developmentBuild = developmentBuild;
    engine_ = std::make_unique<engine::Engine>(std::move(options));
    engine_->network().SetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    engine_->content().Mount(fs::path(GAME_DATA_DIR) / "base");
    if (fs::exists(dir_ / "builtin" / "startup")) engine_->content().Mount(dir_ / "builtin" / "startup");
  }

  // Loads the start scene; its AppInitializer begins in the next frame.
  void StartScene() {
    engine_->LoadScene("Assets/Scenes/Start.scene");
    engine_->Step(kDt);
  }

  // Steps frames until pred holds (servers answer in real time), at most
  // `seconds` of wall-clock time; the result is pred's last answer.
  bool StepUntil(const std::function<bool()>& pred, double seconds = 10) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > until) return false;
      engine_->Step(kDt);
    }
    return true;
  }
  void StepFrames(int n) {
    for (int i = 0; i < n; ++i) engine_->Step(kDt);
  }

  game::AppInitializer* Initializer() const { return engine_->FindObjectOfType<game::AppInitializer>(); }
  bool AppStarted() const { return game::AppManager::Instance() != nullptr; }

  // The ids of the "game_init" events, in the order sent.
  std::vector<int> InitIds() const {
    std::vector<int> ids;
    for (auto& r : engine_->firstAnalytics().records())
      if (r.call == "track" && r.name == "game_init") ids.push_back(r.properties.value("initid", -1));
    return ids;
  }
  int Events(const std::string& name) const {
    int n = 0;
    for (auto& r : engine_->firstAnalytics().records())
      if (r.call == "track" && r.name == name) ++n;
    return n;
  }
  const engine::AnalyticsRecord* LastEvent(const std::string& name) const {
    const engine::AnalyticsRecord* found = nullptr;
    for (auto& r : engine_->firstAnalytics().records())
      if (r.name == name) found = &r;
    return found;
  }

  // The box shown last; null when none is shown.
  std::shared_ptr<game::MessageBox> ShownBox() const {
    auto& shown = game::MessageBox::Showed();
    return shown.empty() ? nullptr : shown.back();
  }
  static void Press(const std::shared_ptr<game::MessageBox>& box, bool ok) {
    ASSERT_NE(box, nullptr);
    auto* button = box->GetComponent<engine::Button>(ok ? "Buttons/Ok" : "Buttons/No");
    ASSERT_NE(button, nullptr);
    button->Press();
  }

  fs::path dir_;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace startup_test
