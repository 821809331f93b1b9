// One frame's tween update with 5,000 running tweens.
//
// Method: the tweens loop forever (yoyo), so every iteration advances the same
// number of live tweens by one 1/60 s frame; only the manager's update is
// timed, not the rest of the engine's frame. Ten repetitions; read the median.
//   BM_FloatTweens:     5,000 float tweens through a getter and a setter
//   BM_TransformTweens: 5,000 local-position tweens on 5,000 objects
//   BM_Shakes:          5,000 position shakes (20 legs each)
//   BM_Sequences:       1,000 sequences of five tweens each
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/engine.h"
#include "engine/tween.h"

namespace {

constexpr int kTweens = 5000;
constexpr float kFrame = 1.f / 60.f;

void Frames(benchmark::State& state, engine::Engine& e) {
  auto& manager = e.tweens();
  manager.Update(engine::UpdateType::Normal, kFrame, kFrame);  // every tween past its start
  if (manager.PlayingCount() == 0) state.SkipWithError("no tween is running");
  for (auto _ : state) manager.Update(engine::UpdateType::Normal, kFrame, kFrame);
  state.SetItemsProcessed(state.iterations() * manager.PlayingCount());
}

void BM_FloatTweens(benchmark::State& state) {
  engine::Engine e;
  std::vector<float> values(kTweens);
  for (int i = 0; i < kTweens; ++i) {
    float* v = &values[i];
    engine::tweens::To([v] { return *v; }, [v](float x) { *v = x; }, 1.f + i, 1.f + (i % 7) * 0.1f)
        .SetLoops(-1, engine::LoopType::Yoyo);
  }
  Frames(state, e);
}

void BM_TransformTweens(benchmark::State& state) {
  engine::Engine e;
  for (int i = 0; i < kTweens; ++i) {
    auto* go = e.CreateGameObject("T");
    engine::tweens::LocalMove(go->transform(), {1, 2, 0}, 0.5f + (i % 5) * 0.1f)
        .SetEase(engine::Ease::InOutSine)
        .SetLoops(-1, engine::LoopType::Yoyo);
  }
  Frames(state, e);
}

void BM_Shakes(benchmark::State& state) {
  engine::Engine e;
  for (int i = 0; i < kTweens; ++i) {
    auto* go = e.CreateGameObject("S");
    engine::tweens::ShakePosition(go->transform(), 1, 0.5f, 20).SetLoops(-1);
  }
  Frames(state, e);
}

void BM_Sequences(benchmark::State& state) {
  engine::Engine e;
  for (int i = 0; i < kTweens / 5; ++i) {
    auto* go = e.CreateGameObject("Q");
    auto& t = go->transform();
    engine::Sequence s = engine::tweens::NewSequence();
    s.Append(engine::tweens::Scale(t, 1.5f, 0.1f))
        .Append(engine::tweens::Scale(t, 1.f, 0.1f))
        .Join(engine::tweens::LocalMoveY(t, 1, 0.2f))
        .Insert(0.05f, engine::tweens::LocalRotate(t, {0, 0, 30}, 0.2f))
        .Append(engine::tweens::LocalMoveX(t, 1, 0.3f));
    s.SetLoops(-1, engine::LoopType::Yoyo);
  }
  Frames(state, e);
}

BENCHMARK(BM_FloatTweens)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_TransformTweens)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_Shakes)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_Sequences)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace
