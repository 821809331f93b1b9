/*
 * Tests the loading screen through its static Show and Hide against the real template, following
 * one shared Instance from its first load to its closing. Show starts the load, a later step
 * brings the screen up with a tip, and the preference TipIndex remembers which tip comes next.
 * Hide triggers an animation and deactivates the screen after a delay. Each engine needs the base
 * data mounted before Show can succeed, and the tests step frames by hand to place calls before,
 * during and after loading and closing.
 */
#include "ui/ui_loading.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/engine.h"
#include "engine/log.h"

namespace ui_test {
namespace {

namespace fs = std::filesystem;

class UILoadingTest : public ::testing::Test {
 protected:
  UILoadingTest() {
    // Process id and test name make the folder unique, so tests running side by side do not share
    // preferences. It is cleared first in case an earlier run left something behind.
    dir_ = fs::temp_directory_path() / ("ui_loading_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    MakeEngine();
  }
  ~UILoadingTest() override {
    // The engine goes before its folder is removed, so nothing it still writes on shutdown is left
    // behind.
    engine_.reset();
    fs::remove_all(dir_);
  }
  void MakeEngine() {
    // The old engine is destroyed before the next one is built, so two never exist at once. The
    // folder is kept.
    engine_.reset();
    engine::EngineOptions options;
    options.persistentDataPath = dir_;
    engine_ = std::make_unique<engine::Engine>(std::move(options));
    engine_->content().Mount(fs::path(GAME_DATA_DIR) / "base");
  }
  // The first Show loads the template and shows the screen a frame later.
  game::UILoading* ShowLoaded() {
    game::UILoading::Show();
    engine_->Step(kDt);
    return game::UILoading::Instance.get();
  }
  std::string Tip(int index) { return engine_->localization().GetTranslation("Tips_" + std::to_string(index)); }
  int TipIndex() { return engine_->preferences().GetInt("TipIndex", -1); }

  static constexpr float kDt = 1.f / 60.f;
  fs::path dir_;
  std::unique_ptr<engine::Engine> engine_;
};

TEST_F(UILoadingTest, HideBeforeTheScreenWasEverLoadedDoesNothing) {
  game::UILoading::Hide();
  engine_->Step(kDt);
  EXPECT_EQ(game::UILoading::Instance.get(), nullptr);
}

TEST_F(UILoadingTest, TheFirstShowLoadsTheScreenWithTheFirstTipAndItSurvivesSceneLoads) {
  game::UILoading* screen = ShowLoaded();
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->IsShown());
  ASSERT_NE(screen->tipText.get(), nullptr);
  EXPECT_FALSE(Tip(0).empty());
  EXPECT_EQ(screen->tipText->text, Tip(0));
  // The stored index is that of the next tip, not of the one on display.
  EXPECT_EQ(TipIndex(), 1);
  // Shown again while shown: nothing changes.
  game::UILoading::Show();
  EXPECT_EQ(screen->tipText->text, Tip(0));
  EXPECT_EQ(TipIndex(), 1);
  engine_->LoadScene("Elsewhere");
  engine_->Step(kDt);
  ASSERT_EQ(game::UILoading::Instance.get(), screen);
  EXPECT_TRUE(screen->IsShown());
}

TEST_F(UILoadingTest, TipsCycleAndWrapPastTheLastTerm) {
  // With three terms, 0 to 2 are valid and anything else shows tip 0. Showing tip 2 stores 3
  // unwrapped; the wrap happens when that 3 is read. The case with nothing stored comes first,
  // because the folder is shared and a later place could find an index saved by an earlier case.
  struct Case {
    int stored;  // -1: none stored
    int shown, next;
  } cases[] = {{-1, 0, 1}, {0, 0, 1}, {2, 2, 3}, {3, 0, 1}, {99, 0, 1}, {-5, 0, 1}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.stored);
    MakeEngine();
    if (c.stored != -1) engine_->preferences().SetInt("TipIndex", c.stored);
    game::UILoading* screen = ShowLoaded();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->languageSource->TermCount(), 3);
    EXPECT_EQ(screen->tipText->text, Tip(c.shown));
    EXPECT_EQ(TipIndex(), c.next);
  }
}

TEST_F(UILoadingTest, HideClosesAfterTheDelayInUnscaledTimeAndAShowMeanwhileDoesNothing) {
  game::UILoading* screen = ShowLoaded();
  ASSERT_NE(screen, nullptr);
  // Game time stands still, so the two steps of 0.25 s can close the screen only through unscaled
  // time. After the first it is still closing, after the second it is gone.
  engine_->time().timeScale = 0;
  game::UILoading::Hide();
  ASSERT_NE(screen->animator.get(), nullptr);
  EXPECT_EQ(screen->animator->TriggerCount("Hide"), 1);
  engine_->Step(0.25f);
  game::UILoading::Show();  // still closing: ignored, the tip stays
  EXPECT_EQ(TipIndex(), 1);
  EXPECT_TRUE(screen->IsShown());
  engine_->Step(0.25f);
  EXPECT_FALSE(screen->gameObject().activeSelf());
  // Shown again: the next tip.
  game::UILoading::Show();
  EXPECT_TRUE(screen->IsShown());
  EXPECT_EQ(screen->tipText->text, Tip(1));
  EXPECT_EQ(TipIndex(), 2);
}

TEST_F(UILoadingTest, ACloseDelayOfZeroDeactivatesInTheSameFrame) {
  game::UILoading* screen = ShowLoaded();
  ASSERT_NE(screen, nullptr);
  screen->closeDelay = 0;
  game::UILoading::Hide();
  EXPECT_FALSE(screen->gameObject().activeSelf());
  game::UILoading::Hide();  // hidden: nothing
}

TEST_F(UILoadingTest, ASecondShowWhileTheTemplateLoadsMakesOneScreen) {
  game::UILoading::Show();
  game::UILoading::Show();
  engine_->Step(kDt);
  engine_->Step(kDt);
  // One screen alone would not show that the second call was ignored. The index of 1 adds that
  // just one tip was used up.
  EXPECT_EQ(engine_->FindObjectsOfType<game::UILoading>(true).size(), 1u);
  EXPECT_EQ(TipIndex(), 1);
}

TEST_F(UILoadingTest, AMissingTemplateIsLoggedAndTheNextShowTriesAgain) {
  engine::EngineOptions options;
  options.persistentDataPath = dir_;
  engine_.reset();
  // Built by hand because MakeEngine would mount the base data. Mounting it later on the same
  // engine shows that a failed load leaves nothing behind that blocks the next Show.
  engine_ = std::make_unique<engine::Engine>(std::move(options));  // nothing mounted
  engine::LogCapture log;
  EXPECT_EQ(ShowLoaded(), nullptr);
  EXPECT_GT(log.Count(engine::LogLevel::Error), 0u);
  engine_->content().Mount(fs::path(GAME_DATA_DIR) / "base");
  EXPECT_NE(ShowLoaded(), nullptr);
}

}  // namespace
}  // namespace ui_test
