// Chapter 1 simulated headless: frames per second of a whole run.
//
// Method: the chapter run of the tests (tests/run/chapter_run.h): the level
// as the level scene holds it, the real player, chapter 1's five waves with
// slimes that die 1.5 s after they are activated, their coins flying to the
// player. Each iteration plays the run from the start-up routine to the end
// of its last wave at 1/60 s per frame; the building of the level is not
// timed. The counter "fps" is simulated frames per second of wall time,
// "x_realtime" the same as a multiple of real time (60 frames a second).
//   BM_Chapter1Allocations: one run with every heap allocation counted (by
//   this program's own operator new) in frames 300 to 3,600, the steady
//   state; it fails when any of those frames allocates. With
//   BENCH_ALLOC_SITES=N it prints the N call sites that allocated most in
//   those frames (see counting_allocator.h).
// Run with --benchmark_repetitions=9 and read the median.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "bench/counting_allocator.h"
#include "core/file_utility.h"
#include "tests/run/chapter_run.h"

namespace {

void BM_Chapter1Run(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("chapter_bench_" + std::to_string(::getpid()));
  game::FileUtility::Configure("0123456789abcdef0123456789ABCDEF", "fedcba9876543210");
  int64_t frames = 0;
  engine::LogCapture quiet;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto run = std::make_unique<run_test::ChapterRun>(dir, 1.5f);
    state.ResumeTiming();
    const bool finished = run->RunToEnd(60 * 900);
    frames += run->framesRun;
    state.PauseTiming();
    run.reset();
    quiet.Clear();
    state.ResumeTiming();
    if (!finished) {
      state.SkipWithError("the chapter did not finish");
      break;
    }
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(frames) / 60, benchmark::Counter::kIsRate);
  game::FileUtility::ClearConfiguration();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Chapter1Run)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Chapter1Allocations(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("chapter_bench_alloc_" + std::to_string(::getpid()));
  game::FileUtility::Configure("0123456789abcdef0123456789ABCDEF", "fedcba9876543210");
  // Warnings kept, debug lines never built: as in the game without --verbose.
  engine::LogCapture quiet{true, engine::LogLevel::Warning};
  constexpr int kFirst = 300, kLast = 3600;
  for (auto _ : state) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto run = std::make_unique<run_test::ChapterRun>(dir, 1.5f);
    uint64_t total = 0;
    int counted = 0, allocating = 0, firstFrame = -1;
    std::vector<std::pair<int, uint64_t>> frameAllocs;  // with BENCH_ALLOC_SITES: each allocating frame
    frameAllocs.reserve(kLast);
    while (!run->Finished() && run->framesRun < kLast) {
      const bool counts = run->framesRun >= kFirst;
      const uint64_t before = bench_alloc::Allocations();
      bench_alloc::Tracing(counts);
      run->Step();
      bench_alloc::Tracing(false);
      if (!counts) continue;
      const uint64_t made = bench_alloc::Allocations() - before;
      ++counted;
      total += made;
      if (made && allocating++ == 0) firstFrame = run->framesRun;
      if (made) frameAllocs.emplace_back(run->framesRun, made);
    }
    bench_alloc::ReportSites("chapter 1, frames 300 to 3,600");
    if (std::getenv("BENCH_ALLOC_SITES")) {
      std::fprintf(stderr, "== allocating frames (frame: allocations):");
      for (const auto& [frame, n] : frameAllocs) std::fprintf(stderr, " %d:%llu", frame, static_cast<unsigned long long>(n));
      std::fprintf(stderr, "\n");
    }
    run.reset();
    quiet.Clear();
    state.counters["frames_counted"] = counted;
    state.counters["allocating_frames"] = allocating;
    state.counters["allocs_per_frame"] = counted ? static_cast<double>(total) / counted : 0;
    if (allocating > 0) {
      state.SkipWithError((std::to_string(allocating) + " of " + std::to_string(counted) +
                           " chapter frames allocated, the first at frame " + std::to_string(firstFrame))
                              .c_str());
      break;
    }
  }
  game::FileUtility::ClearConfiguration();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Chapter1Allocations)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
