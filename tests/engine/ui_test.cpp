/*
 * Runs the UI layer inside a real Engine: layout, group alpha, pointer dispatch, widgets and draw
 * order. Tests place images with Box on the fixture's 1080 x 1920 canvas, queue scripted input for
 * frames still to come, then step the engine through them. Probe writes each event it gets as
 * "object:event" into a log that probes can share, so a test compares one sequence across objects.
 * Input has to be queued before its frame runs, which is why later scripts start from frameCount +
 * 1.
 */
#include "engine/ui.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/input.h"

namespace engine {
namespace {

// Records the pointer events it gets.
class Probe : public Component, public PointerHandler {
  ENGINE_CLASS(Probe, Component)
 public:
  // All bits are set, so a probe claims every kind of event by default.
  unsigned kinds = ~0u;
  // Borrowed from the test, which must keep the vector alive while events can still arrive; null
  // turns logging off.
  std::vector<std::string>* log = nullptr;
  std::function<void()> onDown;
  unsigned Handles() const override { return kinds; }
  void Note(const char* what) {
    if (log) log->push_back(gameObject().name() + ":" + what);
  }
  void OnPointerDown(PointerEventData&) override {
    Note("down");
    // Called after the note, so the press is logged even when the callback destroys this object.
    if (onDown) onDown();
  }
  void OnPointerUp(PointerEventData&) override { Note("up"); }
  void OnPointerClick(PointerEventData&) override { Note("click"); }
  void OnPointerEnter(PointerEventData&) override { Note("enter"); }
  void OnPointerExit(PointerEventData&) override { Note("exit"); }
  void OnBeginDrag(PointerEventData&) override { Note("begin"); }
  void OnDrag(PointerEventData&) override { Note("drag"); }
  void OnEndDrag(PointerEventData&) override { Note("end"); }
};
ENGINE_DEFINE_CLASS(Probe, "UiTestProbe") {}

class UiTest : public ::testing::Test {
 protected:
  UiTest() {
    engine_.SetScreenSize(1080, 1920);
    canvasObj_ = engine_.CreateGameObject("Canvas");
    canvas_ = canvasObj_->AddComponent<Canvas>();
    canvasObj_->AddComponent<RectTransform>();
  }
  // A child rect with an image, anchored at the centre.
  GameObject* Box(const std::string& name, Vector2 pos, Vector2 size, GameObject* parent = nullptr) {
    // Without a parent the box becomes a direct child of the canvas. Siblings made later are drawn
    // on top.
    GameObject* go = engine_.CreateGameObject(name, &(parent ? parent : canvasObj_)->transform());
    auto* rt = go->AddComponent<RectTransform>();
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    go->AddComponent<Image>();
    return go;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine_.Step(1.f / 60);
  }

  Engine engine_;
  GameObject* canvasObj_;
  Canvas* canvas_;
};

TEST_F(UiTest, RectsFollowAnchorsPivotsScalesAndTheCanvasScaler) {
  struct Case {
    const char* what;
    Vector2 anchorMin, anchorMax, pivot, pos, size;
    Rect expected;  // canvas units
  } cases[] = {
      {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {490, 935, 100, 50}},
      {"bottom-left pivot", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {10, 20, 100, 50}},
      {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -100}, {20, 50, 1040, 1820}},
      {"top strip", {0, 1}, {1, 1}, {0.5f, 1}, {0, -10}, {0, 200}, {0, 1710, 1080, 200}},
  };
  for (auto& c : cases) {
    GameObject* go = Box(c.what, c.pos, c.size);
    auto* rt = go->GetComponent<RectTransform>();
    rt->anchorMin = c.anchorMin;
    rt->anchorMax = c.anchorMax;
    rt->pivot = c.pivot;
    // Stretched: the size adds to the anchor span, so 1080 - 40 by 1920 - 100 gives 1040 x 1820,
    // and the central pivot splits the margins into 20 and 50. Top strip: the top edge sits at
    // 1920 - 10 = 1910, and a height of 200 puts the bottom at 1710.
    EXPECT_EQ(rt->CanvasRect(), c.expected) << c.what;
  }
  // A scaled parent scales its children about its pivot.
  GameObject* parent = Box("parent", {0, 0}, {200, 200});
  parent->transform().SetLocalScale({2, 2, 1});
  GameObject* child = Box("child", {10, 0}, {20, 20}, parent);
  // The parent's centre is (540, 960). The child's offset of 10 doubles to 20, so its centre is
  // (560, 960), and its doubled size of 40 starts at (540, 940).
  EXPECT_EQ(child->GetComponent<RectTransform>()->CanvasRect(), (Rect{540, 940, 40, 40}));

  // The scaler: a screen twice the reference is 2 pixels per unit.
  engine_.SetScreenSize(2160, 3840);
  EXPECT_FLOAT_EQ(canvas_->scaleFactor(), 2);
  EXPECT_EQ(canvas_->size(), Vector2(1080, 1920));
  EXPECT_EQ(child->GetComponent<RectTransform>()->ScreenRect(), (Rect{1080, 1880, 80, 80}));
  // Matching the width only on a wider screen.
  engine_.SetScreenSize(2160, 1920);
  canvas_->matchWidthOrHeight = 0;
  EXPECT_FLOAT_EQ(canvas_->scaleFactor(), 2);
  canvas_->matchWidthOrHeight = 0.5f;
  // The width asks for 2160 / 1080 = 2 and the height for 1920 / 1920 = 1. Halfway is the
  // geometric mean, sqrt(2 * 1), not the average 1.5.
  EXPECT_FLOAT_EQ(canvas_->scaleFactor(), std::sqrt(2.f));
}

TEST_F(UiTest, CanvasGroupsCombineUntilOneIgnoresItsParents) {
  GameObject* outer = Box("outer", {0, 0}, {500, 500});
  GameObject* inner = Box("inner", {0, 0}, {100, 100}, outer);
  auto* g1 = outer->AddComponent<CanvasGroup>();
  auto* g2 = inner->AddComponent<CanvasGroup>();
  g1->alpha = 0.5f;
  g2->alpha = 0.5f;
  g1->interactable = false;
  inner->GetComponent<Image>()->color.a = 0.5f;
  EXPECT_FLOAT_EQ(CanvasGroup::Alpha(*inner), 0.25f);
  // The image's own alpha multiplies the groups' product: 0.25 * 0.5 = 0.125. CanvasGroup::Alpha
  // leaves the image colour out.
  EXPECT_FLOAT_EQ(inner->GetComponent<Image>()->EffectiveAlpha(), 0.125f);
  EXPECT_FALSE(CanvasGroup::Interactable(*inner));
  g2->ignoreParentGroups = true;
  // Ignoring the parents drops outer's alpha and its interactable = false together.
  EXPECT_FLOAT_EQ(CanvasGroup::Alpha(*inner), 0.5f);
  EXPECT_TRUE(CanvasGroup::Interactable(*inner));
  g2->SetEnabled(false);
  EXPECT_FLOAT_EQ(CanvasGroup::Alpha(*inner), 0.5f) << "a disabled group counts for nothing";
}

TEST_F(UiTest, PointerEventsGoToTheTopmostHandlerAndClickOnlyWithoutDrag) {
  std::vector<std::string> log;
  GameObject* back = Box("back", {0, 0}, {400, 400});
  GameObject* front = Box("front", {0, 0}, {100, 100});  // later: drawn on top
  for (GameObject* go : {back, front}) go->AddComponent<Probe>()->log = &log;
  // The second point is 150 right of the centre: outside front, which reaches 50, and still inside
  // back, which reaches 200.
  Vector2 centre(540, 960), onlyBack(540 + 150, 960);

  engine_.input().script().Tap(2, 0, centre, 2);
  Frames(6);
  EXPECT_EQ(log, (std::vector<std::string>{"front:enter", "front:down", "front:up", "front:click"}));

  // A drag past the threshold ends without a click; moving off raises exit.
  log.clear();
  // Six frames have run, so frames 10 to 15 are still ahead. The pointer stayed over front after
  // the tap, hence no second enter in the log.
  engine_.input().script().Press(10, 0, centre).Drag(11, 14, 0, centre, onlyBack).Release(15, 0);
  engine_.Step(1.f / 60);  // frame 7..
  Frames(10);
  // The pressed object keeps the drag: front gets begin, drag and end even with the pointer over
  // back, which gets only the enter. The up comes before the end.
  std::vector<std::string> expected = {"front:down", "front:exit", "back:enter", "front:begin",
                                       "front:drag", "front:drag", "front:up",  "front:end"};
  EXPECT_EQ(log, expected);

  // The front image stops taking rays: presses reach the back.
  log.clear();
  front->GetComponent<Image>()->raycastTarget = false;
  uint64_t f = engine_.time().frameCount + 1;
  engine_.input().script().Tap(f, 0, centre, 1);
  Frames(4);
  // The last drag left the pointer over back, and with front out of the way it is over back at the
  // centre too, so no new enter is logged.
  EXPECT_EQ(log, (std::vector<std::string>{"back:down", "back:up", "back:click"}));
}

TEST_F(UiTest, ButtonsAndSlidersRespectInteractabilityAndRange) {
  GameObject* go = Box("button", {0, 0}, {200, 100});
  auto* button = go->AddComponent<Button>();
  int clicks = 0;
  int id = button->onClick.AddListener([&] { ++clicks; });
  uint64_t f = engine_.time().frameCount + 1;
  // The taps start at frames f, f + 3 and f + 6. The steps below run f to f + 1, f + 2 to f + 4
  // and f + 5 to f + 7, so each tap meets a different state of the button.
  engine_.input().script().Tap(f, 0, {540, 960}, 1).Tap(f + 3, 0, {540, 960}, 1).Tap(f + 6, 0, {540, 960}, 1);
  Frames(2);
  EXPECT_EQ(clicks, 1);
  go->AddComponent<CanvasGroup>()->interactable = false;
  Frames(3);
  EXPECT_EQ(clicks, 1) << "a group that is not interactable stops the click";
  go->GetComponent<CanvasGroup>()->interactable = true;
  button->onClick.RemoveListener(id);
  Frames(3);
  EXPECT_EQ(clicks, 1);

  // A handler that destroys what was pressed is safe.
  std::vector<std::string> log;
  GameObject* doomed = Box("doomed", {0, 300}, {100, 100});
  auto* probe = doomed->AddComponent<Probe>();
  probe->log = &log;
  probe->onDown = [&] { engine_.Destroy(doomed); };
  f = engine_.time().frameCount + 1;
  engine_.input().script().Tap(f, 0, {540, 1260}, 1);
  Frames(3);
  // The object is destroyed during its own press, so the release brings it neither an up nor a
  // click.
  EXPECT_EQ(log, (std::vector<std::string>{"doomed:enter", "doomed:down"}));

  auto* slider = Box("slider", {0, -300}, {300, 40})->AddComponent<Slider>();
  std::vector<float> values;
  slider->onValueChanged.AddListener([&](float v) { values.push_back(v); });
  slider->minValue = 0;
  slider->maxValue = 10;
  slider->wholeNumbers = true;
  slider->SetValue(3.4f);
  slider->SetValue(3.2f);  // rounds to the same value: no notice
  slider->SetValue(42);
  slider->SetValueWithoutNotify(-5);
  // 3.4 rounds to 3 and 42 is clamped to 10, each with one notice. The -5 is clamped to 0 as well,
  // but silently.
  EXPECT_EQ(values, (std::vector<float>{3, 10}));
  EXPECT_EQ(slider->value, 0);
  slider->SetNormalizedValue(0.5f);
  EXPECT_EQ(slider->value, 5);
  EXPECT_FLOAT_EQ(slider->normalizedValue(), 0.5f);
}

TEST_F(UiTest, CanvasesDrawBySortingOrderThenCreationWhateverOrderTheyWereEnabledIn) {
  Box("First", {0, 0}, {10, 10});
  GameObject* secondRoot = engine_.CreateGameObject("SecondCanvas");
  auto* second = secondRoot->AddComponent<Canvas>();
  secondRoot->AddComponent<RectTransform>();
  Box("InSecond", {0, 0}, {10, 10}, secondRoot);
  // Asks for the draw order afresh on each call, so changes to canvases show without stepping a
  // frame.
  auto names = [this] {
    std::vector<std::string> out;
    for (Graphic* g : engine_.ui().GraphicsInDrawOrder()) out.push_back(g->gameObject().name());
    return out;
  };
  canvas_->SetEnabled(false);
  EXPECT_EQ(names(), (std::vector<std::string>{"InSecond"}));
  canvas_->SetEnabled(true);  // enabled after the second, made before it
  EXPECT_EQ(names(), (std::vector<std::string>{"First", "InSecond"}));
  second->sortingOrder = -1;
  EXPECT_EQ(names(), (std::vector<std::string>{"InSecond", "First"}));
  secondRoot->SetActive(false);
  EXPECT_EQ(names(), (std::vector<std::string>{"First"}));
  engine_.Destroy(canvasObj_);
  // The second canvas is still inactive and no frame has run since Destroy, so the list is empty
  // only if the canvas is left out at once.
  EXPECT_TRUE(names().empty()) << "a canvas whose object is going draws nothing";
}

}  // namespace
}  // namespace engine
