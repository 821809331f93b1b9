#pragma once
// The enemy tests' small run plus a player with a sheep-minion holder (its
// sheep parent a child of the player, circle radius 2) and sheep made from a
// template: a SheepController with its hit points, a wandering tree, a
// trigger collider, a mover to the player and an absorbable, spawned from
// "Misc" and owned by the player.
#include <functional>
#include <string>

#include "combat/absorbable.h"
#include "combat/game_layers.h"
#include "enemies/enemy_fixture.h"
#include "enemies/sheep_controller.h"
#include "enemies/sheep_minion_controller.h"
#include "engine/collider2d.h"
#include "stage/auto_move_towards.h"

namespace enemy_test {

// How many objects whose names start with prefix the pool has out now.
inline size_t SpawnedNamed(engine::Pool& pool, const std::string& prefix) {
  size_t n = 0;
  for (engine::Transform* t : pool.root()->transform().children())
    if (t->gameObject().name().rfind(prefix, 0) == 0 && pool.IsSpawned(t->gameObject())) ++n;
  return n;
}

struct SheepFixture : EnemyFixture {
  static constexpr float kRadius = 2;
  game::PlayerController* player = nullptr;
  game::SheepMinionController* holder = nullptr;
  engine::GameObject* sheepParent = nullptr;
  engine::GameObject* sheepTmpl = nullptr;

  SheepFixture() {
    player = MakePlayer();
    sheepParent = e.CreateGameObject("SheepParent", &player->transform());
    holder = player->gameObject().AddComponent<game::SheepMinionController>();
    holder->sheepParent = sheepParent;
    holder->sheepCircleRadius = kRadius;
    player->sheepMinionController = holder;
    holder->Init(player);

    AddTree("Assets/Wander.asset", WaitTree(100));
    sheepTmpl = EnemyTemplate<game::SheepController>("Sheep", 30);
    sheepTmpl->SetTag("Sheep");
    sheepTmpl->SetLayer(game::GameLayers::Enemy);
    AddTreeTo(sheepTmpl, "Assets/Wander.asset");
    auto* mover = sheepTmpl->AddComponent<game::AutoMoveTowards>();
    mover->speed = 30;
    mover->speedCurve = engine::AnimationCurve::Linear(0, 1, 1, 1);
    mover->arriveDistance = 0.2f;
    sheepTmpl->AddComponent<game::AbsorbableSheep>();
    auto* col = sheepTmpl->AddComponent<engine::CircleCollider2D>();
    col->isTrigger = true;
    col->radius = 0.4f;
  }

  game::SheepController* SpawnSheep(engine::Vector3 at, game::Entity* owner) {
    engine::GameObject* go = misc->Spawn(*sheepTmpl, at, engine::Quaternion::identity());
    auto* sheep = go->GetComponent<game::SheepController>();
    sheep->Owner(owner);
    return sheep;
  }
  game::SheepController* SpawnSheep(engine::Vector3 at) { return SpawnSheep(at, player); }

  // Steps until pred holds, at most `limit` frames.
  bool FramesUntil(const std::function<bool()>& pred, int limit = 600) {
    for (int i = 0; i < limit && !pred(); ++i) e.Step(kFrame);
    return pred();
  }
  bool IsSpawned(const game::SheepController* sheep) const { return misc->IsSpawned(sheep->gameObject()); }
  static bool TreesRun(game::SheepController& sheep) {
    for (game::BehaviorTree* t : sheep.Bts())
      if (!t->enabled() || !t->IsRunning()) return false;
    return !sheep.Bts().empty();
  }
};

}  // namespace enemy_test
