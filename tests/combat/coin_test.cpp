// Coins bound to an enemy, the coins the absorb field pulls in and their
// group, and the drifting collectible.
#include "combat/coin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "combat/coin_absorbable.h"
#include "combat/collectible.h"
#include "combat/player_controller.h"
#include "run/core_game_level.h"
#include "stage/auto_move_towards.h"
#include "stats/buff.h"
#include "stats/buff_controller.h"
#include "tests/combat/toolbox_fixture.h"

namespace combat_test {
namespace {

using engine::Vector3;
using game::CoinState;
using game::CollectibleCoin;

struct CoinTest : ToolboxFixture {
  // The coins are never handed this level, yet their drops and pickups show up in its counters, so
  // it has to exist before a coin is bound to an enemy.
  game::CoreGameLevel* level = e.CreateGameObject("Level")->AddComponent<game::CoreGameLevel>();
  engine::GameObject* coinTemplate = e.CreateTemplate("CollectibleCoin");
  game::AutoMoveTowards* mover = nullptr;

  CoinTest() {
    auto* coin = coinTemplate->AddComponent<CollectibleCoin>();
    mover = coinTemplate->AddComponent<game::AutoMoveTowards>();
    mover->speed = 20;
    // The curve scales the speed: a constant 1 keeps the full 20, and a test that sets it to 0
    // holds the coins in place.
    mover->speedCurve = engine::AnimationCurve::Constant(0, 1, 1);
    mover->arriveDistance = 0.2f;
    coin->autoMoveTowards = mover;
    // The visible part is a separate child, so a waiting coin can stay active and listen for the
    // death while showing nothing.
    coin->coinDisplay = e.CreateGameObject("Display", &coinTemplate->transform());
    coin->dropRadiusRange = {1, 2};
    coin->dropTime = 0.1f;
  }
  // Takes a coin from the pool at the enemy's position and binds it to that enemy. Init has to
  // follow each spawn, since it ties the coin to this enemy's death.
  CollectibleCoin* SpawnCoin(game::Health* enemy) {
    engine::GameObject* go = Misc().Spawn(*coinTemplate, enemy->transform().position(), engine::Quaternion::identity());
    auto* coin = go->GetComponent<CollectibleCoin>();
    coin->Init(enemy);
    return coin;
  }
};

TEST_F(CoinTest, CoinsCountAsDroppedAtTheDeathAndAsCollectedOnArrival) {
  game::Health* enemy = MakeTarget({4, 4, 0});
  Steps(1);
  CollectibleCoin* a = SpawnCoin(enemy);
  CollectibleCoin* b = SpawnCoin(enemy);
  EXPECT_EQ(a->curCoinState, CoinState::WaitForDrop);
  EXPECT_FALSE(a->coinDisplay->activeSelf());
  // Frames alone must not release a coin; it waits for as long as the enemy lives.
  Steps(5);
  EXPECT_EQ(level->waveCurrCoinDropNum, 0);

  enemy->Die(nullptr, nullptr);
  // Both counters are read with no step in between: the drop is counted inside Die, while the
  // pickup waits for the coin to arrive. Two dropped against none collected is what keeps
  // IsCoinClear false.
  EXPECT_EQ(level->waveCurrCoinDropNum, 2);
  EXPECT_EQ(level->waveCurrCoinNum, 0);
  EXPECT_FALSE(level->IsCoinClear());
  EXPECT_EQ(a->curCoinState, CoinState::Dropping);
  EXPECT_TRUE(a->coinDisplay->activeSelf());

  // A coin is despawned when it arrives, so isSpawned marks the pickup. The cap of 300 frames
  // makes a coin that never arrives fail the test instead of hanging it.
  ASSERT_TRUE(StepUntil([&] { return !a->isSpawned && !b->isSpawned; }, 300));
  EXPECT_EQ(level->waveCurrCoinNum, 2);
  EXPECT_TRUE(level->IsCoinClear());
}

TEST_F(CoinTest, TwoCoinsBurstInTheirOwnDirectionsWithinTheRange) {
  mover->speedCurve = engine::AnimationCurve::Constant(0, 1, 0);  // they stay where they burst to
  // With the enemy at the origin, the length of a coin's position is its burst distance, which can
  // be compared directly with dropRadiusRange.
  game::Health* enemy = MakeTarget({0, 0, 0});
  Steps(1);
  CollectibleCoin* a = SpawnCoin(enemy);
  CollectibleCoin* b = SpawnCoin(enemy);
  enemy->Die(nullptr, nullptr);
  ASSERT_TRUE(StepUntil([&] { return a->curCoinState == CoinState::MoveToPlayer && b->curCoinState == CoinState::MoveToPlayer; }, 30));
  const Vector3 pa = a->transform().position(), pb = b->transform().position();
  for (const Vector3& p : {pa, pb}) {
    EXPECT_GE(p.magnitude(), 1 - 1e-4f);
    EXPECT_LE(p.magnitude(), 2 + 1e-4f);
  }
  // Coins sharing one direction and one distance would land on the same spot.
  EXPECT_GT(Vector3::Distance(pa, pb), 1e-3f);
  EXPECT_TRUE(a->autoMoveTowards->enabled());
}

TEST_F(CoinTest, ADespawnedCoinNoLongerListensAndACoinDropsOnce) {
  game::Health* enemy = MakeTarget({0, 0, 0});
  Steps(1);
  CollectibleCoin* gone = SpawnCoin(enemy);
  gone->Despawn();
  // The event is raised directly and not through Die, so the enemy is still alive for the second
  // half. The despawned coin is the only one bound so far, hence the count of 0.
  enemy->OnDeathEvent().Invoke();
  EXPECT_EQ(level->waveCurrCoinDropNum, 0);
  SpawnCoin(enemy);
  enemy->Die(nullptr, nullptr);
  EXPECT_EQ(level->waveCurrCoinDropNum, 1);
  // The same death raised again (a revived enemy) counts nothing more.
  enemy->OnDeathEvent().Invoke();
  EXPECT_EQ(level->waveCurrCoinDropNum, 1);
}

// --- Coins of the absorb field and their group ---

struct CoinGroupTest : ToolboxFixture {
  engine::GameObject* coinTemplate = e.CreateTemplate("AbsorbableCoin");
  engine::GameObject* groupTemplate = e.CreateTemplate("CoinGroup");
  game::AbsorbableCoinGroup* group = nullptr;

  CoinGroupTest() {
    coinTemplate->AddComponent<game::AbsorbableCoin>();
    coinTemplate->AddComponent<engine::CircleCollider2D>()->radius = 0.2f;
    e.CreateGameObject("Display", &coinTemplate->transform());
    group = groupTemplate->AddComponent<game::AbsorbableCoinGroup>();
    group->prefab = coinTemplate;
    group->moveDuration = 0.2f;
    // A coin needs at most 0.1 s of delay plus 0.2 s of movement, 0.3 s in all, before it can be
    // captured. The 25 steps in the first test have to cover that.
    group->startDelayRange = {0, 0.1f};
    for (float x : {-1.f, 1.f}) {
      engine::GameObject* place = e.CreateGameObject("Place", &groupTemplate->transform());
      place->transform().SetLocalPosition({x, 0, 0});
      // The entries of coinList are inactive markers that give the positions; the coins that fly
      // are spawned from prefab and kept in coinInsts.
      group->coinList.emplace_back(place->AddComponent<game::Absorbable>());
      place->SetActive(false);
    }
  }
};

TEST_F(CoinGroupTest, CoinsPopOutAndTurnCapturableThenTheGroupClears) {
  engine::GameObject* g = Misc().Spawn(*groupTemplate, {0, 3, 0}, engine::Quaternion::identity());
  auto* live = g->GetComponent<game::AbsorbableCoinGroup>();
  int cleared = 0;
  live->OnClear.Add([&] { ++cleared; });
  // The coins already exist when Spawn returns, before any frame has run.
  ASSERT_EQ(live->coinInsts.size(), 2u);
  game::Absorbable* first = live->coinInsts[0].get();
  // A coin stays disabled until it has popped out, which keeps it from being captured on the way.
  EXPECT_FALSE(first->enabled());
  Steps(25);
  EXPECT_TRUE(first->enabled());
  // Each coin ends at its marker, 1 to the left or right of the group; the absolute value leaves
  // open which one comes first.
  EXPECT_NEAR(std::fabs(first->transform().position().x), 1, 1e-3f);
  EXPECT_EQ(cleared, 0);

  for (auto& coin : live->coinInsts) {
    game::Absorbable* c = coin.get();
    // These two calls stand in for the absorb field, which starts a capture and later completes
    // it.
    c->AbsorbObject(c->GetComponent<engine::Collider2D>());
    c->AbsorbedEnd();
    EXPECT_FALSE(c->gameObject().activeSelf());
    EXPECT_TRUE(c->isSpawned);  // only hidden, so the group can tell
  }
  // The group notices that its coins are hidden on its next frame, not inside AbsorbedEnd. It then
  // raises OnClear once and returns the coins and itself to the pool.
  Steps(1);
  EXPECT_EQ(cleared, 1);
  EXPECT_FALSE(live->isSpawned);
  EXPECT_FALSE(first->isSpawned);
}

TEST_F(CoinGroupTest, AGroupTakenBackEarlyReturnsItsCoinsToThePool) {
  engine::GameObject* g = Misc().Spawn(*groupTemplate, {0, 3, 0}, engine::Quaternion::identity());
  auto* live = g->GetComponent<game::AbsorbableCoinGroup>();
  // A copy, so the coins can still be checked whatever the group does with its own list when it is
  // despawned.
  std::vector<engine::Ref<game::Absorbable>> coins = live->coinInsts;
  Misc().Despawn(*g);  // before the coins' delayed calls ran
  for (auto& coin : coins) {
    ASSERT_TRUE(coin);
    EXPECT_FALSE(coin->isSpawned);
    EXPECT_FALSE(Misc().IsSpawned(coin->gameObject()));
  }
  // Zero covers the group as well as its coins, so nothing is left out of the pool.
  EXPECT_EQ(Misc().SpawnedCount(), 0u);
  Steps(20);  // the dropped calls change nothing
  for (auto& coin : coins) EXPECT_FALSE(coin->enabled());
}

TEST_F(CoinGroupTest, AnEmptyGroupClearsOnItsFirstFrame) {
  game::AbsorbableCoinGroup* empty = e.CreateTemplate("Empty")->AddComponent<game::AbsorbableCoinGroup>();
  auto* live = Misc().Spawn(empty->gameObject())->GetComponent<game::AbsorbableCoinGroup>();
  // With no coins to wait for, the group counts as fully collected at once.
  e.Step(kDt);
  EXPECT_FALSE(live->isSpawned);
}

// --- Collectibles ---

struct CollectibleTest : ToolboxFixture {
  // The collectible is given this buff's address, so the buff has to live as long as the fixture.
  game::StatusBuff attackUp;
  engine::GameObject* tmpl = e.CreateTemplate("Collectible");
  engine::GameObject* playerObject = nullptr;
  game::PlayerController* player = nullptr;

  CollectibleTest() {
    attackUp.varName = "baseDmg";
    attackUp.modType = game::StatModType::Add;
    attackUp.value = game::TypedVariable(game::EVariableType::Float, "10");
    attackUp.script.scriptName = "StatusMod";
    auto* c = tmpl->AddComponent<game::Collectible>();
    c->buffs.emplace_back(&attackUp);
    c->moveYSpd = 0;
    auto* col = tmpl->AddComponent<engine::CircleCollider2D>();
    col->isTrigger = true;
    // The radii add up to 0.4 + 0.5 = 0.9 and the tests spawn the collectible 0.3 from the player,
    // so the two overlap from the start without any movement.
    col->radius = 0.4f;
  }
  // Builds a player with the given tag, which decides whether a collectible accepts it. The object
  // stays inactive while its parts are added, so that they come to life together and
  // PlayerController finds Health and BuffController in place.
  void MakePlayer(Vector3 at, const char* tag) {
    playerObject = e.CreateGameObject("Player");
    playerObject->SetTag(tag);
    playerObject->transform().SetPosition(at);
    playerObject->SetActive(false);
    playerObject->AddComponent<game::Health>();
    playerObject->AddComponent<game::BuffController>();
    player = playerObject->AddComponent<game::PlayerController>();
    playerObject->AddComponent<engine::CircleCollider2D>()->radius = 0.5f;
    playerObject->SetActive(true);
  }
};

TEST_F(CollectibleTest, ATouchWithoutThePlayerTagOnlyLogs) {
  MakePlayer({0, 0, 0}, "Untagged");
  auto* c = Misc().Spawn(*tmpl, {0.3f, 0, 0}, engine::Quaternion::identity())->GetComponent<game::Collectible>();
  // One frame more than the pickup needs in the next test, so the collectible had time to be
  // taken.
  Steps(3);
  EXPECT_TRUE(c->isSpawned);
  EXPECT_EQ(player->baseDmg.Value(), 10);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Debug, "collide with Player"));
}

TEST_F(CollectibleTest, ThePlayerTakesItsBuffsAndItGoes) {
  MakePlayer({0, 0, 0}, "Player");
  auto* c = Misc().Spawn(*tmpl, {0.3f, 0, 0}, engine::Quaternion::identity())->GetComponent<game::Collectible>();
  Steps(2);
  EXPECT_FALSE(c->isSpawned);
  // The base damage of 10 plus the buff's 10.
  EXPECT_EQ(player->baseDmg.Value(), 20);
}

TEST_F(CollectibleTest, ItDriftsDownOnlyWithASpeed) {
  auto* still = Misc().Spawn(*tmpl, {2, 1, 0}, engine::Quaternion::identity())->GetComponent<game::Collectible>();
  Steps(10);
  EXPECT_TRUE(engine::Approximately(still->transform().position(), Vector3{2, 1, 0}, 1e-3f));
  // The template is changed before the second spawn, so the new copy starts with this speed. A
  // positive value moves it down.
  tmpl->GetComponent<game::Collectible>()->moveYSpd = 0.5f;
  auto* drifting = Misc().Spawn(*tmpl, {-2, 1, 0}, engine::Quaternion::identity())->GetComponent<game::Collectible>();
  Steps(10);
  EXPECT_LT(drifting->transform().position().y, 0.9f);
}

}  // namespace
}  // namespace combat_test
