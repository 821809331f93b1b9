// MathParser::Cal with its cache (a formula parsed once, then only variable
// substitution and the value stack) against without it (tokenize and reorder
// on every call).
//
// Method: one formula per argument, the same variable table on every call;
// read the ratio between the cached and uncached figure of one formula, not
// the absolute times, which depend on the machine.
//   0: the experience curve as the save facade formats it ("12 * 100")
//   1: a designer formula with variables and functions
#include <benchmark/benchmark.h>

#include "core/math_parser.h"
#include "engine/log.h"

namespace {

const char* const kFormulas[] = {
    "12 * 100",
    "floor(x * 100 + y ^ 1.5) + max(x, 3) * clamp(lerp(0, 10, y), 1, 5)",
};

const game::VariableTable kValues{{"x", 12}, {"y", 0.25f}};

void Run(benchmark::State& state, bool cached) {
  game::MathParser& parser = game::MathParser::Instance();
  parser.ClearCache();
  parser.cacheMode = cached;
  const char* formula = kFormulas[state.range(0)];
  // A broken formula would log on every call and measure the log instead.
  engine::LogCapture log;
  game::MathParser::Cal(formula, &kValues);
  if (log.Count(engine::LogLevel::Error) > 0) state.SkipWithError("formula does not evaluate cleanly");
  for (auto _ : state) benchmark::DoNotOptimize(game::MathParser::Cal(formula, &kValues));
  parser.cacheMode = true;
  parser.ClearCache();
}

void BM_CalCached(benchmark::State& state) { Run(state, true); }
void BM_CalUncached(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_CalCached)->Arg(0)->Arg(1);
BENCHMARK(BM_CalUncached)->Arg(0)->Arg(1);

}  // namespace
