#pragma once
// A test of its own over a chapter run (chapter_run.h): the run's data
// folder, the save key, and the run's log (from the level's building on),
// shown when the test fails.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>

#include "tests/combat/run_fixture.h"
#include "tests/run/chapter_run.h"

namespace run_test {

struct ChapterRunFixture : ::testing::Test {
  std::filesystem::path dir;
  bool configured = game::FileUtility::Configure("0123456789abcdef0123456789ABCDEF", "fedcba9876543210");
  std::unique_ptr<ChapterRun> run;
  // The run's engine's log: made once the engine is.
  std::unique_ptr<engine::LogCapture> capture = std::make_unique<engine::LogCapture>();
  engine::LogCapture& log = *capture;

  ChapterRunFixture(const std::string& folder, float enemyLifetime, bool ownEnemies)
      : dir(combat_test::TestFolder(folder)), run(std::make_unique<ChapterRun>(dir, enemyLifetime, ownEnemies)) {}
  ~ChapterRunFixture() override {
    if (HasFailure())
      for (const engine::LogLine& line : log.lines())
        if (line.level != engine::LogLevel::Debug) std::cerr << "  log: " << line.text << "\n";
    capture.reset();
    run.reset();
    game::FileUtility::ClearConfiguration();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace run_test
