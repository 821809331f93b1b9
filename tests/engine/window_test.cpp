// The SDL2 backend with a real window: it opens, takes a scripted mouse drag
// that reaches Input as a press, moves and a release, and closes cleanly.
// Under Xvfb when it is installed; the same run on SDL's dummy video driver
// always (a window without a display).
#include <SDL.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "engine/backend_sdl.h"

extern char** environ;

namespace {

constexpr int kW = 180;
constexpr int kH = 320;
constexpr float kFrame = 1.f / 60.f;

std::filesystem::path FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::filesystem::path p = std::filesystem::path(all.substr(start, end - start)) / name;
    if (!p.parent_path().empty() && ::access(p.c_str(), X_OK) == 0) return p;
    start = end + 1;
  }
  return {};
}

void PushButton(Uint32 type, int x, int y, Uint32 window) {
  SDL_Event ev{};
  ev.type = type;
  ev.button.windowID = window;
  ev.button.button = SDL_BUTTON_LEFT;
  ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  ev.button.clicks = 1;
  ev.button.x = x;
  ev.button.y = y;
  SDL_PushEvent(&ev);
}

void PushMotion(int x, int y, Uint32 window) {
  SDL_Event ev{};
  ev.type = SDL_MOUSEMOTION;
  ev.motion.windowID = window;
  ev.motion.state = SDL_BUTTON_LMASK;
  ev.motion.x = x;
  ev.motion.y = y;
  SDL_PushEvent(&ev);
}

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

// A virtual X server of our own for the time of the test.
class Xvfb {
 public:
  static std::optional<Xvfb> Start(const std::filesystem::path& program) {
    for (int n = 90; n < 130; ++n) {
      std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
      if (std::filesystem::exists(lock) || std::filesystem::exists(sock)) continue;
      std::string display = ":" + std::to_string(n);
      std::string prog = program.string(), screen = "-screen", screenNumber = "0", size = "640x960x24",
                  nolisten = "-nolisten", tcp = "tcp";
      char* argv[] = {prog.data(), display.data(), screen.data(), screenNumber.data(), size.data(), nolisten.data(),
                      tcp.data(), nullptr};
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
      pid_t pid = -1;
      int rc = posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv, environ);
      posix_spawn_file_actions_destroy(&actions);
      if (rc != 0) return std::nullopt;
      // The server is up once its socket is there (at most ten seconds).
      for (int i = 0; i < 500; ++i) {
        if (std::filesystem::exists(sock)) return Xvfb(pid, display);
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) break;  // it gave up (display taken)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    return std::nullopt;
  }
  Xvfb(Xvfb&& o) noexcept : pid_(o.pid_), display_(std::move(o.display_)) { o.pid_ = -1; }
  ~Xvfb() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  Xvfb(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {}
  pid_t pid_;
  std::string display_;
};

TEST(WindowTest, RealWindowUnderXvfbOpensTakesADragAndCloses) {
  std::filesystem::path program = FindProgram("Xvfb");
  if (program.empty()) GTEST_SKIP() << "Xvfb is not installed: the real-window test is skipped";
  auto server = Xvfb::Start(program);
  ASSERT_TRUE(server) << "Xvfb does not start";
  const char* old = std::getenv("DISPLAY");
  std::string saved = old ? old : "";
  ::setenv("DISPLAY", server->display().c_str(), 1);
  DragThroughAWindow("x11");
  if (old) ::setenv("DISPLAY", saved.c_str(), 1);
  else ::unsetenv("DISPLAY");
}

}  // namespace
