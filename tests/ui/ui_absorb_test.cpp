// The HUD's absorb display with the real player's absorb field.
#include "ui/hud/ui_absorb.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/material.h"
#include "engine/ui_particle.h"

#include "tests/combat/run_fixture.h"

namespace combat_test {
namespace {

// Drives the absorb display by its static calls (ShowAp, ApCountUp, ApCountDown) and by a real
// absorb begun with a tap, then reads the text, slider, trigger counts and particle bursts. The
// number shown comes from the call, but the level counting up remembers comes from the AP in the
// player's field, so tests about phases set that AP first. SetUp wires the display by hand while
// it is inactive, then activates it and lets two frames pass.
struct UIAbsorbTest : RunFixture {
  engine::Animator* hintAnim = nullptr;
  engine::Animator* textAnim = nullptr;
  engine::Text* text = nullptr;
  engine::Slider* slider = nullptr;
  game::UIAbsorb* ui = nullptr;
  std::vector<engine::UIParticle*> particles;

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
    // Both lists are indexed by the phase itself: phase 1 takes red and blue. Three entries cover
    // phases 0 to 2, so phase 3 and above have no colours here.
    ui->fromColors = {engine::Color::white(), engine::Color::red(), engine::Color::green()};
    ui->toColors = {engine::Color::black(), engine::Color::blue(), engine::Color::yellow()};
    for (int i = 0; i < 3; ++i) {
      engine::GameObject* fx = e.CreateGameObject("Phase" + std::to_string(i + 1), &go->transform());
      fx->AddComponent<engine::RectTransform>();
      particles.push_back(fx->AddComponent<engine::UIParticle>());
      particles.back()->count = 5;
      // Effects are indexed by phase minus one: phase 1 plays entry 0 and phase 3 entry 2, while
      // phase 0 has none.
      ui->phaseParticles.emplace_back(particles.back());
    }
    go->SetActive(true);
    Steps(2);
  }
};

TEST_F(UIAbsorbTest, TheFirstApShowsPhaseOneAndRemembersLevelZero) {
  EXPECT_EQ(game::UIAbsorb::Instance(), ui);
  // -1 means that no level is remembered yet; ShowAp sets it to 0 even though the field holds no
  // AP here.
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
  // The field's own AP stays untouched, so no weapon is in reach and counting up replaces the 0
  // left by ShowAp with -1.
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
  // Reaching 0 takes a path of its own: the text becomes "1" at once, without the usual delay,
  // while currNum holds the real 0.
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
  // AbsorbTimer is the time already spent, so the slider runs from full to empty: a quarter of the
  // maximum spent gives 0.75.
  EXPECT_NEAR(slider->value, 1 - field->AbsorbTimer() / field->MaxAbsorbTime(), 1e-5f);
  ASSERT_TRUE(StepUntil([&] { return ui->isDanger; }, 400));
  EXPECT_EQ(hintAnim->TriggerCount("ShowDanger"), 1) << "no shot held";
  EXPECT_EQ(hintAnim->TriggerCount("ShowReady"), 0);
  EXPECT_TRUE(textAnim->GetBool("IsDanger"));
  // The warning state lasts, so another half second must not fire the trigger again.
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
  // 100 AP make one shot, which is enough to turn the warning from danger to ready.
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
  // The step with the press ends the absorb and clears the flag, so it is set again to let the
  // hint update once more.
  ui->isShowing = true;
  e.Step(kDt);
  // Only the second step lowers the time, by 10 / 60 s or about 0.167. Twenty more steps could
  // take off over 3 s, so the exact 0 below shows that the fall stops there.
  EXPECT_NEAR(ui->currTimer, shown - 10 * kDt, 1e-3f);
  Steps(20);
  EXPECT_EQ(ui->currTimer, 0);
}

TEST_F(UIAbsorbTest, PhasesOutsideTheColourListsAreKeptWithoutColours) {
  // 7 lies past the three colours and the three effects; the phase is stored all the same and no
  // error is logged.
  ui->ChangePhase(7);
  EXPECT_EQ(ui->currPhase, 7);
  EXPECT_TRUE(Errors().empty());
}

// The player's three counter weapons (100, 500 and 1000 AP) with the second
// and third unlocked: the AP after each step, what the display is told, and
// the phase and remembered level that follow.
TEST_F(UIAbsorbTest, PhasesStepUpOnlyWhenAStrongerCounterWeaponComesWithinReach) {
  // Weapon 0 needs no entry here: the 400 AP row below still reaches it.
  attack->combineCounterList.BaseValue({1, 2});
  enum Call { kShow, kUp, kDown };
  struct Step {
    int ap;
    Call call;
    int phase;
    int level;
    std::vector<int> plays;  // bursts of each phase effect so far
  };
  // A phase comes only when counting up finds a weapon above the remembered level, and it is that
  // weapon's index plus one. The 300 AP row leaves level 2 in place, so 500 AP straight after it
  // would give nothing. The 400 AP row lowers the level to 0, and this is why 500 AP then plays
  // phase 2 a second time.
  const std::vector<Step> steps = {
      {600, kShow, 1, 0, {1, 0, 0}},   // the first AP: phase 1 even with weapon 1 already in reach
      {700, kUp, 2, 1, {1, 1, 0}},     // weapon 1 above the remembered 0
      {800, kUp, 2, 1, {1, 1, 0}},     // the same weapon: no new phase
      {1200, kUp, 3, 2, {1, 1, 1}},    // weapon 2
      {300, kDown, 3, 2, {1, 1, 1}},   // counting down never changes the phase
      {400, kUp, 3, 0, {1, 1, 1}},     // weapon 0 is remembered, no phase
      {500, kUp, 2, 1, {1, 2, 1}},     // back up to weapon 1: its phase again
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    // Must come before the call, which looks up the weapon in reach from this value; the shots
    // passed give only the number, such as 12 for 1200 AP.
    field->currAp.Value(step.ap);
    const int shots = step.ap / 100;
    if (step.call == kShow) game::UIAbsorb::ShowAp(shots);
    if (step.call == kUp) game::UIAbsorb::ApCountUp(shots);
    if (step.call == kDown) game::UIAbsorb::ApCountDown(shots);
    EXPECT_EQ(ui->currPhase, step.phase) << "step " << i;
    EXPECT_EQ(ui->currLv, step.level) << "step " << i;
    for (size_t k = 0; k < particles.size(); ++k)
      EXPECT_EQ(particles[k]->playCount(), step.plays[k]) << "step " << i << ", effect " << k;
  }
  // No frame is stepped in the loop, so no particle of the first burst has had time to end.
  EXPECT_EQ(particles[1]->particleCount(), 10) << "two bursts of five, the first still flying";
}

TEST_F(UIAbsorbTest, PhaseColoursReachTheSliderMaterialAndTheCounterRamp) {
  auto material = std::make_unique<engine::Material>();
  // The fixture leaves sliderImage empty, so this is the one test in which a phase change has a
  // material to colour.
  ui->sliderImage = slider->gameObject().AddComponent<engine::Image>();
  ui->sliderImage->material = material.get();
  ui->ChangePhase(2);
  EXPECT_EQ(material->GetColor("_ColorFrom"), engine::Color::green());
  EXPECT_EQ(material->GetColor("_ColorTo"), engine::Color::yellow());
  EXPECT_EQ(ui->textColorTop, engine::Color::green());
  EXPECT_EQ(ui->textColorBottom, engine::Color::yellow());
  EXPECT_EQ(text->color, engine::Color::green());
  ui->ChangePhase(0);
  // Phase 2 has played entry 1 once. Phase 0 must add nothing, neither a burst of its own nor a
  // repeat of that one.
  EXPECT_EQ(particles[0]->playCount() + particles[1]->playCount(), 1) << "phase 0 plays nothing, phase 2 its own";
  EXPECT_EQ(particles[1]->playCount(), 1);
}

}  // namespace
}  // namespace combat_test
