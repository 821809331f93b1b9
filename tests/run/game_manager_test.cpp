/*
 * Checks how pauses and slow motion set the engine's time scale and the fixed step that goes with
 * it. Each test gets a new engine with one manager, calls the manager, advances the engine in
 * frames of 1/60 second and reads both values back. Slow motion ends only as frames are stepped,
 * and its duration is counted in unscaled time, so 60 frames are one second at any scale. A curve
 * slow motion is represented by an endless coroutine stored in the manager, which the stop call
 * has to end.
 */
#include "run/game_manager.h"

#include <gtest/gtest.h>

#include "engine/engine.h"

namespace {

constexpr float kDt = 1.f / 60.f;

// Counts physics steps, which need not match the frames: how many run depends on the scaled time
// and the fixed step.
struct FixedCounter : engine::Component {
  int steps = 0;
  void FixedUpdate() override { ++steps; }
};

struct GameManagerTest : ::testing::Test {
  engine::Engine e;
  // The engine must stay declared before this member, whose initializer already uses it.
  game::GameManager* gm = e.CreateGameObject("GameManager")->AddComponent<game::GameManager>();

  float scale() const { return e.time().timeScale; }
  float fixedStep() const { return e.time().fixedDeltaTime; }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) e.Step(kDt);
  }
};

TEST_F(GameManagerTest, PausingTwiceAndUnpausingOnceLeavesTheGameUnpaused) {
  gm->Pause();
  EXPECT_TRUE(gm->Paused);
  EXPECT_EQ(scale(), 0);
  // A pause sets only the scale to 0; the fixed step keeps its default.
  EXPECT_FLOAT_EQ(fixedStep(), gm->defaultFixedTimestep);
  gm->Pause();
  gm->UnPause();
  EXPECT_FALSE(gm->Paused);
  EXPECT_EQ(scale(), 1);
}

TEST_F(GameManagerTest, UnpauseWithoutAPauseResetsTheTimeScale) {
  e.time().timeScale = 0.4f;
  gm->UnPause();
  EXPECT_EQ(scale(), game::GameManager::timeBase);
  EXPECT_FLOAT_EQ(fixedStep(), game::GameManager::timeBase * gm->defaultFixedTimestep);
}

TEST_F(GameManagerTest, PlainSlowDownHoldsForItsUnscaledDurationThenSnapsBack) {
  gm->SlowDown(0.2f, 1);
  EXPECT_FLOAT_EQ(scale(), 0.2f);
  EXPECT_FLOAT_EQ(fixedStep(), 0.2f * gm->defaultFixedTimestep);  // the fixed step follows
  Steps(30);
  EXPECT_FLOAT_EQ(scale(), 0.2f);
  // 30 + 31 is one frame more than the 60 of the duration, which leaves room for rounding in the
  // timer.
  Steps(31);
  EXPECT_EQ(scale(), 1);
  EXPECT_FLOAT_EQ(fixedStep(), gm->defaultFixedTimestep);
  EXPECT_EQ(gm->slowdownTimer, 0);
}

TEST_F(GameManagerTest, APauseDuringASlowDownEndsIt) {
  gm->SlowDown(0.2f, 1);
  Steps(30);  // half a second of unscaled time
  gm->Pause();
  gm->UnPause();
  EXPECT_EQ(scale(), 1);
  Steps(60);
  EXPECT_EQ(scale(), 1);
}

TEST_F(GameManagerTest, EasingSlowDownEasesBackTowardsOne) {
  gm->SlowDownEx(0.2f, 2);
  EXPECT_FLOAT_EQ(scale(), 0.2f);
  Steps(60);
  // One of two seconds has passed, and the easing is linear: 0.2 + 0.8 × 0.5 = 0.6.
  EXPECT_NEAR(scale(), 0.6f, 1e-4f);
  EXPECT_FLOAT_EQ(fixedStep(), 0.2f * gm->defaultFixedTimestep);  // not updated while easing
  Steps(61);
  EXPECT_EQ(scale(), 1);
  EXPECT_FLOAT_EQ(fixedStep(), gm->defaultFixedTimestep);
}

// With the fixed step following the time scale, physics takes the same
// number of steps per real second at any scale.
TEST_F(GameManagerTest, FixedStepsPerRealSecondStayTheSameInSlowMotion) {
  gm->defaultFixedTimestep = 1.f / 60.f;
  gm->ResetTimeScale();
  auto* counter = e.CreateGameObject("Counter")->AddComponent<FixedCounter>();
  Steps(60);
  const int normal = counter->steps;
  counter->steps = 0;
  gm->SlowDown(0.25f, 10);
  Steps(60);
  // Scale and fixed step shrink by the same factor, so a frame still covers about one physics
  // step. With an unchanged fixed step, 60 frames at 0.25 would give only about 15.
  EXPECT_NEAR(counter->steps, normal, 1);
  gm->Pause();
  counter->steps = 0;
  Steps(60);
  EXPECT_EQ(counter->steps, 0);
}

TEST_F(GameManagerTest, DegenerateSlowDownsLeaveADefinedTimeScale) {
  gm->SlowDown(0.2f, 0);  // no duration: no slow motion
  EXPECT_EQ(scale(), 1);
  gm->SlowDownEx(0.5f, -3);
  EXPECT_EQ(scale(), 1);
  gm->SlowDown(-2, 1);  // time never runs backwards
  // The negative scale is raised to 0 and the fixed step follows it, unlike in a pause. The
  // duration still runs out, since it does not depend on the scale.
  EXPECT_EQ(scale(), 0);
  EXPECT_EQ(fixedStep(), 0);
  Steps(61);
  EXPECT_EQ(scale(), 1);
}

TEST_F(GameManagerTest, StopSlowDownCoroutineActsOnlyOnARunningCurveSlowMotion) {
  gm->SlowDown(0.5f, 5);
  gm->StopSlowDownCoroutine();
  EXPECT_FLOAT_EQ(scale(), 0.5f);  // no curve slow motion: nothing

  int resumed = 0;
  // The counter is passed as a parameter, not captured: the lambda object is gone after this
  // statement, while the parameters live on in the coroutine's frame.
  gm->slowDownCoroutine = gm->StartCoroutine([](int& n) -> engine::Routine {
    for (;;) {
      co_await engine::NextFrame();
      ++n;
    }
  }(resumed));
  Steps(2);
  gm->StopSlowDownCoroutine();
  EXPECT_FALSE(gm->slowDownCoroutine.has_value());
  EXPECT_EQ(scale(), 1);
  const int before = resumed;
  Steps(3);
  EXPECT_EQ(resumed, before);
}

TEST_F(GameManagerTest, StoppingTheCurveSlowMotionClearsTheDimmerAndTheGlow) {
  auto* dimmer = e.CreateGameObject("BlackScreen")->AddComponent<engine::SpriteRenderer>();
  auto* glow = e.CreateGameObject("PlayerGlow")->AddComponent<engine::SpriteRenderer>();
  dimmer->color = {0.1f, 0.2f, 0.3f, 0.25f};
  glow->color = {1, 0.5f, 0, 0.5f};
  gm->blackScreen = dimmer;
  gm->playerGlow = glow;

  gm->StopSlowDownCoroutine();  // none runs: the overlays keep their alpha
  EXPECT_FLOAT_EQ(dimmer->color.a, 0.25f);

  // The routine never touches the overlays, so a changed alpha can come only from the stop.
  gm->slowDownCoroutine = gm->StartCoroutine([]() -> engine::Routine {
    for (;;) co_await engine::NextFrame();
  }());
  gm->StopSlowDownCoroutine();
  EXPECT_EQ(dimmer->color.a, 0);
  EXPECT_EQ(glow->color.a, 0);
  // Only the alpha is cleared; the colour channels keep their values.
  EXPECT_FLOAT_EQ(dimmer->color.b, 0.3f);
  EXPECT_FLOAT_EQ(glow->color.r, 1);

  gm->playerGlow = nullptr;  // a missing overlay is skipped
  gm->slowDownCoroutine = gm->StartCoroutine([]() -> engine::Routine {
    for (;;) co_await engine::NextFrame();
  }());
  gm->StopSlowDownCoroutine();
  EXPECT_EQ(scale(), 1);
}

TEST_F(GameManagerTest, TestFlagCountsOnlyInTheEditor) {
  EXPECT_FALSE(gm->TestFlag());
  gm->testFlag = true;
  EXPECT_FALSE(gm->TestFlag());
  e.SetEditor(true);
  EXPECT_TRUE(gm->TestFlag());
}

}  // namespace
