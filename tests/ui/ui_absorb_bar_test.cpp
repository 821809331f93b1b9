// The absorb bar of the player's template on the real player.
#include "ui/hud/ui_absorb_bar.h"

#include <gtest/gtest.h>

#include "tests/combat/run_fixture.h"

namespace combat_test {
namespace {

struct UIAbsorbBarTest : RunFixture {
  game::UIAbsorbBar* bar = nullptr;

  // The bar is part of the player's template, so it is found among the children. The two frames
  // let it find its owner and draw its first values before a test reads them.
  void SetUp() override {
    bar = playerObject->GetComponentInChildren<game::UIAbsorbBar>();
    ASSERT_NE(bar, nullptr);
    Steps(2);
  }
  // The fill is shown by the bar's horizontal scale: 1 is full, 0 is empty.
  float Fill() const { return bar->currBar->transform().localScale().x; }
  engine::Color FillColor() const { return bar->currBarSr->color; }
  const std::string& Label() const { return bar->currText->text; }
};

TEST_F(UIAbsorbBarTest, TheTemplateBarReadsItsPlayersAbsorbTimeLeft) {
  EXPECT_EQ(bar->owner.get(), field) << "found through the parents";
  EXPECT_FLOAT_EQ(Fill(), 1);
  EXPECT_EQ(Label(), bar->absorbingStr);
  EXPECT_FALSE(bar->absorbingStr.empty());
  TapAndLift(Centre());
  Steps(90);
  // The bar shows what is left, so it runs from 1 down to 0 as the timer climbs to its maximum.
  const float left = 1 - field->AbsorbTimer() / field->MaxAbsorbTime();
  ASSERT_LT(left, 0.8f);
  EXPECT_NEAR(Fill(), left, 1e-5f);
  EXPECT_EQ(FillColor(), bar->fillColorGradient.Evaluate(Fill()));
  EXPECT_NE(FillColor(), bar->fillColorGradient.Evaluate(1)) << "the colour moves along the gradient";
  EXPECT_EQ(Label(), bar->absorbingStr);
  ASSERT_TRUE(StepUntil([&] { return field->AbsorbTimer() >= field->MaxAbsorbTime(); }, 400));
  // A further frame lets the bar take over the timer's final value.
  e.Step(kDt);
  EXPECT_EQ(Fill(), 0);
  EXPECT_EQ(Label(), bar->absorbEndStr);
  EXPECT_EQ(FillColor(), bar->fillColorGradient.Evaluate(0));
  EXPECT_TRUE(Errors().empty());
}

// At 10 s per second the shown value loses 1/6 s in each frame. Twenty more frames take off up to
// 3.3 s, which covers the roughly two seconds built up here, and the value must stop at exactly 0
// without going below.
TEST_F(UIAbsorbBarTest, WhenAbsorbingStopsTheShownTimeFallsBackAtTenSecondsPerSecond) {
  TapAndLift(Centre());
  Steps(120);
  const float shown = bar->currValue;
  ASSERT_GT(shown, 1.5f);
  Press(Centre());
  e.Step(kDt);
  ASSERT_FALSE(field->IsAbsorbing());
  EXPECT_NEAR(bar->currValue, shown - 10 * kDt, 1e-3f);
  EXPECT_NEAR(Fill(), 1 - bar->currValue / field->MaxAbsorbTime(), 1e-5f);
  Steps(20);
  EXPECT_EQ(bar->currValue, 0);
  EXPECT_FLOAT_EQ(Fill(), 1);
}

// Grey and the counter label take the place of the gradient and the absorbing label during the
// counter attack, and the usual label is back one frame after it ends.
TEST_F(UIAbsorbBarTest, DuringACounterAttackTheBarIsGreyAndSaysCounter) {
  TapAndLift(Centre());
  Steps(30);
  field->AddAp(300);
  Press(Centre());
  e.Step(kDt);
  e.Step(kDt);
  ASSERT_TRUE(attack->IsCounterShooting());
  EXPECT_EQ(FillColor(), engine::Color::gray());
  EXPECT_EQ(Label(), bar->counterStr);
  EXPECT_LT(Fill(), 1) << "the timer keeps its value while counter-shooting";
  ASSERT_TRUE(StepUntil([&] { return !attack->IsCounterShooting(); }, 600));
  e.Step(kDt);
  EXPECT_EQ(Label(), bar->absorbingStr);
}

TEST_F(UIAbsorbBarTest, TheOwnerIsKeptAndTheLabelSitsOverTheBar) {
  engine::GameObject* other = e.CreateGameObject("Other");
  auto* otherField = other->AddComponent<game::AbsorbBehaviour>();
  // An owner is already set, so this call must change nothing.
  bar->SetOwner(otherField);
  EXPECT_EQ(bar->owner.get(), field);
  // Viewport coordinates run from 0 to 1 and are scaled by the screen size to compare with the
  // label's centre, within half a pixel.
  const engine::Vector3 viewport = mainCam->WorldToViewportPoint(bar->currText->transform().position());
  const engine::Rect r = bar->currText->rectTransform()->ScreenRect();
  EXPECT_NEAR(r.x + r.width / 2, viewport.x * static_cast<float>(e.screenWidth()), 0.5f);
  EXPECT_NEAR(r.y + r.height / 2, viewport.y * static_cast<float>(e.screenHeight()), 0.5f);
}

}  // namespace
}  // namespace combat_test
