// One engine frame of an open absorb field with 500 captured absorbables in
// flight towards it.
//
// Method: a field (an entity that always absorbs, its AbsorbBehaviour and a
// polygon trigger on the layer "Absorb") and 500 absorbables spawned from the
// pool "Misc", each with a trigger circle, captured before timing (so their
// AP is already credited) and homing at a constant speed. Each iteration is
// one whole Engine::Step of 1/60 s: the physics step with every collider,
// the absorbables' homing steps, the field's step and its routine.
//   BM_AbsorbFrame_Far:     the absorbables fly from far away (no contacts)
//   BM_AbsorbFrame_InField: they crawl inside the open field, so every one is
//                           in contact with it on every physics step
// Run with --benchmark_repetitions=9 and read the median.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "combat/absorb_behaviour.h"
#include "combat/absorbable.h"
#include "combat/entity.h"
#include "combat/game_layers.h"
#include "engine/collider2d.h"
#include "engine/engine.h"

namespace {

constexpr int kAbsorbables = 500;
constexpr float kFrame = 1.f / 60.f;

class AlwaysAbsorbing : public game::Entity {
  ENGINE_CLASS(AlwaysAbsorbing, game::Entity)
  bool IsAbsorbing() override { return true; }
};
ENGINE_DEFINE_CLASS(AlwaysAbsorbing, "BenchAlwaysAbsorbing") {}

struct Scene {
  engine::Engine e;
  engine::LogCapture log;
  game::AbsorbBehaviour* field = nullptr;

  Scene(float radius, float speed) {
    e.time().fixedDeltaTime = kFrame;
    e.pools().Create("Misc");
    engine::GameObject* player = e.CreateGameObject("Player");
    player->SetActive(false);
    player->AddComponent<AlwaysAbsorbing>();
    engine::GameObject* colObject = e.CreateGameObject("AbsorbField", &player->transform());
    colObject->SetLayer(game::GameLayers::Absorb);
    auto* col = colObject->AddComponent<engine::PolygonCollider2D>();
    col->isTrigger = true;
    col->points = {{-2.4f, 5.5f}, {-0.7f, 0}, {0.7f, 0}, {2.4f, 5.5f}};
    field = player->AddComponent<game::AbsorbBehaviour>();
    field->absorbCol = col;
    field->maxAbsorbTime.BaseValue(1e9f);  // stays open for the whole run
    player->SetActive(true);

    engine::GameObject* prefab = e.CreateTemplate("Bullet");
    auto* proto = prefab->AddComponent<game::Absorbable>();
    proto->speedRange = {speed, speed};
    proto->acceSpeed = 0;
    proto->addAp = 1;
    auto* circle = prefab->AddComponent<engine::CircleCollider2D>();
    circle->isTrigger = true;
    circle->radius = 0.2f;
    e.Step(kFrame);  // the field opens and listens

    engine::Pool& misc = e.pools().Get("Misc");
    for (int i = 0; i < kAbsorbables; ++i) {
      const float a = static_cast<float>(i) * 0.7f;
      const float r = radius * (0.5f + 0.5f * static_cast<float>(i % 10) / 10);
      engine::Vector3 at{std::cos(a) * r * 0.4f, 2.5f + std::sin(a) * r, 0};
      auto* bullet = misc.Spawn(*prefab, at, engine::Quaternion::identity())->GetComponent<game::Absorbable>();
      bullet->AbsorbObject(col);
      bullet->AbsorbedBegin();
    }
    e.Step(kFrame);
  }
};

void Run(benchmark::State& state, Scene& scene) {
  if (scene.field->absorbableList.size() != kAbsorbables) {
    state.SkipWithError("the absorbables were not all captured");
    return;
  }
  for (auto _ : state) scene.e.Step(kFrame);
  if (scene.field->absorbableList.size() != kAbsorbables) state.SkipWithError("absorbables arrived during the run");
  state.SetItemsProcessed(state.iterations() * kAbsorbables);
}

void BM_AbsorbFrame_Far(benchmark::State& state) {
  Scene scene(100000, 8);
  Run(state, scene);
}

void BM_AbsorbFrame_InField(benchmark::State& state) {
  Scene scene(2, 1e-4f);
  Run(state, scene);
}

BENCHMARK(BM_AbsorbFrame_Far)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AbsorbFrame_InField)->Unit(benchmark::kMicrosecond);

}  // namespace
