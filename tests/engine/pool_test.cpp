#include <gtest/gtest.h>

#include "engine/engine.h"
#include "support/lifecycle_probe.h"

using engine::Engine;
using engine::GameObject;
using testing_support::LifecycleProbe;

namespace {

constexpr float kDt = 1.f / 60.f;

struct PoolTest : ::testing::Test {
  std::vector<std::string> journal;  // outlives the engine, whose teardown still reports
  Engine engine;
  GameObject* prefab = engine.CreateTemplate("Coin");

  PoolTest() {
    auto* p = prefab->AddComponent<LifecycleProbe>();
    p->label = "coin";
    p->journal = &journal;
  }
};

TEST_F(PoolTest, UnknownPoolNameIsAnError) {
  EXPECT_THROW(engine.pools().Get("Nope"), std::out_of_range);
  EXPECT_EQ(engine.pools().Find("Nope"), nullptr);
  engine.pools().Create("Misc");
  EXPECT_EQ(engine.pools().Get("Misc").poolName(), "Misc");
}

TEST_F(PoolTest, SpawnNoticeComesBeforeStartAndInstancesAreReused) {
  engine::Pool& pool = engine.pools().Create("Misc");
  GameObject* a = pool.Spawn(*prefab, {1, 2, 0}, engine::Quaternion::identity());
  EXPECT_EQ(journal, (std::vector<std::string>{"coin.Awake", "coin.OnEnable", "coin.OnSpawned"}));
  EXPECT_EQ(a->transform().position(), (engine::Vector3{1, 2, 0}));
  EXPECT_EQ(pool.GetPrefab(*a), prefab);
  EXPECT_TRUE(pool.IsSpawned(*a));
  engine.time().fixedDeltaTime = 1;
  engine.Step(kDt);
  EXPECT_EQ(journal[3], "coin.Start");
  journal.clear();

  pool.Despawn(*a);
  EXPECT_EQ(journal, (std::vector<std::string>{"coin.OnDespawned", "coin.OnDisable"}));
  EXPECT_FALSE(a->activeSelf());
  EXPECT_EQ(&a->transform().parent()->gameObject(), pool.root());
  journal.clear();

  GameObject* b = pool.Spawn(*prefab, {5, 5, 0}, engine::Quaternion::identity());
  EXPECT_EQ(b, a);
  EXPECT_EQ(journal, (std::vector<std::string>{"coin.OnEnable", "coin.OnSpawned"}));
  EXPECT_EQ(b->transform().position(), (engine::Vector3{5, 5, 0}));
}

TEST_F(PoolTest, DespawningInstanceIsReportedOnlyDuringNotices) {
  engine::Pool& pool = engine.pools().Create("Misc");
  GameObject* a = pool.Spawn(*prefab);
  struct Watch : engine::Component {
    GameObject* seen = nullptr;
    void OnDespawned(engine::Pool* p) override { seen = p->despawningInstance(); }
  };
  auto* w = a->AddComponent<Watch>();
  pool.Despawn(*a);
  EXPECT_EQ(w->seen, a);
  EXPECT_EQ(pool.despawningInstance(), nullptr);
}

TEST_F(PoolTest, ForeignObjectIsNotDespawned) {
  engine::LogCapture capture;
  engine::Pool& pool = engine.pools().Create("Misc");
  GameObject* other = engine.CreateGameObject("Other");
  pool.Despawn(*other);
  EXPECT_TRUE(other->activeSelf());
  EXPECT_EQ(pool.GetPrefab(*other), nullptr);
  EXPECT_EQ(capture.Count(engine::LogLevel::Error), 1u);
}

}  // namespace
