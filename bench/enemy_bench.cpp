// Enemies per frame: 200 enemies of the shipped data (the chapter's bat:
// a wandering tree and an aimed-shot tree each, with their hit points, buff
// controller and collider) spawned from the "Enemy" pool in a level with the
// camera rig, the player (invincible) and the game resources. One iteration
// is one Engine::Step of 1/60 s: the whole frame, the enemies' trees, their
// per-frame steps and the bullets they fire. The goal is well under 0.5 ms
// per frame for the trees; EmptyLevel is the same frame without enemies.
// Physics runs at the run's fixed step of 1/60 s.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "combat/health.h"
#include "combat/player_controller.h"
#include "core/game_res.h"
#include "enemies/bullet_tempo_manager.h"
#include "enemies/enemy_controller.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "run/enemy_spawner.h"
#include "run/game_manager.h"
#include "run/level_manager.h"

namespace {

struct Host : engine::Component {
  ENGINE_CLASS(Host, engine::Component)
};
ENGINE_DEFINE_CLASS(Host, "EnemyBenchHost") {}

// The level around the enemies; its game resources stay installed while it
// lives.
struct Level {
  engine::Engine e;
  Level() {
    e.time().fixedDeltaTime = 1.f / 60;  // the run's fixed step, as a run sets it
    e.content().Mount(std::filesystem::path(GAME_DATA_DIR) / "base");
    e.pools().Create("Misc");
    e.pools().Create("FloatUI");
    e.pools().Create("Enemy");
    e.Instantiate(*e.content().Load<engine::GameObject>("Assets/Prefabs/GamePlay/CameraRig.prefab"));
    engine::GameObject* run = e.CreateGameObject("Run");
    auto* gm = run->AddComponent<game::GameManager>();
    run->AddComponent<game::LevelManager>();
    run->AddComponent<game::EnemySpawner>();
    run->AddComponent<game::BulletTempoManager>();
    auto* host = run->AddComponent<Host>();
    auto init = host->StartCoroutine(game::GameRes::Init("Assets/Data/GameRes.asset"));
    for (int i = 0; i < 30 && init.IsRunning(); ++i) e.Step(1.f / 60);
    engine::GameObject* player = e.Instantiate(
        *e.content().Load<engine::GameObject>("Assets/Prefabs/Characters/Brackwold/Player.prefab"),
        engine::Vector3{0, -6, 0}, engine::Quaternion::identity());
    gm->Player = player->GetComponent<game::PlayerController>();
    player->GetComponent<game::Health>()->InvincibleTimer(1e9f);
  }
  ~Level() { game::GameRes::SetInstance(nullptr); }
};

void EnemyFrame(benchmark::State& state) {
  engine::LogCapture quiet;  // the debug lines of spawning and shooting
  Level level;
  engine::GameObject* bat = level.e.content().Load<engine::GameObject>("Assets/Prefabs/Enemies/Bat.prefab");
  const int enemies = static_cast<int>(state.range(0));
  for (int i = 0; i < enemies; ++i) {
    game::SpawnInfo info;
    info.prefab = bat;
    info.pos = {-4.f + 0.04f * static_cast<float>(i), 3.f + 0.02f * static_cast<float>(i % 50), 0};
    info.manualActive = true;
    game::EnemySpawner::Instance()->DoSpawn(info);
  }
  for (int i = 0; i < 120; ++i) level.e.Step(1.f / 60);  // past start-up, into the steady state
  for (auto _ : state) level.e.Step(1.f / 60);
  state.counters["enemies"] = enemies;
}
BENCHMARK(EnemyFrame)->Arg(200)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

void EmptyLevel(benchmark::State& state) {
  engine::LogCapture quiet;
  Level level;
  for (int i = 0; i < 120; ++i) level.e.Step(1.f / 60);
  for (auto _ : state) level.e.Step(1.f / 60);
}
BENCHMARK(EmptyLevel)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace
