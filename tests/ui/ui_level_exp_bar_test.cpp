// The level experience bar: fills, level-ups, overflow and the cap, the
// shake, stepping aside for boss waves, and the coins that fly to it.
#include "ui/hud/ui_level_exp_bar.h"

#include <gtest/gtest.h>

#include "core/msg_type.h"
#include "run/core_game_level.h"
#include "run/wave_data.h"
#include "stage/auto_move_towards.h"
#include "ui/hud/hud_space.h"
#include "tests/combat/toolbox_fixture.h"

namespace combat_test {
namespace {

using game::UILevelExpBar;

// Every level gets a weight of 10, so progress is simply experience divided by 10: 5 gives 0.5 and
// 13 gives 1.3. The expected slider values below all rest on this.
struct LevelExpBarTest : ToolboxFixture {
  game::CoreGameLevel* level = nullptr;
  UILevelExpBar* bar = nullptr;
  engine::RectTransform* barRect = nullptr;

  LevelExpBarTest() {
    level = e.CreateGameObject("Level")->AddComponent<game::CoreGameLevel>();
    level->weightByLevels.assign(20, 10.f);
  }
  // The bar on a canvas at the top right of the screen, as the HUD holds it.
  void MakeBar(bool useLevelUp = true) {
    // Has to be set before the bar's first step, because a bar that starts in a run without levels
    // hides and does not listen to the waves.
    level->useLevelUp = useLevelUp;
    engine::GameObject* ui = e.CreateGameObject("MainUI");
    ui->AddComponent<engine::Canvas>();
    engine::GameObject* go = e.CreateGameObject("LevelExpBar", &ui->transform());
    barRect = go->AddComponent<engine::RectTransform>();
    // Anchors and pivot all sit at the top right corner, so the pivot lies 40 left of and 50 below
    // the canvas corner. The coin test relies on the pivot being the rectangle's top right corner.
    barRect->anchorMin = barRect->anchorMax = barRect->pivot = {1, 1};
    barRect->anchoredPosition = {-40, -50};
    barRect->sizeDelta = {520, 80};
    engine::GameObject* root = e.CreateGameObject("Root", &go->transform());
    engine::GameObject* slider = e.CreateGameObject("Slider", &root->transform());
    engine::GameObject* text = e.CreateGameObject("LvlText", &root->transform());
    bar = go->AddComponent<UILevelExpBar>();
    bar->root = root->AddComponent<engine::RectTransform>();
    bar->expSlider = slider->AddComponent<engine::Slider>();
    bar->lvlText = text->AddComponent<engine::Text>();
    // The first step comes after all three references are set, so the bar starts up with its
    // slider and caption in place.
    Steps(1);
  }
  // The run's level state, then the event that announces it.
  void Gain(int lvl, float exp, std::string_view event = game::MsgType::OnPlayerExpChange) {
    // The state is written before the broadcast because the event carries no values: the bar reads
    // level and experience from the level object while handling it.
    level->playerLevel = lvl;
    level->currLevelExp = exp;
    e.events().Broadcast(event);
  }
  float Slider() const { return bar->expSlider->value; }
  const std::string& Caption() const { return bar->lvlText->text; }
};

TEST_F(LevelExpBarTest, AGainFillsOverAFifthOfASecondAndNeverBackwards) {
  MakeBar();
  EXPECT_EQ(Slider(), 0);
  EXPECT_EQ(Caption(), UILevelExpBar::LevelCaption(1));
  // The last 18 characters are the 17 of the spacing markup and the one digit of the level, so
  // this checks the layout without depending on the translated word before it.
  EXPECT_EQ(Caption().substr(Caption().size() - 18), "<size=20> </size>1");
  Gain(1, 5);
  // Six frames are about 0.1 s, half of the fill, so the slider must be strictly between its ends.
  // Ten more take it past 0.2 s.
  Steps(6);
  EXPECT_GT(Slider(), 0);
  EXPECT_LT(Slider(), 0.5f);
  Steps(10);
  EXPECT_FLOAT_EQ(Slider(), 0.5f);
  // 3/10 = 0.3 is less than the 0.5 on display, so the slider has to hold still.
  Gain(1, 3);  // below what is shown
  Steps(20);
  EXPECT_FLOAT_EQ(Slider(), 0.5f);
}

TEST_F(LevelExpBarTest, ALevelGainStartsFromZeroAndAnOverflowLeavesTheRemainder) {
  MakeBar();
  // The bar runs to 1 and then keeps 1.3 - 1 = 0.3. The level-up event that follows drops it to 0
  // at once, before any frame, and it fills again to 4/10.
  Gain(1, 13);  // announced before the level is raised: progress 1.3
  Steps(20);
  EXPECT_NEAR(Slider(), 0.3f, 1e-5f) << "filled, then the overflow";
  Gain(2, 4, game::MsgType::OnPlayerLevelUp);
  EXPECT_EQ(Slider(), 0) << "a new level starts empty";
  EXPECT_EQ(bar->displayLevel, 2);
  EXPECT_EQ(Caption(), UILevelExpBar::LevelCaption(2));
  Steps(20);
  EXPECT_FLOAT_EQ(Slider(), 0.4f);
}

TEST_F(LevelExpBarTest, AtTheCapTheBarStaysFullWithTheFullLevelTerm) {
  // The full-level caption comes from the localization terms in the base data, so they are mounted
  // and a language chosen before the bar is made.
  e.content().Mount(fs::path(GAME_DATA_DIR) / "base");
  e.localization().SetCurrentLanguage("English");
  MakeBar();
  Gain(level->MaxPlayerLevel(), 0, game::MsgType::OnPlayerLevelUp);
  EXPECT_EQ(Slider(), 1);
  // Without this check, two empty strings would pass the comparison that follows.
  EXPECT_FALSE(Caption().empty());
  EXPECT_EQ(Caption(), e.localization().GetTranslation("FullLevel"));
  // Below the cap, 5 of 10 would mean 0.5. At the cap experience no longer moves the bar.
  Gain(level->MaxPlayerLevel(), 5);
  Steps(20);
  EXPECT_EQ(Slider(), 1) << "stays full";
}

TEST_F(LevelExpBarTest, AGainDuringAShakeMovesTheSliderButStartsNoSecondShake) {
  MakeBar();
  Gain(1, 2);
  engine::Tween first = bar->shakeTween;
  ASSERT_TRUE(first.IsPlaying());
  Steps(3);
  Gain(1, 6);
  // Compares tween handles: the second gain must leave the running shake alone instead of
  // replacing it. The slider still goes on to 6/10.
  EXPECT_TRUE(bar->shakeTween == first);
  Steps(30);
  EXPECT_FLOAT_EQ(Slider(), 0.6f);
  EXPECT_EQ(bar->root->anchoredPosition, (engine::Vector2{0, 0})) << "back in place after the shake";
}

TEST_F(LevelExpBarTest, ItStepsAsideForABossWaveAndKeepsCurrentMeanwhile) {
  MakeBar();
  game::WaveData boss;
  boss.type = game::EEnemyWaveType::Boss;
  game::WaveData normal;
  e.events().Broadcast(game::MsgType::EnemyWaveClear_Data, 1, static_cast<const game::WaveData*>(&boss));
  // The bar hides its slider and caption and not its own object, so it goes on handling events.
  // That is why the level-up below still reaches displayLevel.
  EXPECT_FALSE(bar->expSlider->gameObject().activeSelf());
  EXPECT_FALSE(bar->lvlText->gameObject().activeSelf());
  Gain(3, 5, game::MsgType::OnPlayerLevelUp);
  EXPECT_EQ(bar->displayLevel, 3) << "handled while hidden";
  e.events().Broadcast(game::MsgType::EnemyWaveAllDead_Data, 2, static_cast<const game::WaveData*>(&normal));
  EXPECT_FALSE(bar->isShowing) << "only the boss wave's end brings it back";
  e.events().Broadcast(game::MsgType::EnemyWaveAllDead_Data, 2, static_cast<const game::WaveData*>(&boss));
  EXPECT_TRUE(bar->isShowing);
  EXPECT_TRUE(bar->expSlider->gameObject().activeSelf());
  // The null is cast so that the event keeps its argument types. It means there is no next wave,
  // so there is no boss to make room for.
  e.events().Broadcast(game::MsgType::EnemyWaveClear_Data, 2, static_cast<const game::WaveData*>(nullptr));
  EXPECT_TRUE(bar->isShowing) << "nothing after the last wave";
}

TEST_F(LevelExpBarTest, ARunWithoutLevelsHidesItForGood) {
  MakeBar(false);
  EXPECT_FALSE(bar->isShowing);
  EXPECT_FALSE(bar->expSlider->gameObject().activeSelf());
  game::WaveData normal;
  // The bar is already hidden here, so a wave that is no boss wave must not bring it back.
  e.events().Broadcast(game::MsgType::EnemyWaveClear_Data, 1, static_cast<const game::WaveData*>(&normal));
  EXPECT_FALSE(bar->isShowing) << "it never listens";
}

TEST_F(LevelExpBarTest, ACoinSetToTheLevelBarFliesToThePlanePointUnderIt) {
  MakeBar();
  engine::GameObject* tmpl = e.CreateTemplate("Coin");
  auto* mover = tmpl->AddComponent<game::AutoMoveTowards>();
  mover->target = game::AutoMoveTowards::Target::LevelBar;
  mover->speed = 40;
  mover->speedCurve = engine::AnimationCurve::Constant(0, 1, 1);
  auto* coin = Misc().Spawn(*tmpl, {0, -3, 0}, engine::Quaternion::identity())->GetComponent<game::AutoMoveTowards>();
  // The coin flies at a constant speed, as the curve stays at 1, and has to arrive within 120
  // frames. Its landing point is then projected back to pixels and compared with the bar's top
  // right corner, while z near 0 shows it stayed on the play plane.
  ASSERT_TRUE(StepUntil([&] { return coin->IsArrived(); }, 120));
  const engine::Vector3 at = coin->transform().position();
  const engine::Rect r = barRect->ScreenRect();
  const engine::Vector3 viewport = mainCam->WorldToViewportPoint(at);
  EXPECT_NEAR(viewport.x * static_cast<float>(e.screenWidth()), r.x + r.width, 0.5f) << "under the bar's pivot";
  EXPECT_NEAR(viewport.y * static_cast<float>(e.screenHeight()), r.y + r.height, 0.5f);
  EXPECT_NEAR(at.z, 0, 1e-4f);
}

}  // namespace
}  // namespace combat_test
