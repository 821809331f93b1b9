/*
 * Checks when the delayed callbacks of MyUtils fire and what cancels them. A delay of zero or less
 * calls back inside Invoke; a longer one waits on a host component and ends with it. The fixture's
 * callback counts into calls, and tests step the engine to see in which frame the count changes.
 */
#include "core/my_utils.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "run/game_manager.h"

namespace {

constexpr float kDt = 1.f / 60.f;

struct DelayedCallTest : ::testing::Test {
  engine::Engine e;
  // The members initialise in declaration order: the object needs the engine, and the host needs
  // the object.
  engine::GameObject* hostObject = e.CreateGameObject("Host");
  engine::Component* host = hostObject->AddComponent<game::QuickSceneManager>();
  int calls = 0;
  game::MyUtils::DelayCallback cb = [this] { ++calls; };

  // Steps until the call fired; returns the frame number after the request.
  int FramesUntilCalled(int limit) {
    // The count must be 0 on entry; a leftover call would make this return 1 after the first step.
    for (int i = 1; i <= limit; ++i) {
      e.Step(kDt);
      if (calls > 0) return i;
    }
    return -1;
  }
};

TEST_F(DelayedCallTest, ZeroDelayCallsBackAtOnceWithoutHandle) {
  auto h = game::MyUtils::Invoke(0, cb);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(h.IsRunning());
  game::MyUtils::DelayInvoke(host, -1, cb);
  EXPECT_EQ(calls, 2);
}

TEST_F(DelayedCallTest, PositiveDelayFiresOnALaterFrameNeverTheRequestFrame) {
  e.Step(kDt);
  auto h = game::MyUtils::Invoke(0.1f, cb, host);
  EXPECT_TRUE(h.IsRunning());
  EXPECT_EQ(calls, 0);
  int frame = FramesUntilCalled(20);
  // 0.1 s is six frames of 1/60, but rounding in the summed time may push the call to the seventh.
  EXPECT_TRUE(frame == 6 || frame == 7) << frame;
  EXPECT_EQ(calls, 1);
}

TEST_F(DelayedCallTest, ScaledCallWaitsWhileTimeScaleIsZeroUnscaledDoesNot) {
  int real = 0;
  game::MyUtils::Invoke(0.1f, cb, host);
  game::MyUtils::Invoke(0.1f, [&] { ++real; }, host, true);
  e.time().timeScale = 0;
  for (int i = 0; i < 60; ++i) e.Step(kDt);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(real, 1);
  e.time().timeScale = 1;
  EXPECT_GT(FramesUntilCalled(10), 0);
}

TEST_F(DelayedCallTest, DeactivatedOrDestroyedHostDropsTheCall) {
  game::MyUtils::Invoke(0.05f, cb, host);
  // Switching the host off cancels the call for good; switching it on again does not bring it
  // back. The second call is dropped by destroying the host.
  hostObject->SetActive(false);
  hostObject->SetActive(true);
  game::MyUtils::Invoke(0.05f, cb, host);
  e.Destroy(hostObject);
  for (int i = 0; i < 30; ++i) e.Step(kDt);
  EXPECT_EQ(calls, 0);
}

TEST_F(DelayedCallTest, CallsWithoutHostRunOnTheGameManagerAndEndWithItsScene) {
  engine::LogCapture capture;
  auto none = game::MyUtils::Invoke(0.05f, cb);
  EXPECT_FALSE(none.IsRunning());  // outside a run there is no host
  EXPECT_EQ(capture.Count(engine::LogLevel::Error), 1u);

  e.CreateGameObject("GameManager")->AddComponent<game::GameManager>();
  game::MyUtils::Invoke(0.05f, cb);
  EXPECT_GT(FramesUntilCalled(10), 0);

  calls = 0;
  game::MyUtils::Invoke(0.05f, cb);
  // Loading a scene removes the GameManager that hosts the call, so the pending call goes with it.
  e.LoadScene("Menu");
  for (int i = 0; i < 10; ++i) e.Step(kDt);
  EXPECT_EQ(calls, 0);
}

TEST_F(DelayedCallTest, ConditionalCallWithZeroDelayWaitsForTheCondition) {
  int frames = 0;
  // Zero delay does not fire at once here, unlike Invoke. The condition is asked once per frame,
  // fails nine times, passes on the tenth and is not asked again, so frames stays at 10.
  game::MyUtils::InvokeWithCondition(host, 0, cb, [&] { return ++frames >= 10; });
  for (int i = 0; i < 20; ++i) e.Step(kDt);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(frames, 10);
}

TEST_F(DelayedCallTest, ConditionalTimerAdvancesOnlyInFramesTheConditionAllows) {
  bool open = false;
  game::MyUtils::InvokeWithCondition(host, 0.05f, cb, [&] { return open; });
  for (int i = 0; i < 30; ++i) e.Step(kDt);
  EXPECT_EQ(calls, 0);
  open = true;
  EXPECT_EQ(FramesUntilCalled(10), 3);  // three frames of 1/60 reach 0.05
}

}  // namespace
