// The HUD's touch button: its timers, events, looks and its disabled and
// hidden states, driven by pointer events of the UI pass.
#include "ui/touch_button.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/msg_type.h"
#include "engine/engine.h"

namespace {

constexpr float kDt = 1.f / 60.f;

// A drag handler above the button (a scroll area, say).
class DragCatcher : public engine::Component, public engine::PointerHandler {
 public:
  // Claims the three drag events and handles them with the inherited methods. Its presence is
  // enough for a moving pointer to count as a drag.
  unsigned Handles() const override { return kBeginDrag | kDrag | kEndDrag; }
};

// Member order matters here: the canvas and the subscriptions are built from the engine, so they
// must come after it.
struct TouchButtonTest : ::testing::Test {
  // Before the engine: tearing the scene down releases a held button.
  std::vector<std::string> seen;
  engine::Engine e;
  engine::LogCapture log;
  engine::GameObject* canvas = e.CreateGameObject("Canvas");
  engine::GameObject* go = nullptr;
  engine::Image* image = nullptr;
  game::TouchButton* button = nullptr;
  // Destroyed before the engine, since members go in reverse order. Global events and the button's
  // own listeners write to the same vector, which lets a test check their order relative to each
  // other.
  engine::Subscription press = e.events().Subscribe<>(game::MsgType::TouchPress, [this] { seen.push_back("TouchPress"); });
  engine::Subscription release =
      e.events().Subscribe<>(game::MsgType::TouchRelease, [this] { seen.push_back("TouchRelease"); });

  // Anchors from 0 to 1 with no extra size stretch the button over the whole canvas, so the
  // pointer positions used below land on it.
  TouchButtonTest() {
    canvas->AddComponent<engine::Canvas>();
    go = e.CreateGameObject("Button", &canvas->transform());
    auto* rt = go->AddComponent<engine::RectTransform>();
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    rt->sizeDelta = {0, 0};
    image = go->AddComponent<engine::Image>();
    button = go->AddComponent<game::TouchButton>();
    button->useBuiltinSound = false;
    button->ButtonPressedFirstTime.AddListener([this] { seen.push_back("first"); });
    button->ButtonReleased.AddListener([this] { seen.push_back("released"); });
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) e.Step(kDt);
  }
  // Includes one frame, which counts towards hold times and per-frame events.
  void Down() {
    e.input().PointerDown(0, {500, 500});
    e.Step(kDt);
  }
  void Up() {
    e.input().PointerUp(0);
    e.Step(kDt);
  }
};

TEST_F(TouchButtonTest, TimersBeforeDuringAndAfterAPress) {
  EXPECT_EQ(button->ReleaseTime(), engine::mathf::Infinity);
  EXPECT_EQ(button->LastPressTime(), -1);
  e.input().PointerDown(0, {500, 500});
  e.Step(kDt);
  EXPECT_TRUE(button->IsPressed());
  // The press came in this frame's UI pass, before the frame step counted.
  EXPECT_NEAR(button->HoldTime(), 0.01f + kDt, 1e-6f);
  EXPECT_EQ(button->ReleaseTime(), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "TouchPress"}));
  Steps(9);
  EXPECT_NEAR(button->HoldTime(), 0.01f + 10 * kDt, 1e-5f);
  Up();
  EXPECT_EQ(button->HoldTime(), 0);
  EXPECT_NEAR(button->ReleaseTime(), kDt, 1e-6f);
  EXPECT_NEAR(button->LastPressTime(), 11 * kDt, 1e-5f);
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "TouchPress", "released", "TouchRelease"}));
}

TEST_F(TouchButtonTest, ThePressedEventFiresEveryFrameHeld) {
  int pressed = 0;
  button->ButtonPressed.AddListener([&] { ++pressed; });
  Down();
  Steps(4);
  Up();
  Steps(3);
  // One frame from Down and four held ones make five; the release frame and the three after it add
  // nothing.
  EXPECT_EQ(pressed, 5);
}

TEST_F(TouchButtonTest, TheEventFollowsThePressingPointer) {
  Down();
  e.input().PointerMove(0, {300, 700});
  e.Step(kDt);
  EXPECT_EQ(button->eventData.position, (engine::Vector2{300, 700}));
}

// The catcher sits on the canvas, the button's parent, and a move of 200 units starts a drag
// there. With needDragConflict set, the release then skips ButtonReleased but still sends
// TouchRelease and changes the sprite.
TEST_F(TouchButtonTest, AReleaseEndingADragKeepsItsLookButFiresNoReleased) {
  canvas->AddComponent<DragCatcher>();
  button->needDragConflict = true;
  button->releasedSprite = "up";
  Down();
  e.input().PointerMove(0, {700, 500});
  e.Step(kDt);
  seen.clear();
  Up();
  EXPECT_EQ(seen, (std::vector<std::string>{"TouchRelease"}));
  EXPECT_EQ(image->sprite, "up");
}

// While disabled but clickable, the button still takes the press colour, and the release returns
// it to disabledColor instead of its normal look. Without the flag, disabling also shuts the
// canvas group to input.
TEST_F(TouchButtonTest, ADisabledButtonThatStaysClickableTintsItsReleaseDisabled) {
  auto* group = go->AddComponent<engine::CanvasGroup>();
  button->usePressColor = true;
  button->pressedColor = {1, 0, 0, 1};
  button->isClickableForDisabledStat = true;
  button->SetEnabled(false);
  EXPECT_TRUE(group->interactable);
  EXPECT_TRUE(button->isButtonDisabled());
  Down();
  EXPECT_EQ(image->color, (engine::Color{1, 0, 0, 1}));
  Up();
  EXPECT_EQ(image->color, button->disabledColor);
  button->isClickableForDisabledStat = false;
  // Called again after the flag has changed, because the group's state is worked out when the
  // button is disabled.
  button->SetEnabled(false);
  EXPECT_FALSE(group->interactable);
  EXPECT_FALSE(group->blocksRaycasts);
  button->SetEnabled(true);
  EXPECT_TRUE(group->interactable);
}

TEST_F(TouchButtonTest, TheBuiltinAnimationPressesToNinetyPercent) {
  button->useBuiltinAnim = true;
  Down();
  Steps(10);
  // Eleven frames have passed since the press, enough for the shrink to have settled at its end
  // value.
  EXPECT_FLOAT_EQ(go->transform().localScale().x, 0.9f);
  Up();
  EXPECT_FLOAT_EQ(go->transform().localScale().x, 1);
}

TEST_F(TouchButtonTest, HidingWhilePressedReleasesNothing) {
  Down();
  seen.clear();
  button->Hide();
  EXPECT_FALSE(button->IsPressed());
  EXPECT_TRUE(seen.empty()) << "no ButtonReleased and no TouchRelease";
  EXPECT_FALSE(go->activeSelf());
  button->Show();
  EXPECT_TRUE(go->activeSelf());
  EXPECT_TRUE(button->enabled());
}

TEST_F(TouchButtonTest, DisablingTheComponentWhilePressedFiresReleasedOnly) {
  Down();
  seen.clear();
  const float hold = button->HoldTime();
  // The cast looks SetEnabled up in the base class and not in TouchButton, whose own SetEnabled
  // deals with the disabled look. This path fires ButtonReleased but no TouchRelease, and the hold
  // time stays at its last value.
  static_cast<engine::Component*>(button)->SetEnabled(false);
  EXPECT_FALSE(button->IsPressed());
  EXPECT_EQ(seen, (std::vector<std::string>{"released"}));
  EXPECT_EQ(button->HoldTime(), hold);
}

// The child fills the button and lies over it, so the pointer hits the child first. With
// isSelfOnly set, that press must not count for the parent.
TEST_F(TouchButtonTest, ASelfOnlyButtonIgnoresPressesOnItsChildren) {
  engine::GameObject* child = e.CreateGameObject("Child", &go->transform());
  auto* rt = child->AddComponent<engine::RectTransform>();
  rt->anchorMin = {0, 0};
  rt->anchorMax = {1, 1};
  rt->sizeDelta = {0, 0};
  child->AddComponent<engine::Image>();
  button->isSelfOnly = true;
  Down();
  EXPECT_FALSE(button->IsPressed());
}


TEST_F(TouchButtonTest, AnIdleButtonPopsOncePerIntervalUntilPressedOrDisabled) {
  engine::GameObject* holder = e.CreateGameObject("Bomb", &canvas->transform());
  // Kept inactive while it is put together, so that idlePopTransform is set and the icon is in
  // place before the button starts up.
  holder->SetActive(false);
  holder->AddComponent<engine::RectTransform>();
  auto* icon = e.CreateGameObject("Icon", &holder->transform())->AddComponent<engine::RectTransform>();
  icon->anchoredPosition = {10, 20};
  auto* idle = holder->AddComponent<game::TouchButton>();
  idle->useBuiltinSound = false;
  idle->idlePopTransform = icon;
  holder->SetActive(true);  // the resting place is taken at creation
  Steps(120);
  EXPECT_EQ(icon->anchoredPosition, (engine::Vector2{10, 20}));  // no pops unless asked
  idle->NeedIdlePop(true);
  // Each pop: 1 s idle, 0.15 s up by 15, 0.45 s back; idle time does not count meanwhile.
  int pops = 0;
  // A pop is counted when the icon rises past 20.5, and the next one can count only after it is
  // back at exactly 20. One pop spread over many frames therefore counts once.
  bool up = false;
  float highest = 20;
  for (int i = 0; i < 200; ++i) {  // 3.33 s
    e.Step(kDt);
    const float y = icon->anchoredPosition.y;
    highest = std::max(highest, y);
    if (!up && y > 20.5f) {
      up = true;
      ++pops;
    } else if (up && y == 20) {
      up = false;
    }
  }
  // A full cycle takes 1 + 0.15 + 0.45 = 1.6 s, so pops start at about 1.0 and 2.6 s. The third
  // would start at 4.2 s, after the 3.33 s of this loop.
  EXPECT_EQ(pops, 2);
  EXPECT_NEAR(highest, 35, 0.5f);
  // Disabled: the pop stops and the part goes back to rest at once.
  Steps(70);  // into the third pop
  ASSERT_GT(icon->anchoredPosition.y, 20.5f);
  idle->SetEnabled(false);
  e.Step(kDt);
  EXPECT_EQ(icon->anchoredPosition, (engine::Vector2{10, 20}));
  EXPECT_EQ(idle->idleTimer, 0);
  // Held, it rests too; with idlePopIgnoreStat it pops regardless.
  idle->SetEnabled(true);
  // Calls the handler directly, without the UI pass, and no release follows, so the button stays
  // held for the rest of the test.
  idle->PointerDown(nullptr);
  Steps(120);
  EXPECT_EQ(icon->anchoredPosition, (engine::Vector2{10, 20}));
  idle->IdlePopIgnoreStat(true);
  // 70 frames are about 1.17 s, just past the one second of idling and the 0.15 s rise.
  Steps(70);
  EXPECT_GT(icon->anchoredPosition.y, 20.5f);
}

}  // namespace
