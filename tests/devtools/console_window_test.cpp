// The program's game in a window on a virtual display of the test's own,
// keys pressed as the window sends them: a normal start has no console and
// no hot key, so K kills nothing; the same key in develop mode kills every
// enemy, so the key did reach the game.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "combat/health.h"
#include "core/app_manager.h"
#include "engine/backend_sdl.h"
#include "run/level_manager.h"
#include "support/xvfb.h"
#include "tests/app/real_game.h"

namespace devtools_test {
namespace {

constexpr int kW = 540, kH = 960;

void PushKey(Uint32 type, SDL_Keycode sym, Uint32 window) {
  SDL_Event ev{};
  ev.type = type;
  ev.key.windowID = window;
  ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  ev.key.keysym.sym = sym;
  SDL_PushEvent(&ev);
}

void PushText(const char* text, Uint32 window) {
  SDL_Event ev{};
  ev.type = SDL_TEXTINPUT;
  ev.text.windowID = window;
  SDL_strlcpy(ev.text.text, text, sizeof ev.text.text);
  SDL_PushEvent(&ev);
}

struct ConsoleWindowTest : app_test::RealGameFixture {
  std::optional<testing_support::Xvfb> server;
  std::optional<testing_support::ScopedDisplay> display;
  engine::SdlBackend* backend = nullptr;

  void TearDown() override {
    RealGameFixture::TearDown();
    display.reset();
    server.reset();
  }
  // K pressed and let go in the window, a frame each, then a few frames.
  void PressK() {
    const Uint32 window = backend->windowId();
    PushKey(SDL_KEYDOWN, SDLK_k, window);
    PushText("k", window);
    StepFrames(1);
    PushKey(SDL_KEYUP, SDLK_k, window);
    StepFrames(3);
  }
  static std::vector<engine::Ref<game::Health>> Alive() { return game::LevelManager::Instance()->AllHealthList(); }
};

TEST_F(ConsoleWindowTest, KInTheWindowKillsNothingInANormalStartAndEveryEnemyInDevelopMode) {
  if (const char* reason = testing_support::RealWindowSkipReason()) GTEST_SKIP() << reason;
  const auto program = testing_support::FindProgram("Xvfb");
  if (program.empty()) GTEST_SKIP() << "Xvfb is not installed: the window run is skipped";
  auto started = testing_support::Xvfb::Start(program);
  ASSERT_TRUE(started) << "Xvfb does not start";
  server.emplace(std::move(*started));
  display.emplace(server->display());
  engine::SdlBackendOptions o;
  o.videoDriver = "x11";
  o.logicalWidth = o.windowWidth = kW;
  o.logicalHeight = o.windowHeight = kH;
  o.vsync = false;
  std::string error;
  auto b = engine::SdlBackend::Create(std::move(o), &error);
  ASSERT_TRUE(b) << error;
  backend = b.get();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  StartGame(std::move(b));
  ASSERT_TRUE(StepUntilRunStarted());
  ASSERT_FALSE(game::AppManager::DevelopMode()) << "the shipped setting is a normal start";
  ASSERT_TRUE(TapThroughTheStory());
  ASSERT_TRUE(StepUntil([] { return !Alive().empty(); }, 20)) << "no enemy came";

  const std::vector<engine::Ref<game::Health>> alive = Alive();
  PressK();
  for (const auto& h : alive) EXPECT_TRUE(h && !h->IsDead()) << "K killed an enemy in a normal start";
  EXPECT_FALSE(game::UIManager::Instance()->cmdInput->gameObject().activeSelf());

  game::AppManager::Instance()->setting->developMode = true;
  ASSERT_FALSE(Alive().empty());
  PressK();
  EXPECT_TRUE(Alive().empty()) << "in develop mode the window's K kills every enemy";
}

}  // namespace
}  // namespace devtools_test
