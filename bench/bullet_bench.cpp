// One engine frame with 2,000 live bullets flying over 100 enemies and
// hitting them.
//
// Method: 100 enemies (an entity with hit points that never run out and a
// circle of radius 0.5 on the enemy layer) in a 10 x 10 grid 2 units apart;
// 2,000 bullets spawned from the pool "Misc" over the same area, each with a
// trigger circle, a speed of 6 and a constant turn of 360 degrees a second,
// so they circle in place over the grid for the whole run; they pierce
// (NotDespawnOnHitTarget) and hurt each enemy at most once per 0.1 s. Each
// iteration is one whole Engine::Step of 1/60 s: the physics step with every
// collider and the bullets' trigger hits, then every bullet's frame (turn,
// screen-edge check, move, timers, despawn rules, one ray of this frame's
// travel). The main camera looks at the grid from z -17.
//   BM_BulletFrame: that frame, with the hits it deals counted per frame.
// Run with --benchmark_repetitions=9 and read the median.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "combat/bullet_config.h"
#include "combat/bullet_controller.h"
#include "combat/entity.h"
#include "combat/game_layers.h"
#include "combat/health.h"
#include "engine/camera.h"
#include "engine/collider2d.h"
#include "engine/engine.h"
#include "core/save_data.h"
#include "run/game_manager.h"

namespace {

constexpr int kBullets = 2000;
constexpr int kGrid = 10;
constexpr float kFrame = 1.f / 60.f;

class BenchEnemy : public game::Entity {
  ENGINE_CLASS(BenchEnemy, game::Entity)
 public:
  int64_t hits = 0;
  void Hurt(int32_t, engine::GameObject*, const game::HurtInfo*) override { ++hits; }
};
ENGINE_DEFINE_CLASS(BenchEnemy, "BenchBulletEnemy") {}

struct Scene {
  engine::Engine e;
  engine::LogCapture log;
  game::BulletConfig config;
  std::vector<BenchEnemy*> enemies;

  Scene() {
    e.time().fixedDeltaTime = kFrame;
    game::GameLayers::NameLayers();
    e.pools().Create("Misc");
    // The level's game manager (hurts ask it for its debug switch) and main
    // camera over the grid (every bullet asks it for the
    // screen-edge bounces).
    engine::GameObject* camObject = e.CreateGameObject("MainCamera");
    camObject->SetTag("MainCamera");
    camObject->transform().SetPosition({9, 9, -17});
    e.SetMainCamera(camObject->AddComponent<engine::Camera>());
    engine::GameObject* run = e.CreateGameObject("GameManager");
    run->AddComponent<game::GameManager>();
    run->AddComponent<game::RuntimeData>();
    for (int i = 0; i < kGrid * kGrid; ++i) {
      engine::GameObject* go = e.CreateGameObject("Enemy");
      go->SetActive(false);
      go->SetLayer(game::GameLayers::Enemy);
      go->transform().SetPosition({2.f * static_cast<float>(i % kGrid), 2.f * static_cast<float>(i / kGrid), 0});
      auto* enemy = go->AddComponent<BenchEnemy>();
      auto* health = go->AddComponent<game::Health>();
      health->OwnerEntity(enemy);
      health->maxHp.BaseValue(1 << 30);
      enemy->health = health;
      go->AddComponent<engine::CircleCollider2D>()->radius = 0.5f;
      go->SetActive(true);
      enemies.push_back(enemy);
    }
    config.startSpeed = 6;
    config.rotateSpeed = 360;
    config.lifetime = 1e9f;
    config.targetLayer = engine::LayerMask::Layer(game::GameLayers::Enemy);
    config.despawnType = game::EBulletDespawnType::NotDespawnOnHitTarget;
    config.bulletStyle.arrange = game::BulletStyle::EArrange::ByDir;
    engine::GameObject* prefab = e.CreateTemplate("Bullet");
    prefab->SetLayer(game::GameLayers::Bullet);
    auto* bullet = prefab->AddComponent<game::BulletController>();
    bullet->config = &config;
    auto* circle = prefab->AddComponent<engine::CircleCollider2D>();
    circle->isTrigger = true;
    circle->radius = 0.1f;
    engine::GameObject* pointObject = e.CreateGameObject("ShootPoint");
    engine::Random rng(7);
    for (int i = 0; i < kBullets; ++i) {
      pointObject->transform().SetPosition({rng.Range(-1.f, 19.f), rng.Range(-1.f, 19.f), 0});
      const float a = rng.Range(0.f, 360.f);
      const engine::Vector3 d = engine::Quaternion::AngleAxis(a, {0, 0, 1}) * engine::Vector3{0, 1, 0};
      bullet->ShootSingle(&pointObject->transform(), d, nullptr, nullptr, 1)->Init();
    }
    for (int i = 0; i < 10; ++i) e.Step(kFrame);  // past the first frames
  }
  int64_t Hits() const {
    int64_t n = 0;
    for (const BenchEnemy* enemy : enemies) n += enemy->hits;
    return n;
  }
};

void BM_BulletFrame(benchmark::State& state) {
  auto scene = std::make_unique<Scene>();
  const int64_t before = scene->Hits();
  int64_t frames = 0;
  for (auto _ : state) {
    scene->e.Step(kFrame);
    ++frames;
  }
  state.counters["hits_per_frame"] =
      static_cast<double>(scene->Hits() - before) / static_cast<double>(frames > 0 ? frames : 1);
}
BENCHMARK(BM_BulletFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
