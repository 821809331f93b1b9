// The recording templates of the buff tests, and a check of the small run
// they stand in.
#include "stats/buff_fixture.h"

namespace buff_test {

// The definitions live in this one source file because the header is included by several tests.
// The quoted names are the registered ones and differ from the C++ class names.
ENGINE_DEFINE_CLASS(TestBullet, "BuffTestBullet") {}
ENGINE_DEFINE_CLASS(TestDamager, "BuffTestDamager") {}
ENGINE_DEFINE_CLASS(TestAirDrop, "BuffTestAirDrop") {}
ENGINE_DEFINE_CLASS(TestSheep, "BuffTestSheep") {}
ENGINE_DEFINE_CLASS(TestEnemy, "BuffTestEnemy") {}

namespace {

using BuffRun = BuffFixture;

TEST_F(BuffRun, EnemiesComeFromTheirPoolWithHitPointsStatsAndEvents) {
  engine::GameObject* tmpl = EnemyTemplate("Slime", 80);
  auto* enemy = Spawn(tmpl, {1, 2, 0});
  ASSERT_NE(enemy->GetHealth(), nullptr);
  EXPECT_EQ(enemy->GetHealth()->OwnerEntity(), enemy);
  EXPECT_EQ(enemy->GetHealth()->CurrHp(), 80);
  ASSERT_NE(enemy->buffController, nullptr);
  EXPECT_NE(enemy->buffController->FindEvent("OnHpChange"), nullptr);
  EXPECT_NE(enemy->buffController->FindStat("baseDmg"), nullptr);
  EXPECT_NE(enemy->SpriteRoot(), nullptr);
  // The single renderer is the sprite on the template's "SpriteRoot" child.
  EXPECT_EQ(enemy->rds.size(), 1u);
  EXPECT_EQ(level->AllHealthList().size(), 1u);

  game::PlayerController* player = MakePlayer();
  EXPECT_EQ(gm->Player.get(), player);
  EXPECT_NE(player->buffController->FindEvent("OnHitTarget"), nullptr);
  EXPECT_NE(player->buffController->FindEvent("OnAbsorbBullet"), nullptr);
  // MakePlayer sets no maximum, so this 100 is not a number chosen by the fixture, unlike the 80
  // above.
  EXPECT_EQ(player->GetHealth()->CurrHp(), 100);
}

}  // namespace
}  // namespace buff_test
