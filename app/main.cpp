// The game's entry point: builds the engine, loads the start scene and runs
// the frame loop.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "engine/number_text.h"

namespace {

struct Options {
  int frames = 600;  // ten seconds at 60 frames per second
  bool verbose = false;
  std::string dataDir;
};

void Usage() {
  std::fprintf(stderr,
               "usage: game [--frames N] [--data-dir DIR] [--verbose]\n"
               "  --frames N      run N frames, then exit (default 600)\n"
               "  --data-dir DIR  keep saves and downloads in DIR (default: the user's data folder)\n"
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
  engine.LoadScene("Start");

  constexpr float kFrameTime = 1.f / 60.f;
  for (int i = 0; i < options.frames && !engine.quitRequested(); ++i) engine.Step(kFrameTime);
  engine.Quit();
  engine::LogDebug("game: ran " + std::to_string(engine.time().frameCount) + " frames");
  return 0;
}
