// UserData::Load of a big store: the whole file read, Base64-decoded,
// decrypted, turned back into ASCII text and parsed into the ordered JSON
// object the store holds. The figure must grow in step with the keys: twice
// the keys, about twice the time.
//
// Method: one store file of N keys (ints, floats, strings and nested objects
// in turn) is written once into a fresh data folder under the system's
// temporary folder, then loaded over and over; repetitions give a median.
// The file is read from the page cache, so the figure is the processor's.
// Compare the 10,000- and 100,000-key figures: their ratio shows whether the
// load stays linear.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "core/user_data.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace {

namespace fs = std::filesystem;

// The indented text of a store of `keys` keys, built as text: filling a
// store key by key would measure the setters, not the load.
std::string StoreText(int keys) {
  std::string text = "{\n";
  for (int i = 0; i < keys; ++i) {
    text += "  \"key" + std::to_string(i) + "\": ";
    switch (i % 4) {
      case 0: text += std::to_string(i * 37); break;
      case 1: text += std::to_string(i) + ".25"; break;
      case 2: text += "\"value number " + std::to_string(i) + "\""; break;
      default: text += "{\n    \"id\": " + std::to_string(i) + ",\n    \"lvl\": 3\n  }"; break;
    }
    text += i + 1 < keys ? ",\n" : "\n";
  }
  return text + "}";
}

struct Fixture {
  fs::path dir;
  std::unique_ptr<engine::Engine> engine;
  engine::LogCapture log;

  explicit Fixture(int keys) {
    dir = fs::temp_directory_path() / ("store_load_bench_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    engine::EngineOptions options;
    options.persistentDataPath = dir;
    engine = std::make_unique<engine::Engine>(std::move(options));
    game::FileUtility::Configure("0123456789abcdef0123456789ABCDEF", "fedcba9876543210");
    std::ofstream(dir / "Big.json", std::ios::binary) << *game::FileUtility::AESEncryption(StoreText(keys)) << "\n";
  }
  ~Fixture() {
    engine.reset();
    game::FileUtility::ClearConfiguration();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void BM_LoadStore(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  Fixture f(keys);
  for (auto _ : state) {
    game::UserData store = game::UserData::Load("Big");
    if (store.jo.size() != static_cast<size_t>(keys)) {
      state.SkipWithError("the store did not load whole");
      break;
    }
    benchmark::DoNotOptimize(store.jo);
  }
  if (f.log.Count(engine::LogLevel::Error) > 0) state.SkipWithError("a load logged an error");
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(f.dir / "Big.json"));
  state.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
}
BENCHMARK(BM_LoadStore)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
