// The scroll view: drags with inertia and elastic or clamped ends, snapping
// to pages, the mouse wheel, and buttons inside it (a drag scrolls, a tap
// clicks), all from scripted input.
#include "engine/ui_scroll.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine.h"
#include "engine/input.h"

namespace engine {
namespace {

constexpr float kDt = 1.f / 60;

class ScrollTest : public ::testing::Test {
 protected:
  ScrollTest() {
    engine_.SetScreenSize(1080, 1920);
    GameObject* canvas = engine_.CreateGameObject("Canvas");
    canvas->AddComponent<Canvas>();  // 1080 x 1920: canvas units are pixels
    GameObject* view = engine_.CreateGameObject("View", &canvas->transform());
    auto* vr = view->AddComponent<RectTransform>();
    vr->sizeDelta = {600, 800};  // centred: x 240..840, y 560..1360
    view->AddComponent<Image>();
    view->AddComponent<RectMask>();
    scroll_ = view->AddComponent<ScrollRect>();
    GameObject* content = engine_.CreateGameObject("Content", &view->transform());
    content_ = content->AddComponent<RectTransform>();
    content_->anchorMin = content_->anchorMax = content_->pivot = {0.5f, 1};
    content_->sizeDelta = {600, 2000};
    scroll_->content = content_;
    scroll_->horizontal = false;
    for (int i = 0; i < 20; ++i) {
      GameObject* row = engine_.CreateGameObject("Row" + std::to_string(i), &content->transform());
      auto* rt = row->AddComponent<RectTransform>();
      rt->anchorMin = rt->anchorMax = rt->pivot = {0.5f, 1};
      rt->anchoredPosition = {0, -100.f * static_cast<float>(i)};
      rt->sizeDelta = {600, 100};
      row->AddComponent<Image>();
      auto* b = row->AddComponent<Button>();
      b->onClick.AddListener([this, i] { clicks_.push_back(i); });
    }
  }
  uint64_t Now() const { return engine_.time().frameCount + 1; }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine_.Step(kDt);
  }
  // Presses at from, moves to `to` over `frames` frames, holds `hold`
  // frames, releases; returns the frame of the release.
  uint64_t Drag(Vector2 from, Vector2 to, int frames, int hold = 0) {
    uint64_t f = Now();
    ScriptedInput& s = engine_.input().script();
    s.Press(f, 0, from).Drag(f + 1, f + static_cast<uint64_t>(frames), 0, from, to);
    uint64_t release = f + static_cast<uint64_t>(frames + hold) + 1;
    s.Release(release, 0, to);
    return release;
  }
  float Y() const { return content_->anchoredPosition.y; }
  float X() const { return content_->anchoredPosition.x; }

  Engine engine_;
  ScrollRect* scroll_ = nullptr;
  RectTransform* content_ = nullptr;
  std::vector<int> clicks_;
};

TEST_F(ScrollTest, ADragScrollsAndTheContentCoastsToAStopWithinBounds) {
  Drag({540, 700}, {540, 1000}, 10);  // up 300 in a sixth of a second
  Frames(11);
  const float atRelease = Y();
  EXPECT_NEAR(atRelease, 300, 1);
  Frames(10);
  EXPECT_GT(Y(), atRelease + 50) << "inertia carries it on";
  Frames(400);
  EXPECT_EQ(scroll_->velocity.y, 0) << "it slows to a stop";
  EXPECT_LE(Y(), 1200.01f) << "never past the last row for good";
  EXPECT_TRUE(clicks_.empty()) << "the drag began on a row's button but does not click it";
}

TEST_F(ScrollTest, ElasticEndsPullWithResistanceAndSpringBack) {
  Drag({540, 1000}, {540, 800}, 10, 5);  // down 200 at the top
  Frames(15);
  // The pull shown: (1 - 1 / (200 * 0.55 / 800 + 1)) * 800 = 96.7.
  EXPECT_NEAR(Y(), -96.7f, 0.5f);
  Frames(2);
  Frames(60);
  EXPECT_NEAR(Y(), 0, 0.5f) << "back at the top a second after the release";
}

TEST_F(ScrollTest, ClampedContentNeverLeavesItsBounds) {
  scroll_->movementType = ScrollRect::MovementType::Clamped;
  Drag({540, 1000}, {540, 800}, 10);
  Frames(12);
  EXPECT_EQ(Y(), 0);
  Drag({540, 600}, {540, 1350}, 3);  // a fast flick far past the end
  Frames(200);
  EXPECT_NEAR(Y(), 1200, 0.01f);
}

TEST_F(ScrollTest, SnappingStripsSettleOnWholePages) {
  // A horizontal strip of five 600-wide pages.
  scroll_->horizontal = true;
  scroll_->vertical = false;
  content_->anchorMin = content_->anchorMax = content_->pivot = {0, 0.5f};
  content_->anchoredPosition = {0, 0};
  content_->sizeDelta = {3000, 800};
  scroll_->snapPageSize = {600, 0};
  struct Case {
    const char* what;
    float dx;
    int frames, hold;
    float page;
  } cases[] = {
      {"a slow drag past half a page goes on", -400, 20, 30, -600},
      {"a slow short drag slides back", -200, 20, 30, 0},
      {"a fast short drag flicks to the next page", -200, 3, 0, -600},
      {"a flick before the first page stays on it", 200, 3, 0, 0},
  };
  for (const Case& c : cases) {
    content_->anchoredPosition = {0, 0};
    scroll_->StopMovement();
    Drag({540, 960}, {540 + c.dx, 960}, c.frames, c.hold);
    Frames(c.frames + c.hold + 2);
    EXPECT_TRUE(scroll_->snapping() || X() == c.page) << c.what;
    Frames(120);
    EXPECT_FALSE(scroll_->snapping()) << c.what;
    EXPECT_NEAR(X(), c.page, 0.01f) << c.what;
  }
}

TEST_F(ScrollTest, TheWheelScrollsByNotchesWithinBounds) {
  engine_.input().script().Move(Now(), 0, {540, 960});
  Frames(1);
  engine_.input().script().Wheel(Now(), {0, -2});  // towards the user: shows what is below
  Frames(1);
  EXPECT_EQ(Y(), 80);
  engine_.input().script().Wheel(Now(), {0, 5});
  Frames(1);
  EXPECT_EQ(Y(), 0) << "stops at the top";
  engine_.input().script().Move(Now(), 0, {100, 100});  // off the view: nothing takes the wheel
  engine_.input().script().Wheel(Now() + 1, {0, -2});
  Frames(3);
  EXPECT_EQ(Y(), 0);
}

TEST_F(ScrollTest, ATapOnAButtonInsideClicksItAndAPressStopsTheCoast) {
  engine_.input().script().Tap(Now(), 0, {540, 1310});  // row 0
  Frames(4);
  EXPECT_EQ(clicks_, std::vector<int>{0});
  Drag({540, 700}, {540, 1000}, 5);
  Frames(8);
  ASSERT_NE(scroll_->velocity.y, 0);
  engine_.input().script().Press(Now(), 0, {540, 900});
  Frames(2);
  EXPECT_EQ(scroll_->velocity.y, 0) << "a touch catches the moving list";
  const float caught = Y();
  Frames(10);
  EXPECT_EQ(Y(), caught);
  engine_.input().script().Release(Now(), 0);
  Frames(2);
  EXPECT_EQ(clicks_.size(), 2u) << "the catching press was a tap on a row";
}

// Clipping of hit tests: a row scrolled out of the view takes no press.
TEST_F(ScrollTest, RowsOutsideTheViewTakeNoPresses) {
  content_->anchoredPosition = {0, 500};  // rows 0 to 4 are above the view
  engine_.input().script().Tap(Now(), 0, {540, 1400});  // above the view, on row 4, which is clipped there
  Frames(4);
  EXPECT_TRUE(clicks_.empty());
  EXPECT_EQ(engine_.ui().Raycast({540, 1400}), nullptr);
}

}  // namespace
}  // namespace engine
