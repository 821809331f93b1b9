#pragma once
// A small level for the damagers, coins and pick-ups: the engine with the
// pool "Misc", the camera rig (main camera with its controller and the
// utility camera), the game manager, and targets made in code (a Health and
// a circle collider on a named layer, owned by a recording entity).
#include <gtest/gtest.h>

#include <vector>

#include "combat/entity.h"
#include "combat/game_layers.h"
#include "combat/health.h"
#include "engine/camera.h"
#include "engine/collider2d.h"
#include "engine/engine.h"
#include "run/game_manager.h"
#include "stage/camera_controller.h"
#include "support/camera_rig.h"
#include "tests/combat/run_fixture.h"

namespace combat_test {

// An entity with a set base damage that records the pushes it gets.
struct TestEntity : game::Entity {
  int32_t base = 10;
  std::vector<engine::Vector3> pushes;
  int32_t GetBaseDmg(game::DmgType) override { return base; }
  void Knockback(engine::Vector3 force) override { pushes.push_back(force); }
};

struct ToolboxFixture : EngineFixture {
  engine::Camera* mainCam = nullptr;
  game::SimpleCameraController* camCtrl = nullptr;
  game::GameManager* gm = nullptr;

  ToolboxFixture() {
    game::GameLayers::NameLayers();
    e.pools().Create("Misc");
    const testing_support::CameraRig cameras = testing_support::MakeCameraRig(e);
    mainCam = cameras.mainCam;
    camCtrl = cameras.controller;
    gm = e.CreateGameObject("GameManager")->AddComponent<game::GameManager>();
  }

  engine::Pool& Misc() { return e.pools().Get("Misc"); }

  // A target at `at` on `layer` with hitPoints, owned by a TestEntity.
  game::Health* MakeTarget(engine::Vector3 at, int layer = game::GameLayers::Enemy, int32_t hitPoints = 1000,
                           float radius = 0.25f) {
    engine::GameObject* go = e.CreateGameObject("Target");
    go->SetLayer(layer);
    go->transform().SetPosition(at);
    auto* entity = go->AddComponent<TestEntity>();
    auto* health = go->AddComponent<game::Health>();
    health->maxHp.BaseValue(hitPoints);
    health->OwnerEntity(entity);
    entity->health = health;
    go->AddComponent<engine::CircleCollider2D>()->radius = radius;
    return health;
  }
  static TestEntity* EntityOf(game::Health* h) { return static_cast<TestEntity*>(h->OwnerEntity()); }
  static int32_t Lost(game::Health* h) { return h->maxHp.Value() - h->CurrHp(); }
};

}  // namespace combat_test
