// One frame of the 2D physics under a bullet storm: 3,000 moving trigger
// circles, one physics step with its trigger callbacks, then 300 short ray
// casts (a bullet's hit rays of one frame's travel).
//
// Method: the circles (radius 0.08 to 0.2) fly at 4 to 12 units per second
// in a 12 x 20 field, wrapping at its edges, all on one layer that meets
// itself, so every overlapping pair is a contact (about one per circle: worse
// than the game, where bullets do not meet bullets). Each has a component that
// counts its callbacks. One iteration moves every circle by a 1/60 s step,
// runs Physics2D::Step and casts the rays from 300 of the circles along their
// flight; setting up the scene is not timed. The argument picks the broad
// phase (0: grid, 1: tree) and the grid's cell size in hundredths. Run with
// --benchmark_repetitions and read the median; compare the broad phases by
// their ratio rather than the absolute times, which depend on the machine.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/collider2d.h"
#include "engine/engine.h"

namespace {

constexpr int kCircles = 3000;
constexpr int kRays = 300;
constexpr float kDt = 1.f / 60.f;
constexpr float kWidth = 12, kHeight = 20;

struct Counter : engine::Component {
  int calls = 0;
  void OnTriggerEnter2D(engine::Collider2D*) override { ++calls; }
  void OnTriggerStay2D(engine::Collider2D*) override { ++calls; }
  void OnTriggerExit2D(engine::Collider2D*) override { ++calls; }
};

void BM_PhysicsFrame(benchmark::State& state) {
  engine::Engine engine;
  engine::Physics2D& physics = engine.physics();
  physics.SetBroadPhase(state.range(0) == 0 ? engine::Physics2D::BroadPhase::Grid
                                            : engine::Physics2D::BroadPhase::Tree);
  physics.SetGridCellSize(static_cast<float>(state.range(1)) / 100);
  engine::Random& rng = engine.random();
  engine::GameObject* pool = engine.CreateGameObject("Misc");
  std::vector<engine::Transform*> bodies;
  std::vector<engine::Vector2> velocity;
  std::vector<Counter*> counters;
  for (int i = 0; i < kCircles; ++i) {
    engine::GameObject* go = engine.CreateGameObject("Bullet", &pool->transform());
    go->transform().SetLocalPosition({rng.Range(0.f, kWidth), rng.Range(0.f, kHeight), 0});
    counters.push_back(go->AddComponent<Counter>());
    auto* c = go->AddComponent<engine::CircleCollider2D>();
    c->radius = rng.Range(0.08f, 0.2f);
    c->isTrigger = true;
    float speed = rng.Range(4.f, 12.f), angle = rng.Range(0.f, 2 * engine::mathf::PI);
    bodies.push_back(&go->transform());
    velocity.push_back({speed * std::cos(angle), speed * std::sin(angle)});
  }
  physics.Step();
  size_t contacts = 0, hits = 0, frames = 0;
  for (auto _ : state) {
    for (int i = 0; i < kCircles; ++i) {
      engine::Vector3 p = bodies[i]->localPosition();
      p.x += velocity[i].x * kDt;
      p.y += velocity[i].y * kDt;
      if (p.x < 0) p.x += kWidth;
      if (p.x >= kWidth) p.x -= kWidth;
      if (p.y < 0) p.y += kHeight;
      if (p.y >= kHeight) p.y -= kHeight;
      bodies[i]->SetLocalPosition(p);
    }
    physics.Step();
    for (int r = 0; r < kRays; ++r) {
      int i = r * (kCircles / kRays);
      engine::Vector3 p = bodies[i]->localPosition();
      engine::Vector2 v = velocity[i];
      // From just ahead of the bullet's own circle, so it does not meet itself.
      engine::Vector2 d = v.normalized();
      engine::Vector2 from{p.x + d.x * 0.21f, p.y + d.y * 0.21f};
      if (physics.Raycast(from, d, v.magnitude() * kDt)) ++hits;
    }
    contacts += physics.contactCount();
    ++frames;
  }
  state.counters["contacts"] = benchmark::Counter(static_cast<double>(contacts) / static_cast<double>(frames));
  state.counters["rayHits"] = benchmark::Counter(static_cast<double>(hits) / static_cast<double>(frames));
  long calls = 0;
  for (Counter* c : counters) calls += c->calls;
  state.counters["callbacks"] = benchmark::Counter(static_cast<double>(calls) / static_cast<double>(frames));
  state.SetLabel(state.range(0) == 0 ? "grid" : "tree");
}

BENCHMARK(BM_PhysicsFrame)
    ->ArgNames({"tree", "cell"})
    ->Args({0, 100})
    ->Args({0, 50})
    ->Args({0, 200})
    ->Args({1, 100})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
