// The menu shell as shipped: pages and windows made of contents whose logic
// objects are made by class name, the page strip and its swipes, and the
// menu bar.
#include "ui/menu/meta_game_ui.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <any>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/content.h"
#include "engine/engine.h"
#include "engine/input.h"
#include "engine/log.h"
#include "meta/meta_ui_res.h"
#include "support/package_writer.h"
#include "ui/log_panel.h"
#include "ui/menu/ui_content.h"
#include "ui/menu/ui_menu.h"

namespace game {
namespace {

namespace fs = std::filesystem;
// At this step 30 frames are half a second.
constexpr float kDt = 1.f / 60;

// One list for the whole process: the shell makes the screens by class name, so a test has no
// chance to hand them a list of its own.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// A screen that notes each step under the name its slot gives it, and the
// first value it was opened with.
class ProbeScreen : public engine::Reflectable, public IUIContent {
  ENGINE_CLASS(ProbeScreen, engine::Reflectable)
 public:
  // Name and OnEnter use this without a check, so SetOwner must come before either.
  UIContent* owner = nullptr;
  UIContent* Owner() const override { return owner; }
  void SetOwner(UIContent* o) override { owner = o; }
  // Read from the slot's values, so this one class can stand for A, B and C and still be told
  // apart in the list.
  std::string Name() const { return owner->Get("name").AsString(); }
  void OnEnter(const DynamicArgs& objects) override {
    // The first value must be an int, as any_cast throws for another type. Opened with 7, screen A
    // notes "A:enter:7"; entered without values it notes "A:enter:-".
    std::string arg = objects.empty() ? "-" : std::to_string(std::any_cast<int>(objects[0]));
    // Going through the linked label first shows that the slot's object links work by the time a
    // screen is entered.
    owner->Widget<engine::Text>("label")->text = "entered";
    Calls().push_back(Name() + ":enter:" + arg);
  }
  void OnPause() override { Calls().push_back(Name() + ":pause"); }
  void OnResume() override { Calls().push_back(Name() + ":resume"); }
  void OnExit() override { Calls().push_back(Name() + ":exit"); }
};
// Templates refer to the class by this string, not by its C++ name.
ENGINE_DEFINE_CLASS(ProbeScreen, "MenuTestProbeScreen") {}

// A screen whose entry reads a value its slot does not hold.
class TitleScreen : public ProbeScreen {
  ENGINE_CLASS(TitleScreen, ProbeScreen)
 public:
  void OnEnter(const DynamicArgs&) override {
    // Expected to fail and leave OnEnter, so "title read" must not turn up in the list.
    owner->Get("title");
    Calls().push_back("title read");
  }
};
ENGINE_DEFINE_CLASS(TitleScreen, "MenuTestTitleScreen") {}

// Logic that is no screen.
class PlainLogic : public engine::Reflectable {
  // It can be made by class name but does not implement IUIContent, so a slot must not accept it
  // as its logic.
  ENGINE_CLASS(PlainLogic, engine::Reflectable)
};
ENGINE_DEFINE_CLASS(PlainLogic, "MenuTestPlainLogic") {}

// Builds the JSON of a template whose UIContent names cls as its script and links "label" to the
// child text. Both arguments are pasted in unescaped, so they must not contain quotes or
// backslashes.
std::string Screen(const std::string& cls, const std::string& name) {
  return R"({"type": "template", "root": {"name": ")" + name + R"(", "components": [
    {"class": "RectTransform", "fields": {"sizeDelta": [400, 300]}},
    {"class": "UIContent", "fields": {"script": {"scriptName": ")" + cls + R"(", "values": [
      {"name": "name", "type": "String", "value": ")" + name + R"("},
      {"name": "label", "type": "Object", "linkedObject": {"ref": "Label"}}]}}}],
    "children": [{"name": "Label", "components": [{"class": "RectTransform"}, {"class": "Text"}]}]}})";
}

// Page2 and Page3 fill the pages of those numbers; the tests open the other groups as windows.
// Page2 has a template without a UIContent between A and B, to show that loading carries on past
// it.
const char* kRes = R"({"type": "configuration", "class": "MetaUIRes", "fields": {"groupSettings": [
  {"groupName": "Page2", "contentList": ["Tests/A.prefab", "Tests/NoContent.prefab", "Tests/B.prefab"]},
  {"groupName": "Page3", "contentList": ["Tests/C.prefab"]},
  {"groupName": "A", "contentList": ["Tests/A.prefab", "Tests/B.prefab"]},
  {"groupName": "B", "contentList": ["Tests/B.prefab"]},
  {"groupName": "Empty", "contentList": []},
  {"groupName": "Titled", "contentList": ["Tests/Titled.prefab"]},
  {"groupName": "Plain", "contentList": ["Tests/Plain.prefab"]},
  {"groupName": "Missing", "contentList": ["Tests/DoesNotExist.prefab"]}]}})";

class MenuShellTest : public ::testing::Test {
 protected:
  MenuShellTest() {
    // The list is static and would otherwise still hold the calls of the test before.
    Calls().clear();
    std::error_code ec;
    fs::remove_all(dir_, ec);
    testing_support::WritePackage(dir_, "menu-tests", "1",
                                  {{"Tests/A.prefab", Screen("MenuTestProbeScreen", "A")},
                                   {"Tests/B.prefab", Screen("MenuTestProbeScreen", "B")},
                                   {"Tests/C.prefab", Screen("MenuTestProbeScreen", "C")},
                                   {"Tests/Titled.prefab", Screen("MenuTestTitleScreen", "T")},
                                   {"Tests/Plain.prefab", Screen("MenuTestPlainLogic", "P")},
                                   {"Tests/NoContent.prefab", R"({"type": "template", "root": {"name": "Bare",
                                      "components": [{"class": "RectTransform"}]}})"},
                                   {"Tests/MenuRes.asset", kRes}});
    // The shell itself comes from the base package, the screens and their groups from the test's
    // own.
    e.content().Mount(fs::path(GAME_DATA_DIR) / "base");
    e.content().Mount(dir_);
  }
  ~MenuShellTest() override {
    // With an error_code a failed removal does not throw; an exception leaving a destructor would
    // end the program.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) e.Step(kDt);
  }
  // The shipped shell on a canvas `width` units wide, with the test groups.
  MetaGameUI* LoadShell(int width = 1000) {
    e.SetScreenSize(width, 2000);
    engine::GameObject* host = e.CreateGameObject("Host");
    host->AddComponent<engine::RectTransform>();  // any component hosts the loading routine
    // Loading is a coroutine, so the shell appears only after some frames. If it has not, the
    // caller gets null.
    host->GetComponent<engine::RectTransform>()->StartCoroutine(MetaGameUI::Load());
    Steps(3);
    MetaGameUI* shell = MetaGameUI::Instance();
    if (!shell) return nullptr;
    // The same size as the screen, so a width passed in is also the canvas width the tests
    // calculate with.
    shell->GetComponent<engine::Canvas>()->referenceResolution = {static_cast<float>(width), 2000};
    // Must be in place before Init, which fills page 2 from these groups.
    shell->res = e.content().Load<MetaUIRes>("Tests/MenuRes.asset");
    return shell;
  }
  // Returns the shell at rest on page 2 with A and B entered, or null if it did not load. Tests
  // that count calls from here on clear the list first.
  MetaGameUI* Ready(int width = 1000) {
    MetaGameUI* shell = LoadShell(width);
    if (!shell) return nullptr;
    shell->Init();
    Steps(8);  // page 2 loads its three templates, a frame or so each
    Steps(30);  // the opening bar change settles
    return shell;
  }
  // Both points share one height, so the drag is purely horizontal.
  engine::PointerEventData Pointer(float pressX, float x) {
    engine::PointerEventData d;
    d.pressPosition = {pressX, 1000};
    d.position = {x, 1000};
    return d;
  }

  // The process id keeps test programs running at the same time out of each other's folders.
  fs::path dir_ = fs::temp_directory_path() / ("menu_shell_test_" + std::to_string(::getpid()));
  engine::Engine e;
  engine::LogCapture log;
};

TEST_F(MenuShellTest, InitLaysOutTheStripAndEntersPageTwoInLoadOrder) {
  MetaGameUI* shell = Ready();
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(shell->canvasSize.x, 1000);
  // Five pages of 1000 with four gaps of 600 make 7400. One page and its gap make a PageWidth of
  // 1600, so page 2 rests at -2 * 1600 = -3200.
  EXPECT_EQ(shell->pageParent->size().x, 7400);
  EXPECT_EQ(shell->pageParentLayout->spacing, 600);
  EXPECT_EQ(shell->PageWidth, 1600);
  EXPECT_EQ(shell->root->anchoredPosition.x, -3200);
  EXPECT_EQ(shell->curPageIndex, 2);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"A:enter:-", "B:enter:-"}));
  UIPage* page = shell->pages[2].get();
  EXPECT_EQ(page->contentList().size(), 2u) << "the template without a content is not tracked";
  EXPECT_EQ(page->content->transform().childCount(), 3) << "but it is shown";
  EXPECT_FALSE(page->isScrollable);
  EXPECT_TRUE(shell->pages[4]->isScrollable);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Debug, "Load UI Content: MenuTestProbeScreen"));
}

TEST_F(MenuShellTest, AContentIsMadeByItsClassName) {
  MetaGameUI* shell = Ready();
  ASSERT_NE(shell, nullptr);
  struct Case {
    const char* cls;
    bool logic;
  } cases[] = {{"MenuTestProbeScreen", true}, {"MenuTestPlainLogic", false}, {"NoSuchClass", false}, {"", false}};
  for (const Case& c : cases) {
    engine::GameObject* go = e.CreateGameObject("Content");
    auto* content = go->AddComponent<UIContent>();
    content->script.scriptName = c.cls;
    // Called directly, so class names that no template holds can be tried as well.
    content->OnLoad(shell->pages[2].get());
    EXPECT_EQ(content->contentScript != nullptr, c.logic) << c.cls;
    // The owner is set even when no logic could be made.
    EXPECT_EQ(content->Owner(), shell->pages[2].get()) << c.cls;
    if (c.logic) {
      EXPECT_EQ(content->contentScript->Owner(), content);
    }
  }
}

TEST_F(MenuShellTest, WindowsOpenByGroupNameWithTheirValues) {
  struct Case {
    const char* group;
    size_t windows;  // on the stack afterwards
    std::vector<std::string> calls;
    const char* error;  // part of the error logged, or none
  } cases[] = {
      {"A", 1, {"A:enter:7"}, nullptr},  // only the group's first template
      {"B", 1, {"B:enter:7"}, nullptr},
      {"Plain", 1, {}, "is no"},          // shown and closable, without logic
      {"Titled", 1, {}, "\"title\""},     // the missing value, by name
      {"Empty", 0, {}, "names no template"},
      {"Unknown", 0, {}, "has no group \"Unknown\""},
      {"Missing", 0, {}, "Tests/DoesNotExist.prefab"},
  };
  for (const Case& c : cases) {
    MetaGameUI* shell = Ready();
    ASSERT_NE(shell, nullptr);
    // Drops what opening page 2 left behind, so the calls and errors checked below come from
    // OpenWindow.
    Calls().clear();
    log.Clear();
    shell->OpenWindow(c.group, {std::any(7)});
    Steps(4);
    EXPECT_EQ(shell->window->windows().size(), c.windows) << c.group;
    EXPECT_EQ(Calls(), c.calls) << c.group;
    if (c.error) {
      EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.error)) << c.group;
    } else {
      EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u) << c.group;
    }
    // The step lets the destruction take effect, so the next case loads a new shell with an empty
    // window stack.
    e.Destroy(&shell->gameObject());
    Steps(1);
  }
}

TEST_F(MenuShellTest, TheWindowStackClosesFromTheTop) {
  MetaGameUI* shell = Ready();
  ASSERT_NE(shell, nullptr);
  shell->CloseLastWindow();  // never opened: nothing happens
  shell->CloseAllWindows();
  Calls().clear();
  shell->OpenWindow("A", {std::any(1)});
  Steps(3);
  shell->OpenWindow("B", {std::any(2)});
  Steps(3);
  ASSERT_EQ(shell->window->windows().size(), 2u);
  // A Ref turns false once its object is destroyed, so it can be tested afterwards, where a plain
  // pointer would dangle.
  engine::Ref<UIContent> a = shell->window->windows()[0], b = shell->window->windows()[1];
  EXPECT_GT(b->transform().GetSiblingIndex(), a->transform().GetSiblingIndex()) << "the later one draws above";
  shell->CloseLastWindow();
  Steps(1);
  EXPECT_FALSE(b) << "destroyed";
  EXPECT_TRUE(a);
  shell->CloseLastWindow();
  Steps(1);
  EXPECT_FALSE(a);
  // The stack is empty by now, so this third close must add no call.
  shell->CloseLastWindow();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"A:enter:1", "B:enter:2", "B:exit", "A:exit"}));

  shell->OpenWindow("A", {std::any(3)});
  // Asked for with no frame in between: the stack must still follow the order of the calls, with B
  // on top.
  shell->OpenWindow("B", {std::any(4)});
  Steps(4);
  Calls().clear();
  shell->CloseAllWindows();
  // Checked without a step, so the exits must run inside the call itself, from the top down.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"B:exit", "A:exit"}));
  EXPECT_TRUE(shell->window->windows().empty());
}

TEST_F(MenuShellTest, SwipesChangePagesByDistanceOrFlick) {
  // The drag moves to lastStep and is let go at release, so their difference is the final motion.
  // From 0.03 to 0.15 is 0.12 of a page and counts as a flick; from 0.10 to 0.15 is 0.05 and does
  // not. At 0.25 there is no final motion and the distance alone decides.
  struct Case {
    const char* what;
    int from;
    float lastStep, release;  // left of the press, in page widths
    int page;
    bool toast;
  } cases[] = {
      {"a quarter page left goes on", 2, 0.25f, 0.25f, 3, false},
      {"a short drag with a flick goes on", 2, 0.03f, 0.15f, 3, false},
      {"a short drag without one slides back", 2, 0.10f, 0.15f, 2, false},
      {"right from page 2 is the gear page", 2, -0.25f, -0.25f, 1, false},
      {"right from page 1 is a locked page", 1, -0.25f, -0.25f, 1, true},
      {"left from page 3 is a locked page", 3, 0.25f, 0.25f, 3, true},
  };
  for (const Case& c : cases) {
    MetaGameUI* shell = Ready();
    ASSERT_NE(shell, nullptr);
    shell->ToPage(c.from);
    Steps(30);
    const float pw = shell->PageWidth, press = 900;
    engine::PointerEventData d = Pointer(press, press);
    shell->OnBeginDrag(d);
    d = Pointer(press, press - c.lastStep * pw);
    shell->OnDrag(d);
    // The strip follows the pointer one to one: from page 2, a quarter page left gives -3200 - 400
    // = -3600.
    EXPECT_NEAR(shell->root->anchoredPosition.x, -pw * static_cast<float>(c.from) - (c.lastStep * pw), 0.01f)
        << c.what;
    d = Pointer(press, press - c.release * pw);
    shell->OnEndDrag(d);
    // The page number changes on release, before the slide has run.
    EXPECT_EQ(shell->curPageIndex, c.page) << c.what;
    Steps(30);
    EXPECT_NEAR(shell->root->anchoredPosition.x, -pw * static_cast<float>(c.page), 0.01f) << c.what;
    LogPanel* toasts = LogPanel::Instance();
    ASSERT_NE(toasts, nullptr);
    bool shown = false;
    // Looked for after the 30 steps, so the toast must stay up for at least that half second.
    for (auto& label : toasts->textPool)
      shown = shown || (label->gameObject().activeSelf() && label->text == "Coming soon!");
    EXPECT_EQ(shown, c.toast) << c.what;
    e.Destroy(&shell->gameObject());
    Steps(1);
  }
}

TEST_F(MenuShellTest, PagesEnterAsTheSlideStartsAndExitWhenItEnds) {
  MetaGameUI* shell = Ready();
  ASSERT_NE(shell, nullptr);
  Calls().clear();
  shell->ToPage(2);  // the current page: slides, enters and exits nothing
  Steps(30);
  EXPECT_TRUE(Calls().empty());
  shell->ToPage(3);
  // Long enough for page 3 to load and enter, too short for the slide to end, so A and B have not
  // exited yet.
  Steps(3);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"C:enter:-"}));
  Steps(30);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"C:enter:-", "A:exit", "B:exit"}));
  // The page left behind is hidden but kept, which is what lets it be entered again without
  // loading.
  EXPECT_FALSE(shell->pages[2]->content->gameObject().activeSelf());
  // Back to 2: its kept contents are entered again, not loaded again; a
  // drag that starts during the slide kills it, so page 3 never exits.
  Calls().clear();
  shell->ToPage(2);
  // No step is needed: contents that are already loaded are entered inside ToPage.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"A:enter:-", "B:enter:-"}));
  Steps(5);
  engine::PointerEventData d = Pointer(500, 500);
  shell->OnBeginDrag(d);
  // More than the 30 steps that finished the slide above, so an exit that is missing here is not
  // just late.
  Steps(40);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"A:enter:-", "B:enter:-"}));
}

TEST_F(MenuShellTest, DragsOnAPageAreSwipesOrItsOwnScrolling) {
  MetaGameUI* shell = Ready();
  ASSERT_NE(shell, nullptr);
  bool busyDuring = false;
  auto drag = [&](engine::Vector2 from, engine::Vector2 to) {
    engine::ScriptedInput& s = e.input().script();
    const uint64_t f = e.time().frameCount + 1;
    // Press on frame f, move until f + 6, release on f + 8. Seven steps end on f + 6, so isBusy is
    // read in mid-drag; three more end on f + 9, after the release.
    s.Press(f, 0, from).Drag(f + 1, f + 6, 0, from, to).Release(f + 8, 0, to);
    Steps(7);
    busyDuring = shell->isBusy;
    Steps(3);
  };
  const float before = shell->pages[2]->content->anchoredPosition.y;
  drag({500, 1000}, {500, 1300});  // vertical on page 2: not scrollable
  EXPECT_FALSE(busyDuring) << "a vertical drag on page 2 is ignored";
  EXPECT_EQ(shell->pages[2]->content->anchoredPosition.y, before);
  // 500 of 1600 is about 0.31 of a page, more than the quarter that is enough for a swipe.
  drag({800, 1000}, {300, 1000});  // horizontal: a swipe to page 3
  EXPECT_TRUE(busyDuring);
  EXPECT_FALSE(shell->isBusy) << "not busy once it ends";
  EXPECT_EQ(shell->curPageIndex, 3);
}

TEST_F(MenuShellTest, TheMenuBarFollowsDragsAndLocksItsOuterPages) {
  // At 1100 the five buttons come out even: four of 200 and the selected one of 300.
  MetaGameUI* shell = Ready(1100);
  ASSERT_NE(shell, nullptr);
  UIMenu* bar = shell->menu.get();
  EXPECT_FLOAT_EQ(bar->unselectedWidth, 200);
  EXPECT_FLOAT_EQ(bar->selectedWidth, 300);
  auto width = [&](int i) { return bar->buttonRects[static_cast<size_t>(i)]->size().x; };
  auto x = [&](int i) { return bar->buttonRects[static_cast<size_t>(i)]->anchoredPosition.x; };
  // Taken while the bar is at rest, so the expected highlight positions do not move with it.
  const float x1 = x(1), x2 = x(2), x3 = x(3);
  EXPECT_EQ(width(2), 300);
  EXPECT_EQ(bar->highlightRect->anchoredPosition.x, x2);
  // percent is the offset from page 2 in pages. At 0.25 a quarter of the extra 100 passes from
  // button 2 to button 3, giving 275 and 225, and the highlight goes a quarter of the way. At -0.5
  // buttons 1 and 2 share it evenly at 250.
  struct Case {
    float percent;
    float cur;
    float w1, w2, w3;
    float highlight;
  } cases[] = {
      {0, 2, 200, 300, 200, x2},
      {0.25f, 2.25f, 200, 275, 225, x2 + (x3 - x2) * 0.25f},
      {-0.5f, 1.5f, 250, 250, 200, x2 + (x1 - x2) * 0.5f},
      {1.0f, 2, 200, 300, 200, x2},   // a whole page: the fraction is 0
      {2.5f, 2, 200, 300, 200, x2},   // past the last button
      {-2.5f, 2, 200, 300, 200, x2},  // before the first
  };
  for (const Case& c : cases) {
    bar->UpdateButtonPercentage(c.percent);
    EXPECT_FLOAT_EQ(bar->curPercentage, c.cur) << c.percent;
    EXPECT_FLOAT_EQ(width(1), c.w1) << c.percent;
    EXPECT_FLOAT_EQ(width(2), c.w2) << c.percent;
    EXPECT_FLOAT_EQ(width(3), c.w3) << c.percent;
    EXPECT_FLOAT_EQ(bar->highlightRect->anchoredPosition.x, c.highlight) << c.percent;
  }
  // A tap on a locked button shows the toast and changes nothing; one on
  // button 3 changes the page.
  auto tap = [&](int i) {
    // Read anew for each tap, as the buttons' sizes change with the selected page.
    engine::Rect r = bar->buttonRects[static_cast<size_t>(i)]->ScreenRect();
    e.input().script().Tap(e.time().frameCount + 1, 0, r.center());
    Steps(4);
  };
  tap(0);
  EXPECT_EQ(shell->curPageIndex, 2);
  bool shown = false;
  for (auto& label : LogPanel::Instance()->textPool) shown = shown || label->text == "Coming soon!";
  EXPECT_TRUE(shown);
  Steps(30);
  tap(3);
  EXPECT_EQ(shell->curPageIndex, 3);
  Steps(30);
  EXPECT_EQ(width(3), 300) << "settled on the new page";
  // Compared with the position read now rather than x3, since the button may have moved when the
  // widths changed.
  EXPECT_EQ(bar->highlightRect->anchoredPosition.x, x(3));
  // Goes from page 3 straight to page 1, past page 2.
  tap(1);
  EXPECT_EQ(shell->curPageIndex, 1) << "the gear page is open too";
}

}  // namespace
}  // namespace game
