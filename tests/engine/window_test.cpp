// The SDL2 backend with a real window: it opens, takes a scripted mouse drag
// that reaches Input as a press, moves and a release, and closes cleanly.
// Under Xvfb when it is installed; the same run on SDL's dummy video driver
// always (a window without a display).
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/backend_sdl.h"
#include "support/sdl_events.h"
#include "support/xvfb.h"

namespace {

constexpr int kW = 180;
constexpr int kH = 320;
constexpr float kFrame = 1.f / 60.f;

using testing_support::PushButton;
using testing_support::PushMotion;

// Opens a window backend, drags across it and closes it again.
void DragThroughAWindow(const std::string& driver) {
  engine::SdlBackendOptions o;
  o.logicalWidth = kW;
  o.logicalHeight = kH;
  o.windowWidth = kW;  // the window is the logical size: no scaling of the mouse
  o.windowHeight = kH;
  o.videoDriver = driver;
  o.softwareRenderer = true;
  o.vsync = false;
  std::string error;
  auto backend = engine::SdlBackend::Create(o, &error);
  ASSERT_TRUE(backend) << error;
  EXPECT_STREQ(SDL_GetCurrentVideoDriver(), driver.c_str());
  EXPECT_FALSE(backend->offscreen());
  const Uint32 window = backend->windowId();
  ASSERT_NE(window, 0u);
  {
    engine::EngineOptions eo;
    eo.backend = std::move(backend);
    eo.persistentDataPath = std::filesystem::temp_directory_path() / ("window_test_" + std::to_string(::getpid()));
    engine::Engine e(std::move(eo));
    e.time().fixedDeltaTime = 0;
    e.Step(kFrame);  // the window's own first events
    SDL_FlushEvents(SDL_MOUSEMOTION, SDL_MOUSEWHEEL);
    engine::Input& in = e.input();

    PushButton(SDL_MOUSEBUTTONDOWN, 20, 30, window);
    e.Step(kFrame);
    EXPECT_TRUE(in.GetMouseButtonDown(0));
    ASSERT_NE(in.FindTouch(0), nullptr);
    EXPECT_EQ(in.FindTouch(0)->position, (engine::Vector2{20, kH - 1 - 30}));

    for (int i = 1; i <= 4; ++i) {
      PushMotion(20 + 10 * i, 30 + 20 * i, window);
      e.Step(kFrame);
      ASSERT_NE(in.FindTouch(0), nullptr);
      EXPECT_EQ(in.FindTouch(0)->phase, engine::TouchPhase::Moved) << i;
      EXPECT_EQ(in.FindTouch(0)->deltaPosition, (engine::Vector2{10, -20})) << i;
    }
    PushButton(SDL_MOUSEBUTTONUP, 60, 110, window);
    e.Step(kFrame);
    EXPECT_TRUE(in.GetMouseButtonUp(0));
    EXPECT_EQ(in.mousePosition(), (engine::Vector2{60, kH - 1 - 110}));
    EXPECT_FALSE(e.quitRequested());
  }
  // Closed: the video subsystem is down again.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("window_test_" + std::to_string(::getpid())), ec);
}

TEST(WindowTest, DummyDriverWindowOpensTakesADragAndCloses) { DragThroughAWindow("dummy"); }

TEST(WindowTest, RealWindowUnderXvfbOpensTakesADragAndCloses) {
  if (const char* reason = testing_support::RealWindowSkipReason()) GTEST_SKIP() << reason;
  std::filesystem::path program = testing_support::FindProgram("Xvfb");
  if (program.empty()) GTEST_SKIP() << "Xvfb is not installed: the real-window test is skipped";
  auto server = testing_support::Xvfb::Start(program);
  ASSERT_TRUE(server) << "Xvfb does not start";
  testing_support::ScopedDisplay display(server->display());
  DragThroughAWindow("x11");
}

// Servers started at the same moment, as parallel test runs start them, each
// get a display of their own: none exits for a taken number and none is handed
// another's display (which dies with its owner).
TEST(WindowTest, XvfbServersStartedAtOnceNeverShareADisplay) {
  std::filesystem::path program = testing_support::FindProgram("Xvfb");
  if (program.empty()) GTEST_SKIP() << "Xvfb is not installed";
  constexpr int kServers = 12;
  std::vector<std::optional<testing_support::Xvfb>> servers(kServers);
  std::vector<std::thread> starters;
  for (int i = 0; i < kServers; ++i)
    starters.emplace_back([&, i] {
      if (auto s = testing_support::Xvfb::Start(program)) servers[i].emplace(std::move(*s));
    });
  for (auto& t : starters) t.join();
  std::set<std::string> displays;
  for (auto& s : servers) {
    ASSERT_TRUE(s) << "an Xvfb started beside others did not come up";
    displays.insert(s->display());
    EXPECT_TRUE(s->running()) << s->display() << " exited after its start";
  }
  EXPECT_EQ(displays.size(), static_cast<size_t>(kServers)) << "two servers were handed one display";
}

}  // namespace
