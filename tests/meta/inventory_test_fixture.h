/*
 * Gives a test its own folder and engine, and tears both down afterwards. SetUp prepares the
 * folder and the file keys, then calls Restart, which a test may call again to drop what is in
 * memory while the files stay. Pointers taken from the engine or the log before a Restart are dead
 * after it.
 */
#pragma once
// Shared by the talent and inventory tests: a fresh engine on a data folder
// of the test's own, the save stores keyed, rows made from cells, terms of
// the current language, and a restart that reopens the stores from disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/entity_rows.h"
#include "core/file_utility.h"
#include "core/lookup_rows.h"
#include "core/save_data.h"
#include "core/table_test_fixture.h"
#include "engine/engine.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "meta/inventory.h"
#include "meta/inventory_links.h"
#include "meta/talent_rules.h"
#include "support/save_files.h"

namespace meta_test {

using table_test::Int;
using table_test::MakeRow;
using table_test::Text;

class MetaFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id, suite and test name keep tests that run at the same time out of each other's
    // files.
    dir = std::filesystem::temp_directory_path() /
          ("meta_test_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A reused process id could find a folder left by an earlier run.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The keys must be set before any store is opened, and they stay set across Restart.
    ASSERT_TRUE(game::FileUtility::Configure(testing_support::kKey, testing_support::kIv));
    Restart();
  }
  void TearDown() override {
    game::MetaScreenLinks::Clear();
    game::SaveData::ClearStores();
    log.reset();
    engine_.reset();
    game::FileUtility::ClearConfiguration();
    std::error_code ec;
    // With an error code, a folder that cannot be removed does not throw out of the teardown.
    std::filesystem::remove_all(dir, ec);
  }

  // A new process run on the same data folder: the stores read from disk.
  void Restart() {
    game::SaveData::ClearStores();
    log.reset();
    terms_.reset();
    engine_.reset();
    engine_ = std::make_unique<engine::Engine>(testing_support::DataFolder(dir));
    // The same seed after each restart makes the engine's random draws repeat.
    engine_->random().InitState(7);
    log = std::make_unique<engine::LogCapture>();
    terms_ = std::make_unique<engine::LocalizationSource>();
    terms_->language = "English";
    // The engine gets a plain pointer, while terms_ keeps the ownership.
    engine_->localization().AddSource(terms_.get());
  }

  // Adds to the current source and overwrites equal keys. Restart makes a new source, so terms
  // have to be given again after it.
  void Terms(const std::map<std::string, std::string>& terms) {
    for (auto& [k, v] : terms) terms_->terms[k] = v;
  }

  std::filesystem::path StoreFile(const std::string& name) const { return dir / (name + ".json"); }

  std::filesystem::path dir;
  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<engine::LogCapture> log;

 private:
  std::unique_ptr<engine::LocalizationSource> terms_;
};

// Leaving out the second pair gives a cost with a single resource.
inline std::shared_ptr<game::CostLut> Cost(int id, int level, const std::string& type0, int num0,
                                           const std::string& type1 = "", int num1 = 0) {
  return MakeRow<game::CostLut>({Int("id", id), Int("level", level), Text("CostType0", type0), Int("CostNum0", num0),
                                 Text("CostType1", type1), Int("CostNum1", num1)});
}

inline std::shared_ptr<game::GrowthLut> Growth(int id, int level, int growth, const std::string& unit = "") {
  return MakeRow<game::GrowthLut>({Int("id", id), Int("level", level), Int("growth", growth), Text("unit", unit)});
}

}  // namespace meta_test
