// Behaviour trees per frame: 200 scene objects, each running a tree with a
// parallel of two sequences, a selector with a conditional, waits (fixed
// and random) and a mover that reads its speed and heading from tree
// variables. One iteration is one Engine::Step of 1/60 s (the whole frame,
// trees and all); EmptyFrame is the same frame without trees to run. The
// goal is well under 0.5 ms per frame.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/behavior_tree.h"
#include "engine/crypto.h"
#include "engine/engine.h"

namespace {

class BenchMove : public engine::Action {
  ENGINE_CLASS(BenchMove, engine::Action)
  engine::SharedFloat speed = 1.f;
  engine::SharedFloat angle = 0.f;
  engine::SharedFloat duration = 0.5f;
  float elapsed = 0;
  void OnStart() override { elapsed = 0; }
  engine::TaskStatus OnUpdate() override {
    float dt = DeltaTime();
    float rad = angle.Value() * 0.017453292f;
    transform().Translate(engine::Vector3{std::sin(rad), -std::cos(rad), 0} * (speed.Value() * dt));
    elapsed += dt;
    return elapsed >= duration.Value() ? engine::TaskStatus::Success : engine::TaskStatus::Running;
  }
};
ENGINE_DEFINE_CLASS(BenchMove, "BenchMove") {
  c.Field("speed", &BenchMove::speed);
  c.Field("angle", &BenchMove::angle);
  c.Field("duration", &BenchMove::duration);
}

class BenchCheck : public engine::Conditional {
  ENGINE_CLASS(BenchCheck, engine::Conditional)
  engine::SharedBool flag;
  engine::TaskStatus OnUpdate() override {
    return flag.Value() ? engine::TaskStatus::Success : engine::TaskStatus::Failure;
  }
};
ENGINE_DEFINE_CLASS(BenchCheck, "BenchCheck") { c.Field("flag", &BenchCheck::flag); }

constexpr const char* kTree = R"({"type": "behaviortree",
  "settings": {"restartWhenComplete": true},
  "variables": {"MoveSpeed": {"kind": "Float", "value": 2}, "MoveAngle": {"kind": "Float", "value": 30},
                "CanShoot": {"kind": "Bool", "value": false}},
  "root": {"task": "Parallel", "children": [
    {"task": "Sequence", "children": [
      {"task": "Wait", "fields": {"waitTime": 0.2}},
      {"task": "BenchMove", "fields": {"speed": {"var": "MoveSpeed"}, "angle": {"var": "MoveAngle"}, "duration": 0.5}},
      {"task": "Selector", "children": [
        {"task": "BenchCheck", "fields": {"flag": {"var": "CanShoot"}}},
        {"task": "Wait", "fields": {"waitTime": 0.1}}]}]},
    {"task": "Sequence", "children": [
      {"task": "BenchMove", "fields": {"speed": {"var": "MoveSpeed"}, "angle": -45, "duration": 0.3}},
      {"task": "Wait", "fields": {"randomWait": true, "randomWaitMin": 0.1, "randomWaitMax": 0.4}}]}]}})";

void TreeFrame(benchmark::State& state) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("bt_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir / "Assets");
  std::ofstream(dir / "Assets/Enemy.asset", std::ios::binary) << kTree;
  nlohmann::json manifest = {{"name", "bench"},
                             {"version", "1"},
                             {"files", {{{"address", "Assets/Enemy.asset"},
                                         {"size", std::string(kTree).size()},
                                         {"sha256", engine::crypto::Sha256Hex(kTree)}}}}};
  std::ofstream(dir / "manifest.json") << manifest.dump();

  engine::Engine e;
  e.content().Mount(dir);
  auto* asset = e.content().Load<engine::BehaviorTreeAsset>("Assets/Enemy.asset");
  const int objects = static_cast<int>(state.range(0));
  for (int i = 0; i < objects; ++i) {
    auto* bt = e.CreateGameObject("Enemy" + std::to_string(i))->AddComponent<engine::BehaviorTreeComponent>();
    bt->tree = asset;
    bt->speed = 1.f + 0.01f * static_cast<float>(i % 10);
  }
  for (int i = 0; i < 120; ++i) e.Step(1.f / 60);  // past start-up, into the steady state
  for (auto _ : state) e.Step(1.f / 60);
  state.counters["objects"] = objects;
  fs::remove_all(dir);
}
BENCHMARK(TreeFrame)->Arg(200)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

// The same frame with 200 objects holding a tree component without a tree:
// what the frame costs apart from running trees.
void EmptyFrame(benchmark::State& state) {
  engine::Engine e;
  for (int i = 0; i < state.range(0); ++i)
    e.CreateGameObject("Enemy" + std::to_string(i))->AddComponent<engine::BehaviorTreeComponent>();
  for (int i = 0; i < 120; ++i) e.Step(1.f / 60);
  for (auto _ : state) e.Step(1.f / 60);
}
BENCHMARK(EmptyFrame)->Arg(200)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace
