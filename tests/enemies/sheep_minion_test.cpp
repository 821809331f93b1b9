// Sheep and the player's sheep minions: Free -> Ready when the holder has
// room, Ready -> Minion on arrival, the circle they sit on, death of free
// sheep without room when the wave is all dead, and freed places.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/msg_type.h"
#include "enemies/sheep_fixture.h"

namespace enemy_test {
namespace {

using game::ESheepStat;
using game::SheepController;
using game::SheepMinionController;
using engine::Vector3;

void ExpectNear(Vector3 got, Vector3 want) {
  EXPECT_NEAR(got.x, want.x, 1e-4f);
  EXPECT_NEAR(got.y, want.y, 1e-4f);
  EXPECT_NEAR(got.z, want.z, 1e-4f);
}

TEST(SheepCircle, TheFirstSitsStraightAboveAndTheOthersFollowClockwise) {
  const float r = 2;
  const float s72 = r * std::sin(72 * engine::mathf::Deg2Rad), c72 = r * std::cos(72 * engine::mathf::Deg2Rad);
  const float s144 = r * std::sin(144 * engine::mathf::Deg2Rad), c144 = r * std::cos(144 * engine::mathf::Deg2Rad);
  struct Case {
    int count;
    std::vector<Vector3> want;
  };
  const Case cases[] = {
      {0, {}},
      {1, {{0, r, 0}}},
      {2, {{0, r, 0}, {0, -r, 0}}},
      {4, {{0, r, 0}, {r, 0, 0}, {0, -r, 0}, {-r, 0, 0}}},
      {5, {{0, r, 0}, {s72, c72, 0}, {s144, c144, 0}, {-s144, c144, 0}, {-s72, c72, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<Vector3> got = SheepMinionController::GetSheepsPosInCircle(r, c.count);
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) ExpectNear(got[i], c.want[i]);
  }
}

struct Sheep : SheepFixture {
  std::vector<SheepController*> Flock(int n) {
    std::vector<SheepController*> out;
    // Each further from the player than the one before: they arrive in order.
    for (int i = 0; i < n; ++i) out.push_back(SpawnSheep({0, 1.f + 2.f * static_cast<float>(i), 0}));
    return out;
  }
  static bool AllMinions(const std::vector<SheepController*>& flock) {
    return std::all_of(flock.begin(), flock.end(), [](auto* s) { return s->Stat() == ESheepStat::Minion; });
  }
};

TEST_F(Sheep, ThePlayersRoomDecidesWhichSheepWalkAndArrivalsSitOnTheCircle) {
  holder->numOfSheepMinions.BaseValue(2);
  std::vector<SheepController*> flock = Flock(3);
  EXPECT_TRUE(level->AllHealthList().empty());  // a sheep's birth is not reported
  Frames(1);
  // In the order of their per-frame steps: the first two walk, the third stays.
  EXPECT_EQ(flock[0]->Stat(), ESheepStat::Ready);
  EXPECT_EQ(flock[1]->Stat(), ESheepStat::Ready);
  EXPECT_EQ(flock[2]->Stat(), ESheepStat::Free);
  EXPECT_EQ(holder->readySheeps.size(), 2u);
  EXPECT_FALSE(holder->IsAvailable());
  EXPECT_FALSE(TreesRun(*flock[0]));
  EXPECT_TRUE(TreesRun(*flock[2]));
  EXPECT_NEAR(flock[0]->GetHealth()->InvincibleTimer(), 3, 0.05f);
  EXPECT_TRUE(flock[0]->autoMoveTowards->enabled());
  EXPECT_EQ(sheepParent->transform().localScale(), (Vector3{0, 0, 0}));

  ASSERT_TRUE(FramesUntil([&] { return AllMinions({flock[0], flock[1]}); }));
  EXPECT_EQ(sheepParent->transform().localScale(), (Vector3{1, 1, 1}));
  EXPECT_TRUE(holder->readySheeps.empty());
  ASSERT_EQ(holder->spawnedSheeps.size(), 2u);
  const Vector3 places[] = {{0, kRadius, 0}, {0, -kRadius, 0}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    SheepController* s = flock[static_cast<size_t>(i)];
    EXPECT_EQ(holder->spawnedSheeps[static_cast<size_t>(i)].get(), s);
    EXPECT_EQ(s->transform().parent(), &sheepParent->transform());
    ExpectNear(s->transform().localPosition(), places[i]);
    EXPECT_EQ(s->gameObject().layer(), game::GameLayers::Player);
    EXPECT_EQ(s->GetHealth()->InvincibleTimer(), 0);
    EXPECT_FALSE(s->autoMoveTowards->enabled());
    // The art faces left by default: the sprite root is mirrored.
    EXPECT_EQ(s->SpriteRoot()->localScale().x, -1);
  }
  EXPECT_EQ(flock[2]->Stat(), ESheepStat::Free);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(Sheep, WhenTheWaveIsAllDeadOnlyFreeSheepWithoutRoomDieAndTheyTellNobody) {
  holder->numOfSheepMinions.BaseValue(1);
  engine::GameObject* drop = FxTemplate("Wool");
  sheepTmpl->GetComponent<SheepController>()->dropPrefab = drop;
  std::vector<SheepController*> flock = Flock(3);
  Frames(1);
  ASSERT_EQ(flock[0]->Stat(), ESheepStat::Ready);
  // No hit feedback on a sheep.
  game::HurtInfo crit;
  crit.dmg = 5;
  crit.isCrit = true;
  crit.amount = 1;
  flock[1]->GetHealth()->Hurt(5, nullptr, &crit);
  EXPECT_EQ(flock[1]->currFlashPriority, -1);
  int enemyDeaths = 0;
  engine::Subscription sub = e.events().Subscribe<game::EnemyController*>(
      game::MsgType::EnemyDie, [&](game::EnemyController*) { ++enemyDeaths; });

  e.events().Broadcast(game::MsgType::EnemyWaveAllDead);
  EXPECT_TRUE(IsSpawned(flock[0]));
  EXPECT_FALSE(IsSpawned(flock[1]));
  EXPECT_FALSE(IsSpawned(flock[2]));
  EXPECT_EQ(enemyDeaths, 0);
  // Two sheep gone, one drop each where they stood.
  EXPECT_EQ(SpawnedNamed(*misc, "Wool"), 2u);

  // Spawned again from the pool, a sheep starts over: free, on its own
  // layer, with its mover off and its trees running.
  SheepController* again = SpawnSheep({0, 3, 0});
  ASSERT_TRUE(again == flock[1] || again == flock[2]);
  EXPECT_EQ(again->Stat(), ESheepStat::Free);
  EXPECT_EQ(again->gameObject().layer(), game::GameLayers::Enemy);
  EXPECT_FALSE(again->autoMoveTowards->enabled());
  Frames(1);
  EXPECT_TRUE(TreesRun(*again));
}

TEST_F(Sheep, WithoutRoomNoSheepEverWalksAndAllDieWhenTheWaveIsAllDead) {
  std::vector<SheepController*> flock = Flock(2);
  Frames(30);
  for (auto* s : flock) EXPECT_EQ(s->Stat(), ESheepStat::Free);
  e.events().Broadcast(game::MsgType::EnemyWaveAllDead);
  for (auto* s : flock) EXPECT_FALSE(IsSpawned(s));
  // Despawned sheep listen no more: a later wave end finds nothing to kill.
  e.events().Broadcast(game::MsgType::EnemyWaveAllDead);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(Sheep, AMinionThatDiesFreesItsPlaceAndTheOthersStayUntilTheNextArrival) {
  holder->numOfSheepMinions.BaseValue(2);
  std::vector<SheepController*> flock = Flock(2);
  ASSERT_TRUE(FramesUntil([&] { return AllMinions(flock); }));
  SheepController* waiting = SpawnSheep({3, 4, 0});
  Frames(2);
  EXPECT_EQ(waiting->Stat(), ESheepStat::Free);

  flock[0]->GetHealth()->Die(nullptr, nullptr);
  EXPECT_FALSE(IsSpawned(flock[0]));
  ASSERT_EQ(holder->spawnedSheeps.size(), 1u);
  EXPECT_FALSE(flock[0]->OnDespawn);
  ExpectNear(flock[1]->transform().localPosition(), {0, -kRadius, 0});

  Frames(1);
  EXPECT_EQ(waiting->Stat(), ESheepStat::Ready);
  ASSERT_TRUE(FramesUntil([&] { return waiting->Stat() == ESheepStat::Minion; }));
  ExpectNear(flock[1]->transform().localPosition(), {0, kRadius, 0});
  ExpectNear(waiting->transform().localPosition(), {0, -kRadius, 0});
}

TEST_F(Sheep, TheHolderRefusesSheepOfAnotherOwnerAndSheepBeyondTheLimit) {
  holder->numOfSheepMinions.BaseValue(1);
  auto* stranger = Spawn(EnemyTemplate("Wolf"));
  SheepController* foreign = SpawnSheep({0, 3, 0}, stranger);
  holder->AddToReadyList(foreign);
  holder->AddToSheepList(foreign);
  EXPECT_TRUE(holder->readySheeps.empty());
  EXPECT_TRUE(holder->spawnedSheeps.empty());

  std::vector<SheepController*> flock = Flock(2);
  holder->AddToSheepList(flock[0]);
  holder->AddToSheepList(flock[1]);
  ASSERT_EQ(holder->spawnedSheeps.size(), 1u);
  EXPECT_EQ(holder->spawnedSheeps[0].get(), flock[0]);
  EXPECT_FALSE(flock[1]->OnDespawn);
}

}  // namespace
}  // namespace enemy_test
