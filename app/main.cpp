// The game's entry point: builds the engine (with a window, offscreen for a
// screenshot, or headless), mounts the built-in content, loads the start
// scene and runs the frame loop.
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/scripted_drag.h"
#include "core/app_init_config.h"
#include "engine/backend_sdl.h"
#include "engine/engine.h"
#include "engine/folder_lock.h"
#include "engine/input.h"
#include "engine/number_text.h"

namespace {

constexpr const char* kStartScene = "Assets/Scenes/Start.scene";
// Held in the data folder while the game runs on it.
constexpr const char* kLockFileName = "game.lock";

// The signal that asked the game to stop, 0 while none has. The handler only
// sets it; the frame loop sees it and quits the way a closed window does
// (the quit callbacks, the quit save). A second signal while that runs ends
// the game at once.
volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void OnStopSignal(int sig) {
  if (g_stopSignal != 0) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  g_stopSignal = sig;
}

// Set before the window backend starts, which then leaves these signals to
// the game.
void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
  }
  return "a signal";
}

enum class Display { Auto, Window, Headless };

struct Options {
  // Headless and screenshot runs stop after ten seconds at 60 frames per
  // second by default; a window runs until it is closed.
  std::optional<int> frames;
  Display display = Display::Auto;
  std::string screenshot;
  bool verbose = false;
  std::string dataDir;
  std::string server;
  std::optional<engine::NetworkReachability> network;
  std::optional<app::ScriptedDrag> drag;
  std::vector<app::ScriptedDrag> input;
  bool noVsync = false;
  // The game time of a frame.
  float frameTime = 1.f / 60.f;
};

// The drags of an input file (see app/scripted_drag.h); false with a message
// when the file cannot be read or is not such a file.
bool ReadInputFile(const char* path, std::vector<app::ScriptedDrag>& out) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  if (in) {
    text.resize(app::kMaxDragScriptBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
  }
  if (!in && !in.eof()) {
    std::fprintf(stderr, "game: --input cannot read \"%s\"\n", path);
    return false;
  }
  std::string error;
  std::optional<std::vector<app::ScriptedDrag>> drags = app::ParseDragScript(text, &error);
  if (!drags) {
    std::fprintf(stderr, "game: --input \"%s\": %s\n", path, error.c_str());
    return false;
  }
  out.insert(out.end(), drags->begin(), drags->end());
  return true;
}

void Usage() {
  std::fprintf(stderr,
               "usage: game [--window [--no-vsync] | --headless] [--screenshot FILE] [--frames N] [--data-dir DIR]\n"
               "            [--server URL] [--network KIND] [--drag F1,F2,F3,X1,Y1,X2,Y2] [--input FILE]\n"
               "            [--frame-time SECONDS] [--verbose]\n"
               "  --window        play in a window (the default when a display is there)\n"
               "  --no-vsync      a window does not wait for the display: frames come as fast as\n"
               "                  they are drawn (their game time is unchanged)\n"
               "  --headless      run without a window or sound (the default without a display)\n"
               "  --screenshot FILE\n"
               "                  write frame N (see --frames) to FILE as a PNG and exit: drawn\n"
               "                  offscreen, or with --window read from the window's picture\n"
               "  --frames N      run N frames, then exit (default: 600 headless and for a\n"
               "                  screenshot, until the window closes with a window)\n"
               "  --data-dir DIR  keep saves and downloads in DIR (default: the user's data folder)\n"
               "  --server URL    ask this version server (http or https) for updates; by default\n"
               "                  none is configured and start-up goes on without updating\n"
               "  --network KIND  take the network as none, carrier or lan instead of reading the\n"
               "                  machine's interfaces\n"
               "  --drag F1,F2,F3,X1,Y1,X2,Y2\n"
               "                  press the pointer at (X1, Y1) in frame F1, drag it to (X2, Y2) by\n"
               "                  frame F2 and let go in frame F3 (0: hold on); logical pixels from\n"
               "                  the bottom left of the 540 x 960 screen\n"
               "  --input FILE    the drags of FILE, one a line in the form of --drag (a tap lets go\n"
               "                  in the frame after its press); '#' starts a comment line\n"
               "  --frame-time SECONDS\n"
               "                  the game time of each frame, above 0 and at most 0.1 (default 1/60 s);\n"
               "                  the physics still steps 1/60 s at a time\n"
               "  --verbose       print debug log lines\n");
}

bool ParseArgs(int argc, char** argv, Options& out) {
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--frames" && i + 1 < argc) {
      int32_t n = 0;
      if (!engine::ParseInt(argv[++i], n) || n < 0) {
        std::fprintf(stderr, "game: --frames needs a whole number of frames, got \"%s\"\n", argv[i]);
        return false;
      }
      out.frames = n;
    } else if (a == "--window" || a == "--headless") {
      Display d = a == "--window" ? Display::Window : Display::Headless;
      if (out.display != Display::Auto && out.display != d) {
        std::fprintf(stderr, "game: --window and --headless exclude each other\n");
        return false;
      }
      out.display = d;
    } else if (a == "--screenshot" && i + 1 < argc) {
      out.screenshot = argv[++i];
      if (out.screenshot.empty()) {
        std::fprintf(stderr, "game: --screenshot needs a file name\n");
        return false;
      }
    } else if (a == "--data-dir" && i + 1 < argc) {
      out.dataDir = argv[++i];
    } else if (a == "--server" && i + 1 < argc) {
      std::string_view url = argv[++i];
      if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
        std::fprintf(stderr, "game: --server needs an http:// or https:// address, got \"%s\"\n", argv[i]);
        return false;
      }
      out.server = url;
    } else if (a == "--network" && i + 1 < argc) {
      std::string_view kind = argv[++i];
      if (kind == "none") {
        out.network = engine::NetworkReachability::NotReachable;
      } else if (kind == "carrier") {
        out.network = engine::NetworkReachability::ReachableViaCarrierDataNetwork;
      } else if (kind == "lan") {
        out.network = engine::NetworkReachability::ReachableViaLocalAreaNetwork;
      } else {
        std::fprintf(stderr, "game: --network takes none, carrier or lan, got \"%s\"\n", argv[i]);
        return false;
      }
    } else if (a == "--drag" && i + 1 < argc) {
      out.drag = app::ParseDrag(argv[++i]);
      if (!out.drag) {
        std::fprintf(stderr, "game: --drag takes F1,F2,F3,X1,Y1,X2,Y2 with 1 <= F1 <= F2 < F3 (or F3 0), got \"%s\"\n",
                     argv[i]);
        return false;
      }
    } else if (a == "--input" && i + 1 < argc) {
      if (!ReadInputFile(argv[++i], out.input)) return false;
    } else if (a == "--frame-time" && i + 1 < argc) {
      float t = 0;
      if (!engine::ParseFloat(argv[++i], t) || !(t > 0 && t <= 0.1f)) {
        std::fprintf(stderr, "game: --frame-time needs seconds above 0 and at most 0.1, got \"%s\"\n", argv[i]);
        return false;
      }
      out.frameTime = t;
    } else if (a == "--no-vsync") {
      out.noVsync = true;
    } else if (a == "--verbose") {
      out.verbose = true;
    } else if (a == "--help" || a == "-h") {
      Usage();
      std::exit(0);
    } else {
      std::fprintf(stderr, "game: unknown argument \"%s\"\n", argv[i]);
      Usage();
      return false;
    }
  }
  if (!out.screenshot.empty() && out.display == Display::Headless) {
    std::fprintf(stderr, "game: --screenshot draws offscreen or in a window; it does not take --headless\n");
    return false;
  }
  if (out.noVsync && out.display != Display::Window) {
    std::fprintf(stderr, "game: --no-vsync is for a window; it needs --window\n");
    return false;
  }
  if (!out.screenshot.empty() && out.frames == 0) {
    std::fprintf(stderr, "game: --screenshot needs at least one frame\n");
    return false;
  }
  return true;
}

constexpr int kDefaultFrames = 600;

// The backend the options ask for: offscreen for a screenshot, a window when
// asked or when a display is there, else none (headless). Null with `failed`
// set when a screenshot or a forced window cannot be had.
std::unique_ptr<engine::SdlBackend> MakeBackend(const Options& options, bool& failed) {
  failed = false;
  engine::SdlBackendOptions o;
  std::string why;
  if (!options.screenshot.empty()) {
    o.screenshotPath = options.screenshot;
    o.screenshotFrames = options.frames.value_or(kDefaultFrames);
  }
  o.vsync = !options.noVsync;
  if (!options.screenshot.empty() && options.display != Display::Window) {
    o.offscreen = true;  // drawn with OpenGL through SDL's offscreen video driver, as in a window
    auto backend = engine::SdlBackend::Create(std::move(o), &why);
    if (!backend) {
      std::fprintf(stderr, "game: no offscreen picture for the screenshot: %s\n", why.c_str());
      failed = true;
    }
    return backend;
  }
  const bool window = options.display == Display::Window ||
                      (options.display == Display::Auto && engine::DisplayAvailable());
  if (!window) return nullptr;
  auto backend = engine::SdlBackend::Create(std::move(o), &why);
  if (!backend) {
    if (options.display == Display::Window) {
      std::fprintf(stderr, "game: no window: %s\n", why.c_str());
      failed = true;
    } else {
      std::fprintf(stderr, "game: no window (%s); running headless\n", why.c_str());
    }
  }
  return backend;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseArgs(argc, argv, options)) return 2;
  CatchStopSignals();

  // One copy of the game per data folder: two would write over each other's
  // saves. The lock lasts until the process ends.
  const std::filesystem::path dataDir =
      options.dataDir.empty() ? engine::Engine::DefaultDataPath() : std::filesystem::path(options.dataDir);
  engine::FolderLock dataLock;
  switch (dataLock.Acquire(dataDir, kLockFileName)) {
    case engine::FolderLock::Result::Held: break;
    case engine::FolderLock::Result::HeldElsewhere:
      std::fprintf(stderr, "game: another copy of the game is running on the data folder %s; quit it first\n",
                   dataDir.c_str());
      return 1;
    case engine::FolderLock::Result::Failed:
      std::fprintf(stderr, "game: the data folder %s cannot be locked (%s); going on without the lock\n",
                   dataDir.c_str(), dataLock.error().c_str());
      break;
  }

  bool failed = false;
  std::unique_ptr<engine::SdlBackend> backend = MakeBackend(options, failed);
  if (failed) return 1;
  engine::SdlBackend* sdl = backend.get();
  const bool windowed = sdl && !sdl->offscreen();

  engine::EngineOptions engineOptions;
  engineOptions.persistentDataPath = dataDir;
  engineOptions.backend = std::move(backend);
  // Sound only with a window; headless and screenshot runs stay silent.
  engineOptions.audioDevice = windowed;
  engine::Engine engine(std::move(engineOptions));
  engine.log().SetConsoleDebug(options.verbose);
  if (sdl) engine::LogDebug("game: drawing with " + sdl->rendererName());
  engine.time().fixedDeltaTime = 1.f / 60.f;
  if (options.network) engine.network().SetReachability(options.network);
  engine.Service<game::StartupOptions>().versionServer = options.server;
  try {
    engine.content().MountAll(GAME_DATA_DIR);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "game: the built-in content does not mount: %s\n", e.what());
    return 1;
  }
  engine.LoadScene(kStartScene);

  // Each frame is 1/60 s of game time (or --frame-time); a window keeps to
  // the display's pace (unless --no-vsync). Sent to the background (Escape,
  // minimised) the game gets no time, as a phone's app in the background gets
  // none: its frames only poll the window and draw, until a key, click or
  // touch brings it back.
  const float frameTime = options.frameTime;
  const int frames = options.frames.value_or(windowed && options.screenshot.empty() ? -1 : kDefaultFrames);
  app::DragScript input(std::move(options.input));
  for (int i = 0; (frames < 0 || i < frames) && !engine.quitRequested() && !g_stopSignal; ++i) {
    if (options.drag) app::FeedDragFrame(*options.drag, engine.input().script(), engine.time().frameCount + 1);
    input.Feed(engine.input().script(), engine.time().frameCount + 1);
    engine.Step(sdl && sdl->inBackground() ? 0.0f : frameTime);
  }
  if (g_stopSignal) engine::LogDebug(std::string("game: ") + SignalName(g_stopSignal) + " received; quitting");
  engine.Quit();
  engine::LogDebug("game: ran " + std::to_string(engine.time().frameCount) + " frames, scene " +
                   engine.activeScene().name);
  if (sdl && !options.screenshot.empty() && !sdl->screenshotWritten()) {
    std::fprintf(stderr, "game: the screenshot was not written: %s\n",
                 sdl->screenshotError().empty() ? "the run ended before its frame" : sdl->screenshotError().c_str());
    return 1;
  }
  return 0;
}
