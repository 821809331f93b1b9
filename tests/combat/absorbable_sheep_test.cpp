// The absorb field and the player's sheep: captured only while the player's
// sheep are absorbable, minions only from straight below; a captured sheep
// goes without its drop and its despawn effect.
#include <gtest/gtest.h>

#include <cmath>

#include "enemies/sheep_fixture.h"

namespace enemy_test {
namespace {

using game::ESheepStat;
using game::SheepController;

struct AbsorbSheep : SheepFixture {
  engine::CircleCollider2D* field = nullptr;

  AbsorbSheep() {
    engine::GameObject* go = e.CreateGameObject("Field");
    go->SetLayer(game::GameLayers::Absorb);
    field = go->AddComponent<engine::CircleCollider2D>();
    field->isTrigger = true;
  }
  // A sheep 3 units from the field, angle degrees off straight above it.
  SheepController* SheepAt(float angle, game::Entity* owner) {
    const float a = angle * engine::mathf::Deg2Rad;
    return SpawnSheep({3 * std::sin(a), 3 * std::cos(a), 0}, owner);
  }
  static game::AbsorbableSheep& AbsorbableOf(SheepController* s) {
    return *s->GetComponent<game::AbsorbableSheep>();
  }
};

TEST_F(AbsorbSheep, OnlyThePlayersAbsorbableSheepAreTakenAndMinionsOnlyFromBelow) {
  auto* stranger = Spawn(EnemyTemplate("Wolf"));
  struct Case {
    const char* what;
    bool absorbable;
    bool playersOwn;
    ESheepStat stat;
    float angle;
    bool captured;
  };
  const Case cases[] = {
      {"sheep not absorbable", false, true, ESheepStat::Free, 0, false},
      {"free sheep, any side", true, true, ESheepStat::Free, 70, true},
      {"another owner's sheep", true, false, ESheepStat::Free, 0, false},
      {"minion 15 degrees off", true, true, ESheepStat::Minion, 15, true},
      {"minion 19.5 degrees off the other way", true, true, ESheepStat::Minion, -19.5f, true},
      {"minion 25 degrees off", true, true, ESheepStat::Minion, 25, false},
      {"minion below the field", true, true, ESheepStat::Minion, 180, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    holder->isSheepAbsorbable.BaseValue(c.absorbable);
    SheepController* sheep = SheepAt(c.angle, c.playersOwn ? static_cast<game::Entity*>(player) : stranger);
    sheep->stat = c.stat;
    game::AbsorbableSheep& a = AbsorbableOf(sheep);
    a.CheckCapture(field);
    EXPECT_EQ(a.IsAbsorbed(), c.captured);
    sheep->Despawn();
  }
}

TEST_F(AbsorbSheep, ACapturedSheepLeavesNoDropAndNoDespawnEffect) {
  holder->numOfSheepMinions.BaseValue(1);
  holder->isSheepAbsorbable.BaseValue(true);
  engine::GameObject* drop = FxTemplate("Wool");
  engine::GameObject* puff = FxTemplate("Puff");
  sheepTmpl->GetComponent<SheepController>()->dropPrefab = drop;
  sheepTmpl->GetComponent<game::Health>()->despawnFx = puff;

  SheepController* taken = SheepAt(0, player);
  Frames(1);
  ASSERT_EQ(taken->Stat(), ESheepStat::Ready);
  game::AbsorbableSheep& a = AbsorbableOf(taken);
  a.CheckCapture(field);
  ASSERT_TRUE(a.IsAbsorbed());
  ASSERT_TRUE(FramesUntil([&] { return !IsSpawned(taken); }));
  EXPECT_EQ(SpawnedNamed(*misc, "Wool"), 0u);
  EXPECT_EQ(SpawnedNamed(*misc, "Puff"), 0u);
  // The holder forgot it; the sheep keeps its drop and effect for its next life.
  EXPECT_TRUE(holder->readySheeps.empty());
  EXPECT_TRUE(holder->spawnedSheeps.empty());
  EXPECT_EQ(taken->dropPrefab.get(), drop);
  EXPECT_EQ(taken->GetHealth()->despawnFx.get(), puff);

  // The same sheep killed, not absorbed, leaves both.
  SheepController* killed = SheepAt(0, player);
  ASSERT_EQ(killed, taken);
  killed->GetHealth()->Die(nullptr, nullptr);
  EXPECT_EQ(SpawnedNamed(*misc, "Wool"), 1u);
  EXPECT_EQ(SpawnedNamed(*misc, "Puff"), 1u);
}

}  // namespace
}  // namespace enemy_test
