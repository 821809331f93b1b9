// The enemy's life: birth and reset, hits, movement, death, despawn, the
// last wish, pausing and re-placing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "combat/health.h"
#include "core/entity_rows.h"
#include "core/msg_type.h"
#include "engine/collider2d.h"
#include "enemies/enemy_fixture.h"

namespace enemy_test {
namespace {

using game::EnemyController;

// Fixture for tests that follow one pooled enemy through its life. Its two lookups compare raw
// pointers with the managers' lists at the moment of the call: Listed searches the level's list of
// all healths, Alive the spawner's current wave. A test can thus check right after a death or
// despawn, with no frame in between, whether the enemy has left both.
struct EnemyLife : EnemyFixture {
  bool Listed(game::Health* h) {
    auto& list = level->AllHealthList();
    return std::any_of(list.begin(), list.end(), [&](auto& r) { return r.get() == h; });
  }
  bool Alive(game::Health* h) {
    auto& list = spawner->CurrWaveAliveList();
    return std::any_of(list.begin(), list.end(), [&](auto& r) { return r.get() == h; });
  }
};

TEST_F(EnemyLife, BirthRegistersAndRestoresTreeVariablesAndDeathWithoutDelayDespawnsAtOnce) {
  // The tree waits 100 s, far longer than the test runs, so it never ends by itself.
  AddTree("Assets/T.asset", WaitTree(100, R"({"Hp": {"kind": "Float", "value": 3}})"));
  engine::GameObject* tmpl = EnemyTemplate("Slime");
  AddTreeTo(tmpl, "Assets/T.asset");
  auto* enemy = Spawn(tmpl, {}, false);
  game::Health* h = enemy->GetHealth();
  EXPECT_TRUE(Listed(h));
  EXPECT_TRUE(Alive(h));
  EXPECT_EQ(enemy->defaultVarDict.count("0T-Hp"), 1u);
  Frames(2);
  // Moves the variable away from its default of 3; the check after the respawn could not otherwise
  // tell a restored value from an untouched one.
  enemy->Bts()[0]->GetVariable<float>("Hp")->SetValue(9.f);
  bool died = false;
  // The handler writes to a local through a reference, and the result is read straight after Die
  // with no frame run, so the event has to arrive during the call.
  engine::Subscription sub = e.events().Subscribe<EnemyController*>(
      game::MsgType::EnemyDie, std::function<void(EnemyController*)>([&](EnemyController* who) { died = who == enemy; }));
  h->Die(nullptr, nullptr);
  EXPECT_TRUE(died);
  // despawnDelay 0: despawned before Die returned.
  EXPECT_FALSE(enemyPool->IsSpawned(enemy->gameObject()));
  EXPECT_FALSE(Listed(h));
  EXPECT_FALSE(Alive(h));

  auto* again = Spawn(tmpl, {}, false);
  // The checks below mean something only if the pool hands back the same object; a fresh instance
  // would hold the default of 3 anyway.
  ASSERT_EQ(again, enemy);
  EXPECT_FALSE(enemy->IsDead());
  EXPECT_EQ(enemy->Bts()[0]->GetVariable<float>("Hp")->Value(), 3.f);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(EnemyLife, DeathWaitsItsDelayUnlessTheEnemyIsInactive) {
  engine::GameObject* tmpl = EnemyTemplate("Slime");
  // Set on the template before spawning, so the delay also applies to the hidden enemy further
  // down.
  tmpl->GetComponent<EnemyController>()->despawnDelay = 0.5f;
  auto* enemy = Spawn(tmpl);
  enemy->GetHealth()->Die(nullptr, nullptr);
  EXPECT_TRUE(enemyPool->IsSpawned(enemy->gameObject()));
  // The lists are left at the death itself, while the pool still counts the enemy as spawned until
  // the delay runs out.
  EXPECT_FALSE(Listed(enemy->GetHealth()));
  Run(0.6f);
  EXPECT_FALSE(enemyPool->IsSpawned(enemy->gameObject()));

  auto* hidden = Spawn(tmpl);
  hidden->gameObject().SetActive(false);
  hidden->GetHealth()->Die(nullptr, nullptr);
  // No time passes after Die here: being inactive, the enemy skips the same 0.5 s delay.
  EXPECT_FALSE(enemyPool->IsSpawned(hidden->gameObject()));
}

// A bound check or a despawn task takes the enemy away alive: it leaves the
// level's lists and the spawner's wave as a dead one would.
TEST_F(EnemyLife, AnEnemyDespawnedAliveLeavesTheListsAsADeathWould) {
  engine::GameObject* tmpl = EnemyTemplate("Slime");
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way == 0 ? "Despawn" : "pool");
    auto* enemy = Spawn(tmpl);
    game::Health* h = enemy->GetHealth();
    // Entered by hand so that the empty target list checked below shows a removal.
    level->TargetList().emplace_back(h);
    ASSERT_TRUE(Listed(h));
    if (way == 0)
      enemy->Despawn();
    else
      enemyPool->Despawn(enemy->gameObject());
    EXPECT_FALSE(enemyPool->IsSpawned(enemy->gameObject()));
    EXPECT_FALSE(Listed(h));
    EXPECT_TRUE(level->TargetList().empty());
    EXPECT_FALSE(Alive(h));
    // A second despawn changes nothing.
    enemy->Despawn();
  }
  EXPECT_TRUE(spawner->IsWaveClear());
  EXPECT_TRUE(Errors().empty());
}

TEST_F(EnemyLife, AHiddenEnemyAlwaysReappearsButNeverADespawnedOrRespawnedOne) {
  engine::GameObject* tmpl = EnemyTemplate("Slime");
  auto* enemy = Spawn(tmpl, {1, 2, 0});
  enemy->gameObject().SetActive(false);
  enemy->Pause();
  // Moved after being hidden, so the return from (5, 5) to (1, 2) shows that Reappear restores the
  // position as well as the active flag.
  enemy->transform().SetPosition({5, 5, 0});
  enemy->Reappear();
  EXPECT_TRUE(enemy->gameObject().activeSelf());
  EXPECT_EQ(enemy->transform().position(), (engine::Vector3{1, 2, 0}));

  // Unpaused while away (a speed-up, a phase change): it still comes back.
  enemy->gameObject().SetActive(false);
  enemy->Pause();
  enemy->UnPause();
  enemy->Reappear();
  EXPECT_TRUE(enemy->gameObject().activeSelf());
  // Shown once: a second call finds nothing hidden.
  enemy->transform().SetPosition({5, 5, 0});
  enemy->Reappear();
  EXPECT_EQ(enemy->transform().position(), (engine::Vector3{5, 5, 0}));

  enemy->gameObject().SetActive(false);
  enemy->Pause();
  enemy->Despawn();
  enemy->Reappear();
  EXPECT_FALSE(enemy->gameObject().activeSelf());
  EXPECT_FALSE(enemyPool->IsSpawned(enemy->gameObject()));

  // Spawned again and waiting inactive for its activation: the old call
  // neither shows nor moves it.
  auto* again = Spawn(tmpl, {3, 3, 0});
  again->gameObject().SetActive(false);
  again->Reappear();
  EXPECT_FALSE(again->gameObject().activeSelf());
  // The last hide before the despawn took place at (5, 5); a position kept from that life would
  // move the enemy there from its new spawn point at (3, 3).
  EXPECT_EQ(again->transform().position(), (engine::Vector3{3, 3, 0}));
}

TEST_F(EnemyLife, MovingFlipsTheVisualByTheSignOfTheMovement) {
  engine::GameObject* tmpl = EnemyTemplate("Bat");
  engine::GameObject* visual = e.CreateTemplate("Visual");
  visual->transform().SetParent(tmpl->transform().Find("SpriteRoot"), false);
  // Uneven sizes other than 1 show that a flip changes just the sign of one axis: (2, 3) turns
  // into (-2, 3) and keeps its magnitudes.
  visual->transform().SetLocalScale({2, 3, 1});
  auto* enemy = Spawn(tmpl);
  engine::Transform* v = enemy->SpriteRoot()->GetChild(0);
  struct Case {
    bool flipX, right, flipY, down;
    engine::Vector3 delta;
    engine::Vector3 scale;
  };
  const Case cases[] = {
      {true, false, false, false, {0.5f, 0, 0}, {-2, 3, 1}},   // moving right, art facing left
      {true, true, false, false, {0.5f, 0, 0}, {2, 3, 1}},
      {true, true, false, false, {-0.5f, 0, 0}, {-2, 3, 1}},
      {true, false, false, false, {0.01f, 0, 0}, {2, 3, 1}},   // exactly 0.01: no flip
      {false, false, true, true, {0, 0.5f, 0}, {2, -3, 1}},    // moving up, art facing down
      {false, false, true, false, {0, -0.5f, 0}, {2, -3, 1}},
      {false, false, false, false, {-1, -1, 0}, {2, 3, 1}},
  };
  for (const Case& c : cases) {
    // A flip stays on the visual, so each case starts afresh: the third leaves x at -2, while the
    // fourth expects 2 after a movement too small to turn it.
    v->SetLocalScale({2, 3, 1});
    enemy->flipXWhenMove = c.flipX;
    enemy->isDefaultFacingRight = c.right;
    enemy->flipYWhenMove = c.flipY;
    enemy->isDefaultFacingDown = c.down;
    const engine::Vector3 before = enemy->transform().position();
    enemy->Move(c.delta);
    EXPECT_EQ(enemy->transform().position(), before + c.delta);
    EXPECT_EQ(v->localScale(), c.scale) << c.delta.x << "," << c.delta.y;
  }
}

TEST_F(EnemyLife, SquashIsClampedAndAWeightlessRowIsSafe) {
  Row(7, 0.f, 0.f, 5);  // weight 0
  engine::GameObject* tmpl = EnemyTemplate("Golem", 100, 7);
  auto* enemy = Spawn(tmpl);
  EXPECT_EQ(enemy->GetColliderSize(), 2.f);
  enemy->TweenScale(2, 6, true);  // the first step takes 1 s
  Frames(59);
  // The requested squash of 2 is held to 1.5, and the height becomes its inverse, about 0.667, so
  // width times height stays 1. The tolerance allows for the step being just short of its end.
  EXPECT_NEAR(enemy->SpriteRoot()->localScale().x, 1.5f, 0.002f);
  EXPECT_NEAR(enemy->SpriteRoot()->localScale().y, 1 / 1.5f, 0.002f);
  Run(6);
  EXPECT_EQ(enemy->SpriteRoot()->localScale(), (engine::Vector3{1, 1, 1}));
  // A squash of 0 leaves the scale alone.
  enemy->TweenScale(0, 1, false);
  Frames(5);
  EXPECT_EQ(enemy->SpriteRoot()->localScale(), (engine::Vector3{1, 1, 1}));

  enemy->Knockback({1, 0, 0});
  Run(0.5f);
  const engine::Vector3 p = enemy->transform().position();
  // A push is divided by the weight, so a weight of 0 used as it stands would put an infinity or
  // NaN into the position.
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST_F(EnemyLife, TheWeightFollowsItsRowAndTheEntityId) {
  Row(7, 2.f, 0.f, 5);
  Row(8, 3.f, 0.f, 5);
  auto* enemy = Spawn(EnemyTemplate("Golem", 100, 7));
  // Row appends, so the second from the end is the row with id 7.
  game::EnemyData& row = *res.Enemies[res.Enemies.size() - 2];
  EXPECT_EQ(enemy->EnemyWeight(), 2.f);
  // Read a second time before the row changes, so a value remembered from the first read would
  // show up as stale in the checks that follow.
  EXPECT_EQ(enemy->EnemyWeight(), 2.f);
  row.variables().Set("weight", 4.f);  // a cell changed in place
  EXPECT_EQ(enemy->EnemyWeight(), 4.f);
  game::VarDict cells;
  cells.Add("id", 7);
  cells.Add("weight", 5.f);
  // This replaces the cells as a whole, which is why the id is supplied again along with the
  // weight.
  row.SetVariables(cells);  // the row set up anew
  EXPECT_EQ(enemy->EnemyWeight(), 5.f);
  enemy->entityId = 8;  // another row
  EXPECT_EQ(enemy->EnemyWeight(), 3.f);
  EXPECT_EQ(enemy->GetEnemyData()->id(), 8);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(EnemyLife, TheBoundsSpanThePositionAndTheColliders) {
  engine::GameObject* tmpl = EnemyTemplate("Knight");
  auto* box = tmpl->AddComponent<engine::BoxCollider2D>();
  box->size = {2, 4};
  auto* enemy = Spawn(tmpl, {10, 0, 0});
  // The 2 by 4 box is centred on x = 10 and reaches 1 sideways and 2 up and down: 10 + 1 = 11 and
  // 0 + 2 = 2, with 9 and -2 on the other side.
  EXPECT_EQ(enemy->GetBoundMax(), (engine::Vector3{11, 2, 0}));
  EXPECT_EQ(enemy->GetBoundMin(), (engine::Vector3{9, -2, 0}));
  EXPECT_EQ(enemy->GetColliderSize(), 8.f);
  enemy->SetVisible(false);
  EXPECT_FALSE(box->enabled() && enemy->cols[0]->enabled());
  EXPECT_FALSE(enemy->IsVisible());
  enemy->GetHealth()->Die(nullptr, nullptr);
  auto* again = Spawn(tmpl);
  // The colliders switched off by SetVisible must not stay off in the next life.
  EXPECT_TRUE(again->cols[0]->enabled());
}

TEST_F(EnemyLife, AMissingRowIsLoggedAndReadsAsWeightOneAndNoResistance) {
  auto* enemy = Spawn(EnemyTemplate("Ghost", 100, 4242));
  // Weight 1 leaves a push unchanged when it is divided by it, and resistance 0 takes nothing off
  // a slow.
  EXPECT_EQ(enemy->EnemyWeight(), 1.f);
  EXPECT_EQ(enemy->SlowResistance(), 0.f);
  EXPECT_EQ(enemy->GetEnemyData(), nullptr);
  ASSERT_FALSE(Errors().empty());
  EXPECT_EQ(Errors()[0], "Cannot find character with id: 4242");
}

TEST_F(EnemyLife, ASlowBuffChangesMoveSpeedAtOnceAndItsRemovalRestoresIt) {
  AddTree("Assets/T.asset", WaitTree(100, R"({"MoveSpeed": {"kind": "Float"}})"));
  engine::GameObject* tmpl = EnemyTemplate("Slime");
  tmpl->GetComponent<EnemyController>()->moveSpeed.BaseValue(4.f);
  AddTreeTo(tmpl, "Assets/T.asset");
  auto* enemy = Spawn(tmpl);
  Frames(1);
  auto* speed = enemy->Bts()[0]->GetVariable<float>("MoveSpeed");
  EXPECT_EQ(speed->Value(), 4.f);
  game::StatusBuff* slow = Status("moveSpeed", game::StatModType::PercentAdd, "-50", "StatusMod");
  enemy->buffController->AddBuff(slow);
  // -50 percent of the base 4 gives 4 * (1 - 0.5) = 2. No frame runs between adding the buff and
  // reading, so the tree's variable has to be updated by the change itself.
  EXPECT_EQ(speed->Value(), 2.f);
  enemy->buffController->RemoveBuff(slow);
  EXPECT_EQ(speed->Value(), 4.f);
}

TEST_F(EnemyLife, TheLastWishIsMadeOnceAndWithoutTreeGroupsDeathProceeds) {
  engine::GameObject* tmpl = EnemyTemplate("Slime");
  auto* enemy = Spawn(tmpl);
  int wishes = 0;
  enemy->OnDyingWishEvent().AddListener([&] { ++wishes; });
  // Slowed first, so that the speed of 1 found below shows the wish resetting it.
  enemy->SetSpeed(0.3f);
  // False means that nothing holds the death back. With tree groups it is different: the boss in
  // enemy_data_test.cpp outlives a lethal hit until its end group has played.
  EXPECT_FALSE(enemy->LastDyingWishes());
  EXPECT_FALSE(enemy->LastDyingWishes());
  EXPECT_EQ(wishes, 1);
  EXPECT_TRUE(enemy->IsDyingWishMade());
  EXPECT_EQ(enemy->Speed(), 1.f);
  enemy->GetHealth()->Hurt(500, nullptr, nullptr);
  EXPECT_TRUE(enemy->GetHealth()->IsDead());
}

TEST_F(EnemyLife, PauseAndUnpauseLeaveADeadOrPooledEnemyAlone) {
  AddTree("Assets/T.asset", WaitTree(100));
  engine::GameObject* tmpl = EnemyTemplate("Slime");
  AddTreeTo(tmpl, "Assets/T.asset");
  auto* enemy = Spawn(tmpl);
  Frames(1);
  game::BehaviorTree* tree = enemy->Bts()[0];
  enemy->Pause();
  EXPECT_FALSE(tree->IsRunning());
  enemy->UnPause();
  // Pause stops the tree within the call, whereas after UnPause the test gives it a frame before
  // expecting it to run.
  Frames(1);
  EXPECT_TRUE(tree->IsRunning());
  enemy->Despawn();
  // Late calls on an enemy already back in the pool must neither take it out again nor log an
  // error.
  enemy->UnPause();
  enemy->RestartTrees();
  EXPECT_FALSE(enemyPool->IsSpawned(enemy->gameObject()));
  EXPECT_TRUE(Errors().empty());
}

}  // namespace
}  // namespace enemy_test
