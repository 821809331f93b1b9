// Static enemies: one hit point, harmless normal bullets, in the wave until
// every tree has ended; the entity's base damage from its row.
#include <gtest/gtest.h>

#include <algorithm>

#include "enemies/enemy_fixture.h"
#include "enemies/static_enemy.h"

namespace enemy_test {
namespace {

// The fixture builds a turret with two trees of different length and spawns it from the "Misc"
// pool, so a test can look between the end of one tree and the end of the other.
struct StaticEnemies : EnemyFixture {
  engine::GameObject* Turret(int id = 0) {
    AddTree("Assets/Short.asset", WaitTree(0.2f));
    AddTree("Assets/Long.asset", WaitTree(0.5f));
    engine::GameObject* t = e.CreateTemplate("Turret");
    t->AddComponent<game::StaticEntity>()->entityId = id;
    // The 50 is there to be ignored: after a spawn the tests expect one hit point.
    t->AddComponent<game::StaticController>()->maxHp.BaseValue(50);
    AddTreeTo(t, "Assets/Short.asset");
    AddTreeTo(t, "Assets/Long.asset");
    return t;
  }
  engine::GameObject* SpawnStatic(engine::GameObject* tmpl) {
    return misc->Spawn(*tmpl, {0, 0, 0}, engine::Quaternion::identity());
  }
  // Compares Health pointers, so it can still be asked about an object that has gone back to the
  // pool.
  bool Alive(engine::GameObject* go) {
    auto& list = spawner->CurrWaveAliveList();
    auto* h = go->GetComponent<game::Health>();
    return std::any_of(list.begin(), list.end(), [&](auto& r) { return r.get() == h; });
  }
};

TEST_F(StaticEnemies, ItStaysInTheWaveUntilItsLastTreeEndsInEveryLife) {
  engine::GameObject* tmpl = Turret();
  // The second spawn must count its ended trees from zero again, or finishedBtCount would not be 1
  // halfway through.
  for (int life = 0; life < 2; ++life) {
    SCOPED_TRACE(life);
    engine::GameObject* go = SpawnStatic(tmpl);
    auto* hp = go->GetComponent<game::StaticController>();
    EXPECT_EQ(hp->CurrHp(), 1);
    EXPECT_EQ(hp->normalBulletDmgRatio.Value(), 0.f);
    EXPECT_TRUE(Alive(go));
    Run(0.3f);  // the first tree has ended
    EXPECT_EQ(hp->finishedBtCount, 1);
    EXPECT_TRUE(misc->IsSpawned(*go));
    // 0.6 s in all, past the longer wait of 0.5 s.
    Run(0.3f);
    EXPECT_FALSE(misc->IsSpawned(*go));
    EXPECT_FALSE(Alive(go));
  }
  EXPECT_TRUE(spawner->IsWaveClear());
}

TEST_F(StaticEnemies, AnyPositiveHitKillsIt) {
  engine::GameObject* go = SpawnStatic(Turret());
  auto* hp = go->GetComponent<game::StaticController>();
  hp->Hurt(1, nullptr, nullptr);
  EXPECT_TRUE(hp->IsDead());
}

TEST_F(StaticEnemies, ItsBaseDamageIsItsRowsForEveryTypeAndZeroWithoutOne) {
  // The last argument, 7, is the base damage expected below.
  Row(1003, 10, 1, 7);
  engine::GameObject* go = SpawnStatic(Turret(1003));
  auto* entity = go->GetComponent<game::StaticEntity>();
  for (game::DmgType type : {game::DmgType::Normal, game::DmgType::Counter, game::DmgType::Fire})
    EXPECT_EQ(entity->GetBaseDmg(type), 7);
  // The id is changed after the spawn, so the row must be looked up at the call.
  entity->entityId = 99;
  EXPECT_EQ(entity->GetBaseDmg(game::DmgType::Normal), 0);
  EXPECT_EQ(Errors(), (std::vector<std::string>{"Cannot find character with id: 99"}));
}

}  // namespace
}  // namespace enemy_test
