// The HUD's absorb display with the real player's absorb field.
#include "ui/hud/ui_absorb.h"

#include <gtest/gtest.h>

#include "tests/combat/run_fixture.h"

namespace combat_test {
namespace {

struct UIAbsorbTest : RunFixture {
  engine::Animator* hintAnim = nullptr;
  engine::Animator* textAnim = nullptr;
  engine::Text* text = nullptr;
  engine::Slider* slider = nullptr;
  game::UIAbsorb* ui = nullptr;

  void SetUp() override {
    engine::GameObject* go = e.CreateGameObject("UIAbsorb");
    go->SetActive(false);
    hintAnim = e.CreateGameObject("Hint", &go->transform())->AddComponent<engine::Animator>();
    textAnim = e.CreateGameObject("Counter", &go->transform())->AddComponent<engine::Animator>();
    text = textAnim->gameObject().AddComponent<engine::Text>();
    slider = e.CreateGameObject("Slider", &go->transform())->AddComponent<engine::Slider>();
    ui = go->AddComponent<game::UIAbsorb>();
    ui->hintAnim = hintAnim;
    ui->textAnim = textAnim;
    ui->msgText = text;
    ui->slider = slider;
    ui->fromColors = {engine::Color::white(), engine::Color::red(), engine::Color::green()};
    ui->toColors = {engine::Color::black(), engine::Color::blue(), engine::Color::yellow()};
    go->SetActive(true);
    Steps(2);
  }
};

TEST_F(UIAbsorbTest, TheFirstApShowsPhaseOneAndRemembersLevelZero) {
  EXPECT_EQ(game::UIAbsorb::Instance(), ui);
  EXPECT_EQ(ui->currLv, -1);
  game::UIAbsorb::ShowAp(3);
  EXPECT_EQ(text->text, "3");
  EXPECT_EQ(ui->currNum, 3);
  EXPECT_EQ(ui->currLv, 0);
  EXPECT_EQ(ui->currPhase, 1);
  EXPECT_EQ(ui->sliderColorFrom, engine::Color::red());
  EXPECT_EQ(textAnim->TriggerCount("Show"), 1);
  EXPECT_FALSE(textAnim->IsTriggerSet("CountUp"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Debug, "Change phase: 1"));
}

TEST_F(UIAbsorbTest, CountingUpAndDownChangesTheTextAfterADelay) {
  game::UIAbsorb::ShowAp(1);
  game::UIAbsorb::ApCountUp(4);
  EXPECT_EQ(text->text, "1");
  Steps(5);
  EXPECT_EQ(text->text, "4");
  EXPECT_EQ(ui->currLv, -1) << "the remembered level follows the counter weapon reached (none yet)";
  game::UIAbsorb::ApCountDown(2);
  Steps(5);
  EXPECT_EQ(text->text, "2");
  EXPECT_EQ(textAnim->TriggerCount("CountDown"), 1);
}

TEST_F(UIAbsorbTest, SpendingAllShotsShowsOneAndHides) {
  game::UIAbsorb::ShowAp(5);
  game::UIAbsorb::ApCountDown(0);
  EXPECT_EQ(text->text, "1");
  EXPECT_EQ(ui->currNum, 0);
  EXPECT_EQ(textAnim->TriggerCount("Hide"), 1);
  EXPECT_FALSE(textAnim->IsTriggerSet("CountDown"));
}

TEST_F(UIAbsorbTest, TheHintCountsDownAndWarnsOncePerAbsorb) {
  TapAndLift(Centre());
  ASSERT_TRUE(ui->isShowing);
  EXPECT_EQ(hintAnim->TriggerCount("Show"), 1);
  EXPECT_EQ(ui->currPhase, 0);
  Steps(60);
  EXPECT_NEAR(slider->value, 1 - field->AbsorbTimer() / field->MaxAbsorbTime(), 1e-5f);
  ASSERT_TRUE(StepUntil([&] { return ui->isDanger; }, 400));
  EXPECT_EQ(hintAnim->TriggerCount("ShowDanger"), 1) << "no shot held";
  EXPECT_EQ(hintAnim->TriggerCount("ShowReady"), 0);
  EXPECT_TRUE(textAnim->GetBool("IsDanger"));
  Steps(30);
  EXPECT_EQ(hintAnim->TriggerCount("ShowDanger"), 1);
  Press(Centre());
  e.Step(kDt);
  EXPECT_FALSE(ui->isShowing);
  EXPECT_EQ(hintAnim->TriggerCount("Hide"), 1);
  EXPECT_FALSE(textAnim->GetBool("IsDanger"));
}

TEST_F(UIAbsorbTest, WithAShotHeldTheWarningSaysReady) {
  TapAndLift(Centre());
  field->AddAp(100);
  ASSERT_TRUE(StepUntil([&] { return ui->isDanger; }, 400));
  EXPECT_EQ(hintAnim->TriggerCount("ShowReady"), 1);
  EXPECT_EQ(hintAnim->TriggerCount("ShowDanger"), 0);
}

TEST_F(UIAbsorbTest, TheShownTimeFallsBackAtTenSecondsPerSecond) {
  TapAndLift(Centre());
  Steps(120);
  const float shown = ui->currTimer;
  ASSERT_GT(shown, 1.5f);
  ui->isShowing = true;  // keep the hint running past the end of the absorb
  Press(Centre());
  e.Step(kDt);
  ui->isShowing = true;
  e.Step(kDt);
  EXPECT_NEAR(ui->currTimer, shown - 10 * kDt, 1e-3f);
  Steps(20);
  EXPECT_EQ(ui->currTimer, 0);
}

TEST_F(UIAbsorbTest, PhasesOutsideTheColourListsAreKeptWithoutColours) {
  ui->ChangePhase(7);
  EXPECT_EQ(ui->currPhase, 7);
  EXPECT_TRUE(Errors().empty());
}

}  // namespace
}  // namespace combat_test
