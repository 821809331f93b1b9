#pragma once
// The menu scene as the game opens it after a first start: the built-in
// content, the application template (with the run data and the save
// facade), then the menu scene, whose manager runs its start-up. The network
// time comes from a page on 127.0.0.1 whose Date header the test sets.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/app_manager.h"
#include "core/file_utility.h"
#include "core/save_data.h"
#include "core/time_utility.h"
#include "engine/engine.h"
#include "meta/meta_manager.h"
#include "tests/core/startup_fixture.h"
#include <httplib.h>
#include "ui/menu/meta_game_ui.h"

namespace meta_test {

// The time every network answer gives unless a test sets another.
constexpr const char* kNetworkDate = "Sun, 06 Nov 1994 08:49:37 GMT";

class MenuFixture : public startup_test::StartupFixture {
 protected:
  void SetUp() override {
    StartupFixture::SetUp();
    server_.set_keep_alive_timeout(1);
    server_.Get("/date", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!date_.empty()) res.set_header("Date", date_);
      res.set_content("ok", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  void TearDown() override {
    StartupFixture::TearDown();
    server_.stop();
    if (thread_.joinable()) thread_.join();
    game::TimeUtility::Reset();
    game::TimeUtility::SetPageAddress("");
  }

  // Empty: the page answers without a date (a failed request).
  void SetDate(std::string date) {
    std::lock_guard<std::mutex> lock(mutex_);
    date_ = std::move(date);
  }
  static game::TimeUtility::DateTime NetworkNow() { return game::TimeUtility::FormattingGMT(kNetworkDate); }

  // A fresh engine on data folder `data` with the application template; the
  // menu is not loaded yet, so the test can set up the stores first.
  void MakeApp(const std::string& data = "data") {
    MakeEngine(false, dir_ / data);
    ASSERT_TRUE(game::FileUtility::ConfigureFromContent(engine_->content()));
    game::TimeUtility::Reset();
    game::TimeUtility::SetPageAddress("http://127.0.0.1:" + std::to_string(port_) + "/date");
    engine::Engine& e = *engine_;
    auto* prefab = e.content().Load<engine::GameObject>(game::AppManager::kTemplateAddress);
    ASSERT_NE(prefab, nullptr);
    e.Instantiate(*prefab);
    e.Step(startup_test::kDt);
  }
  // Loads the menu scene and steps until its start-up has finished.
  bool OpenMenu() {
    game::AppManager::LoadMenu();
    return StepUntil([] { return Meta() && Meta()->isReady; });
  }
  // Steps until the manager has a next energy check scheduled (the network
  // answer came); whether it did.
  bool UntilEnergyChecked() {
    return StepUntil([] { return Meta() && !std::isinf(Meta()->nextEnergyTimer); });
  }
  static game::MetaManager* Meta() { return game::MetaManager::Instance(); }
  static game::MetaGameUI* Shell() { return game::MetaGameUI::Instance(); }

  // The "game_item_change" events sent, oldest first.
  std::vector<nlohmann::ordered_json> ItemChanges() const {
    std::vector<nlohmann::ordered_json> out;
    for (const engine::AnalyticsRecord& r : engine_->firstAnalytics().records())
      if (r.call == "track" && r.name == "game_item_change") out.push_back(r.properties);
    return out;
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::string date_ = kNetworkDate;
};

}  // namespace meta_test
