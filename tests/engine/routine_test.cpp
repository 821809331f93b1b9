/*
 * Checks when coroutines started on a component resume and what ends them. StartCoroutine runs a
 * routine up to its first wait before returning; after that each Step resumes those whose wait is
 * over, in the order they were started. Routines report through references to a log or a flag
 * owned by the test, which have to outlive them. A routine ends by finishing, by throwing, by
 * being stopped, or when its component is destroyed or its object is deactivated.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"

using engine::Engine;
using engine::Routine;

namespace {

constexpr float kDt = 1.f / 60.f;

class Host : public engine::Component {};

struct RoutineTest : ::testing::Test {
  Engine engine;
  engine::GameObject* go = engine.CreateGameObject("Host");
  Host* host = go->AddComponent<Host>();
  std::vector<std::string> log;

  uint64_t Frame() const { return engine.time().frameCount; }
};

Routine Steps(std::vector<std::string>& log, const Engine& e) {
  log.push_back("first@" + std::to_string(e.time().frameCount));
  co_await engine::NextFrame();
  log.push_back("second@" + std::to_string(e.time().frameCount));
  co_await engine::NextFrame();
  log.push_back("third@" + std::to_string(e.time().frameCount));
}

TEST_F(RoutineTest, FirstStepRunsAtOnceThenOnceAFrame) {
  engine.Step(kDt);  // frame 1
  auto h = host->StartCoroutine(Steps(log, engine));
  EXPECT_EQ(log, (std::vector<std::string>{"first@1"}));
  EXPECT_TRUE(h.IsRunning());
  engine.Step(kDt);
  engine.Step(kDt);
  EXPECT_EQ(log, (std::vector<std::string>{"first@1", "second@2", "third@3"}));
  EXPECT_FALSE(h.IsRunning());
}

Routine WaitScaled(bool& done, float s) {
  co_await engine::WaitSeconds{s};
  done = true;
}
Routine WaitReal(bool& done, float s) {
  co_await engine::WaitRealSeconds{s};
  done = true;
}

TEST_F(RoutineTest, ScaledWaitsStopWhileTimeScaleIsZeroRealWaitsGoOn) {
  bool scaled = false, real = false;
  host->StartCoroutine(WaitScaled(scaled, 0.1f));
  host->StartCoroutine(WaitReal(real, 0.1f));
  engine.time().timeScale = 0;
  for (int i = 0; i < 30; ++i) engine.Step(kDt);
  EXPECT_FALSE(scaled);
  EXPECT_TRUE(real);
  engine.time().timeScale = 1;
  // Seven frames are about 0.117 s, over the 0.1 s wait; the 0.5 s of paused frames counted for
  // nothing.
  for (int i = 0; i < 7; ++i) engine.Step(kDt);
  EXPECT_TRUE(scaled);
}

Routine Child(std::vector<std::string>& log) {
  log.push_back("child start");
  co_await engine::NextFrame();
  log.push_back("child end");
}
Routine Parent(std::vector<std::string>& log) {
  log.push_back("parent start");
  co_await Child(log);
  log.push_back("parent after child");
  co_await Child(log);
  log.push_back("parent end");
}

TEST_F(RoutineTest, AwaitingARoutineContinuesTheMomentItEnds) {
  host->StartCoroutine(Parent(log));
  EXPECT_EQ(log, (std::vector<std::string>{"parent start", "child start"}));
  // This one Step ends the first child, resumes the parent and starts the second child, so no
  // frame is lost between them.
  engine.Step(kDt);
  EXPECT_EQ(log, (std::vector<std::string>{"parent start", "child start", "child end", "parent after child",
                                           "child start"}));
  engine.Step(kDt);
  EXPECT_EQ(log.back(), "parent end");
}

TEST_F(RoutineTest, DeactivatingOrDestroyingTheHostEndsRoutinesSilently) {
  bool done = false;
  auto h = host->StartCoroutine(WaitScaled(done, 0.05f));
  go->SetActive(false);
  EXPECT_FALSE(h.IsRunning());
  go->SetActive(true);
  // Reactivating does not revive the routine: ten frames are about 0.167 s, well past the 0.05 s
  // wait.
  for (int i = 0; i < 10; ++i) engine.Step(kDt);
  EXPECT_FALSE(done);

  auto h2 = host->StartCoroutine(WaitScaled(done, 0.05f));
  engine.Destroy(go);
  engine.Step(kDt);
  EXPECT_FALSE(h2.IsRunning());
  for (int i = 0; i < 10; ++i) engine.Step(kDt);
  EXPECT_FALSE(done);
}

// Runs until stopped. name is taken by value because callers pass temporaries, and a reference
// would dangle after the first wait.
Routine Ticker(std::vector<std::string>& log, std::string name) {
  for (;;) {
    log.push_back(name);
    co_await engine::NextFrame();
  }
}

Routine AwaitsTicker(std::vector<std::string>& log, std::string name) { co_await Ticker(log, name + ".child"); }

TEST_F(RoutineTest, DestroyingAComponentEndsOnlyItsRoutinesAndTheOthersKeepTheirOrder) {
  Host* other = go->AddComponent<Host>();
  host->StartCoroutine(Ticker(log, "a"));
  other->StartCoroutine(Ticker(log, "b"));
  host->StartCoroutine(AwaitsTicker(log, "c"));
  other->StartCoroutine(Ticker(log, "d"));
  // Drops the entries written at start, leaving the order within one frame: by start, across both
  // components.
  log.clear();
  engine.Step(kDt);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c.child", "d"}));
  engine.Destroy(host);
  engine.Step(kDt);  // the component goes at the end of this frame
  log.clear();
  engine.Step(kDt);
  // e logs at once, after this frame's b and d, then takes its turn behind them in the next Step.
  other->StartCoroutine(Ticker(log, "e"));
  engine.Step(kDt);
  EXPECT_EQ(log, (std::vector<std::string>{"b", "d", "e", "b", "d", "e"}));
  EXPECT_EQ(engine.routines().RunningCount(), 3u);
  other->StopAllCoroutines();
  EXPECT_EQ(engine.routines().RunningCount(), 0u);
}

TEST_F(RoutineTest, DisablingOnlyTheComponentKeepsItsRoutines) {
  bool done = false;
  host->StartCoroutine(WaitScaled(done, 0.05f));
  host->SetEnabled(false);
  for (int i = 0; i < 5; ++i) engine.Step(kDt);
  EXPECT_TRUE(done);
}

Routine StopsItsOwnHost(engine::GameObject* go, bool& after) {
  co_await engine::NextFrame();
  go->SetActive(false);  // ends this very routine
  // A running coroutine cannot be destroyed until it suspends, so the end takes hold here; without
  // this wait, after would be set in the same run.
  co_await engine::NextFrame();
  after = true;
}

TEST_F(RoutineTest, RoutineThatDeactivatesItsHostEndsSafely) {
  bool after = false;
  host->StartCoroutine(StopsItsOwnHost(go, after));
  for (int i = 0; i < 5; ++i) engine.Step(kDt);
  EXPECT_FALSE(after);
  EXPECT_EQ(engine.routines().RunningCount(), 0u);
}

Routine Until(std::function<bool()> cond, uint64_t& at, const Engine& e) {
  engine::WaitUntil wait{std::move(cond)};  // a named local, see WaitUntil
  co_await wait;
  at = e.time().frameCount;
}

TEST_F(RoutineTest, WaitUntilAndAsyncOperations) {
  int counter = 0;
  uint64_t at = 0;
  // The condition is called once in each of frames 1, 2 and 3 and not at the start, which would
  // have brought the counter to 3 in frame 2.
  host->StartCoroutine(Until([&] { return ++counter >= 3; }, at, engine));
  for (int i = 0; i < 5; ++i) engine.Step(kDt);
  EXPECT_EQ(at, 3u);

  auto op = std::make_shared<engine::AsyncOperation>();
  bool done = false;
  // Captures nothing: the lambda is a temporary gone after this statement, and a resumed routine
  // would read dead captures. Parameters are kept in the coroutine's own frame.
  host->StartCoroutine([](std::shared_ptr<engine::AsyncOperation> op, bool& done) -> Routine {
    co_await op;
    done = true;
  }(op, done));
  engine.Step(kDt);
  EXPECT_FALSE(done);
  op->Complete();
  engine.Step(kDt);
  EXPECT_TRUE(done);
}

Routine Throws() {
  // Puts the throw inside a later Step, not inside StartCoroutine.
  co_await engine::NextFrame();
  throw std::runtime_error("boom");
}

TEST_F(RoutineTest, ExceptionIsLoggedAndEndsTheRoutine) {
  engine::LogCapture capture;
  auto h = host->StartCoroutine(Throws());
  engine.Step(kDt);
  EXPECT_FALSE(h.IsRunning());
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "boom"));
}

TEST_F(RoutineTest, StartOnInactiveHostRunsNothing) {
  engine::LogCapture capture;
  go->SetActive(false);
  auto h = host->StartCoroutine(Steps(log, engine));
  EXPECT_FALSE(h.IsRunning());
  EXPECT_TRUE(log.empty());
}

TEST_F(RoutineTest, StopCoroutineStopsAnAwaitedChildToo) {
  auto h = host->StartCoroutine(Parent(log));
  // The parent is waiting inside its child here; were the child left running, the next Step would
  // log "child end".
  host->StopCoroutine(h);
  engine.Step(kDt);
  engine.Step(kDt);
  EXPECT_EQ(log, (std::vector<std::string>{"parent start", "child start"}));
  EXPECT_EQ(engine.routines().RunningCount(), 0u);
}

}  // namespace
