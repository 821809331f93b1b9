// The game-over panel of the built-in template: its title, the rewards
// revealed one by one in real time, the experience bar's fill with and
// without a level gained, and the home button held until the end.
#include "ui/ui_game_over.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "tests/combat/run_fixture.h"

namespace ui_test {
namespace {

constexpr float kDt = 1.f / 60.f;

struct GameOverPanelTest : ::testing::Test {
  std::filesystem::path dir = combat_test::TestFolder("gameover");
  std::unique_ptr<engine::Engine> engine_ = std::make_unique<engine::Engine>(combat_test::InFolder(dir));
  engine::Engine& e = *engine_;
  game::UIGameOver* panel = nullptr;

  GameOverPanelTest() {
    e.content().Mount(std::filesystem::path(GAME_DATA_DIR) / "base");
    auto* prefab = e.content().Load<engine::GameObject>(game::UIGameOver::kTemplateAddress);
    panel = e.Instantiate(*prefab)->GetComponent<game::UIGameOver>();
    // The level manager pauses the game as the panel opens.
    e.time().timeScale = 0;
  }
  ~GameOverPanelTest() override {
    engine_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void Seconds(float s) {
    for (int i = 0, n = static_cast<int>(s * 60 + 0.5f); i < n; ++i) e.Step(kDt);
  }
  void Open(const game::GameOverInfo& info) {
    panel->info = info;
    panel->Setup();
  }
  float Bar() const { return panel->expSlider->value; }
  float Scale(int entry) const { return panel->rewardRects[entry]->transform().localScale().x; }
};

game::GameOverInfo Result(bool died, int lvlBefore, int lvlAfter) {
  game::GameOverInfo info;
  info.isPlayerDied = died;
  info.coinReward = 300;
  info.expReward = 90;
  info.expBefore = 20;
  info.expMaxBefore = 100;
  info.expAfter = lvlAfter > lvlBefore ? 10 : 60;
  info.expMaxAfter = lvlAfter > lvlBefore ? 200 : 100;
  info.lvlBefore = lvlBefore;
  info.lvlAfter = lvlAfter;
  return info;
}

TEST_F(GameOverPanelTest, WithoutALevelGainTheBarFillsOnceAndTheHomeButtonWaitsForIt) {
  Open(Result(true, 1, 1));
  EXPECT_EQ(panel->titleText->text, "Game Over");
  EXPECT_EQ(panel->goldText->text, "x 300");
  EXPECT_EQ(panel->expText->text, "x 90");
  EXPECT_EQ(panel->lvlText->text, "1");
  EXPECT_FLOAT_EQ(Bar(), 0.2f);
  EXPECT_EQ(Scale(0), 0);
  EXPECT_EQ(Scale(1), 0);
  EXPECT_FALSE(panel->homeButton->interactable);
  auto* homeLook = panel->homeButton->gameObject().GetComponent<engine::CanvasGroup>();
  ASSERT_NE(homeLook, nullptr);
  EXPECT_LT(homeLook->alpha, 1) << "it looks held back";

  // Nothing moves during the opening 2.4 s, though the game is paused.
  Seconds(2.35f);
  EXPECT_EQ(Scale(0), 0);
  // The entries pop in order, 0.3 s each.
  Seconds(0.3f);
  EXPECT_GT(Scale(0), 0);
  EXPECT_EQ(Scale(1), 0);
  Seconds(0.1f);
  EXPECT_NEAR(Scale(0), 1, 1e-4f);
  Seconds(0.3f);
  EXPECT_NEAR(Scale(1), 1, 1e-4f);
  // Then the bar fills from 0.2 to 0.6 over 2 s; the button waits for it.
  Seconds(1.f);
  EXPECT_GT(Bar(), 0.2f);
  EXPECT_LT(Bar(), 0.6f);
  EXPECT_FALSE(panel->homeButton->interactable);
  EXPECT_FALSE(panel->IsRevealed());
  Seconds(1.2f);
  EXPECT_FLOAT_EQ(Bar(), 0.6f);
  EXPECT_TRUE(panel->homeButton->interactable);
  EXPECT_EQ(homeLook->alpha, 1);
  EXPECT_FALSE(panel->lvlUpFx->activeSelf());
  EXPECT_EQ(panel->lvlText->text, "1");
}

TEST_F(GameOverPanelTest, ALevelGainFillsToFullShowsTheEffectAndRestartsAtTheNewLevel) {
  Open(Result(false, 1, 3));
  EXPECT_EQ(panel->titleText->text, "Level Clear!");
  Seconds(2.4f + 0.6f + 0.15f);
  // To full over 2 s.
  Seconds(2.f);
  EXPECT_FLOAT_EQ(Bar(), 1.f);
  EXPECT_TRUE(panel->lvlUpFx->activeSelf());
  EXPECT_EQ(panel->lvlText->text, "1");
  // After a second the new level (the final one of several) and an empty bar.
  Seconds(1.05f);
  EXPECT_EQ(panel->lvlText->text, "3");
  EXPECT_LT(Bar(), 0.05f);
  EXPECT_FALSE(panel->homeButton->interactable);
  Seconds(2.1f);
  EXPECT_FLOAT_EQ(Bar(), 0.05f);
  EXPECT_TRUE(panel->homeButton->interactable);
}

}  // namespace
}  // namespace ui_test
