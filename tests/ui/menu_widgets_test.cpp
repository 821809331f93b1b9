// The menu's widgets: menu buttons and their logic objects, the grid and the
// paged image strip, the effect components, and the touch button's toggle
// and error.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/analytics.h"
#include "engine/engine.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/pool.h"
#include "engine/ui_layout.h"
#include "engine/ui_scroll.h"
#include "ui/log_panel.h"
#include "ui/menu/ui_auto_effects.h"
#include "ui/menu/ui_button.h"
#include "ui/menu/ui_grid.h"
#include "ui/touch_button.h"

namespace game {
namespace {

// One simulated frame at 60 per second, so Steps(30) advances half a second and Steps(300) five
// seconds.
constexpr float kDt = 1.f / 60;

// Static, because the button builds GateLogic from a class name and the test has no instance to
// hand a recorder to. It outlives a single test, so the fixture constructor clears it.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// A button's logic object that may refuse clicks.
class GateLogic : public engine::Reflectable, public IUIButton {
  ENGINE_CLASS(GateLogic, engine::Reflectable)
 public:
  // Shared by all instances for the same reason as Calls(), and likewise put back to true by the
  // fixture constructor.
  static inline bool allow = true;
  UIButton* owner = nullptr;
  UIButton* Owner() const override { return owner; }
  void SetOwner(UIButton* o) override { owner = o; }
  void Setup(UIButton*) override { Calls().push_back("setup"); }
  bool CanClick() override { return allow; }
  void OnClick() override { Calls().push_back("OnClick"); }
};
// The registered name must match the scriptName that ButtonTest::Setup assigns, since that string
// is the sole link between the button and this class.
ENGINE_DEFINE_CLASS(GateLogic, "MenuTestGateLogic") {}

// Each test gets a fresh fixture and so a fresh engine. Calls() and GateLogic::allow are static
// and would carry over, which is why the constructor resets them first.
struct WidgetTest : ::testing::Test {
  WidgetTest() {
    Calls().clear();
    GateLogic::allow = true;
    // Screen and canvas reference resolution are equal, so one layout unit is one pixel and
    // pointer positions can be worked out directly from the sizes given to Rect().
    e.SetScreenSize(1000, 2000);
    canvas = e.CreateGameObject("Canvas");
    canvas->AddComponent<engine::Canvas>()->referenceResolution = {1000, 2000};
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) e.Step(kDt);
  }
  // Scripted input is keyed by frame number. This is the number of the frame that the next Step
  // runs, so a press at Now() followed by Steps(n) covers frames Now() to Now() + n - 1.
  uint64_t Now() const { return e.time().frameCount + 1; }
  // Anchors, pivot and position stay at their defaults, which centres the new rect on its parent.
  // Tests that need another anchoring set it afterwards.
  engine::RectTransform* Rect(const std::string& name, engine::GameObject* parent, engine::Vector2 size) {
    engine::GameObject* go = e.CreateGameObject(name, &parent->transform());
    auto* rt = go->AddComponent<engine::RectTransform>();
    rt->sizeDelta = size;
    return rt;
  }
  engine::Engine e;
  engine::LogCapture log;
  engine::GameObject* canvas = nullptr;
};

// --- UIButton ---

struct ButtonTest : WidgetTest {
  UIButton* button = nullptr;
  engine::RectTransform* zoom = nullptr;
  int clicks = 0;
  ButtonTest() {
    engine::RectTransform* rt = Rect("Button", canvas, {200, 100});  // centred: 400..600 x 950..1050
    rt->gameObject().AddComponent<engine::Image>();
    button = rt->gameObject().AddComponent<UIButton>();
    // The button zooms its own rect. Scaling happens about the centre, so a press at (500, 1000)
    // stays inside while the button is shrunk.
    zoom = rt;
    button->zoomRect = zoom;
    // Toasts for disabled buttons.
    engine::RectTransform* toasts = Rect("Toasts", canvas, {10, 10});
    // Inactive until the panel's prefab and both transforms are assigned, so that activation finds
    // them set.
    toasts->gameObject().SetActive(false);
    auto* label = Rect("Label", &toasts->gameObject(), {500, 50})->gameObject().AddComponent<engine::Text>();
    // The label is 500 x 50 around the screen centre, 250..750 x 975..1025, and lies over the
    // point where the tests press the button. As a raycast target it could take those taps.
    label->raycastTarget = false;
    auto* panel = toasts->gameObject().AddComponent<LogPanel>();
    panel->textPrefab = label;
    panel->startTransform = toasts;
    panel->endTransform = toasts;
    toasts->gameObject().SetActive(true);
  }
  // The script name has to be in place before the button's Setup, which creates the logic object
  // from it and reports "setup" to it. Without logic, the callback counting clicks is all there
  // is.
  void Setup(bool logic) {
    if (logic) button->script.scriptName = "MenuTestGateLogic";
    button->Setup([this] { ++clicks; });
  }
  // Text of the first active label in the panel's pool, or an empty string when no toast is
  // showing.
  std::string Toast() const {
    for (auto& l : LogPanel::Instance()->textPool)
      if (l->gameObject().activeSelf()) return l->text;
    return "";
  }
};

// The table separates the two outcomes of a release: the callback given to Setup, counted in
// clicks, and the logic's OnClick, recorded in Calls(). The button spans x 400..600, so a release
// at x = 900 is 300 past its edge: the callback is skipped but OnClick still arrives. A refusal
// suppresses both.
TEST_F(ButtonTest, ReleasesClickByWhereTheyEndAndWhatTheLogicAllows) {
  struct Case {
    const char* what;
    bool logic, allow;
    engine::Vector2 release;  // the press is at the centre
    int clicks;
    std::vector<std::string> calls;
  } cases[] = {
      {"a tap clicks", false, true, {500, 1000}, 1, {}},
      {"a tap with logic clicks and tells it", true, true, {500, 1000}, 1, {"setup", "OnClick"}},
      {"sliding off: no click, the logic still hears it", true, true, {900, 1000}, 0, {"setup", "OnClick"}},
      {"a refusing logic: no click, no OnClick", true, false, {500, 1000}, 0, {"setup"}},
  };
  for (const Case& c : cases) {
    clicks = 0;
    Calls().clear();
    // All rows share one button. Dropping the previous logic object and its name makes each row
    // start without logic, so a row that uses it records a new "setup".
    button->buttonScript.reset();
    button->script.scriptName.clear();
    GateLogic::allow = c.allow;
    Setup(c.logic);
    const uint64_t f = Now();
    // The release comes at f + 21. The first 18 steps end at f + 17 with the finger still down,
    // for the zoom check; the next 30 end at f + 47, leaving 26 frames for the button to grow
    // back.
    e.input().script().Press(f, 0, {500, 1000}).Move(f + 20, 0, c.release).Release(f + 21, 0, c.release);
    Steps(18);
    // A logic that refuses the click also prevents the press zoom, so the scale stays at 1 in that
    // row.
    EXPECT_NEAR(zoom->transform().localScale().x, c.allow ? 0.8f : 1.f, 0.001f) << c.what << ": zoomed while pressed";
    Steps(30);
    EXPECT_EQ(clicks, c.clicks) << c.what;
    EXPECT_EQ(Calls(), c.calls) << c.what;
    EXPECT_NEAR(zoom->transform().localScale().x, 1, 0.001f) << c.what << ": back to size";
  }
}

TEST_F(ButtonTest, ADisabledButtonShowsItsReasonAndRunsItsAlternative) {
  Setup(false);
  int alternative = 0;
  // While disabled, a tap shows the reason through the LogPanel and runs this callback in place of
  // the one given to Setup.
  button->DisableButton("Not yet", [&] { ++alternative; });
  e.input().script().Tap(Now(), 0, {500, 1000});
  Steps(4);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(alternative, 1);
  EXPECT_EQ(Toast(), "Not yet");
  button->Setup([this] { ++clicks; });  // a new Setup enables it again
  Steps(30);
  e.input().script().Tap(Now(), 0, {500, 1000});
  Steps(4);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, ADragInsideAScrollViewScrollsAndDoesNotClick) {
  // The button inside a scrolling list.
  engine::RectTransform* view = Rect("View", canvas, {1000, 2000});
  view->gameObject().AddComponent<engine::RectMask>();
  auto* scroll = view->gameObject().AddComponent<engine::ScrollRect>();
  engine::RectTransform* content = Rect("Content", &view->gameObject(), {1000, 4000});
  // Anchored and pivoted at the top centre, the content starts level with the view's top at y = 0,
  // and scrolling towards its lower end makes y grow. It is 4000 high in a view of 2000, so there
  // are 2000 units to scroll.
  content->anchorMin = content->anchorMax = content->pivot = {0.5f, 1};
  scroll->content = content;
  scroll->horizontal = false;
  // With false the world position is not kept. The anchors and position set next, relative to the
  // content's top, decide where the button lands.
  button->transform().SetParent(&content->transform(), false);
  zoom->anchorMin = zoom->anchorMax = {0.5f, 1};
  zoom->anchoredPosition = {0, -1000};  // centred on screen again
  Setup(false);
  const uint64_t f = Now();
  // Held still before the release, so the list does not coast away.
  e.input().script().Press(f, 0, {500, 1000}).Drag(f + 1, f + 10, 0, {500, 1000}, {500, 1300}).Release(f + 40, 0);
  Steps(42);
  EXPECT_EQ(clicks, 0);
  // The finger travels 300 upwards; the bound of 250 leaves slack for movement used up before the
  // drag is recognised.
  EXPECT_GT(content->anchoredPosition.y, 250) << "the list scrolled";
  Steps(300);
  // The distance scrolled is not known exactly, so the tap takes its target from the button's
  // current rect. The check on its edges makes sure that a tap can reach it.
  engine::Rect r = zoom->ScreenRect();
  ASSERT_TRUE(r.y < 1990 && r.y + r.height > 10) << "still on screen";
  e.input().script().Tap(Now(), 0, r.center());
  Steps(4);
  EXPECT_EQ(clicks, 1) << "a tap clicks";
}

// --- UIGrid ---

struct GridTest : WidgetTest {
  UIGrid* grid = nullptr;
  engine::HorizontalLayoutGroup* rowLayout = nullptr;
  engine::GameObject* cell = nullptr;
  GridTest() {
    MakeGrid(engine::TextAnchor::UpperLeft);
    cell = e.CreateTemplate("Cell");
    cell->AddComponent<engine::RectTransform>()->sizeDelta = {200, 200};
  }
  // A grid of 4 columns whose row template has spacing 20 and a left inner
  // margin of 10.
  void MakeGrid(engine::TextAnchor align) {
    // Each call builds a new grid and points grid and rowLayout at it; an earlier grid stays on
    // the canvas. The cell template is independent of the grid and is shared.
    engine::RectTransform* rt = Rect("Grid", canvas, {1000, 0});
    grid = rt->gameObject().AddComponent<UIGrid>();
    engine::RectTransform* row = Rect("Row", &rt->gameObject(), {1000, 200});
    rowLayout = row->gameObject().AddComponent<engine::HorizontalLayoutGroup>();
    rowLayout->spacing = 20;
    rowLayout->padding.left = 10;
    rowLayout->childAlignment = align;
    grid->rowParentPrefab = row;
    grid->numOfColumns = 4;
  }
  engine::Pool& Misc() { return e.pools().Get("Misc"); }
};

// The left margin of 10 counts on both sides, which leaves 980 of the 1000 units for 4 cells and 3
// gaps. Cells of 200 take 800, so each gap grows to 180 / 3 = 60. Cells of 250 would need 1000
// plus 60 of gaps, so they shrink to (980 - 60) / 1000 = 0.92 and the gaps keep 20. A centred row
// of 200-wide cells is left as it is.
TEST_F(GridTest, RowsSpanTheCanvasByWideningGapsOrShrinkingCells) {
  struct Case {
    const char* what;
    float cellWidth;
    engine::TextAnchor align;
    float scale, spacing;
  } cases[] = {
      {"cells that fit keep their size, the gaps grow", 200, engine::TextAnchor::UpperLeft, 1, 60},
      {"cells that do not fit shrink", 250, engine::TextAnchor::UpperLeft, 0.92f, 20},
      {"a centred row keeps its own spacing", 200, engine::TextAnchor::MiddleCenter, 1, 20},
  };
  for (const Case& c : cases) {
    MakeGrid(c.align);
    // The fit is computed from this width, not from the template's sizeDelta, which stays 200 in
    // every row of the table.
    grid->defaultItemWidth = c.cellWidth;
    auto& cells = grid->Setup(*cell, 6);
    ASSERT_EQ(cells.size(), 6u) << c.what;
    EXPECT_FLOAT_EQ(cells[0]->transform().localScale().x, c.scale) << c.what;
    EXPECT_FLOAT_EQ(grid->rows[0]->GetComponent<engine::HorizontalLayoutGroup>()->spacing, c.spacing) << c.what;
  }
}

TEST_F(GridTest, CellsFillRowsOfColumnsAndASecondSetupReturnsTheFirst) {
  // Setup returns a reference to the list, so cells is read before the second Setup below empties
  // the grid.
  auto& cells = grid->Setup(*cell, 10);
  ASSERT_EQ(grid->rows.size(), 3u);
  std::vector<int> perRow;
  for (auto& r : grid->rows) perRow.push_back(r->transform().childCount());
  EXPECT_EQ(perRow, (std::vector<int>{4, 4, 2}));
  EXPECT_EQ(cells[9]->transform().parent(), &grid->rows[2]->transform());
  EXPECT_FALSE(grid->rowParentPrefab->gameObject().activeSelf()) << "the row template stays hidden";
  // Rows and cells are spawned from the same pool: 3 rows plus 10 cells.
  EXPECT_EQ(Misc().SpawnedCount(), 13u);
  grid->Setup(*cell, 0);
  EXPECT_TRUE(grid->rows.empty());
  EXPECT_TRUE(grid->children.empty());
  EXPECT_EQ(Misc().SpawnedCount(), 0u) << "the previous rows and cells went back to the pool";
  // With no columns a row could hold nothing, so Setup returns an empty list and logs an error.
  grid->numOfColumns = 0;
  EXPECT_TRUE(grid->Setup(*cell, 3).empty());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "needs at least one"));
}

// The drag spreads 150 units over frames f + 1 to f + 6, inside the 400 x 400 area. Expecting at
// least four steps leaves room for early movement that does not yet count as a drag, while the end
// must be reported exactly once.
TEST_F(WidgetTest, DragScrollReportsDragStepsAndTheirEnd) {
  engine::RectTransform* rt = Rect("Area", canvas, {400, 400});
  rt->gameObject().AddComponent<engine::Image>();
  auto* area = rt->gameObject().AddComponent<DragScroll>();
  int steps = 0, ends = 0;
  area->ScrollDragged.AddListener([&] { ++steps; });
  area->ScrollUndragged.AddListener([&] { ++ends; });
  const uint64_t f = Now();
  e.input().script().Press(f, 0, {500, 1000}).Drag(f + 1, f + 6, 0, {500, 1000}, {500, 1150}).Release(f + 8, 0);
  Steps(10);
  EXPECT_GE(steps, 4);
  EXPECT_EQ(ends, 1);
  e.input().script().Tap(Now(), 0, {500, 1000});
  Steps(4);
  EXPECT_EQ(ends, 1) << "a tap is no drag";
}

// --- UIScrollImage ---

TEST_F(WidgetTest, ThePagedStripClampsItsPagesAndCallsBackOnChanges) {
  engine::RectTransform* root = Rect("Strip", canvas, {1000, 600});
  auto* strip = root->gameObject().AddComponent<UIScrollImage>();
  engine::RectTransform* pages = Rect("Pages", &root->gameObject(), {0, 600});
  // With anchors and pivot at the left edge, an anchored x of 0 shows page 0 and moving to later
  // pages makes x negative.
  pages->anchorMin = pages->anchorMax = pages->pivot = {0, 0.5f};
  engine::RectTransform* page = Rect("Page", &root->gameObject(), {600, 600});
  page->gameObject().AddComponent<engine::Image>();
  strip->imagePrefab = page;
  strip->pageParent = pages;
  std::vector<int> calls;
  // The callback is not run for the starting page: calls holds just the 2 from ToPage below.
  strip->Setup({"a", "b", "c"}, 0, [&](int i) { calls.push_back(i); });
  ASSERT_EQ(strip->pages.size(), 3u);
  EXPECT_FLOAT_EQ(strip->sideWidth, 0);  // (1000 - 600) / 2 - 200
  // Each page takes its 600 plus a gap of 200, so three pages make 2400 and page 2 rests at -2 *
  // 800 = -1600.
  EXPECT_EQ(pages->size().x, 2400);
  EXPECT_EQ(strip->pages[1]->sprite, "b");
  EXPECT_EQ(strip->pages[0]->rectTransform()->CanvasRect().x, 200) << "a page at rest is centred";
  strip->ToPage(2);
  strip->ToPage(7);  // past the last: stays there, no second call
  Steps(30);
  EXPECT_EQ(calls, std::vector<int>{2});
  EXPECT_FLOAT_EQ(pages->anchoredPosition.x, -1600);
  strip->ToPage(0);
  Steps(30);
  // The return to page 0 was a change of page as well; clearing here leaves just what the swipe
  // causes.
  calls.clear();
  // A swipe to the right from page 0 stays on it.
  engine::PointerEventData d;
  // The handlers are called directly, without scripted input. The 300 units to the right head for
  // a page before 0, which does not exist, so index, callback and resting position must stay
  // unchanged.
  d.pressPosition = d.position = {300, 1000};
  strip->OnBeginDrag(d);
  d.position = {600, 1000};
  strip->OnDrag(d);
  strip->OnEndDrag(d);
  Steps(30);
  EXPECT_EQ(strip->curPageIndex, 0);
  EXPECT_TRUE(calls.empty());
  EXPECT_FLOAT_EQ(pages->anchoredPosition.x, 0);
}

// --- Effect components ---

TEST_F(WidgetTest, EffectsRestartFromTheirCapturedStateAndRestoreIt) {
  // Set up inactive, as a template would be.
  engine::RectTransform* moving = Rect("Moving", canvas, {10, 10});
  moving->gameObject().SetActive(false);
  // This is the place the effect captures as its start, and it differs from zero so that a restart
  // from the origin would show.
  moving->anchoredPosition = {5, 5};
  auto* move = moving->gameObject().AddComponent<UIAutoMove>();
  move->to = {100, 0};
  move->time = 1;
  engine::RectTransform* tinted = Rect("Tinted", canvas, {10, 10});
  tinted->gameObject().SetActive(false);
  auto* image = tinted->gameObject().AddComponent<engine::Image>();
  image->color = engine::Color::red();
  auto* tint = tinted->gameObject().AddComponent<UIAutoColor>();
  tint->target = image;
  tint->to = engine::Color::blue();
  tint->time = 0.5f;
  // A loop is one leg, there or back, of 0.5 seconds. Two loops last one second and end on the
  // starting colour.
  tint->loopTimes = 2;
  moving->gameObject().SetActive(true);
  tinted->gameObject().SetActive(true);
  // 31 frames are just over half of the move's one second and just past the first leg of the tint.
  // The tolerance of 3 covers about two frames of movement.
  Steps(31);
  EXPECT_NEAR(moving->anchoredPosition.x, 55, 3) << "half way";
  EXPECT_NEAR(image->color.b, 1, 0.05f) << "at the far colour";
  // The position is about 55 at this point, so a restart from the current place instead of the
  // captured one would fail the next check.
  move->SetEnabled(false);
  move->SetEnabled(true);
  Steps(1);
  EXPECT_NEAR(moving->anchoredPosition.x, 5, 3) << "re-enabling restarts from the captured place";
  Steps(40);
  EXPECT_EQ(image->color, engine::Color::red()) << "two loops there and back, then its own colour";
  tint->SetEnabled(false);
  tint->SetEnabled(true);
  // A quarter of a second stops the tint in the middle of its first leg, between red and blue, so
  // the red seen afterwards comes from the restore and not from a finished loop.
  Steps(15);
  tint->SetEnabled(false);
  EXPECT_EQ(image->color, engine::Color::red()) << "disabling restores the colour";
}

// Every member keeps moving while the game is paused, except the shake and a
// text colour that does not ignore the time scale.
TEST_F(WidgetTest, OnlyTheShakeAndScaledTextColoursStopWhileTheGameIsPaused) {
  struct Element {
    const char* what;
    bool movesWhilePaused;
    engine::RectTransform* rect = nullptr;
    engine::Graphic* graphic = nullptr;
  };
  std::vector<Element> elements;
  // The returned reference points into the vector and is invalidated when the next push_back
  // reallocates, so each caller finishes with it before adding another element.
  auto element = [&](const char* what, bool moves) -> Element& {
    engine::RectTransform* rt = Rect(what, canvas, {10, 10});
    rt->gameObject().SetActive(false);  // set up inactive, as a template would be
    elements.push_back({what, moves, rt, nullptr});
    return elements.back();
  };
  {
    Element& el = element("UIAutoColor", true);
    auto* image = el.rect->gameObject().AddComponent<engine::Image>();
    auto* c = el.rect->gameObject().AddComponent<UIAutoColor>();
    c->target = image;
    c->to = engine::Color::blue();
    el.graphic = image;
  }
  // The same flag sets isIgnoreTime and the expectation: the text colour moves during the pause
  // exactly when it ignores the time scale.
  for (bool ignore : {true, false}) {
    Element& el = element(ignore ? "UIAutoColorTMP unscaled" : "UIAutoColorTMP scaled", ignore);
    auto* text = el.rect->gameObject().AddComponent<engine::Text>();
    auto* c = el.rect->gameObject().AddComponent<UIAutoColorTMP>();
    c->target = text;
    c->to = engine::Color::blue();
    c->isIgnoreTime = ignore;
    el.graphic = text;
  }
  element("UIAutoMove", true).rect->gameObject().AddComponent<UIAutoMove>()->to = {100, 0};
  element("UIAutoMoveX", true).rect->gameObject().AddComponent<UIAutoMoveX>()->toX = 100;
  element("UIAutoMoveY", true).rect->gameObject().AddComponent<UIAutoMoveY>()->toY = 100;
  element("UIAutoRotate", true).rect->gameObject().AddComponent<UIAutoRotate>()->to = {0, 0, 90};
  element("UIAutoScale", true).rect->gameObject().AddComponent<UIAutoScale>()->to = {2, 2};
  element("UIAutoScaleEx", true).rect->gameObject().AddComponent<UIAutoScaleEx>()->to = {2, 2};
  // Must remain the last element added, because the check at the end of the test fetches the shake
  // with elements.back().
  element("UIAutoShake", false).rect->gameObject().AddComponent<UIAutoShake>()->strength = 20;
  for (Element& el : elements) el.rect->gameObject().SetActive(true);
  // Collects the values these effects change: position, z rotation, x scale, and red and blue.
  // Elements without a graphic report constant white, so their colour cannot count as movement.
  auto state = [](const Element& el) {
    const engine::Transform& t = el.rect->transform();
    engine::Color c = el.graphic ? el.graphic->color : engine::Color::white();
    return std::vector<float>{el.rect->anchoredPosition.x, el.rect->anchoredPosition.y, t.localEulerAngles().z,
                              t.localScale().x, c.r, c.b};
  };
  // Lets the effects get going before the pause, so the snapshots are taken from running effects.
  Steps(2);
  e.time().timeScale = 0;
  std::vector<std::vector<float>> before;
  for (const Element& el : elements) before.push_back(state(el));
  // Steps still run at time scale 0, with unscaled time advancing. Exact comparison is right here,
  // as a paused effect must leave its values untouched.
  Steps(10);
  for (size_t i = 0; i < elements.size(); ++i)
    EXPECT_EQ(state(elements[i]) != before[i], elements[i].movesWhilePaused) << elements[i].what;
  e.time().timeScale = 1;
  engine::RectTransform* shaking = elements.back().rect;
  shaking->GetComponent<UIAutoShake>()->SetEnabled(false);
  EXPECT_EQ(shaking->anchoredPosition, (engine::Vector2{0, 0})) << "the shake puts it back where it was";
}

// --- TouchButton ---

TEST_F(WidgetTest, TouchButtonTogglesItsLooksAndRefusesWithAShake) {
  engine::RectTransform* rt = Rect("Button", canvas, {200, 200});
  auto* image = rt->gameObject().AddComponent<engine::Image>();
  auto* group = rt->gameObject().AddComponent<engine::CanvasGroup>();
  auto* button = rt->gameObject().AddComponent<TouchButton>();
  auto* on = Rect("On", &rt->gameObject(), {10, 10})->gameObject().AddComponent<engine::Image>();
  auto* off = Rect("Off", &rt->gameObject(), {10, 10})->gameObject().AddComponent<engine::Image>();
  button->toggledImage = on;
  button->untoggledImage = off;
  // Both looks start disabled, so the first Toggle has to enable the right one itself.
  on->SetEnabled(false);
  off->SetEnabled(false);
  button->Toggle(true);
  EXPECT_TRUE(on->enabled());
  EXPECT_FALSE(off->enabled());
  button->Toggle(false);
  EXPECT_TRUE(off->enabled());

  // Input is blocked at once, before any frame runs, and comes back when the shake is over.
  button->Error();
  EXPECT_FALSE(group->interactable);
  EXPECT_FALSE(group->blocksRaycasts);
  e.time().timeScale = 0;  // the shake runs in unscaled time
  // Five frames land in the middle of the shake; the 25 after them bring the total to half a
  // second, by which time it has ended.
  Steps(5);
  EXPECT_NE(image->rectTransform()->anchoredPosition, (engine::Vector2{0, 0}));
  Steps(25);
  EXPECT_TRUE(group->interactable);
  EXPECT_TRUE(group->blocksRaycasts);
}

TEST_F(WidgetTest, AReportingTouchButtonSendsTheUiEventAtEachPress) {
  engine::RectTransform* rt = Rect("PlayButton", canvas, {200, 200});
  rt->gameObject().AddComponent<engine::Image>();
  auto* button = rt->gameObject().AddComponent<TouchButton>();
  button->useBuiltinSound = false;
  button->needReport = true;
  // Drops what was recorded before the tap, so that a count of one belongs to this press.
  e.firstAnalytics().ClearRecords();
  e.input().script().Tap(Now(), 0, {500, 1000});
  Steps(4);
  std::vector<engine::AnalyticsRecord> sent;
  for (const auto& r : e.firstAnalytics().records())
    if (r.name == "game_ui") sent.push_back(r);
  // An ASSERT, since it leaves the test before sent[0] is read from an empty list.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].properties["uieventtype"], 0);
  // The reported name is that of the button's game object, as passed to Rect above.
  EXPECT_EQ(sent[0].properties["uiname"], "PlayButton");
  EXPECT_EQ(sent[0].properties["scenename"], e.activeScene().name);
}

}  // namespace
}  // namespace game
