/*
 * Checks how a RecyclableMainbody goes through spawning and despawning, both as a pooled instance
 * and as an object placed in the scene. A counting subclass records how often each hook runs, and
 * the fixture supplies a pool with a parent and a child template. Despawning a parent is then
 * tried with each rule a pooled child can carry.
 */
#include "core/recyclable.h"

#include <gtest/gtest.h>

#include "engine/engine.h"

namespace {

constexpr float kDt = 1.f / 60.f;

// Counts its steps; registered so template copies are made of it.
class CountingBody : public game::RecyclableMainbody {
  ENGINE_CLASS(CountingBody, game::RecyclableMainbody)
  int resets = 0, afterSpawned = 0, afterDespawned = 0;
  void SpawnReset() override { ++resets; }
  void AfterSpawned() override { ++afterSpawned; }
  void AfterDespawned() override { ++afterDespawned; }
};
ENGINE_DEFINE_CLASS(CountingBody, "TestCountingBody") {}

// The engine is declared first because the pool and both templates are obtained from it while the
// members are initialized.
struct RecyclableTest : ::testing::Test {
  engine::Engine e;
  engine::Pool& pool = e.pools().Create("Misc");
  engine::GameObject* parentPrefab = e.CreateTemplate("Parent");
  engine::GameObject* childPrefab = e.CreateTemplate("Child");

  RecyclableTest() {
    parentPrefab->AddComponent<CountingBody>();
    childPrefab->AddComponent<CountingBody>();
  }

  // Spawns a parent with a pooled child under it; counts start at 0 even
  // when the pool hands out a reused instance.
  std::pair<CountingBody*, CountingBody*> SpawnPair(game::EParentDespawnAction action) {
    auto* parent = pool.Spawn(*parentPrefab)->GetComponent<CountingBody>();
    auto* child = pool.Spawn(*childPrefab, {0, 0, 0}, engine::Quaternion::identity(), &parent->transform())
                      ->GetComponent<CountingBody>();
    child->parentDespawnAction = action;
    // Only the despawn counts are cleared; resets and afterSpawned keep whatever earlier uses of
    // the instance added.
    parent->afterDespawned = child->afterDespawned = 0;
    return {parent, child};
  }
};

TEST_F(RecyclableTest, SceneObjectRunsSpawnStepsOnceAtStartAndDespawnDestroysIt) {
  auto* body = e.CreateGameObject("Placed")->AddComponent<CountingBody>();
  e.Step(kDt);
  // A second step shows that the hooks are not run again on later frames.
  e.Step(kDt);
  EXPECT_EQ(body->resets, 1);
  EXPECT_EQ(body->afterSpawned, 1);
  // An empty pool name marks an object that came from no pool, and such an object is destroyed on
  // despawn.
  EXPECT_TRUE(body->poolName.empty());
  engine::Ref<CountingBody> ref(body);
  body->Despawn();
  // The destruction shows in the reference after a step.
  e.Step(kDt);
  EXPECT_FALSE(ref);
}

TEST_F(RecyclableTest, PooledSpawnRunsStepsOnceAndDespawnTwiceRunsAfterDespawnedOnce) {
  auto* body = pool.Spawn(*parentPrefab)->GetComponent<CountingBody>();
  e.Step(kDt);  // Start repeats the spawn notice: nothing happens
  EXPECT_EQ(body->resets, 1);
  EXPECT_EQ(body->poolName, "Misc");
  body->Despawn();
  // The second call must do nothing, or the hook would run twice for one spawn.
  body->Despawn();
  EXPECT_EQ(body->afterDespawned, 1);
  EXPECT_FALSE(body->gameObject().activeSelf());
  EXPECT_FALSE(pool.IsSpawned(body->gameObject()));
}

TEST_F(RecyclableTest, ParentDespawnRules) {
  {
    auto [parent, child] = SpawnPair(game::EParentDespawnAction::DespawnSelf);
    parent->Despawn();
    EXPECT_EQ(parent->afterDespawned, 1);
    EXPECT_EQ(child->afterDespawned, 1);
    EXPECT_FALSE(pool.IsSpawned(child->gameObject()));
    EXPECT_EQ(&child->transform().parent()->gameObject(), pool.root());  // back in its pool
  }
  {
    auto [parent, child] = SpawnPair(game::EParentDespawnAction::ResetParent);
    parent->Despawn();
    EXPECT_EQ(child->afterDespawned, 0);
    // The child leaves the dying parent but stays spawned and active, without its own despawn hook
    // having run.
    EXPECT_TRUE(child->isSpawned);
    EXPECT_TRUE(child->gameObject().activeInHierarchy());
    EXPECT_EQ(&child->transform().parent()->gameObject(), pool.root());
  }
  {
    auto [parent, child] = SpawnPair(game::EParentDespawnAction::None);
    parent->Despawn();
    // The child still gets its despawn hook, yet it is not moved back under the pool root.
    EXPECT_EQ(child->afterDespawned, 1);
    EXPECT_FALSE(child->isSpawned);
    EXPECT_EQ(child->transform().parent(), &parent->transform());  // stays inside
    EXPECT_FALSE(child->gameObject().activeInHierarchy());
  }
}

TEST_F(RecyclableTest, UnknownPoolNameFailsDespawn) {
  auto* body = pool.Spawn(*parentPrefab)->GetComponent<CountingBody>();
  body->poolName = "Gone";
  // Despawn looks the pool up by name, so a name no pool has ends in an exception.
  EXPECT_THROW(body->Despawn(), std::out_of_range);
}

}  // namespace
