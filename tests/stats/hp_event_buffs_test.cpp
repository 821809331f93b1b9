// Hit-point event buffs.
#include <gtest/gtest.h>

#include "engine/animator.h"
#include "enemies/enemy_fixture.h"
#include "stats/buff_fixture.h"
#include "stats/hp_event_buffs.h"

namespace buff_test {
namespace {

// Adds a counting buff to the enemies it makes. Counting stays off until a test points
// Counter::Target() at changes.
struct HpBuffs : BuffFixture {
  // Counts the owner's hit-point changes.
  int changes = 0;
  game::EnemyController* Enemy(int maxHp = 100) {
    auto* enemy = Spawn(EnemyTemplate("Slime", maxHp));
    // The counter is added before the buff under test, so it sits first among the enemy's
    // OnHpChange buffs.
    enemy->buffController->AddBuff(Event("OnHpChange", "HpBuffsCounter"));
    return enemy;
  }
};

// Counts OnHpChange calls into the fixture's counter.
struct Counter {
  // Returns a reference to the pointer, so a test can set it by assignment. It is static because
  // the counter is made from its script name and the fixture has no direct way to hand it an
  // address.
  static int*& Target() {
    static int* target = nullptr;
    return target;
  }
};
// The smallest event buff that works: it stores its owner and config and does nothing else until
// the event calls it.
class HpChangeCounter : public engine::Reflectable, public game::IEventBuff {
  ENGINE_CLASS(HpChangeCounter, engine::Reflectable)
  game::Entity* owner = nullptr;
  game::EventBuff* config = nullptr;
  game::Entity* Owner() const override { return owner; }
  void SetOwner(game::Entity* o) override { owner = o; }
  game::EventBuff* Config() const override { return config; }
  void SetConfig(game::EventBuff* c) override { config = c; }
  void Setup(game::Entity* o, game::EventBuff* c) override {
    owner = o;
    config = c;
  }
  void Callback(const game::DynamicArgs&) override {
    // The null check lets tests that do not care about the count use the same enemy.
    if (Counter::Target()) ++*Counter::Target();
  }
};
// This name must match the script name given in HpBuffs::Enemy, or the buff would not find its
// class.
ENGINE_DEFINE_CLASS(HpChangeCounter, "HpBuffsCounter") {}

// --- Blowing up ---------------------------------------------------------------------

TEST_F(HpBuffs, ABlowupSwellsWithLostHitPointsAndExplodesOnDespawnNotAtDeath) {
  engine::GameObject* tmpl = EnemyTemplate("Balloon");
  // Set to something other than the buff's 0.8, so the check below shows that the buff replaced
  // it.
  tmpl->GetComponent<game::EnemyController>()->despawnDelay = 0.3f;
  auto* enemy = Spawn(tmpl, {1, 1, 0});
  engine::GameObject* boom = TemplateWith<TestDamager>("Boom");
  enemy->buffController->AddBuff(Event("OnHpChange", "OnHpBlowup",
                                       {F("maxScaleMultiplier", 2), O("explosion", boom), F("explodeDelay", 0.8f)}));
  EXPECT_FLOAT_EQ(enemy->despawnDelay, 0.8f);
  // With 75 of 100 lost, the scale is 1 + 0.75 × (2 − 1) = 1.75.
  enemy->GetHealth()->CurrHp(25);
  EXPECT_FLOAT_EQ(enemy->transform().localScale().x, 1.75f);
  // The last 25 bring the loss to the whole and the scale to the full multiplier of 2. The enemy
  // is dead but still present, flashing until it despawns.
  enemy->GetHealth()->Hurt(25, nullptr, nullptr);
  EXPECT_FLOAT_EQ(enemy->transform().localScale().x, 2);
  EXPECT_TRUE(enemy->GetHealth()->IsDead());
  EXPECT_EQ(enemy->currFlashTween.Loops(), 8);
  EXPECT_EQ(enemy->currFlashPriority, 1);
  EXPECT_TRUE(Shots().empty());
  // Despawned by hand instead of waiting out the delay; this, not the death, sets off the
  // explosion.
  enemy->GetHealth()->Despawn();
  ASSERT_EQ(Shots().size(), 1u);
  EXPECT_EQ(Shots()[0].kind, "damager:Boom");
  EXPECT_EQ(Shots()[0].entity, enemy);
}

TEST_F(HpBuffs, ABlownUpEnemyStartsItsNextLifeAtItsOwnSize) {
  engine::GameObject* tmpl = EnemyTemplate("Balloon");
  // The buff is put on the template's list, so the enemy gets it again in each life without a call
  // to AddBuff.
  tmpl->GetComponent<game::EnemyController>()->buffList.emplace_back(Event(
      "OnHpChange", "OnHpBlowup",
      {F("maxScaleMultiplier", 3), O("explosion", TemplateWith<TestDamager>("Boom")), F("explodeDelay", 0)}));
  auto* enemy = Spawn(tmpl);
  for (int life = 0; life < 3; ++life) {
    // Far more damage than the 100 hit points, yet the scale stops at 3, because the lost share
    // does not go past one.
    enemy->GetHealth()->Hurt(1000, nullptr, nullptr);
    EXPECT_FLOAT_EQ(enemy->transform().localScale().x, 3);
    enemy->GetHealth()->Despawn();
    // Getting the same object back is what makes the test count: a scale left from the last life
    // would show on it.
    ASSERT_EQ(Spawn(tmpl, {}, false), enemy);
    EXPECT_FLOAT_EQ(enemy->transform().localScale().x, 1) << life;
  }
  EXPECT_EQ(Shots().size(), 3u);  // one explosion per life
}

TEST_F(HpBuffs, ABlowupDroppedAfterTheDeathKeepsItsDelayAndStillExplodesAtTheDespawn) {
  engine::GameObject* tmpl = EnemyTemplate("Balloon");
  auto* enemy = Spawn(tmpl);
  game::EventBuff* blowup = Event("OnHpChange", "OnHpBlowup",
                                  {F("maxScaleMultiplier", 2), O("explosion", TemplateWith<TestDamager>("Boom")),
                                   F("explodeDelay", 0.8f)});
  // Added to the live enemy and not to its template, so the next life starts without it.
  enemy->buffController->AddBuff(blowup);
  enemy->GetHealth()->Hurt(1000, nullptr, nullptr);
  // Removal after death takes the buff off the event at once, but the longer delay and the
  // explosion already due at the despawn remain.
  enemy->buffController->RemoveBuff(blowup);
  EXPECT_TRUE(enemy->buffController->FindEvent("OnHpChange")->buffs.empty());
  EXPECT_FLOAT_EQ(enemy->despawnDelay, 0.8f);
  EXPECT_TRUE(Shots().empty());
  enemy->GetHealth()->Despawn();
  ASSERT_EQ(Shots().size(), 1u);
  EXPECT_EQ(Shots()[0].kind, "damager:Boom");
  // The listener went with its one explosion.
  ASSERT_EQ(Spawn(tmpl, {}, false), enemy);
  // A second death without the buff: a listener left over from the first life would fire again
  // here and make two shots.
  enemy->GetHealth()->Hurt(1000, nullptr, nullptr);
  enemy->GetHealth()->Despawn();
  EXPECT_EQ(Shots().size(), 1u);
}

TEST_F(HpBuffs, ABlowupNeedsAnEnemy) {
  game::PlayerController* player = MakePlayer();
  // A player is no enemy, so the buff is refused while being added: it does not stay on the event,
  // and an error is logged.
  player->buffController->AddBuff(
      Event("OnHpChange", "OnHpBlowup", {F("maxScaleMultiplier", 2), O("explosion", nullptr), F("explodeDelay", 1)}));
  EXPECT_TRUE(player->buffController->FindEvent("OnHpChange")->buffs.empty());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "OnHpBlowup: the owner must be an enemy"));
}

// --- Healing more -------------------------------------------------------------------

TEST_F(HpBuffs, HealingMoreRaisesEveryRiseSilentlyUpToTheMaximum) {
  game::EnemyController* enemy = Enemy();
  Counter::Target() = &changes;
  enemy->buffController->AddBuff(Event("OnHpChange", "OnHpHealMore", {F("healMoreAmount", 50)}));
  game::Health* hp = enemy->GetHealth();
  hp->CurrHp(40);
  // The drop to 40 was counted as well, so the count starts afresh for the rise being tested.
  changes = 0;
  // The rise is 10 and half of it, 5, is added on top, giving 55. The extra 5 raises no event of
  // its own.
  hp->CurrHp(50);
  EXPECT_EQ(hp->CurrHp(), 55);
  EXPECT_EQ(changes, 1);  // no feedback
  // A rise of 40 would bring 20 more and reach 115, which is cut to the maximum of 100.
  hp->CurrHp(95);
  hp->CurrHp(100);
  EXPECT_EQ(hp->CurrHp(), 100);
  // A fall is left as it is, with nothing added.
  hp->CurrHp(80);
  EXPECT_EQ(hp->CurrHp(), 80);
  // The pointer is static while changes belongs to this test's fixture, so it must be cleared
  // before the fixture goes.
  Counter::Target() = nullptr;
}

// --- Rage -----------------------------------------------------------------------------

TEST_F(HpBuffs, RageRaisesBaseDamageAsHitPointsFallAndLeavesWithItsBuff) {
  game::EnemyController* enemy = Enemy();
  game::EventBuff* rage = Event("OnHpChange", "OnHpRage", {F("maxDmgPercentAdd", 100)});
  enemy->GetHealth()->CurrHp(100);
  enemy->buffController->AddBuff(rage);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Debug, "Add On Hp Rage"));
  // Finds the running logic made for this asset, to read the modifier it put on the stat.
  auto* logic = dynamic_cast<game::OnHpRage*>(enemy->buffController->FindEvent("OnHpChange")->Find(rage));
  ASSERT_NE(logic, nullptr);
  EXPECT_FLOAT_EQ(logic->dmgMod->modValue.AsFloat(), 0);
  EXPECT_EQ(enemy->baseDmg.Value(), 10);
  // Half the hit points are lost, so half of the 100 percent applies: 10 × 1.5 = 15.
  enemy->GetHealth()->CurrHp(50);
  EXPECT_FLOAT_EQ(logic->dmgMod->modValue.AsFloat(), 50);
  EXPECT_EQ(enemy->baseDmg.Value(), 15);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Debug, "player cur dmg: 15"));
  enemy->buffController->RemoveBuff(rage);
  EXPECT_EQ(enemy->baseDmg.Value(), 10);
  EXPECT_TRUE(enemy->baseDmg.statModifiers.empty());
  // Added again it raises the damage once, not on top of a stale modifier.
  enemy->buffController->AddBuff(rage);
  // The hit points are still at 50, so the bonus applies on adding, without waiting for another
  // change.
  EXPECT_EQ(enemy->baseDmg.Value(), 15);
  EXPECT_EQ(enemy->baseDmg.statModifiers.size(), 1u);
}

TEST_F(HpBuffs, RageAtAMaximumOfZeroCountsAsFullHealth) {
  // A maximum of zero leaves no share to compute. It is taken as nothing lost, so the base damage
  // stays at 10.
  game::EnemyController* enemy = Enemy(0);
  enemy->buffController->AddBuff(Event("OnHpChange", "OnHpRage", {F("maxDmgPercentAdd", 100)}));
  EXPECT_EQ(enemy->baseDmg.Value(), 10);
}

// --- Shooting on loss -----------------------------------------------------------------

TEST_F(HpBuffs, ShotsFollowTheCurveOfLostHitPoints) {
  game::EnemyController* enemy = Enemy();
  // The curve is passed as JSON text like other parameters. Being a straight line from 0 to 1, it
  // makes the share of bullets equal the share of hit points lost.
  const std::string linear = game::SerializableCurve(engine::AnimationCurve::Linear(0, 0, 1, 1)).ToJson();
  enemy->buffController->AddBuff(Event(
      "OnHpChange", "OnHpShoot",
      {O("bullet", BulletTemplate()), I("bulletNum", 10), V3("direction", "(0,-1,0)"), B("isTracking", false),
       B("isAiming", false), {"shootCurve", EVariableType::AnimCurve, linear}}));
  game::Health* hp = enemy->GetHealth();
  // A quarter lost gives 10 × 0.25 = 2.5, so two bullets.
  hp->CurrHp(75);
  EXPECT_EQ(Shots().size(), 2u);  // floor(2.5)
  // The curve gives the total due so far, and the two already fired are taken off, leaving three
  // new ones.
  hp->CurrHp(50);
  EXPECT_EQ(Shots().size(), 5u);  // floor(5) - 2
  hp->CurrHp(49);
  EXPECT_EQ(Shots().size(), 5u);  // still floor(5.1)
  hp->CurrHp(90);
  EXPECT_EQ(Shots().size(), 5u);  // a rise fires nothing
}

// --- Speeding up --------------------------------------------------------------------

std::vector<Param> SpeedUp(float delay) {
  // Speed 2 below 50 percent; only the delay differs between the tests.
  return {F("speedModifier", 2), I("hpPercentThreshold", 50), F("speedUpDelay", delay)};
}

TEST_F(HpBuffs, ASpeedUpTriggersOncePerDownwardCrossingOfTheThreshold) {
  // An odd maximum shows the rounding: 50 × 99 / 100 is 49.5, cut to 49. Reaching 49 exactly is
  // enough to trigger.
  game::EnemyController* enemy = Enemy(99);
  enemy->buffController->AddBuff(Event("OnHpChange", "OnHpSpeedUp", SpeedUp(0)));
  game::Health* hp = enemy->GetHealth();
  hp->CurrHp(60);
  EXPECT_FLOAT_EQ(enemy->Speed(), 1);
  hp->CurrHp(49);  // threshold 49 (50 × 99 / 100)
  EXPECT_FLOAT_EQ(enemy->Speed(), 2);
  // Put back by hand, so a second trigger on the way from 49 to 40 would be seen.
  enemy->SetSpeed(1);
  hp->CurrHp(40);
  EXPECT_FLOAT_EQ(enemy->Speed(), 1);
  // Rising above the threshold arms the buff again, and the fall to 30 is a new crossing.
  hp->CurrHp(70);
  hp->CurrHp(30);
  EXPECT_FLOAT_EQ(enemy->Speed(), 2);
}

TEST_F(HpBuffs, ASpeedUpWithADelayPausesFirst) {
  engine::GameObject* tmpl = EnemyTemplate("Runner", 100);
  tmpl->transform().Find("SpriteRoot")->gameObject().AddComponent<engine::Animator>();
  auto* enemy = Spawn(tmpl);
  ASSERT_NE(enemy->Anim(), nullptr);
  enemy->buffController->AddBuff(Event("OnHpChange", "OnHpSpeedUp", SpeedUp(0.5f)));
  // Cleared so that the last check can tell that the enemy was unpaused after the delay.
  enemy->canBtMove = false;
  enemy->GetHealth()->CurrHp(40);
  // The animation trigger is set at once, while the speed waits for the delay to pass.
  EXPECT_EQ(enemy->Anim()->TriggerCount("SpeedUp"), 1);
  EXPECT_FLOAT_EQ(enemy->Speed(), 1);
  Run(0.4f);
  EXPECT_FLOAT_EQ(enemy->Speed(), 1);
  // Together with the 0.4 s before, this makes 0.6 s, past the delay of 0.5 s.
  Run(0.2f);
  EXPECT_FLOAT_EQ(enemy->Speed(), 2);
  EXPECT_FLOAT_EQ(enemy->Anim()->speed, 2);
  EXPECT_TRUE(enemy->canBtMove);  // unpaused
}

// Counts the frames it runs, for ever.
engine::Routine CountFrames(int* frames) {
  // The loop has no exit of its own, so it stops only when the routine is stopped. The counter
  // must outlive it.
  for (;;) {
    ++*frames;
    co_await engine::NextFrame{};
  }
}

// Adds nothing to the enemy fixture, which supplies the behaviour trees and groups; it gives these
// tests a suite name of their own.
struct SpeedUpWithGroups : enemy_test::EnemyFixture {};

TEST_F(SpeedUpWithGroups, AnEnemyThatCanChangePhaseChangesItAndItsRoutinesStop) {
  AddTree("Assets/Normal.asset", enemy_test::WaitTree(5));
  AddTree("Assets/Phase.asset", enemy_test::WaitTree(5));
  engine::GameObject* tmpl = EnemyTemplate("Boss", 100);
  AddTreeTo(tmpl, "Assets/Normal.asset", "G0");
  AddTreeTo(tmpl, "Assets/Phase.asset", "P0");
  game::BtGroupController* tmplGroups = AddGroups(tmpl, {"[0]"});
  // The normal and the phase group hold one tree each, so the tree found running at the end tells
  // which group is active.
  tmplGroups->btGroups = {Group({"G0"})};
  tmplGroups->phaseGroups = {Group({"P0"})};
  tmpl->transform().Find("SpriteRoot")->gameObject().AddComponent<engine::Animator>();
  auto* enemy = Spawn(tmpl);
  // The delay is set, yet the phase change wins: no pause, no trigger.
  enemy->buffController->AddBuff(Event("OnHpChange", "OnHpSpeedUp", SpeedUp(0.5f)));
  Run(0.1f);
  game::BtGroupController* groups = enemy->BtGroup();
  ASSERT_TRUE(groups->CanChangePhase());
  int frames = 0;
  engine::RoutineHandle routine = enemy->StartCoroutine(CountFrames(&frames));
  Frames(2);
  // Checked before the hit, so that its stop afterwards can be put down to the phase change.
  ASSERT_TRUE(routine.IsRunning());

  enemy->GetHealth()->CurrHp(40);
  EXPECT_EQ(groups->CurPhase(), game::BtGroupPhase::ChangePhase);
  EXPECT_FLOAT_EQ(enemy->Speed(), 2);
  EXPECT_EQ(enemy->Anim()->TriggerCount("SpeedUp"), 0);
  EXPECT_FALSE(routine.IsRunning());
  // The counter is compared over three more frames, which shows that the routine really stands
  // still and not just that its handle says so.
  const int stoppedAt = frames;
  Frames(3);
  EXPECT_EQ(frames, stoppedAt);
  EXPECT_EQ(Running(*enemy), (std::vector<std::string>{"P0"}));  // the phase's tree runs on
}

// --- Locking hit points -------------------------------------------------------------

TEST_F(HpBuffs, LockedHitPointsNeverStayBelowTheFloorEvenOnALethalHit) {
  game::EnemyController* enemy = Enemy();
  enemy->buffController->AddBuff(Event("OnHpChange", "OnHurtLockHp", {F("lockHpRate", 0.3f)}));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Debug, "OnHurtLockHp setup"));
  game::Health* hp = enemy->GetHealth();
  hp->CurrHp(40);
  // The hit would leave 10, below the floor, and the buff lifts the result to 31.
  hp->Hurt(30, nullptr, nullptr);
  EXPECT_EQ(hp->CurrHp(), 31);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Debug, "Lock Hp"));
  // Even a hit larger than all the hit points is lifted back to the floor, and the enemy does not
  // count as dead.
  hp->Hurt(500, nullptr, nullptr);
  EXPECT_EQ(hp->CurrHp(), 31);
  EXPECT_FALSE(hp->IsDead());
}

TEST_F(HpBuffs, ALockRateOfZeroNeverActsAndOneOfOneOrMoreHoldsFullHealth) {
  game::EnemyController* calm = Enemy();
  calm->buffController->AddBuff(Event("OnHpChange", "OnHurtLockHp", {F("lockHpRate", 0)}));
  // At a rate of zero there is no floor, so the same hit of 500 kills.
  calm->GetHealth()->Hurt(500, nullptr, nullptr);
  EXPECT_TRUE(calm->GetHealth()->IsDead());
  // A rate of 1.5 would ask for 150 hit points, but the result stays at the maximum of 100, the
  // same as for 1.
  for (float rate : {1.f, 1.5f}) {
    game::EnemyController* iron = Enemy();
    iron->buffController->AddBuff(Event("OnHpChange", "OnHurtLockHp", {F("lockHpRate", rate)}));
    iron->GetHealth()->Hurt(500, nullptr, nullptr);  // ends, at full health
    EXPECT_EQ(iron->GetHealth()->CurrHp(), 100) << rate;
    EXPECT_FALSE(iron->GetHealth()->IsDead());
  }
}

}  // namespace
}  // namespace buff_test
