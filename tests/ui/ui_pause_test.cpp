// The pause panel of the real level's HUD, with the game started as its
// program starts it (headless): opened when the application goes to the
// background during a run, closed by its resume button, and its other
// controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/app_manager.h"
#include "core/app_setting.h"
#include "engine/ui.h"
#include "tests/app/real_game.h"
#include "ui/ui_pause.h"

namespace ui_test {
namespace {

using app_test::RealGameFixture;

struct UIPauseTest : RealGameFixture {
  void SetUp() override {
    RealGameFixture::SetUp();
    StartGame();
  }
  engine::Button* PanelButton(const char* name) const {
    return Part<engine::Button>(*PausePanel(), (std::string("Buttons/") + name).c_str());
  }
};

TEST_F(UIPauseTest, TheBackgroundOpensThePanelOnlyOnceTheRunHasStarted) {
  // During the start-up the application goes to the background and back
  // every frame: nothing opens.
  ASSERT_TRUE(StepUntil([&] {
    if (game::GameManager::IsGameStarted()) return true;
    engine_->SendApplicationPause(true);
    engine_->SendApplicationPause(false);
    return false;
  }, 20));
  ASSERT_NE(PausePanel(), nullptr);
  EXPECT_FALSE(PausePanel()->gameObject().activeSelf());
  EXPECT_FALSE(Game()->Paused);
  // The HUD is there but the run counts as not started (as when its
  // start-up stops short): nothing either.
  game::GameManager::IsGameStarted(false);
  engine_->SendApplicationPause(true);
  EXPECT_FALSE(PausePanel()->gameObject().activeSelf());
  game::GameManager::IsGameStarted(true);
  StepFrames(30);
  const float gameTime = engine_->time().timeF();
  std::vector<int> results = BattleResults();
  EXPECT_EQ(std::count(results.begin(), results.end(), 1), 0) << "no pause during the start-up";

  engine_->SendApplicationPause(true);
  EXPECT_TRUE(PausedByPanel());
  EXPECT_EQ(engine_->time().timeScale, 0.f);
  EXPECT_EQ(BattleResults().back(), 1);
  const size_t events = BattleResults().size();
  // Coming back leaves it open; a second trip to the background while it is
  // open changes nothing.
  engine_->SendApplicationPause(false);
  engine_->SendApplicationPause(true);
  StepFrames(30);
  EXPECT_TRUE(PausedByPanel());
  EXPECT_EQ(BattleResults().size(), events);
  EXPECT_EQ(engine_->time().timeF(), gameTime) << "the run stands still";
}

TEST_F(UIPauseTest, ResumeClosesThePanelAndRunsTheGameAgain) {
  ASSERT_TRUE(StepUntilRunStarted());
  game::UIPause* panel = PausePanel();
  panel->Pause();
  panel->Pause();
  StepFrames(5);
  ASSERT_TRUE(PausedByPanel());
  ASSERT_NE(PanelButton("Resume"), nullptr);
  PanelButton("Resume")->Press();
  EXPECT_FALSE(panel->gameObject().activeSelf());
  EXPECT_FALSE(panel->isPaused);
  EXPECT_FALSE(Game()->Paused);
  EXPECT_EQ(engine_->time().timeScale, 1.f);
  panel->UnPause();
  std::vector<int> results = BattleResults();
  ASSERT_GE(results.size(), 2u);
  EXPECT_EQ(std::vector<int>(results.end() - 2, results.end()), (std::vector<int>{1, 2}));
  EXPECT_EQ(std::count(results.begin(), results.end(), 1), 1) << "one pause, one event";
  EXPECT_EQ(std::count(results.begin(), results.end(), 2), 1) << "a resume while running sends nothing";

  // The background pauses again after a resume.
  const float before = engine_->time().timeF();
  StepFrames(10);
  EXPECT_GT(engine_->time().timeF(), before);
  engine_->SendApplicationPause(true);
  EXPECT_TRUE(PausedByPanel());
}

TEST_F(UIPauseTest, TheHudButtonHidesAndShowsThePlayHudButNotThePanel) {
  ASSERT_TRUE(StepUntilRunStarted());
  engine_->SendApplicationPause(true);
  game::UIManager* hud = game::UIManager::Instance();
  ASSERT_NE(hud->playUIRoot.get(), nullptr);
  auto* apText = Part<engine::Text>(*hud, "Absorb/ApText");
  ASSERT_NE(apText, nullptr);
  auto* title = Part<engine::Text>(*PausePanel(), "Title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(hud->playUIRoot->alpha, 1.f);
  PanelButton("PlayUI")->Press();
  EXPECT_EQ(hud->playUIRoot->alpha, 0.f);
  EXPECT_EQ(apText->EffectiveAlpha(), 0.f);
  EXPECT_GT(title->EffectiveAlpha(), 0.5f) << "the panel stays in sight";
  PanelButton("PlayUI")->Press();
  EXPECT_EQ(hud->playUIRoot->alpha, 1.f);
  EXPECT_TRUE(PausedByPanel()) << "the HUD button does not resume";
}

TEST_F(UIPauseTest, MenuLeavesThePausedRunForTheMenuScene) {
  ASSERT_TRUE(StepUntilRunStarted());
  game::UIPause* panel = PausePanel();
  panel->MainMenu();  // not paused: nothing
  StepFrames(60);
  EXPECT_EQ(engine_->activeScene().name, "Assets/Scenes/Level.scene");
  engine_->SendApplicationPause(true);
  const size_t events = BattleResults().size();
  PanelButton("Menu")->Press();
  EXPECT_FALSE(Game()->Paused);
  EXPECT_EQ(engine_->time().timeScale, 1.f);
  EXPECT_EQ(BattleResults().size(), events) << "leaving sends no resume event";
  ASSERT_TRUE(StepUntil([&] { return engine_->activeScene().name == "Assets/Scenes/Menu.scene"; }, 20));
}

// The command field is there only in develop mode.
TEST_F(UIPauseTest, TheCommandFieldShowsOnlyInDevelopMode) {
  ASSERT_TRUE(StepUntilRunStarted());
  for (bool develop : {false, true}) {
    SCOPED_TRACE(develop ? "develop mode" : "release");
    game::AppManager* app = game::AppManager::Instance();
    ASSERT_TRUE(app && app->setting);
    app->setting->developMode = develop;
    // The panel is made afresh by a copy of the HUD's template, as each run
    // loads it.
    auto* hudTemplate = engine_->content().Load<engine::GameObject>("Assets/Prefabs/GamePlay/MainUI.prefab");
    ASSERT_NE(hudTemplate, nullptr);
    engine::GameObject* copy = engine_->Instantiate(*hudTemplate);
    auto* panel = copy->GetComponent<game::UIManager>()->pauseUI.get();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->inputCmd.get(), nullptr);
    panel->Pause();
    EXPECT_EQ(panel->inputCmd->gameObject().activeSelf(), develop);
    panel->UnPause();
    engine_->DestroyImmediate(copy);
  }
}

}  // namespace
}  // namespace ui_test
