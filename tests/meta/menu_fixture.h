#pragma once
// The menu scene as the game opens it after a first start: the built-in
// content, the application template (with the run data and the save
// facade), then the menu scene, whose manager runs its start-up. The network
// time comes from a loopback page whose Date header the test sets.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/app_manager.h"
#include "core/save_data.h"
#include "core/time_utility.h"
#include "engine/engine.h"
#include "meta/meta_manager.h"
#include "tests/core/startup_fixture.h"
#include "tests/support/loopback_server.h"
#include "ui/menu/meta_game_ui.h"

namespace meta_test {

// The time every network answer gives unless a test sets another.
constexpr const char* kNetworkDate = "Sun, 06 Nov 1994 08:49:37 GMT";

class MenuFixture : public startup_test::StartupFixture {
 protected:
  void SetUp() override {
    StartupFixture::SetUp();
    server_.server().Get("/date", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!date_.empty()) res.set_header("Date", date_);
      res.set_content("ok", "text/plain");
    });
    ASSERT_TRUE(server_.Start());
  }
  void TearDown() override {
    StartupFixture::TearDown();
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
    game::TimeUtility::Reset();
    game::TimeUtility::SetPageAddress(server_.url() + "/date");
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

  testing_support::LoopbackServer server_;
  std::mutex mutex_;
  std::string date_ = kNetworkDate;
};

}  // namespace meta_test
