// A bullet storm at the scale of the genre: 5,000 player bullets over 200
// enemies of chapter 1 under their trees, one core, no drawing.
//
// Method: the level of the enemy benchmark (camera rig, game manager, level
// manager, spawner, tempo manager, the game resources and the real player,
// invincible), the physics at the run's fixed step of 1/60 s. 200 bats of the
// shipped data (a wandering tree and an aimed-shot tree each, hit points,
// buffs, collider, hit-point bar) spawned from the "Enemy" pool in rows of
// 20 over the screen (ten rows from y -1 to 7), with hit points that never run out, so they
// wander and shoot at the player the whole time. 5,000 bullets of the
// player (trigger circles of radius 0.1 on the bullet layer, speed 6, a
// constant turn of 360 degrees a second, so each circles in place) fired by
// the player's entity over the field and as much again above it; they
// pierce and hurt each enemy at most once per 0.1 s, with the player's damage, crits, damage numbers, flashes,
// squash tweens and knock-back. One iteration is one Engine::Step of 1/60 s.
//   BM_StormFrame/hits:1  that frame with the hits landing (counter
//                         hits_per_frame);
//   BM_StormFrame/hits:0  the same bullets aimed at no layer: no hits;
//   BM_Box2DStep          the same bodies in a Box2D world (the enemies
//                         kinematic circles, the bullets dynamic sensor
//                         circles that meet only enemies, the bullets turned
//                         as ours turn); only b2World::Step is timed. Compare
//                         its time per bullet with the whole frame above;
//   BM_DestroyLevel       the level torn down after a second of hits, at a
//                         quarter, a half and the whole of the storm: the time
//                         should grow in proportion to the objects it frees
//                         (all_objects; per_object is the time per object);
//   BM_SteadyAllocations  frames 60 to 360 of the storm, hits included, with
//                         every heap allocation counted by this program's own
//                         operator new; it fails when any frame allocates.
//                         With BENCH_ALLOC_SITES=N it prints the N call
//                         sites that allocated most.
// Every frame benchmark counts allocations too (allocs_per_frame). Run with
// --benchmark_repetitions=5 pinned to one core (taskset) and read medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <box2d/box2d.h>

#include "combat/bullet_config.h"
#include "combat/bullet_controller.h"
#include "combat/game_layers.h"
#include "combat/health.h"
#include "combat/player_controller.h"
#include "core/game_res.h"
#include "core/log_service.h"
#include "enemies/bullet_tempo_manager.h"
#include "enemies/enemy_controller.h"
#include "engine/collider2d.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "run/enemy_spawner.h"
#include "run/game_manager.h"
#include "run/level_manager.h"
#include "bench/counting_allocator.h"

namespace {

constexpr float kFrame = 1.f / 60.f;
constexpr int kBullets = 5000;
constexpr int kEnemies = 200;
constexpr float kBulletRadius = 0.1f;
constexpr float kEnemyRadius = 0.5f;  // the bat's collider
constexpr float kBulletSpeed = 6;
constexpr float kBulletTurn = 360;  // degrees a second

struct Host : engine::Component {
  ENGINE_CLASS(Host, engine::Component)
};
ENGINE_DEFINE_CLASS(Host, "StormBenchHost") {}

// Where the enemies and the bullets start: the same for our world and Box2D's.
struct Layout {
  std::vector<engine::Vector2> enemies, bullets;
  std::vector<float> angles;  // each bullet's first heading, degrees
  Layout(int enemyCount, int bulletCount) {
    // Rows of 20 enemies 0.47 apart, 0.8 between rows, from y -1 up; the
    // bullets over the same field and as much again above it.
    for (int i = 0; i < enemyCount; ++i)
      enemies.push_back({-4.5f + 0.47f * static_cast<float>(i % 20), -1.f + 0.8f * static_cast<float>(i / 20)});
    const float top = -1.f + 0.8f * static_cast<float>((enemyCount + 19) / 20);
    engine::Random rng(7);
    for (int i = 0; i < bulletCount; ++i) {
      bullets.push_back({rng.Range(-5.f, 5.f), rng.Range(-1.5f, top + 7)});
      angles.push_back(rng.Range(0.f, 360.f));
    }
  }
};

// The level with its enemies and the player's bullets.
struct Storm {
  engine::LogCapture quiet{true, engine::LogLevel::Warning};  // warnings kept; debug lines never built
  engine::Engine e;
  game::BulletConfig config;
  std::vector<game::Health*> enemies;

  Storm(int enemyCount, int bulletCount, bool hits) {
    e.time().fixedDeltaTime = kFrame;
    e.content().Mount(std::filesystem::path(GAME_DATA_DIR) / "base");
    engine::Pool& misc = e.pools().Create("Misc");
    engine::Pool& floatUi = e.pools().Create("FloatUI");
    e.pools().Create("Enemy");
    // The level's own templates (as its scene pools name them): hit effects,
    // damage numbers.
    for (const char* address : {"Assets/Prefabs/Combat/CollectibleCoin.prefab",
                                "Assets/Prefabs/Effects/HpRecover.prefab", "Assets/Prefabs/Effects/ExplosionFx.prefab"})
      misc.AddPrefab(*e.content().Load<engine::GameObject>(address));
    for (const char* name : {"CounterText", "NormalDmgText", "NoEffectDmgText", "CounterDmgText", "FireDmgText",
                             "PoisonDmgText", "AbsorbText"})
      floatUi.AddPrefab(*e.content().Load<engine::GameObject>(std::string("Assets/Prefabs/UI/") + name + ".prefab"));
    e.Instantiate(*e.content().Load<engine::GameObject>("Assets/Prefabs/GamePlay/CameraRig.prefab"));
    engine::GameObject* run = e.CreateGameObject("Run");
    auto* gm = run->AddComponent<game::GameManager>();
    run->AddComponent<game::LevelManager>();
    run->AddComponent<game::EnemySpawner>();
    run->AddComponent<game::BulletTempoManager>();
    auto* host = run->AddComponent<Host>();
    auto init = host->StartCoroutine(game::GameRes::Init("Assets/Data/GameRes.asset"));
    for (int i = 0; i < 30 && init.IsRunning(); ++i) e.Step(kFrame);
    engine::GameObject* playerObject = e.Instantiate(
        *e.content().Load<engine::GameObject>("Assets/Prefabs/Characters/Brackwold/Player.prefab"),
        engine::Vector3{0, -6, 0}, engine::Quaternion::identity());
    auto* player = playerObject->GetComponent<game::PlayerController>();
    gm->Player = player;
    playerObject->GetComponent<game::Health>()->InvincibleTimer(1e9f);
    // By the time a level runs the game has logged its launch, menus and the
    // level's start, so the analytics' ids are loaded and its file found;
    // this level starts no waves, so one event of the level's kind does that.
    game::LogService::New("game_battlemap").Add("mapchapter", 1).Log();

    const Layout layout(enemyCount, bulletCount);
    engine::GameObject* bat = e.content().Load<engine::GameObject>("Assets/Prefabs/Enemies/Bat.prefab");
    for (const engine::Vector2& at : layout.enemies) {
      game::SpawnInfo info;
      info.prefab = bat;
      info.pos = {at.x, at.y, 0};
      info.manualActive = true;
      game::EnemySpawner::Instance()->DoSpawn(info);
    }
    for (game::Health* h : e.FindObjectsOfType<game::Health>())
      if (h->gameObject().CompareTag("Enemy")) {
        h->maxHp.BaseValue(1 << 26);  // room for modifiers within 32 bits
        h->CurrHp(h->maxHp.Value());
        enemies.push_back(h);
      }

    config.startSpeed = kBulletSpeed;
    config.rotateSpeed = kBulletTurn;
    config.lifetime = 1e9f;
    config.targetLayer = hits ? engine::LayerMask::Layer(game::GameLayers::Enemy) : engine::LayerMask::Nothing();
    config.despawnType = game::EBulletDespawnType::NotDespawnOnHitTarget;
    config.bulletStyle.arrange = game::BulletStyle::EArrange::ByDir;
    config.hitTween = {1.2f, 1.f};
    config.knockback = 0.02f;
    engine::GameObject* prefab = e.CreateTemplate("PlayerBullet");
    prefab->SetLayer(game::GameLayers::Bullet);
    auto* bullet = prefab->AddComponent<game::BulletController>();
    bullet->config = &config;
    auto* circle = prefab->AddComponent<engine::CircleCollider2D>();
    circle->isTrigger = true;
    circle->radius = kBulletRadius;
    engine::GameObject* pointObject = e.CreateGameObject("ShootPoint");
    for (int i = 0; i < bulletCount; ++i) {
      pointObject->transform().SetPosition({layout.bullets[i].x, layout.bullets[i].y, 0});
      const engine::Vector3 d =
          engine::Quaternion::AngleAxis(layout.angles[i], {0, 0, 1}) * engine::Vector3{0, 1, 0};
      if (auto* shot = bullet->ShootSingle(&pointObject->transform(), d, player, nullptr, 1)) shot->Init();
    }
  }
  ~Storm() { game::GameRes::SetInstance(nullptr); }
};

void BM_StormFrame(benchmark::State& state) {
  const bool hits = state.range(0) == 1;
  auto storm = std::make_unique<Storm>(kEnemies, kBullets, hits);
  for (int i = 0; i < 60; ++i) storm->e.Step(kFrame);  // past start-up, into the steady state
  int64_t frames = 0;
  const uint64_t a = bench_alloc::Allocations();
  for (auto _ : state) {
    storm->e.Step(kFrame);
    ++frames;
  }
  const uint64_t allocations = bench_alloc::Allocations() - a;
  const double n = static_cast<double>(frames > 0 ? frames : 1);
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / n;
}
BENCHMARK(BM_StormFrame)->ArgName("hits")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->MinTime(2);

// The hits themselves, counted apart from the timed frames: the hit points
// the enemies lose a frame, and that in hits of the player's base damage
// (crits make a few of them count more).
void BM_StormHitsPerFrame(benchmark::State& state) {
  auto storm = std::make_unique<Storm>(kEnemies, kBullets, true);
  for (int i = 0; i < 60; ++i) storm->e.Step(kFrame);
  auto* player = game::GameManager::Instance()->Player.get();
  const double damage = std::max(1, player->GetBaseDmg(game::DmgType::Normal));
  auto hpLeft = [&] {
    int64_t sum = 0;
    for (game::Health* h : storm->enemies) sum += h->CurrHp();
    return sum;
  };
  const int64_t start = hpLeft();
  int64_t frames = 0;
  for (auto _ : state) {
    storm->e.Step(kFrame);
    ++frames;
  }
  const double lost = static_cast<double>(start - hpLeft()) / static_cast<double>(frames ? frames : 1);
  state.counters["hp_lost_per_frame"] = lost;

  state.counters["hits_per_frame"] = lost / damage;
}
BENCHMARK(BM_StormHitsPerFrame)->Unit(benchmark::kMicrosecond)->Iterations(60);

// --- Box2D ------------------------------------------------------------------------------

struct ContactCounter : b2ContactListener {
  int64_t begins = 0;
  void BeginContact(b2Contact*) override { ++begins; }
};

void BM_Box2DStep(benchmark::State& state) {
  const Layout layout(kEnemies, kBullets);
  b2World world(b2Vec2(0, 0));
  ContactCounter listener;
  world.SetContactListener(&listener);
  constexpr uint16 kEnemyBits = 1, kBulletBits = 2;
  for (const engine::Vector2& at : layout.enemies) {
    b2BodyDef def;
    def.type = b2_kinematicBody;
    def.position.Set(at.x, at.y);
    b2Body* body = world.CreateBody(&def);
    b2CircleShape shape;
    shape.m_radius = kEnemyRadius;
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.isSensor = true;
    fixture.filter.categoryBits = kEnemyBits;
    fixture.filter.maskBits = kBulletBits;
    body->CreateFixture(&fixture);
  }
  std::vector<b2Body*> bullets;
  std::vector<float> headings;
  for (size_t i = 0; i < layout.bullets.size(); ++i) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(layout.bullets[i].x, layout.bullets[i].y);
    def.gravityScale = 0;
    b2Body* body = world.CreateBody(&def);
    b2CircleShape shape;
    shape.m_radius = kBulletRadius;
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.isSensor = true;
    fixture.density = 1;
    fixture.filter.categoryBits = kBulletBits;
    fixture.filter.maskBits = kEnemyBits;
    body->CreateFixture(&fixture);
    bullets.push_back(body);
    headings.push_back((layout.angles[i] + 90) * engine::mathf::Deg2Rad);
  }
  auto turn = [&] {
    for (size_t i = 0; i < bullets.size(); ++i) {
      headings[i] += kBulletTurn * engine::mathf::Deg2Rad * kFrame;
      bullets[i]->SetLinearVelocity(b2Vec2(kBulletSpeed * std::cos(headings[i]), kBulletSpeed * std::sin(headings[i])));
    }
  };
  for (int i = 0; i < 60; ++i) {
    turn();
    world.Step(kFrame, 8, 3);
  }
  const int64_t begins = listener.begins;
  int64_t frames = 0, contacts = 0;
  for (auto _ : state) {
    turn();
    const auto t0 = std::chrono::steady_clock::now();
    world.Step(kFrame, 8, 3);
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    contacts += world.GetContactCount();
    ++frames;
  }
  const double n = static_cast<double>(frames > 0 ? frames : 1);
  state.counters["contacts"] = static_cast<double>(contacts) / n;
  state.counters["begins_per_frame"] = static_cast<double>(listener.begins - begins) / n;
}
BENCHMARK(BM_Box2DStep)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2);

// --- Teardown -------------------------------------------------------------------------------

void BM_DestroyLevel(benchmark::State& state) {
  const int bullets = static_cast<int>(state.range(0));
  const int enemies = bullets / 25;
  size_t live = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto storm = std::make_unique<Storm>(enemies, bullets, true);
    for (int i = 0; i < 60; ++i) storm->e.Step(kFrame);
    live = storm->e.ObjectCount();
    state.ResumeTiming();
    storm.reset();
  }
  state.counters["objects"] = bullets + enemies;
  // Everything the teardown frees, damage numbers and effects included: they
  // grow with the hits, which grow faster than the bullets. Per object, the
  // time should stay flat.
  state.counters["all_objects"] = static_cast<double>(live);
  state.counters["per_object"] =
      benchmark::Counter(static_cast<double>(live) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DestroyLevel)
    ->ArgName("bullets")
    ->Arg(1250)
    ->Arg(2500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// --- Allocations in the steady state ------------------------------------------------------

void BM_SteadyAllocations(benchmark::State& state) {
  for (auto _ : state) {
    auto storm = std::make_unique<Storm>(kEnemies, kBullets, true);
    for (int i = 0; i < 60; ++i) storm->e.Step(kFrame);
    uint64_t total = 0;
    int allocating = 0, firstFrame = -1;
    std::vector<std::pair<int, uint64_t>> frameAllocs;  // with BENCH_ALLOC_SITES: each allocating frame
    frameAllocs.reserve(300);
    for (int frame = 60; frame < 360; ++frame) {
      const uint64_t a = bench_alloc::Allocations();
      bench_alloc::Tracing(true);
      storm->e.Step(kFrame);
      bench_alloc::Tracing(false);
      const uint64_t made = bench_alloc::Allocations() - a;
      total += made;
      if (made && allocating++ == 0) firstFrame = frame;
      if (made) frameAllocs.emplace_back(frame, made);
    }
    bench_alloc::ReportSites("the storm, frames 60 to 360");
    if (std::getenv("BENCH_ALLOC_SITES")) {
      std::fprintf(stderr, "== allocating frames (frame: allocations):");
      for (const auto& [frame, n] : frameAllocs) std::fprintf(stderr, " %d:%llu", frame, static_cast<unsigned long long>(n));
      std::fprintf(stderr, "\n");
    }
    state.counters["allocating_frames"] = allocating;
    state.counters["allocs_per_frame"] = static_cast<double>(total) / 300;
    if (allocating > 0) {
      state.SkipWithError((std::to_string(allocating) + " of 300 storm frames allocated, the first at frame " +
                           std::to_string(firstFrame))
                              .c_str());
      break;
    }
  }
}
BENCHMARK(BM_SteadyAllocations)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
