/*
 * Checks that GameServices passes its two keys on to the attribution and ad services and starts
 * the second analytics service. SetKeys comes before Init in both tests: it stores the keys and
 * warns about their form, and Init then uses them whatever their form.
 */
#include "core/game_services.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/engine.h"
#include "engine/log.h"

namespace game {
namespace {

engine::EngineOptions Options(bool development) {
  engine::EngineOptions o;
  o.persistentDataPath = std::filesystem::path(::testing::TempDir()) / "game_services_test";
  o.developmentBuild = development;
  return o;
}

TEST(GameServicesTest, StartsAttributionThenAdsThenTheSecondAnalyticsService) {
  // Runs in both kinds of build because the integration check must follow the flag while the rest
  // stays the same.
  for (bool development : {false, true}) {
    engine::Engine e(Options(development));
    engine::LogCapture log;
    GameServices::SetKeys({"AbCdEfGhIjKlMnOpQrStUv", "abc123xyz"});
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 0u);
    GameServices::Init();
    EXPECT_TRUE(e.attribution().started());
    EXPECT_EQ(e.attribution().devKey(), "AbCdEfGhIjKlMnOpQrStUv");
    EXPECT_TRUE(e.ads().initialized());
    EXPECT_EQ(e.ads().appKey(), "abc123xyz");
    EXPECT_EQ(e.ads().adUnits(), std::vector<std::string>{"REWARDED_VIDEO"});
    EXPECT_EQ(e.ads().integrationChecked(), development) << "the integration check runs in development builds only";
    ASSERT_FALSE(e.secondAnalytics().records().empty());
    EXPECT_EQ(e.secondAnalytics().records().back().call, "initialize");
  }
}

TEST(GameServicesTest, KeysOfAnotherFormAreUsedWithAWarning) {
  engine::Engine e(Options(false));
  engine::LogCapture log;
  GameServices::SetKeys({"short", "UPPER1234"});
  // One warning for each key, given by SetKeys itself, before Init has run.
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 2u);
  GameServices::Init();
  EXPECT_EQ(e.ads().appKey(), "UPPER1234");
}

}  // namespace
}  // namespace game
