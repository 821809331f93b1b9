#pragma once
// A bare level for bullets and damagers: the pools "Misc" and "Enemy", the
// run managers, a chance table, the main camera at z -17 looking at the
// play plane, and helpers that make bullet templates, shooters and targets
// in code. Each test has its own engine and data folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "combat/bullet_config.h"
#include "combat/bullet_controller.h"
#include "combat/damager.h"
#include "combat/entity.h"
#include "combat/game_layers.h"
#include "combat/health.h"
#include "combat/player_controller.h"
#include "core/file_utility.h"
#include "core/game_res.h"
#include "core/save_data.h"
#include "enemies/enemy_controller.h"
#include "engine/camera.h"
#include "engine/collider2d.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "run/enemy_spawner.h"
#include "run/game_manager.h"
#include "run/level_manager.h"
#include "stats/buff_controller.h"
#include "tests/combat/run_fixture.h"

namespace bullet_test {

using engine::Vector3;
inline constexpr float kDt = 1.f / 32.f;  // exact in binary: timers add up without drift

// A target entity that records what the bullets do to it.
class TargetEntity : public game::Entity {
  ENGINE_CLASS(TargetEntity, game::Entity)
 public:
  std::vector<game::HurtInfo> hurts;
  std::vector<Vector3> knockbacks;
  int tweens = 0;
  void Hurt(int32_t, engine::GameObject*, const game::HurtInfo* info) override {
    if (info) hurts.push_back(*info);
  }
  void TweenScale(float, float, bool) override { ++tweens; }
  void Knockback(Vector3 force) override { knockbacks.push_back(force); }
};

struct BulletFixture : ::testing::Test {
  std::filesystem::path dir = combat_test::TestFolder("bullets");
  bool configured = game::FileUtility::Configure("0123456789abcdef0123456789ABCDEF", "fedcba9876543210");
  std::unique_ptr<engine::Engine> engine_ = std::make_unique<engine::Engine>(combat_test::InFolder(dir));
  engine::Engine& e = *engine_;
  std::unique_ptr<engine::LogCapture> capture = std::make_unique<engine::LogCapture>();
  engine::LogCapture& log = *capture;
  game::GameRes res;
  std::vector<std::unique_ptr<game::BulletConfig>> configs;
  engine::Pool* misc = nullptr;
  game::GameManager* gm = nullptr;
  game::LevelManager* level = nullptr;
  game::EnemySpawner* spawner = nullptr;
  engine::Camera* cam = nullptr;

  BulletFixture() {
    game::GameLayers::NameLayers();
    e.time().fixedDeltaTime = kDt;
    misc = &e.pools().Create("Misc");
    e.pools().Create("Enemy");
    // The first check of a key always succeeds.
    res.prd = {{1, 1.f}, {50, 20.f}, {1000, 1000.f}};
    game::GameRes::SetInstance(&res);
    engine::GameObject* run = e.CreateGameObject("Run");
    gm = run->AddComponent<game::GameManager>();
    level = run->AddComponent<game::LevelManager>();
    spawner = run->AddComponent<game::EnemySpawner>();
    engine::GameObject* camObject = e.CreateGameObject("MainCamera");
    camObject->SetTag("MainCamera");
    camObject->transform().SetPosition({0, 0, -17});
    cam = camObject->AddComponent<engine::Camera>();
    e.SetMainCamera(cam);
  }
  ~BulletFixture() override {
    if (HasFailure())
      for (const engine::LogLine& line : log.lines())
        if (line.level != engine::LogLevel::Debug) std::cerr << "  log: " << line.text << "\n";
    game::GameRes::SetInstance(nullptr);
    capture.reset();
    engine_.reset();
    game::SaveData::ClearStores();
    game::FileUtility::ClearConfiguration();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  void Steps(int n) {
    for (int i = 0; i < n; ++i) e.Step(kDt);
  }
  std::vector<std::string> Texts(engine::LogLevel level) const { return log.Texts(level); }
  bool Logged(const std::string& text) const {
    for (const engine::LogLine& line : log.lines())
      if (line.text.find(text) != std::string::npos) return true;
    return false;
  }

  // A configuration owned by the test, hitting the enemy layer.
  game::BulletConfig* NewConfig() {
    configs.push_back(std::make_unique<game::BulletConfig>());
    game::BulletConfig* c = configs.back().get();
    c->targetLayer = engine::LayerMask::Layer(game::GameLayers::Enemy);
    c->bulletStyle.arrange = game::BulletStyle::EArrange::ByDir;
    return c;
  }

  // A bullet template of class T with a small trigger circle.
  template <class T = game::BulletController>
  T* NewBullet(game::BulletConfig* config, const std::string& name = "Bullet") {
    engine::GameObject* t = e.CreateTemplate(name);
    t->SetLayer(game::GameLayers::Bullet);
    T* bullet = t->AddComponent<T>();
    bullet->config = config;
    auto* circle = t->AddComponent<engine::CircleCollider2D>();
    circle->isTrigger = true;
    circle->radius = 0.1f;
    return bullet;
  }

  // An object with hit points and an entity of class E (activated after
  // its parts are in place, so the entity finds them at creation).
  template <class E>
  E* NewEntity(const std::string& name, Vector3 at, int layer, float radius = 0.5f) {
    engine::GameObject* go = e.CreateGameObject(name);
    go->SetActive(false);
    go->transform().SetPosition(at);
    go->SetLayer(layer);
    E* entity = go->AddComponent<E>();
    auto* health = go->AddComponent<game::Health>();
    auto* buffs = go->AddComponent<game::BuffController>();
    health->OwnerEntity(entity);
    entity->health = health;
    entity->buffController = buffs;
    auto* circle = go->AddComponent<engine::CircleCollider2D>();
    circle->radius = radius;
    go->SetActive(true);
    buffs->Init();
    return entity;
  }
  TargetEntity* NewTarget(Vector3 at, int hp = 1000) {
    TargetEntity* t = NewEntity<TargetEntity>("Target", at, game::GameLayers::Enemy);
    t->health->maxHp.BaseValue(hp);
    return t;
  }
  game::PlayerController* NewPlayer(Vector3 at, int baseDmg = 10) {
    auto* p = NewEntity<game::PlayerController>("Player", at, game::GameLayers::Player);
    p->baseDmg.BaseValue(baseDmg);
    return p;
  }
  game::EnemyController* NewEnemy(Vector3 at, int baseDmg = 10) {
    engine::GameObject* go = e.CreateGameObject("Enemy");
    go->SetActive(false);
    go->SetTag("Enemy");
    go->transform().SetPosition(at);
    go->SetLayer(game::GameLayers::Enemy);
    go->AddComponent<game::Health>();
    go->AddComponent<game::BuffController>();
    auto* enemy = go->AddComponent<game::EnemyController>();
    auto* circle = go->AddComponent<engine::CircleCollider2D>();
    circle->radius = 0.5f;
    go->SetActive(true);
    enemy->baseDmg.BaseValue(baseDmg);
    return enemy;
  }

  // A shot point (a plain object) at a position.
  engine::Transform* Point(Vector3 at) {
    engine::GameObject* go = e.CreateGameObject("ShootPoint");
    go->transform().SetPosition(at);
    return &go->transform();
  }

  // The live bullets spawned from the pool.
  template <class T = game::BulletController>
  std::vector<T*> LiveBullets() const {
    std::vector<T*> out;
    for (T* b : e.FindObjectsOfType<T>())
      if (b->isSpawned && b->gameObject().activeInHierarchy()) out.push_back(b);
    return out;
  }
};

}  // namespace bullet_test
