// The level manager's registries of the run's enemies and its random target
// searches.
#include "run/level_manager.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "combat/health.h"
#include "engine/engine.h"

namespace {

using game::Health;
using game::LevelManager;

// One engine and one LevelManager serve each test. Enemy builds an object with a Health, registers
// it with the manager and keeps the pointer, and the tests then change the enemies' state and look
// at what the lists and the random searches return.
struct LevelManagerTest : ::testing::Test {
  engine::Engine e;
  LevelManager* level = e.CreateGameObject("LevelManager")->AddComponent<LevelManager>();
  std::vector<Health*> enemies;

  Health* Enemy(const char* name, engine::Vector3 at) {
    engine::GameObject* go = e.CreateGameObject(name);
    go->transform().SetPosition(at);
    Health* h = go->AddComponent<Health>();
    level->TryAddToHealthList(h);
    enemies.push_back(h);
    return h;
  }
};

TEST_F(LevelManagerTest, IsTheScenesManagerAndListsEachHealthOnce) {
  EXPECT_EQ(LevelManager::Instance(), level);
  Health* a = Enemy("A", {0, 0, 0});
  level->TryAddToHealthList(a);
  // Neither the repeated entry nor the null one is stored, so the size stays 1.
  level->TryAddToHealthList(nullptr);
  EXPECT_EQ(level->AllHealthList().size(), 1u);
  level->TargetList().emplace_back(a);
  level->TryRemoveFromHealthList(a);
  level->TryRemoveFromTargetList(a);
  level->TryRemoveFromTargetList(a);  // not listed: nothing
  EXPECT_TRUE(level->AllHealthList().empty());
  EXPECT_TRUE(level->TargetList().empty());
}

TEST_F(LevelManagerTest, ARandomAliveEnemyIsActiveAndUniform) {
  Health* a = Enemy("A", {0, 0, 0});
  Health* b = Enemy("B", {0, 0, 0});
  Health* c = Enemy("C", {0, 0, 0});
  b->gameObject().SetActive(false);
  std::map<Health*, int> seen;
  // Two of the three enemies qualify, so each should come up about 200 times in 400 draws. The
  // bound of 150 is five standard deviations (of 10) below that, so chance alone hardly ever fails
  // it.
  for (int i = 0; i < 400; ++i) seen[level->GetRandomAliveEnemy()]++;
  EXPECT_EQ(seen.count(b), 0u);
  EXPECT_GT(seen[a], 150);
  EXPECT_GT(seen[c], 150);
  EXPECT_EQ(level->AllHealthList().size(), 3u) << "the list is not changed";
  a->gameObject().SetActive(false);
  c->gameObject().SetActive(false);
  EXPECT_EQ(level->GetRandomAliveEnemy(), nullptr);
}

TEST_F(LevelManagerTest, ADestroyedEnemyReadsAsGone) {
  Health* a = Enemy("A", {0, 0, 0});
  e.Destroy(&a->gameObject());
  e.Step(1.f / 60);
  // The test never takes the entry off the list, so the searches themselves must pass over a
  // destroyed enemy.
  EXPECT_EQ(level->GetRandomAliveEnemy(), nullptr);
  EXPECT_EQ(level->FindRandomTarget(nullptr, 100, nullptr), nullptr);
}

TEST_F(LevelManagerTest, FindRandomTargetFiltersByIgnoreDistanceAndActivity) {
  engine::GameObject* from = e.CreateGameObject("Player");
  Health* near = Enemy("Near", {1, 0, 0});
  Health* far = Enemy("Far", {10, 0, 0});
  Health* off = Enemy("Off", {1, 1, 0});
  // Off is about 1.4 from the origin, well inside the limit of 5, so only its disabled component
  // keeps it out.
  off->SetEnabled(false);
  EXPECT_EQ(level->FindRandomTarget(nullptr, 0, nullptr), nullptr) << "nothing is nearer than 0";
  for (int i = 0; i < 50; ++i) EXPECT_EQ(level->FindRandomTarget(nullptr, 5, &from->transform()), near);
  LevelManager::HealthList ignore{near};
  EXPECT_EQ(level->FindRandomTarget(&ignore, 5, &from->transform()), nullptr);
  std::map<Health*, int> seen;
  // Far, at 10, qualifies under a limit of 1 because no position is measured without a target. A
  // null result would add a third key to the map and fail the size check.
  for (int i = 0; i < 200; ++i) seen[level->FindRandomTarget(nullptr, 1, nullptr)]++;
  EXPECT_EQ(seen.size(), 2u) << "without a target every active, enabled entry qualifies";
  EXPECT_GT(seen[near], 50);
  EXPECT_GT(seen[far], 50);
}

}  // namespace
