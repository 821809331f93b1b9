// Touch steering with the real player: the aim point, the ramp, the snap,
// the tilt, and what a lifted finger does (also paused, disabled, and during
// a counter attack).
#include "combat/move_input.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/my_utils.h"
#include "tests/combat/run_fixture.h"

namespace combat_test {
namespace {

using engine::Vector2;
using engine::Vector3;

struct MoveInputTest : RunFixture {
  void SetUp() override { Steps(2); }
  Vector3 PlayerPos() const { return playerObject->transform().position(); }
  // Where the steering aims for a finger at `screen` (constant mode).
  Vector3 AimOf(Vector2 screen) const {
    // The aim lies 160 pixels above the finger, cut at the top of the screen: a finger at y 600
    // aims at 760, while one at 1919.5 would aim at 2079.5 and gets 1920.
    const float y = std::min(screen.y + 160, static_cast<float>(e.screenHeight()));
    return game::MyUtils::ScreenToWorldPointLockZ(*mainCam, {screen.x, y, 17}, 0);
  }
};

TEST_F(MoveInputTest, TheCharacterRunsToAPointAboveTheFingerAndStaysOnIt) {
  const Vector2 finger{700, 600};
  Press(finger);
  e.Step(kDt);
  e.Step(kDt);
  // This early step is the baseline for the ramp; the one taken ten frames later must be longer.
  const float firstStep = player->movementDelta.magnitude();
  EXPECT_GT(firstStep, 0);
  Steps(10);
  EXPECT_GT(player->movementDelta.magnitude(), firstStep) << "the speed ramps up";
  ASSERT_TRUE(StepUntil([&] { return player->isMovedToDst; }, 300));
  EXPECT_TRUE(engine::Approximately(PlayerPos(), AimOf(finger), 1e-4f));
  // Ten frames at 60 a second are about 0.17 s, past the 0.1 s of standing after which the ramp
  // timer is cleared.
  Steps(10);
  EXPECT_TRUE(engine::Approximately(PlayerPos(), AimOf(finger), 1e-4f));
  EXPECT_FLOAT_EQ(move->moveTimer, 0) << "after 0.1 s of standing the ramp starts over";
  EXPECT_GT(move->totalMovement, 0);
  Lift();
  // The lift is handled in the next frame, so the resets can be checked only after this step.
  e.Step(kDt);
  EXPECT_EQ(move->totalMovement, 0);
  EXPECT_FALSE(player->isMovedToDst);
  EXPECT_EQ(player->movementDelta, Vector3::zero());
}

TEST_F(MoveInputTest, AFingerAtTheTopAimsAtTheTopEdge) {
  const Vector2 finger{540, 1919.5f};
  Press(finger);
  ASSERT_TRUE(StepUntil([&] { return player->isMovedToDst; }, 600));
  const Vector3 top = game::MyUtils::ScreenToWorldPointLockZ(*mainCam, {540, 1920, 17}, 0);
  EXPECT_NEAR(PlayerPos().y, top.y, 1e-3f);
  // The camera looks at the plane from 17 units away, and the top edge is 30 degrees above its
  // axis, so the edge lies at about 17 * 0.577 = 9.81.
  EXPECT_NEAR(top.y, 17 * std::tan(30 * engine::mathf::Deg2Rad), 1e-3f);
}

TEST_F(MoveInputTest, TheBoundsKeepTheAimPointInside) {
  // The finger at 1800 would aim at the top edge, viewport height 1. The bound pulls that down to
  // 0.4, which is 768 of 1920 pixels.
  move->viewportBoundMax = {1, 0.4f};
  Press({540, 1800});
  ASSERT_TRUE(StepUntil([&] { return player->isMovedToDst; }, 600));
  EXPECT_NEAR(mainCam->WorldToViewportPoint(PlayerPos()).y, 0.4f, 1e-4f);
}

TEST_F(MoveInputTest, TheRelativeModeKeepsTheOffsetOfTheFirstPress) {
  move->controlType = game::EMoveControlType::OffsetFromTouch;
  const Vector2 start = ScreenOf(PlayerPos());
  const Vector2 finger{start.x + 100, start.y - 300};
  Press(finger);
  e.Step(kDt);
  // The offset is the player's screen position minus the finger's. The finger went down 100 to the
  // right of the player and 300 below it, which gives (-100, 300).
  EXPECT_NEAR(move->offsetFromTouchScreen.x, -100, 1e-2f);
  EXPECT_NEAR(move->offsetFromTouchScreen.y, 300, 1e-2f);
  const Vector2 later{finger.x - 200, finger.y + 100};
  MoveTo(later);
  Steps(120);
  EXPECT_EQ(player->movementDelta, Vector3::zero()) << "arrived";
  // The player moves by what the finger moved: the finger went 200 left and 100 up, so adding the
  // kept offset puts the player 200 left of and 100 above its start.
  const Vector2 now = ScreenOf(PlayerPos());
  EXPECT_NEAR(now.x, later.x - 100, 0.05f);
  EXPECT_NEAR(now.y, later.y + 300, 0.05f);
}

TEST_F(MoveInputTest, AShortStepSnapsAndIsTheWholeRemainingDistance) {
  const Vector2 finger{540, 800};
  const Vector3 aim = AimOf(finger);
  // The start is nearer to the aim point than one step, so the reported movement must be the
  // remaining -0.01 and not a full step past it.
  playerObject->transform().SetPosition(aim + Vector3{0.01f, 0, 0});
  Press(finger);
  e.Step(kDt);
  EXPECT_TRUE(player->isMovedToDst);
  EXPECT_TRUE(engine::Approximately(PlayerPos(), aim, 1e-5f));
  EXPECT_NEAR(player->movementDelta.x, -0.01f, 1e-4f);
  e.Step(kDt);
  EXPECT_EQ(player->movementDelta, Vector3::zero()) << "standing on the aim point";
}

TEST_F(MoveInputTest, ASidewaysRunTiltsAndTheLiftReturnsTheDirection) {
  Press({540, 700});
  e.Step(kDt);
  MoveTo({1000, 700});
  Steps(20);
  EXPECT_GT(move->currRotateAngle, 3);
  EXPECT_GT(player->animator->GetFloat("Direction"), 0.5f);
  MoveTo({80, 700});
  // The run to the left gets twice the frames because the tilt to the right has to be undone
  // before the sign can change.
  Steps(40);
  EXPECT_LT(move->currRotateAngle, 0);
  EXPECT_LT(player->animator->GetFloat("Direction"), -0.5f);
  Lift();
  Steps(90);
  EXPECT_NEAR(player->animator->GetFloat("Direction"), 0, 0.01f);
  EXPECT_EQ(move->currRotateAngle, 0);
}

TEST_F(MoveInputTest, AFirstPressEndsARunningSlowMotion) {
  // This routine never ends by itself, so an empty handle afterwards can only come from the press.
  // It does not touch the time scale either, which is why the test sets that by hand.
  gm->slowDownCoroutine = gm->StartCoroutine([]() -> engine::Routine {
    for (;;) co_await engine::NextFrame{};
  }());
  e.time().timeScale = 0.3f;
  Press(Centre());
  e.Step(kDt);
  EXPECT_FALSE(gm->slowDownCoroutine.has_value());
  EXPECT_FLOAT_EQ(e.time().timeScale, 1);
}

TEST_F(MoveInputTest, WhilePausedALiftedFingerResetsNothing) {
  Press({540, 1500});
  Steps(5);
  const float timer = move->moveTimer;
  const Vector3 delta = player->movementDelta;
  // With a timer of 0 the comparison after the lift would hold even if the pause had been ignored.
  ASSERT_GT(timer, 0);
  e.time().timeScale = 0;
  Lift();
  Steps(3);
  EXPECT_FLOAT_EQ(move->moveTimer, timer);
  EXPECT_EQ(player->movementDelta, delta);
  // The reset is put off, not lost: the first frame after the pause does it, although the finger
  // went up three frames earlier.
  e.time().timeScale = 1;
  e.Step(kDt);
  EXPECT_EQ(move->moveTimer, 0);
  EXPECT_EQ(player->movementDelta, Vector3::zero());
}

TEST_F(MoveInputTest, ADisabledButtonCountsItsTimersButDoesNotSteer) {
  move->SetEnabled(false);
  const Vector3 before = PlayerPos();
  Press({540, 1500});
  Steps(10);
  EXPECT_TRUE(move->IsPressed());
  EXPECT_GT(move->HoldTime(), 0.1f);
  EXPECT_EQ(PlayerPos(), before);
  // The finger is still down from before, so steering starts without a new press.
  move->SetEnabled(true);
  Steps(2);
  EXPECT_NE(PlayerPos(), before);
}

TEST_F(MoveInputTest, WithoutAPlayerNothingHappens) {
  gm->Player = nullptr;
  Press({540, 1500});
  Steps(5);
  Lift();
  Steps(5);
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// --- Absorbing from the button ---

TEST_F(MoveInputTest, LiftingAbsorbsFromThatFrameAndOnlyAfterALift) {
  Steps(30);
  EXPECT_FALSE(player->IsAbsorbing()) << "before any touch the finger was never lifted";
  Press(Centre());
  e.Step(kDt);
  EXPECT_FALSE(player->IsAbsorbing());
  Lift();
  e.Step(kDt);
  EXPECT_TRUE(move->WasPressed());
  EXPECT_TRUE(player->IsAbsorbing());
  EXPECT_TRUE(player->IsAbsorbing()) << "asking again in a frame gives the same answer";
  Steps(30);
  // The mark of the lift is gone by now while absorbing goes on, so absorbing must not depend on
  // the mark alone.
  EXPECT_FALSE(move->WasPressed());
  EXPECT_TRUE(player->IsAbsorbing()) << "it lasts while the finger stays up";
}

TEST_F(MoveInputTest, ALiftDuringACounterAttackAbsorbsOnlyWhenTheAttackEnds) {
  // The state is set by hand, so the test itself decides when the attack ends.
  attack->curAttackState = game::AttackState::CounterAttack;
  TapAndLift(Centre());
  EXPECT_FALSE(player->IsAbsorbing());
  Steps(30);  // long after the lift
  EXPECT_FALSE(player->IsAbsorbing());
  EXPECT_FALSE(field->absorbCol->enabled());
  attack->curAttackState = game::AttackState::NotAttacking;  // the attack ends
  // No touch changes in this frame; the end of the attack alone must start the absorbing and
  // switch the collider on.
  e.Step(kDt);
  EXPECT_TRUE(player->IsAbsorbing()) << "the finger is still up: at once";
  EXPECT_TRUE(field->absorbCol->enabled());
}

TEST_F(MoveInputTest, AnAttackEndingWithTheFingerDownDoesNotAbsorb) {
  attack->curAttackState = game::AttackState::CounterAttack;
  Press(Centre());
  Steps(3);
  // With the finger down, an attack ends in the normal attack and not in rest.
  attack->curAttackState = game::AttackState::NormalAttack;
  Steps(3);
  EXPECT_FALSE(player->IsAbsorbing());
}

}  // namespace
}  // namespace combat_test
