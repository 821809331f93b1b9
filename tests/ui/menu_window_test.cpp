// The menu shell in a real window (under Xvfb when it is installed; on SDL's
// dummy video driver always): a click selects the sample window's text
// field, typed text and Enter reach it through the window's text-input and
// key events, and clicks on the menu bar change the page (a locked one
// does not).
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/backend_sdl.h"
#include "engine/content.h"
#include "engine/engine.h"
#include "engine/ui_input_field.h"
#include "support/sdl_events.h"
#include "support/xvfb.h"
#include "ui/menu/meta_game_ui.h"
#include "ui/menu/ui_menu.h"

namespace game {
namespace {

namespace fs = std::filesystem;
constexpr int kW = 270;
constexpr int kH = 480;
constexpr float kFrame = 1.f / 60.f;

// The event starts zeroed and the copy stops one byte short of the buffer, so a long text is cut
// but still ends in a null.
void PushText(const char* text, Uint32 window) {
  SDL_Event ev{};
  ev.type = SDL_TEXTINPUT;
  ev.text.windowID = window;
  std::strncpy(ev.text.text, text, sizeof(ev.text.text) - 1);
  SDL_PushEvent(&ev);
}

// One helper serves both directions: the state is taken from the event type, so a caller passes
// only SDL_KEYDOWN or SDL_KEYUP.
void PushKey(Uint32 type, SDL_Keycode key, Uint32 window) {
  SDL_Event ev{};
  ev.type = type;
  ev.key.windowID = window;
  ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  ev.key.keysym.sym = key;
  SDL_PushEvent(&ev);
}

void TypeAndClickThroughTheMenu(const std::string& driver) {
  engine::SdlBackendOptions o;
  o.logicalWidth = o.windowWidth = kW;
  o.logicalHeight = o.windowHeight = kH;
  o.videoDriver = driver;
  o.softwareRenderer = true;
  o.vsync = false;
  std::string error;
  auto backend = engine::SdlBackend::Create(o, &error);
  ASSERT_TRUE(backend) << error;
  // The id is read now because the backend is moved into the engine options below, after which
  // this pointer is empty.
  const Uint32 window = backend->windowId();
  // The process id keeps test processes running side by side out of each other's saved data.
  const fs::path data = fs::temp_directory_path() / ("menu_window_test_" + std::to_string(::getpid()));
  {
    engine::EngineOptions eo;
    eo.backend = std::move(backend);
    eo.persistentDataPath = data;
    engine::Engine e(std::move(eo));
    e.time().fixedDeltaTime = 0;
    e.content().Mount(fs::path(GAME_DATA_DIR) / "base");
    auto steps = [&](int n) {
      for (int i = 0; i < n; ++i) e.Step(kFrame);
    };
    steps(1);
    // The first step has run with the new window. Discarding what is queued by then leaves the
    // pushed events below as the input under test.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    engine::GameObject* host = e.CreateGameObject("Host");
    host->AddComponent<engine::RectTransform>()->StartCoroutine(MetaGameUI::Load());
    steps(3);
    MetaGameUI* shell = MetaGameUI::Instance();
    ASSERT_NE(shell, nullptr);
    shell->Init();
    steps(30);
    // Moves, presses and lifts at one point, with frames stepped in between, so that the UI sees
    // the pointer arrive before the press and the press before the release.
    auto click = [&](engine::Vector2 at) {
      testing_support::PushMotionAt(at, kH, window);
      steps(1);
      testing_support::PushButtonAt(SDL_MOUSEBUTTONDOWN, at, kH, window);
      steps(2);
      testing_support::PushButtonAt(SDL_MOUSEBUTTONUP, at, kH, window);
      steps(2);
    };

    shell->OpenWindow("SampleWindow", {std::string("Your name")});
    steps(3);
    auto* field = e.FindObjectOfType<engine::InputField>();
    ASSERT_NE(field, nullptr);
    click(field->GetComponent<engine::RectTransform>()->ScreenRect().center());
    EXPECT_TRUE(field->isFocused());
    PushText("Ad", window);
    // The accented letter is two bytes in UTF-8. The hex escape ends at "l", which is no hex
    // digit.
    PushText("\xC3\xA9le", window);  // "éle"
    steps(2);
    PushKey(SDL_KEYDOWN, SDLK_BACKSPACE, window);
    steps(1);
    PushKey(SDL_KEYUP, SDLK_BACKSPACE, window);
    PushKey(SDL_KEYDOWN, SDLK_RETURN, window);
    steps(1);
    PushKey(SDL_KEYUP, SDLK_RETURN, window);
    steps(1);
    // "Ad" and "éle" make "Adéle", and Backspace takes the last "e", leaving "Adél".
    EXPECT_EQ(field->text(), "Ad\xC3\xA9l");
    EXPECT_FALSE(field->isFocused()) << "Enter submits";
    // The window's button closes it.
    auto* close = shell->window->windows().at(0)->Widget<UIButton>("closeButton");
    click(close->GetComponent<engine::RectTransform>()->ScreenRect().center());
    steps(1);
    EXPECT_TRUE(shell->window->windows().empty());

    UIMenu* bar = shell->menu.get();
    // The rectangle is read at the moment of each click, so a bar that has moved since the last
    // page change is still hit.
    auto button = [&](int i) { return bar->buttonRects[static_cast<size_t>(i)]->ScreenRect().center(); };
    click(button(3));
    EXPECT_EQ(shell->curPageIndex, 3);
    steps(30);
    click(button(4));
    EXPECT_EQ(shell->curPageIndex, 3) << "a locked page";
    steps(30);
    click(button(2));
    EXPECT_EQ(shell->curPageIndex, 2);
    steps(30);
    // Pages lie side by side and the root slides left by one page width per index, so page 2 rests
    // at minus two widths.
    EXPECT_NEAR(shell->root->anchoredPosition.x, -2 * shell->PageWidth, 0.01f);
    EXPECT_FALSE(e.quitRequested());
  }
  // The engine owned the backend and both ended with the scope above, so SDL's video must be shut
  // down by now. Keeping either alive longer would fail this check.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  std::error_code ec;
  fs::remove_all(data, ec);
}

TEST(MenuWindowTest, DummyWindowTypesIntoAFieldAndClicksThroughTheMenuBar) { TypeAndClickThroughTheMenu("dummy"); }

TEST(MenuWindowTest, XvfbWindowTypesIntoAFieldAndClicksThroughTheMenuBar) {
  if (const char* reason = testing_support::RealWindowSkipReason()) GTEST_SKIP() << reason;
  fs::path program = testing_support::FindProgram("Xvfb");
  if (program.empty()) GTEST_SKIP() << "Xvfb is not installed: the real-window test is skipped";
  auto server = testing_support::Xvfb::Start(program);
  ASSERT_TRUE(server) << "Xvfb does not start";
  // Declared after the server, so it is destroyed first, while the server is still running.
  testing_support::ScopedDisplay display(server->display());
  TypeAndClickThroughTheMenu("x11");
}

}  // namespace
}  // namespace game
