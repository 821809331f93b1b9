/*
 * Drives Input through an Engine stepped at a fixed rate and checks what each frame shows of
 * touches, the mouse and keys. Tests script events under frame numbers or feed them directly, then
 * call Step, which polls the input before components update. Frames count from 1, so the first
 * Step delivers events scripted for frame 1. The last test uses an Input alone and polls it by
 * hand.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/input.h"

using engine::Engine;
using engine::Input;
using engine::TouchPhase;
using engine::Vector2;

namespace {

constexpr float kDt = 1.f / 60.f;

// What one frame showed of pointer 0: "-" (nothing), "down", "held", "up".
std::string Pointer0(const Input& in) {
  // The order matters: on the frame of a press GetMouseButton is true as well, so checking it
  // first would hide "down".
  if (in.GetMouseButtonDown(0)) return "down";
  if (in.GetMouseButtonUp(0)) return "up";
  if (in.GetMouseButton(0)) return "held";
  return "-";
}

struct InputTest : ::testing::Test {
  Engine engine;
  Input& input() { return engine.input(); }
  // Runs frames and notes pointer 0 in each.
  std::vector<std::string> Frames(int n) {
    std::vector<std::string> seen;
    for (int i = 0; i < n; ++i) {
      engine.Step(kDt);
      seen.push_back(Pointer0(input()));
    }
    return seen;
  }
};

TEST_F(InputTest, AScriptedPressIsHeldThenReleased) {
  input().script().Press(2, 0, {100, 200}).Release(5, 0, {110, 190});
  engine.Step(kDt);  // frame 1
  EXPECT_EQ(input().touchCount(), 0);
  engine.Step(kDt);  // frame 2
  ASSERT_EQ(input().touchCount(), 1);
  EXPECT_EQ(input().GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(input().GetTouch(0).position, (Vector2{100, 200}));
  EXPECT_TRUE(input().GetMouseButtonDown(0));
  EXPECT_TRUE(input().GetMouseButton(0));
  EXPECT_EQ(input().mousePosition(), (Vector2{100, 200}));
  engine.Step(kDt);  // frame 3
  EXPECT_EQ(input().GetTouch(0).phase, TouchPhase::Stationary);
  EXPECT_FALSE(input().GetMouseButtonDown(0));
  EXPECT_TRUE(input().GetMouseButton(0));
  // These are frames 4 to 6. The release of frame 5 shows for that one frame, and the mouse then
  // stays where the pointer was let go.
  EXPECT_EQ(Frames(3), (std::vector<std::string>{"held", "up", "-"}));
  EXPECT_EQ(input().touchCount(), 0);
  EXPECT_EQ(input().mousePosition(), (Vector2{110, 190}));
  EXPECT_EQ(input().script().pending(), 0u);
}

TEST_F(InputTest, ThePollRunsBeforeTheFramesUpdates) {
  // Notes the pointer from inside Update. If polling came after the updates, the press of frame 2
  // would first be seen in frame 3.
  struct Reader : engine::Component {
    std::vector<std::string>* seen = nullptr;
    void Update() override { seen->push_back(Pointer0(engine().input())); }
  };
  std::vector<std::string> seen;
  engine.CreateGameObject("reader")->AddComponent<Reader>()->seen = &seen;
  // Pressed on frame 2 and held for 2 frames, so the release falls on frame 4.
  input().script().Tap(2, 0, {5, 5}, 2);
  Frames(5);
  EXPECT_EQ(seen, (std::vector<std::string>{"-", "down", "held", "up", "-"}));
}

TEST_F(InputTest, NoTapIsLostInsideOneFrame) {
  // Press and release in the same frame, then again with a move between.
  input().script().Press(1, 0, {1, 1}).Release(1, 0, {1, 1});
  // A pointer shows one press or release per frame, and later events wait. The press lands on
  // frame 4, its release on frame 5 and the second press on frame 6, which leaves 7 and 8 as held.
  input().script().Press(4, 0, {2, 2}).Move(4, 0, {3, 3}).Release(4, 0).Press(4, 0, {9, 9});
  EXPECT_EQ(Frames(8), (std::vector<std::string>{"down", "up", "-", "down", "up", "down", "held", "held"}));
  EXPECT_EQ(input().GetTouch(0).pressPosition, (Vector2{9, 9}));
}

TEST_F(InputTest, DragsMoveTheTouchFrameByFrame) {
  // The drag spreads its way evenly over frames 2 to 4: from 10 to 30 in two steps gives x = 10,
  // 20 and 30. The press at 0 makes the first delta 10 too.
  input().script().Press(1, 0, {0, 0}).Drag(2, 4, 0, {10, 0}, {30, 0});
  engine.Step(kDt);
  EXPECT_EQ(input().GetTouch(0).deltaPosition, (Vector2{0, 0}));
  for (float x : {10.f, 20.f, 30.f}) {
    engine.Step(kDt);
    const engine::Touch& t = input().GetTouch(0);
    EXPECT_EQ(t.phase, TouchPhase::Moved);
    EXPECT_EQ(t.position, (Vector2{x, 0}));
    EXPECT_EQ(t.deltaPosition, (Vector2{10, 0}));
    EXPECT_EQ(t.pressPosition, (Vector2{0, 0}));
  }
  engine.Step(kDt);
  EXPECT_EQ(input().GetTouch(0).phase, TouchPhase::Stationary);
  EXPECT_EQ(input().GetTouch(0).deltaPosition, (Vector2{0, 0}));
}

TEST_F(InputTest, FingersAreTouchesInTheOrderTheyBegan) {
  // Finger 3 goes down before finger 0 in the same frame, so it gets index 0: the order of
  // pressing counts, not the id.
  input().script().Press(1, 3, {30, 0}).Press(1, 0, {0, 0}).Press(2, 1, {10, 0}).Cancel(3, 3).Release(3, 0);
  engine.Step(kDt);
  ASSERT_EQ(input().touchCount(), 2);
  EXPECT_EQ(input().GetTouch(0).fingerId, 3);
  EXPECT_EQ(input().GetTouch(1).fingerId, 0);
  engine.Step(kDt);
  ASSERT_EQ(input().touchCount(), 3);
  ASSERT_NE(input().FindTouch(1), nullptr);
  EXPECT_EQ(input().FindTouch(1)->position, (Vector2{10, 0}));
  EXPECT_EQ(input().FindTouch(7), nullptr);
  EXPECT_EQ(input().GetTouch(5).phase, TouchPhase::Ended) << "out of range reads as an ended touch";
  engine.Step(kDt);
  // Ended and cancelled touches stay listed for the frame in which they end. They are gone on the
  // next, when finger 1 moves up to index 0.
  EXPECT_EQ(input().FindTouch(3)->phase, TouchPhase::Canceled);
  EXPECT_EQ(input().FindTouch(0)->phase, TouchPhase::Ended);
  EXPECT_TRUE(input().GetMouseButtonUp(0));
  engine.Step(kDt);
  ASSERT_EQ(input().touchCount(), 1);
  EXPECT_EQ(input().GetTouch(0).fingerId, 1);
  // Finger 1 is still down, but button 0 follows pointer 0 alone.
  EXPECT_FALSE(input().GetMouseButton(0));
  EXPECT_FALSE(input().GetMouseButton(1)) << "only button 0 is a pointer";
}

TEST_F(InputTest, TheBackendFeedsEventsDirectly) {
  engine::LogCapture log;
  input().PointerMove(0, {4, 4});  // the mouse hovering
  engine.Step(kDt);
  EXPECT_EQ(input().mousePosition(), (Vector2{4, 4}));
  EXPECT_EQ(input().touchCount(), 0);
  input().PointerUp(0, {1, 1});  // not down: nothing
  // A negative id is refused with a warning and starts no touch.
  input().PointerDown(-2, {1, 1});
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "pointer -2"));
  input().PointerDown(0, {5, 5});
  engine.Step(kDt);
  input().PointerDown(0, {6, 6});  // already down: nothing
  engine.Step(kDt);
  EXPECT_EQ(Pointer0(input()), "held");
  // The ignored second press did not move the touch either; it still has the position of the
  // first.
  EXPECT_EQ(input().GetTouch(0).position, (Vector2{5, 5}));
}

TEST_F(InputTest, KeysArePressedHeldAndReleasedByName) {
  // Frame 3 releases "k" and presses "/" together, since different keys do not hold each other up.
  // The release of "/" follows its own press in the same frame and is put off to frame 4.
  input().script().KeyPress(1, "k").KeyRelease(3, "k").KeyPress(3, "/").KeyRelease(3, "/");
  engine.Step(kDt);
  EXPECT_TRUE(input().GetKeyDown("k"));
  EXPECT_TRUE(input().GetKey("k"));
  EXPECT_TRUE(input().anyKeyDown());
  engine.Step(kDt);
  EXPECT_FALSE(input().GetKeyDown("k"));
  EXPECT_TRUE(input().GetKey("k"));
  engine.Step(kDt);
  EXPECT_TRUE(input().GetKeyUp("k"));
  EXPECT_FALSE(input().GetKey("k"));
  EXPECT_TRUE(input().GetKeyDown("/"));
  engine.Step(kDt);
  EXPECT_TRUE(input().GetKeyUp("/")) << "the release in the same frame comes a frame later";
  EXPECT_FALSE(input().GetKey("K")) << "names are case sensitive";
}

TEST_F(InputTest, EventsForPassedFramesArriveAtTheNextPoll) {
  engine.Run(5, kDt);
  // Frame 2 is long past after five frames, so the press comes with the next poll, on frame 6,
  // instead of being lost.
  input().script().Press(2, 0, {7, 7});
  engine.Step(kDt);
  EXPECT_EQ(Pointer0(input()), "down");
  input().script().Clear();
  EXPECT_EQ(input().script().pending(), 0u);
}

TEST(InputSources, ASourceFeedsEveryPoll) {
  struct Every : engine::InputSource {
    // Writes the frame number into x, so the mouse position tells which poll fed it last.
    void Feed(Input& in, uint64_t frame) override { in.PointerMove(0, {static_cast<float>(frame), 0}); }
  };
  Input in;
  in.SetSource(std::make_unique<Every>());
  in.Poll(1);
  in.Poll(2);
  EXPECT_EQ(in.mousePosition(), (Vector2{2, 0}));
  // A null source takes the old one away. Poll 3 then has nothing to feed, and x stays at 2.
  in.SetSource(nullptr);
  in.Poll(3);
  EXPECT_EQ(in.mousePosition(), (Vector2{2, 0}));
}

}  // namespace
