// UserData::Save of a store of 1,000 keys: the indented JSON text, ASCII,
// AES-256-CBC, Base64, and the durable write (the old file is read back and
// decrypted to judge it as a backup, the temporary file is flushed to the
// disk, renamed, and the folder flushed).
//
// Method: one store of 1,000 keys (ints, floats, strings and date-times in
// turn) in a fresh data folder under the system's temporary folder, saved
// over and over; repetitions give a median. The flushes make the figure
// depend on the disk more than the processor, so compare runs on one
// machine. The second benchmark leaves the file out: it measures the text and
// the cipher alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "core/user_data.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace {

namespace fs = std::filesystem;

constexpr int kKeys = 1000;

void Fill(game::UserData& store) {
  game::DateTime when = *game::DateTime::FromParts(2024, 5, 1, 8, 30, 0, 2'500'000, game::DateTimeKind::Utc);
  for (int i = 0; i < kKeys; ++i) {
    std::string key = "key" + std::to_string(i);
    switch (i % 4) {
      case 0: store.SetInt(key, i * 37); break;
      case 1: store.SetFloat(key, static_cast<float>(i) * 0.25f); break;
      case 2: store.SetString(key, "value number " + std::to_string(i)); break;
      default: store.SetTime(key, when); break;
    }
  }
}

struct Fixture {
  fs::path dir;
  std::unique_ptr<engine::Engine> engine;
  engine::LogCapture log;

  Fixture() {
    dir = fs::temp_directory_path() / ("save_bench_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    engine::EngineOptions options;
    options.persistentDataPath = dir;
    engine = std::make_unique<engine::Engine>(std::move(options));
    game::FileUtility::Configure("0123456789abcdef0123456789ABCDEF", "fedcba9876543210");
  }
  ~Fixture() {
    engine.reset();
    game::FileUtility::ClearConfiguration();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void BM_SaveStoreOf1000Keys(benchmark::State& state) {
  Fixture f;
  game::UserData store = game::UserData::Load("UserInfo");
  Fill(store);
  if (!store.Save()) state.SkipWithError("the store cannot be saved");
  for (auto _ : state) benchmark::DoNotOptimize(store.Save());
  if (f.log.Count(engine::LogLevel::Error) > 0) state.SkipWithError("a save logged an error");
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(store.filePath()));
  state.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
}
BENCHMARK(BM_SaveStoreOf1000Keys)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_EncryptStoreOf1000Keys(benchmark::State& state) {
  Fixture f;
  game::UserData store = game::UserData::Load("UserInfo");
  Fill(store);
  for (auto _ : state) benchmark::DoNotOptimize(game::FileUtility::AESEncryption(game::FileUtility::Dump(store.jo)));
}
BENCHMARK(BM_EncryptStoreOf1000Keys)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
