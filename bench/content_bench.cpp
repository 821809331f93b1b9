// Loading the designers' tables and the game resources, as a run start and
// the menu do: time per load, and the peak of heap memory it takes.
//
// Method: each iteration builds a fresh engine with data/ mounted (not
// timed), then loads every table asset of the packages and makes its working
// copy (BM_LoadAllTables), or runs GameRes::Init to its end, stepping frames
// of 1/60 s (BM_GameResInit). "peak_bytes" is the highest heap use during the
// timed part above the use at its start, counted by this program's
// allocation functions. Nine repetitions; read the median.
//   ./build-<name>-bench/bench/content_bench
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/game_res.h"
#include "core/table_asset.h"
#include "engine/engine.h"

namespace {

std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void Count(long long delta) {
  long long now = g_live.fetch_add(delta, std::memory_order_relaxed) + delta;
  long long peak = g_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

void* Allocate(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  Count(static_cast<long long>(malloc_usable_size(p)));
  return p;
}

void Free(void* p) {
  if (!p) return;
  Count(-static_cast<long long>(malloc_usable_size(p)));
  std::free(p);
}

// Restarts the peak at the current use; returns that use.
long long StartPeak() {
  long long now = g_live.load();
  g_peak.store(now);
  return now;
}

struct Host : engine::Component {};

std::vector<std::string> TableAddresses(engine::ContentManager& content) {
  std::vector<std::string> out;
  for (const engine::Package& pkg : content.packages())
    for (const engine::PackageFile& file : pkg.files) {
      nlohmann::json doc = nlohmann::json::parse(content.ReadFile(file.address), nullptr, false);
      if (doc.is_object() && doc.value("type", "") == "table") out.push_back(file.address);
    }
  return out;
}

void BM_LoadAllTables(benchmark::State& state) {
  long long peak = 0;
  size_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto eng = std::make_unique<engine::Engine>();
    eng->log().SetConsoleEnabled(false);
    eng->content().MountAll(GAME_DATA_DIR);
    auto addresses = TableAddresses(eng->content());
    long long base = StartPeak();
    state.ResumeTiming();

    std::vector<std::unique_ptr<game::ExcelSO>> copies;
    rows = 0;
    for (auto& address : addresses) {
      copies.push_back(eng->content().Load<game::ExcelSO>(address)->New());
      for (auto& sheet : *copies.back()->data) rows += sheet.size();
    }
    benchmark::DoNotOptimize(copies.data());

    state.PauseTiming();
    peak = g_peak.load() - base;
    copies.clear();
    eng.reset();
    state.ResumeTiming();
  }
  state.counters["peak_bytes"] = static_cast<double>(peak);
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_LoadAllTables)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_GameResInit(benchmark::State& state) {
  long long peak = 0;
  int frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto eng = std::make_unique<engine::Engine>();
    eng->log().SetConsoleEnabled(false);
    eng->content().MountAll(GAME_DATA_DIR);
    Host* host = eng->CreateGameObject("Host")->AddComponent<Host>();
    long long base = StartPeak();
    state.ResumeTiming();

    auto handle = host->StartCoroutine(game::GameRes::Init("Assets/Data/GameRes.asset"));
    for (frames = 0; frames < 60 && handle.IsRunning(); ++frames) eng->Step(1.f / 60);

    state.PauseTiming();
    peak = g_peak.load() - base;
    if (handle.IsRunning() || !game::GameRes::InitError().empty()) state.SkipWithError("GameRes::Init failed");
    game::GameRes::SetInstance(nullptr);
    eng.reset();
    state.ResumeTiming();
  }
  state.counters["peak_bytes"] = static_cast<double>(peak);
  state.counters["frames"] = frames;
}
BENCHMARK(BM_GameResInit)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

[[maybe_unused]] const bool kContext =
    (benchmark::AddCustomContext("nproc", std::to_string(std::thread::hardware_concurrency())), true);

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
