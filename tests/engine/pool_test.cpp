/*
 * Checks how an engine pool hands out copies of a template and takes them back, through the pool's
 * own answers and the callbacks its components receive. A probe on the template writes each
 * callback to a shared journal, so the tests can compare exact order and clear it between phases.
 * Spawning wakes a copy or reuses a waiting one; despawning notifies it, disables it and parks it
 * under the pool's root. The last test replays scripted operations against a small model of the
 * waiting copies and compares the two after every step.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "support/lifecycle_probe.h"

using engine::Engine;
using engine::GameObject;
using testing_support::LifecycleProbe;

namespace {

constexpr float kDt = 1.f / 60.f;

// Member order matters: the prefab's initialiser calls the engine, so the engine has to be
// declared before it.
struct PoolTest : ::testing::Test {
  std::vector<std::string> journal;  // outlives the engine, whose teardown still reports
  Engine engine;
  GameObject* prefab = engine.CreateTemplate("Coin");

  // Spawned copies carry the probe's label and journal pointer over from the template, which is
  // why their callbacks land in this journal as "coin.".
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
  // A frame of 1/60 s stays far short of a fixed step of 1 s.
  engine.time().fixedDeltaTime = 1;
  engine.Step(kDt);
  // Start waits for the first step, so it is the fourth entry, after the three that Spawn wrote at
  // once.
  EXPECT_EQ(journal[3], "coin.Start");
  journal.clear();

  pool.Despawn(*a);
  EXPECT_EQ(journal, (std::vector<std::string>{"coin.OnDespawned", "coin.OnDisable"}));
  EXPECT_FALSE(a->activeSelf());
  EXPECT_EQ(&a->transform().parent()->gameObject(), pool.root());
  journal.clear();

  GameObject* b = pool.Spawn(*prefab, {5, 5, 0}, engine::Quaternion::identity());
  EXPECT_EQ(b, a);
  // No second Awake: the reused object was only disabled, not destroyed.
  EXPECT_EQ(journal, (std::vector<std::string>{"coin.OnEnable", "coin.OnSpawned"}));
  EXPECT_EQ(b->transform().position(), (engine::Vector3{5, 5, 0}));
}

TEST_F(PoolTest, DespawningInstanceIsReportedOnlyDuringNotices) {
  engine::Pool& pool = engine.pools().Create("Misc");
  GameObject* a = pool.Spawn(*prefab);
  // Added to the spawned copy alone, it records what the pool reports while the callback is
  // running.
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
  // Counted after GetPrefab too, so the single error comes from Despawn and the failed lookup logs
  // none.
  EXPECT_EQ(capture.Count(engine::LogLevel::Error), 1u);
}

// The copies a template's spawns take back follow every despawn: the last
// one despawned comes back first, a copy destroyed while it waited is
// passed over (and the count of those waiting holds it until then), a
// second despawn of a copy changes nothing, and templates keep apart.
TEST_F(PoolTest, DespawnedCopiesComeBackLastFirstPerTemplate) {
  struct Op {
    char what;  // 'c'/'g': spawn a coin/gem; 'd': despawn copy n; 'x': destroy copy n
    int n;
  };
  // In the first case copies 0 and 2 are despawned in that order, so the next spawns return 2,
  // then 0, then a new copy 3.
  const std::vector<std::vector<Op>> cases = {
      {{'c', 0}, {'c', 0}, {'c', 0}, {'d', 0}, {'d', 2}, {'c', 0}, {'c', 0}, {'c', 0}},
      {{'c', 0}, {'g', 0}, {'c', 0}, {'g', 0}, {'d', 1}, {'d', 0}, {'d', 3}, {'d', 2}, {'g', 0}, {'c', 0}, {'g', 0}},
      {{'c', 0}, {'c', 0}, {'c', 0}, {'d', 0}, {'d', 1}, {'d', 2}, {'x', 1}, {'c', 0}, {'c', 0}, {'c', 0}},
      {{'c', 0}, {'c', 0}, {'d', 1}, {'d', 1}, {'d', 0}, {'x', 0}, {'x', 1}, {'c', 0}, {'c', 0}},
      {{'c', 0}, {'d', 0}, {'c', 0}, {'d', 0}, {'c', 0}, {'c', 0}, {'d', 1}, {'d', 0}, {'c', 0}},
  };
  GameObject* gem = engine.CreateTemplate("Gem");
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(k);
    // A fresh pool per case keeps copies left waiting by one case out of the next.
    engine::Pool& pool = engine.pools().Create("Case" + std::to_string(k));
    std::vector<GameObject*> copies;                      // by first spawn
    std::vector<bool> alive;
    std::map<const GameObject*, std::vector<size_t>> waiting;  // template -> copies despawned, last at the back
    for (const Op& op : cases[k]) {
      if (op.what == 'c' || op.what == 'g') {
        const GameObject* t = op.what == 'c' ? prefab : gem;
        // Destroyed copies are dropped only when they reach the back during a spawn. In the third
        // case 0, 1, 2 wait and 1 is destroyed: the count stays 3, the next spawn takes 2 and
        // leaves 2, and the one after drops 1, takes 0 and leaves none.
        std::vector<size_t>& w = waiting[t];
        while (!w.empty() && !alive[w.back()]) w.pop_back();
        GameObject* got = pool.Spawn(*t);
        if (w.empty()) {
          // A new copy (it may sit where a destroyed one was).
          for (size_t i = 0; i < copies.size(); ++i)
            if (alive[i]) {
              EXPECT_NE(got, copies[i]);
            }
          copies.push_back(got);
          alive.push_back(true);
        } else {
          EXPECT_EQ(got, copies[w.back()]);
          w.pop_back();
        }
        EXPECT_TRUE(pool.IsSpawned(*got));
        EXPECT_EQ(pool.GetPrefab(*got), t);
      } else if (op.what == 'd') {
        GameObject* c = copies[op.n];
        const GameObject* t = pool.GetPrefab(*c);
        // Must be asked before Despawn changes the answer; it also keeps a repeated despawn from
        // entering the copy twice.
        if (pool.IsSpawned(*c)) waiting[t].push_back(op.n);
        pool.Despawn(*c);
        EXPECT_FALSE(pool.IsSpawned(*c));
      } else {
        engine.DestroyImmediate(copies[op.n]);
        // The pointer keeps its slot so later indices still match, and the flag stops it from
        // being compared again.
        alive[op.n] = false;
      }
      for (const GameObject* t : {static_cast<const GameObject*>(prefab), static_cast<const GameObject*>(gem)})
        EXPECT_EQ(pool.DespawnedCount(*t), waiting[t].size());
    }
  }
}

}  // namespace
