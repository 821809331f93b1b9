// Absorb event buffs.
#include <gtest/gtest.h>

#include "combat/absorb_behaviour.h"
#include "stats/absorb_event_buffs.h"
#include "stats/buff_fixture.h"

namespace buff_test {
namespace {

// Hangs absorb buffs on a fixture player and checks what they fire. Series attaches one buff to
// OnAbsorbBullet and returns its live logic, whose counters the tests read; Gain raises that
// event, and Run moves time on so that shots held back by fireCd can come out. Shots() lists what
// was fired, in order. The last three tests hang the digit check instead and read the ap, the time
// scale or the log.
struct AbsorbBuffs : BuffFixture {
  game::PlayerController* player = nullptr;
  AbsorbBuffs() { player = MakePlayer(); }

  // The name in templateParam has to suit the script. The result is null when the attached logic
  // is not an AbsorbSeriesBuff.
  game::AbsorbSeriesBuff* Series(const std::string& script, const std::string& templateParam,
                                 engine::GameObject* tmpl, int perShot = 100, float fireCd = 0.5f) {
    game::EventBuff* buff = Event("OnAbsorbBullet", script,
                                  {I("onAbsorbCount", perShot), F("fireCd", fireCd), O(templateParam, tmpl)});
    player->buffController->AddBuff(buff);
    return dynamic_cast<game::AbsorbSeriesBuff*>(player->buffController->FindEvent("OnAbsorbBullet")->Find(buff));
  }
  // Passes the change and the ap left after it, so 80 more on top of 250 is written as (80, 330).
  void Gain(int add, int ap) { Fire(*player, "OnAbsorbBullet", {int32_t{add}, int32_t{ap}}); }
};

TEST_F(AbsorbBuffs, ASeriesFiresOneShotPerCountOfApAndPicksUpLaterGains) {
  game::AbsorbSeriesBuff* series = Series("OnAbsorbShoot", "bulletPrefab", BulletTemplate());
  ASSERT_NE(series, nullptr);
  // At 100 ap a shot this gives 250 / 100 = 2 shots; the first leaves in the same step, the second
  // waits for fireCd.
  Gain(250, 250);
  EXPECT_EQ(Shots().size(), 1u);  // at 0 s
  EXPECT_EQ(series->totalShootCount, 2);
  Run(0.3f);
  // 330 / 100 = 3, so the running series grows by one shot without firing early.
  Gain(80, 330);  // during the wait
  EXPECT_EQ(series->totalShootCount, 3);
  EXPECT_EQ(Shots().size(), 1u);
  Run(0.25f);
  EXPECT_EQ(Shots().size(), 2u);  // at 0.5 s
  Run(0.5f);
  EXPECT_EQ(Shots().size(), 3u);  // at 1.0 s
  Run(1);
  EXPECT_EQ(Shots().size(), 3u);
  EXPECT_FALSE(series->IsFiring());
  // Straight up from the shoot point, owned by the player.
  EXPECT_EQ(Shots()[0].direction, (engine::Vector3{0, 1, 0}));
  EXPECT_EQ(Shots()[0].entity, player);
}

TEST_F(AbsorbBuffs, ASeriesWithNothingToFireEndsAtOnceAndDoesNotStayRunning) {
  game::AbsorbSeriesBuff* series = Series("OnAbsorbShoot", "bulletPrefab", BulletTemplate());
  // 80 / 100 = 0 shots. Were the series left marked as running, the next gain would only raise its
  // total and nothing would fire.
  Gain(80, 80);
  EXPECT_EQ(series->totalShootCount, 0);
  EXPECT_FALSE(series->IsFiring());
  // A later gain that reaches a shot starts a series.
  Gain(40, 120);
  EXPECT_EQ(Shots().size(), 1u);
}

TEST_F(AbsorbBuffs, ASpendResetsTheCountsOnceTheSeriesHasFinished) {
  game::AbsorbSeriesBuff* series = Series("OnAbsorbShoot", "bulletPrefab", BulletTemplate());
  Gain(300, 300);
  // The counts cannot be cleared yet, because the running series still measures its remaining
  // shots against them.
  Gain(-200, 100);  // spent while firing
  EXPECT_EQ(series->curShootCount, 1);
  Run(1.2f);
  EXPECT_EQ(Shots().size(), 3u);  // the series fires all its shots
  EXPECT_EQ(series->curShootCount, 3);
  Run(0.5f);  // and ends after its last wait
  EXPECT_FALSE(series->IsFiring());
  EXPECT_EQ(series->curShootCount, 0);
  EXPECT_EQ(series->totalShootCount, 0);
  // Idle: cleared at once.
  Gain(150, 150);
  Run(1);
  EXPECT_EQ(series->curShootCount, 1);
  // A change of 0 clears the counts just as a spend does.
  Gain(0, 150);
  EXPECT_EQ(series->curShootCount, 0);
  EXPECT_EQ(series->totalShootCount, 0);
}

TEST_F(AbsorbBuffs, ASeriesNeverFiresWithoutACountOrATemplate) {
  // A count of 0 must not be used as a divisor, and neither buff may log an error: both simply
  // have nothing to fire.
  Series("OnAbsorbShoot", "bulletPrefab", BulletTemplate(), 0);
  Series("OnAbsorbShootDamager", "damagerPrefab", nullptr);
  Gain(500, 500);
  Run(1);
  EXPECT_TRUE(Shots().empty());
  EXPECT_TRUE(Errors().empty());
}

TEST_F(AbsorbBuffs, DamagersGoOffAtTheOwnerAndAirDropsFindAnEnemyOrFallFromAbove) {
  Series("OnAbsorbShootDamager", "damagerPrefab", TemplateWith<TestDamager>("Ring"));
  Series("OnAbsorbAirDrop", "airDropPrefab", TemplateWith<TestAirDrop>("Crate"));
  Gain(100, 100);
  ASSERT_EQ(Shots().size(), 2u);
  EXPECT_EQ(Shots()[0].kind, "damager:Ring");
  EXPECT_EQ(Shots()[0].at, player->transform().position());
  EXPECT_EQ(Shots()[1].kind, "at");
  EXPECT_EQ(Shots()[1].at, (player->transform().position() + engine::Vector3{0, 15, 0}));
  EXPECT_EQ(Shots()[1].parent, &player->transform());
  // Both series finish their wait here. The next gain then fires at once: 200 / 100 = 2 with one
  // already fired leaves one new shot for each buff.
  Run(1);
  auto* enemy = Spawn(EnemyTemplate("Target"), {2, 5, 0});
  Gain(100, 200);
  ASSERT_EQ(Shots().size(), 4u);
  EXPECT_EQ(Shots()[3].kind, "follow");
  EXPECT_EQ(Shots()[3].follow, &enemy->transform());
  EXPECT_EQ(Shots()[3].parent, &player->transform());
}

TEST_F(AbsorbBuffs, ADroppedSeriesStopsFiring) {
  game::EventBuff* buff =
      Event("OnAbsorbBullet", "OnAbsorbShoot", {I("onAbsorbCount", 100), F("fireCd", 0.5f), O("bulletPrefab", BulletTemplate())});
  player->buffController->AddBuff(buff);
  Gain(500, 500);
  Gain(-100, 400);  // a reset waits for the series
  // Removal has to stop the waiting series as well as the pending reset; 500 ap would otherwise
  // give five shots within these 3 s.
  player->buffController->RemoveBuff(buff);
  Run(3);
  EXPECT_EQ(Shots().size(), 1u);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(AbsorbBuffs, ShotsEndingInTheChosenDigitDoubleTheAp) {
  player->buffController->AddBuff(Event("OnAbsorbEnd", "OnAbsorbEndCheckNum", {I("targetNum", 3)}));
  game::AbsorbBehaviour* absorb = player->absorbBehaviour;
  absorb->currAp.Value(1300);
  Fire(*player, "OnAbsorbEnd", {int32_t{12}});
  EXPECT_EQ(absorb->currAp.Value(), 1300);
  EXPECT_FLOAT_EQ(e.time().timeScale, 1);
  // 13 % 10 = 3 matches the digit, where 12 was passed over.
  Fire(*player, "OnAbsorbEnd", {int32_t{13}});
  EXPECT_EQ(absorb->currAp.Value(), 2600);
  EXPECT_FLOAT_EQ(e.time().timeScale, 0.1f);
}

TEST_F(AbsorbBuffs, ADigitOfZeroActsOnAnAbsorbWithNoShotsAddingNothing) {
  player->buffController->AddBuff(Event("OnAbsorbEnd", "OnAbsorbEndCheckNum", {I("targetNum", 0)}));
  // 0 % 10 = 0 matches. Twice 0 ap is still 0, so the time scale alone shows that the buff acted.
  Fire(*player, "OnAbsorbEnd", {int32_t{0}});
  EXPECT_EQ(player->absorbBehaviour->currAp.Value(), 0);
  EXPECT_FLOAT_EQ(e.time().timeScale, 0.1f);
}

TEST_F(AbsorbBuffs, TheDoublingNeedsThePlayer) {
  auto* enemy = Spawn(EnemyTemplate("Mimic"));
  enemy->buffController->AddBuff(Event("OnHpChange", "OnAbsorbEndCheckNum", {I("targetNum", 5)}));
  Fire(*enemy, "OnHpChange", {int32_t{4}});
  EXPECT_TRUE(Errors().empty());  // another digit: nothing asked of the owner
  // 15 ends in 5, so now the owner is needed, and the error has to come before time is slowed.
  Fire(*enemy, "OnHpChange", {int32_t{15}});
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "must be the player"));
  EXPECT_FLOAT_EQ(e.time().timeScale, 1);
}

}  // namespace
}  // namespace buff_test
