// One frame of the 2D physics under a bullet storm: 3,000 moving trigger
// circles, one physics step with its trigger callbacks, then 300 short ray
// casts (bullets' hit rays of one frame's travel).
//
// Method: the circles (radius 0.08 to 0.2) fly at 4 to 12 units per second
// in a 12 x 20 field, wrapping at its edges. Each object has a component that
// counts its callbacks. One iteration moves every circle by a 1/60 s step,
// runs Physics2D::Step and casts the rays from 300 of the circles along their
// flight; setting up the scene is not timed. Two scenes:
//   scene 0, "storm": every circle on one layer that meets itself, so every
//     overlapping pair is a contact (about 1.5 per circle) - the worst case;
//   scene 1, "game": the game's own set-up - half player bullets, half enemy
//     bullets, which never meet each other, plus 40 enemies, the player, its
//     absorb field (a polygon) and four level bounds; player bullets meet
//     enemies and the bounds, enemy bullets the player, the field and the
//     bounds; the rays look for enemies.
// The other arguments pick the broad phase (0: grid, 1: tree) and the grid's
// cell size in hundredths. Run with --benchmark_repetitions and read the
// median; compare the broad phases by their ratio rather than the absolute
// times, which depend on the machine. The "answers" counter folds every
// callback (in order) and every ray's hit (collider, point, normal and
// distance to the bit) of the first 50 frames into one number, which must
// not move when only the speed changes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/collider2d.h"
#include "engine/engine.h"

namespace {

constexpr int kCircles = 3000;
constexpr int kRays = 300;
constexpr float kDt = 1.f / 60.f;
constexpr float kWidth = 12, kHeight = 20;

// Folds values into a running hash (FNV-1a over their bytes).
struct Answers {
  uint64_t hash = 1469598103934665603ull;
  bool on = true;
  template <class T>
  void Add(const T& v) {
    if (!on) return;
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    for (unsigned char b : bytes) hash = (hash ^ b) * 1099511628211ull;
  }
};

struct Counter : engine::Component {
  int calls = 0;
  int index = 0;  // in creation order
  Answers* answers = nullptr;
  static int IndexOf(engine::Collider2D* c) { return c->gameObject().GetComponent<Counter>()->index; }
  void Note(int kind, engine::Collider2D* other) {
    ++calls;
    answers->Add(kind);
    answers->Add(index);
    answers->Add(IndexOf(other));
  }
  void OnTriggerEnter2D(engine::Collider2D* other) override { Note(0, other); }
  void OnTriggerStay2D(engine::Collider2D* other) override { Note(1, other); }
  void OnTriggerExit2D(engine::Collider2D* other) override { Note(2, other); }
};

void BM_PhysicsFrame(benchmark::State& state) {
  const bool game = state.range(0) == 1;
  engine::Engine engine;
  engine::Physics2D& physics = engine.physics();
  physics.SetBroadPhase(state.range(1) == 0 ? engine::Physics2D::BroadPhase::Grid
                                            : engine::Physics2D::BroadPhase::Tree);
  physics.SetGridCellSize(static_cast<float>(state.range(2)) / 100);
  enum { kPlayerBullet = 8, kEnemyBullet, kEnemy, kPlayer, kAbsorb, kBounds };
  engine::LayerMask rayMask = engine::LayerMask::Everything();
  if (game) {
    for (int l = kPlayerBullet; l <= kBounds; ++l)
      for (int m = 0; m < 32; ++m) physics.IgnoreLayerCollision(l, m);
    physics.IgnoreLayerCollision(kPlayerBullet, kEnemy, false);
    physics.IgnoreLayerCollision(kPlayerBullet, kBounds, false);
    physics.IgnoreLayerCollision(kEnemyBullet, kPlayer, false);
    physics.IgnoreLayerCollision(kEnemyBullet, kAbsorb, false);
    physics.IgnoreLayerCollision(kEnemyBullet, kBounds, false);
    rayMask = engine::LayerMask::Layer(kEnemy);
  }
  engine::Random& rng = engine.random();
  std::vector<Counter*> counters;
  Answers answers;
  auto add = [&](engine::GameObject* go, int layer) {
    go->SetLayer(layer);
    counters.push_back(go->AddComponent<Counter>());
    counters.back()->answers = &answers;
    counters.back()->index = static_cast<int>(counters.size());
  };
  if (game) {
    for (int i = 0; i < 40; ++i) {
      engine::GameObject* enemy = engine.CreateGameObject("Enemy");
      enemy->transform().SetPosition({rng.Range(1.f, kWidth - 1), rng.Range(kHeight / 2, kHeight - 1), 0});
      add(enemy, kEnemy);
      enemy->AddComponent<engine::CircleCollider2D>()->radius = 0.5f;
    }
    engine::GameObject* player = engine.CreateGameObject("Player");
    player->transform().SetPosition({kWidth / 2, 3, 0});
    add(player, kPlayer);
    player->AddComponent<engine::CircleCollider2D>()->radius = 0.7f;
    engine::GameObject* field = engine.CreateGameObject("AbsorbCol", &player->transform());
    add(field, kAbsorb);
    auto* poly = field->AddComponent<engine::PolygonCollider2D>();
    poly->points = {{-2, 0}, {-1.5f, 2}, {0, 3}, {1.5f, 2}, {2, 0}, {1, -0.5f}, {0, 0.5f}, {-1, -0.5f}};
    poly->isTrigger = true;
    const engine::Vector2 bounds[4][2] = {{{kWidth / 2, -0.5f}, {kWidth + 2, 1}},
                                          {{kWidth / 2, kHeight + 0.5f}, {kWidth + 2, 1}},
                                          {{-0.5f, kHeight / 2}, {1, kHeight}},
                                          {{kWidth + 0.5f, kHeight / 2}, {1, kHeight}}};
    for (const auto& b : bounds) {
      engine::GameObject* bound = engine.CreateGameObject("LevelBounds");
      bound->transform().SetPosition({b[0].x, b[0].y, 0});
      add(bound, kBounds);
      auto* box = bound->AddComponent<engine::BoxCollider2D>();
      box->size = b[1];
      box->isTrigger = true;
    }
  }
  engine::GameObject* pool = engine.CreateGameObject("Misc");
  std::vector<engine::Transform*> bodies;
  std::vector<engine::Vector2> velocity;
  for (int i = 0; i < kCircles; ++i) {
    engine::GameObject* go = engine.CreateGameObject("Bullet", &pool->transform());
    go->transform().SetLocalPosition({rng.Range(0.f, kWidth), rng.Range(0.f, kHeight), 0});
    add(go, !game ? 0 : (i % 2 == 0 ? kPlayerBullet : kEnemyBullet));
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
      // Player bullets (even numbers) in the game scene.
      int i = 2 * r * (kCircles / kRays / 2);
      engine::Vector3 p = bodies[i]->localPosition();
      engine::Vector2 v = velocity[i];
      // From just ahead of the bullet's own circle, so it does not meet itself.
      engine::Vector2 d = v.normalized();
      engine::Vector2 from{p.x + d.x * 0.21f, p.y + d.y * 0.21f};
      engine::RaycastHit2D hit = physics.Raycast(from, d, v.magnitude() * kDt, rayMask);
      if (hit) {
        ++hits;
        answers.Add(Counter::IndexOf(hit.collider));
        answers.Add(hit.point);
        answers.Add(hit.normal);
        answers.Add(hit.distance);
      }
    }
    contacts += physics.contactCount();
    if (++frames == 50) answers.on = false;
  }
  auto perFrame = [&](double v) { return benchmark::Counter(v / static_cast<double>(frames)); };
  state.counters["contacts"] = perFrame(static_cast<double>(contacts));
  state.counters["rayHits"] = perFrame(static_cast<double>(hits));
  long calls = 0;
  for (Counter* c : counters) calls += c->calls;
  state.counters["callbacks"] = perFrame(static_cast<double>(calls));
  state.counters["answers"] = static_cast<double>(answers.hash >> 12);  // exact in a double
  state.SetLabel(std::string(game ? "game" : "storm") + (state.range(1) == 0 ? ", grid" : ", tree"));
}

BENCHMARK(BM_PhysicsFrame)
    ->ArgNames({"scene", "tree", "cell"})
    ->Args({0, 0, 100})
    ->Args({0, 0, 50})
    ->Args({0, 0, 200})
    ->Args({0, 1, 100})
    ->Args({1, 0, 100})
    ->Args({1, 0, 50})
    ->Args({1, 0, 200})
    ->Args({1, 1, 100})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
