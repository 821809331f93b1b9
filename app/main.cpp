// The game's entry point: builds the engine, mounts the built-in content,
// loads the start scene and runs the frame loop.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_init_config.h"
#include "engine/engine.h"
#include "engine/number_text.h"

namespace {

constexpr const char* kStartScene = "Assets/Scenes/Start.scene";

struct Options {
  int frames = 600;  // ten seconds at 60 frames per second
  bool verbose = false;
  std::string dataDir;
  std::string server;
  std::optional<engine::NetworkReachability> network;
};

void Usage() {
  std::fprintf(stderr,
               "usage: game [--frames N] [--data-dir DIR] [--server URL] [--network KIND] [--verbose]\n"
               "  --frames N      run N frames, then exit (default 600)\n"
               "  --data-dir DIR  keep saves and downloads in DIR (default: the user's data folder)\n"
               "  --server URL    ask this version server (http or https) for updates; by default\n"
               "                  none is configured and start-up goes on without updating\n"
               "  --network KIND  take the network as none, carrier or lan instead of reading the\n"
               "                  machine's interfaces\n"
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
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseArgs(argc, argv, options)) return 2;

  engine::EngineOptions engineOptions;
  engineOptions.persistentDataPath = options.dataDir;
  engine::Engine engine(std::move(engineOptions));
  engine.log().SetConsoleDebug(options.verbose);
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

  constexpr float kFrameTime = 1.f / 60.f;
  for (int i = 0; i < options.frames && !engine.quitRequested(); ++i) engine.Step(kFrameTime);
  engine.Quit();
  engine::LogDebug("game: ran " + std::to_string(engine.time().frameCount) + " frames, scene " +
                   engine.activeScene().name);
  return 0;
}
