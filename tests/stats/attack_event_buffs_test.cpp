// Attack event buffs, and the electric and wind effects.
#include <gtest/gtest.h>

#include "stats/attack_event_buffs.h"
#include "stats/buff_fixture.h"
#include "stats/electric_effect.h"
#include "stats/stat_mod_buffs.h"

namespace buff_test {
namespace {

// Raises hit and counter events on a fixture player, or adds status buffs straight to an enemy,
// and checks what the buffs do to the targets, the pools and the log. Hit builds a record whose
// source is liveBullet, since OnAttackApplyBuff refuses a hit without a bullet, and HitTarget
// sends it through OnHitTarget without dealing the damage itself. Lightning is followed through
// the misc pool: SpawnedLines counts the lines in use and Line reads one. TestEnemy keeps the
// hurts and pushes it receives, so tests can compare exact values. The sheep and electric fixtures
// build on this one.
struct AttackBuffs : BuffFixture {
  game::PlayerController* player = nullptr;
  TestBullet* liveBullet = nullptr;

  AttackBuffs() {
    player = MakePlayer();
    liveBullet = e.CreateGameObject("Shot")->AddComponent<TestBullet>();
  }
  game::HurtInfo Hit(int dmg = 1) {
    game::HurtInfo info;
    info.dmgSource = liveBullet;
    info.dmg = dmg;
    info.amount = 1;
    return info;
  }
  void HitTarget(game::EnemyController* target, const game::HurtInfo& info) {
    Fire(*player, "OnHitTarget", {target->GetHealth(), info});
  }
  engine::GameObject* LineTemplate() {
    engine::GameObject* t = e.CreateTemplate("Lightning");
    t->AddComponent<engine::LineRenderer>();
    return t;
  }
  size_t SpawnedLines() const {
    size_t n = 0;
    // Inactive children are skipped, so a line that went back to the pool but stays under its root
    // does not count.
    for (engine::Transform* c : misc->root()->transform().children())
      if (c->gameObject().activeSelf() && c->gameObject().GetComponent<engine::LineRenderer>()) ++n;
    return n;
  }
  engine::LineRenderer* Line() const {
    for (engine::Transform* c : misc->root()->transform().children())
      if (c->gameObject().activeSelf())
        if (auto* l = c->gameObject().GetComponent<engine::LineRenderer>()) return l;
    return nullptr;
  }
};

// --- Applying a status buff on hit --------------------------------------------------

std::vector<Param> ApplyParams(game::StatusBuff* buff, bool isDmgBuff, float ratio, float prob, bool perMin,
                               const std::string& type = "Fire") {
  // isDmgBuff chooses how the damage travels: false deals it as a hit beside the buff, true puts
  // it into the buff's own value.
  return {O("buff", buff),   B("isDmgBuff", isDmgBuff), F("dmgRatio", ratio), F("prob", prob),
          B("isProbPerMin", perMin), S("dmgType", type)};
}

TEST_F(AttackBuffs, TheChanceOfAVolleyIsSpreadOverItsBulletsAndPerMinuteOverTheShotInterval) {
  struct Case {
    int bullets;
    float aSpd;
    bool perMin;
    int key;
  };
  // 200 / 4 = 50; 200 / 4 / (60 / 0.3) = 0.25 -> 0; no bullets counts as one.
  for (Case c : {Case{4, 1, false, 50}, Case{4, 1, true, 0}, Case{0, 1, false, 200}, Case{4, 0, true, 0}}) {
    SCOPED_TRACE(std::to_string(c.bullets) + " bullets, aSpd " + std::to_string(c.aSpd));
    // The message of an earlier case could otherwise satisfy the check, as two cases expect key 0.
    log.Clear();
    player->playerAttack->numOfBullets.BaseValue(c.bullets);
    player->aSpd.BaseValue(c.aSpd);
    auto* target = Spawn<TestEnemy>(EnemyTemplate<TestEnemy>("Target"));
    res.prd.erase(c.key);  // the key the check asks for is missing: it says which
    game::StatusBuff* mark = Status("baseDmg", StatModType::Add, "1", "StatusMod");
    player->buffController->AddBuff(Event("OnHitTarget", "OnAttackApplyBuff", ApplyParams(mark, false, 1, 200, c.perMin)));
    HitTarget(target, Hit());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Wrong Prob DO NOT exist: " + std::to_string(c.key)));
    EXPECT_TRUE(target->hurts.empty());
    res.prd[c.key] = 1000;
    // Without the reset, the buff of this case would answer the next case's hit too.
    player->buffController->Reset();
  }
}

TEST_F(AttackBuffs, ExtraDamageIsDealtBeforeTheStatusBuffAndRoundsToEven) {
  // Half of each base: 1.5 rounds to 2, 2.5 to the even 2, and 0.5 to 0, which deals no hit at
  // all.
  for (auto [base, dealt] : {std::pair{3, 2}, std::pair{5, 2}, std::pair{1, 0}}) {
    player->baseDmg.BaseValue(base);
    auto* target = Spawn<TestEnemy>(EnemyTemplate<TestEnemy>("Target"));
    game::StatusBuff* mark = Status("baseDmg", StatModType::Add, "1", "StatusMod");
    // A chance of 1000 passes every check.
    player->buffController->AddBuff(Event("OnHitTarget", "OnAttackApplyBuff", ApplyParams(mark, false, 0.5f, 1000, false)));
    HitTarget(target, Hit());
    if (dealt > 0) {
      ASSERT_EQ(target->hurts.size(), 1u) << base;
      EXPECT_EQ(target->hurts[0], (std::pair{dealt, game::DmgType::Fire}));
    } else {
      EXPECT_TRUE(target->hurts.empty()) << base;
    }
    EXPECT_EQ(target->baseDmg.Value(), 11) << base;  // the buff is added whatever the damage
    player->buffController->Reset();
  }
}

TEST_F(AttackBuffs, ADamageBuffCarriesTheUnroundedDamageAsANegativeValue) {
  player->baseDmg.BaseValue(30);
  auto* target = Spawn<TestEnemy>(EnemyTemplate<TestEnemy>("Target", 1000));
  // The value of -1 is replaced on the running logic: 30 * 0.5 = 15, negated because the modifier
  // is added to curHp.
  game::StatusBuff* dot = Status("curHp", StatModType::Add, "-1", "HpDot",
                                 {F("triggerTime", 1), F("existTime", 1), O("addFxPrefab", nullptr),
                                  O("buffFxPrefab", nullptr), O("triggerFxPrefab", nullptr), S("dmgType", "Fire")});
  player->buffController->AddBuff(Event("OnHitTarget", "OnAttackApplyBuff", ApplyParams(dot, true, 0.5f, 200, false)));
  const game::HurtInfo info = Hit();
  Fire(*player, "OnHitTarget", {target->GetHealth(), &info});  // the record by pointer
  game::IStatusBuff* logic = target->buffController->FindStatusBuff(dot);
  ASSERT_NE(logic, nullptr);
  EXPECT_FLOAT_EQ(logic->StatMod()->modValue.AsFloat(), -15.f);
  // No frame has run yet, so the first tick comes as soon as the buff is added.
  ASSERT_EQ(target->hurts.size(), 1u);  // by the damage over time, not by the hit
  EXPECT_EQ(target->hurts[0].first, 15);
}

TEST_F(AttackBuffs, AHitThatDoesNotComeFromABulletFailsTheBuffClearly) {
  auto* target = Spawn<TestEnemy>(EnemyTemplate<TestEnemy>("Target"));
  game::StatusBuff* mark = Status("baseDmg", StatModType::Add, "1", "StatusMod");
  player->buffController->AddBuff(Event("OnHitTarget", "OnAttackApplyBuff", ApplyParams(mark, false, 1, 200, false)));
  // dmgSource stays unset, and the buff has to stop with a message before it adds the mark, so
  // baseDmg keeps its 10.
  game::HurtInfo fromNowhere;
  HitTarget(target, fromNowhere);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "OnAttackApplyBuff: the hit does not come from a bullet"));
  EXPECT_EQ(target->baseDmg.Value(), 10);
}

// --- Shifting into a sheep ----------------------------------------------------------

struct ShiftRun : AttackBuffs {
  engine::GameObject* sheep = nullptr;
  // The ids are what the tests pass as the third argument of EnemyTemplate; an enemy's row decides
  // whether it may shift, and at what chance.
  ShiftRun() {
    EnemyRow(1, "Popcorn");
    EnemyRow(2, "Normal");
    EnemyRow(3, "Boss");
    sheep = EnemyTemplate("Sheep", 10);
    sheep->AddComponent<TestSheep>();
  }
  void Hang(int prob) {
    player->buffController->AddBuff(
        Event("OnHitTarget", "OnAttackApplyShift", {O("spawnPrefab", sheep), I("prob", prob)}));
  }
};

TEST_F(ShiftRun, AnUnhurtOrdinaryEnemyTurnsIntoThePlayersSheep) {
  Hang(200);
  auto* target = Spawn(EnemyTemplate("Goat", 100, 2), {3, 1, 0});
  // 10 damage would leave the goat alive. The event only reports the hit, so health is still full
  // here and it is the buff that kills the goat to replace it.
  HitTarget(target, Hit(10));
  EXPECT_TRUE(target->IsDead());
  // The dead enemy, without a despawn delay, has gone back to the pool.
  ASSERT_EQ(enemyPool->SpawnedCount(), 1u);
  TestSheep* made = nullptr;
  for (engine::Transform* t : enemyPool->root()->transform().children())
    if (auto* s = t->gameObject().GetComponent<TestSheep>()) made = s;
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->sheepOwner.get(), player);
  EXPECT_EQ(made->transform().position(), (engine::Vector3{3, 1, 0}));
  // Read before any frame runs, so the full second is still on the timer.
  EXPECT_FLOAT_EQ(made->GetComponent<game::Health>()->InvincibleTimer(), 1);
}

TEST_F(ShiftRun, HurtTargetsKillingHitsBossesAndUnknownEnemiesNeverShift) {
  Hang(200);
  auto* hurt = Spawn(EnemyTemplate("Goat", 100, 2));
  hurt->GetHealth()->CurrHp(99);
  HitTarget(hurt, Hit(10));
  auto* doomed = Spawn(EnemyTemplate("Goat", 100, 2));
  // A hit of 100 against 100 health counts as a kill, though the event alone takes nothing off;
  // that is why doomed is still alive below.
  HitTarget(doomed, Hit(100));
  auto* boss = Spawn(EnemyTemplate("King", 100, 3));
  HitTarget(boss, Hit(10));
  // No row has the id 77, and an enemy that cannot be looked up must keep its shape.
  auto* stranger = Spawn(EnemyTemplate("Ghost", 100, 77));
  HitTarget(stranger, Hit(10));
  for (auto* enemy : {hurt, doomed, boss, stranger}) EXPECT_FALSE(enemy->IsDead());
  EXPECT_EQ(enemyPool->SpawnedCount(), 4u);
}

TEST_F(ShiftRun, APopcornEnemyUsesAThirdOfTheChance) {
  // 9 / 3 = 3: with that key taken out, the error names the chance that was really used.
  res.prd.erase(3);
  Hang(9);
  auto* target = Spawn(EnemyTemplate("Chick", 100, 1));
  HitTarget(target, Hit(1));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Wrong Prob DO NOT exist: 3"));
  EXPECT_FALSE(target->IsDead());
}

// --- Lightning on hit ---------------------------------------------------------------

std::vector<Param> Lightning(engine::GameObject* line, int targets, float exist, float ratio = 1) {
  // ratio scales the player's baseDmg, so a base of 7 with the default of 1 deals 7 to each link.
  return {F("existTime", exist), I("numOfTarget", targets), F("dmgRatio", ratio), O("linePrefab", line),
          I("prob", 200)};
}

TEST_F(AttackBuffs, ALightningChainTakesAsManyLivingEnemiesAsThereAre) {
  player->baseDmg.BaseValue(7);
  auto* a = Spawn<TestEnemy>(EnemyTemplate<TestEnemy>("A"), {0, 5, 0});
  auto* b = Spawn<TestEnemy>(EnemyTemplate<TestEnemy>("B"), {50, 50, 0});  // distance plays no part
  player->buffController->AddBuff(Event("OnHitTarget", "OnAttackElectric", Lightning(LineTemplate(), 3, 0.5f)));
  // The enemy that was hit is the first link. Three targets are asked for but two are alive, so
  // the line gets two points.
  HitTarget(a, Hit());
  ASSERT_EQ(SpawnedLines(), 1u);
  EXPECT_EQ(Line()->positionCount(), 2);
  for (auto* enemy : {a, b}) {
    ASSERT_EQ(enemy->hurts.size(), 1u);
    EXPECT_EQ(enemy->hurts[0], (std::pair{7, game::DmgType::Electric}));
    EXPECT_FLOAT_EQ(enemy->Speed(), 1);  // no stun from the attack buff
  }
  Run(0.1f);
  EXPECT_EQ(Line()->GetPosition(0), (engine::Vector3{0, 5, 0}));
  Run(0.5f);
  EXPECT_EQ(SpawnedLines(), 0u);
}

TEST_F(AttackBuffs, ALightningChainOfNoTimeDespawnsItsLineInTheSameStep) {
  auto* a = Spawn<TestEnemy>(EnemyTemplate<TestEnemy>("A"));
  player->buffController->AddBuff(Event("OnCounterAttack", "OnAttackElectric", Lightning(LineTemplate(), 1, 0)));
  // The argument is no Health, so the chain has to pick its own start; with one enemy spawned, the
  // random pick can only be that one.
  Fire(*player, "OnCounterAttack", {std::string("no Health here")});  // starts at a random enemy
  EXPECT_EQ(a->hurts.size(), 1u);
  EXPECT_EQ(SpawnedLines(), 0u);
}

TEST_F(AttackBuffs, ALightningChainWithNoEnemyOrNoLineDoesNothing) {
  player->buffController->AddBuff(Event("OnCounterAttack", "OnAttackElectric", Lightning(LineTemplate(), 3, 1)));
  player->buffController->AddBuff(Event("OnCounterAttack", "OnAttackElectric", Lightning(nullptr, 3, 1), "NoLine"));
  Fire(*player, "OnCounterAttack", {});
  EXPECT_EQ(misc->SpawnedCount(), 0u);
  EXPECT_TRUE(Errors().empty());
}

// --- Slashes with counter shots -----------------------------------------------------

struct TestCounterWeapon : game::IBuffCounterWeapon {
  std::string name;
  std::string ConfigName() const override { return name; }
};

TEST_F(AttackBuffs, ACounterShotFiresTheSlashItsWeaponCallsFor) {
  player->buffController->AddBuff(Event("OnCounterAttack", "OnCounterDoSlash",
                                        {O("slash1", TemplateWith<TestDamager>("Slash1")),
                                         O("slash2", TemplateWith<TestDamager>("Slash2")), O("slash3", nullptr)}));
  // Names are matched by the part they contain: W_Counter2_Ice calls for slash2, and a name
  // holding both W_Counter1 and W_Counter2 takes slash1, so the lower number wins.
  for (const char* name : {"W_Counter2_Ice", "W_Counter1_W_Counter2", "W_Counter3", "W_Sword"}) {
    TestCounterWeapon weapon;
    weapon.name = name;
    // The cast makes the argument an IBuffCounterWeapon pointer instead of one to the test type.
    // It is valid only for this round of the loop, as the weapon lives on the stack.
    Fire(*player, "OnCounterAttack", {static_cast<game::IBuffCounterWeapon*>(&weapon)});
  }
  ASSERT_EQ(Shots().size(), 2u);  // slash3 is not set, the sword calls for none
  EXPECT_EQ(Shots()[0].kind, "damager:Slash2");
  EXPECT_EQ(Shots()[1].kind, "damager:Slash1");
  EXPECT_EQ(Shots()[1].entity, player);
}

// --- Electric effect ----------------------------------------------------------------

struct ElectricRun : AttackBuffs {
  engine::GameObject* spark = nullptr;
  ElectricRun() { spark = FxTemplate("Spark"); }
  // Although the stat is moveSpeed, the value is used as damage; the stun comes from the buff
  // itself, and reach is measured from the first link.
  game::StatusBuff* Shock(const std::string& value, int targets, float exist, float reach = 3) {
    return Status("moveSpeed", StatModType::Add, value, "ApplyElectricEffect",
                  {F("existTime", exist), I("numOfTarget", targets), F("maxDistance", reach),
                   O("linePrefab", LineTemplate()), O("hitFx", spark)});
  }
};

TEST_F(ElectricRun, LinksWithinReachOfTheFirstTakeTheRoundedValueAndSurvivorsAreStunned) {
  auto* first = Spawn<TestEnemy>(EnemyTemplate<TestEnemy>("First"), {0, 0, 0});
  auto* near = Spawn<TestEnemy>(EnemyTemplate<TestEnemy>("Near"), {2, 0, 0});
  auto* far = Spawn<TestEnemy>(EnemyTemplate<TestEnemy>("Far"), {10, 0, 0});
  // Near is 2 away and Far 10, against a reach of 3, so only two of the four allowed links are
  // made. 12.5 rounds to the even 12.
  first->buffController->AddBuff(Shock("12.5", 4, 1));
  ASSERT_EQ(SpawnedLines(), 1u);
  EXPECT_EQ(Line()->positionCount(), 2);
  for (auto* link : {first, near}) {
    ASSERT_EQ(link->hurts.size(), 1u);
    EXPECT_EQ(link->hurts[0], (std::pair{12, game::DmgType::Electric}));
    EXPECT_FLOAT_EQ(link->Speed(), 0);
    EXPECT_EQ(link->SpriteRoot()->childCount(), 1);  // the spark
    EXPECT_EQ(link->currFlashTween.Loops(), 2);
  }
  EXPECT_TRUE(far->hurts.empty());
  EXPECT_TRUE(first->moveSpeed.statModifiers.empty());  // the value only rides on the modifier
  // The stun is shorter than the chain: speed is back within 0.35 s, while the line stays for its
  // full second.
  Run(0.35f);
  EXPECT_FLOAT_EQ(first->Speed(), 1);
  EXPECT_FLOAT_EQ(near->Speed(), 1);
  EXPECT_EQ(SpawnedLines(), 1u);
  Run(0.7f);
  EXPECT_EQ(SpawnedLines(), 0u);
}

TEST_F(ElectricRun, ALinkKilledByTheDamageIsNotStunned) {
  auto* first = Spawn<TestEnemy>(EnemyTemplate<TestEnemy>("First", 100), {0, 0, 0});
  auto* weak = Spawn<TestEnemy>(EnemyTemplate<TestEnemy>("Weak", 5), {1, 0, 0});
  // The sign is dropped: -7.6 becomes 8 damage, which First survives with 100 health and Weak,
  // with 5, does not. Damage has to come before the stun so that a dead link can be left out.
  first->buffController->AddBuff(Shock("-7.6", 2, 0.2f));
  EXPECT_EQ(first->hurts[0].first, 8);
  EXPECT_TRUE(weak->GetHealth()->IsDead());
  EXPECT_FLOAT_EQ(weak->Speed(), 1);
  EXPECT_EQ(weak->SpriteRoot()->childCount(), 0);
  // Only the hurt flash of the hit (priority 0), not the stun's (priority 1).
  EXPECT_LT(weak->currFlashPriority, 1);
  EXPECT_FLOAT_EQ(first->Speed(), 0);
}

TEST_F(ElectricRun, TwoQuickShocksRunTwoChainsAndOneOfNoTimeEndsAtOnce) {
  auto* first = Spawn<TestEnemy>(EnemyTemplate<TestEnemy>("First", 1000));
  game::StatusBuff* shock = Shock("1", 1, 0.5f);
  first->buffController->AddBuff(shock);
  first->buffController->AddBuff(shock);
  EXPECT_EQ(SpawnedLines(), 2u);
  EXPECT_EQ(first->hurts.size(), 2u);
  // This one still deals its damage, but its line is back before AddBuff returns, so the count
  // stays at the two older chains.
  first->buffController->AddBuff(Shock("1", 1, 0));
  EXPECT_EQ(first->hurts.size(), 3u);
  EXPECT_EQ(SpawnedLines(), 2u);
}

TEST_F(ElectricRun, TheChainOutlivesTheAffectedEntity) {
  auto* first = Spawn<TestEnemy>(EnemyTemplate<TestEnemy>("First"), {0, 0, 0});
  first->buffController->AddBuff(Shock("1", 1, 1));
  // The chain must not depend on its link: the line stays until its 1 s has passed, checked here
  // at 0.5 and 1.1 s.
  enemyPool->Despawn(first->gameObject());
  Run(0.5f);
  EXPECT_EQ(SpawnedLines(), 1u);
  Run(0.6f);
  EXPECT_EQ(SpawnedLines(), 0u);
}

TEST_F(ElectricRun, AChainCutShortByItsHostReturnsItsLine) {
  auto* first = Spawn<TestEnemy>(EnemyTemplate<TestEnemy>("First"));
  first->buffController->AddBuff(Shock("1", 1, 5));
  EXPECT_EQ(SpawnedLines(), 1u);
  // Deactivating the host ends the chain long before its 5 s, so the line has to be returned on
  // that path and not just at the normal end.
  player->gameObject().SetActive(false);  // the chain runs on the player
  EXPECT_EQ(SpawnedLines(), 0u);
  EXPECT_EQ(misc->SpawnedCount(), 1u);  // the spark stays with the first link
}

TEST_F(ElectricRun, AValueThatIsNoNumberFailsBeforeAnyLineIsDrawn) {
  auto* first = Spawn<TestEnemy>(EnemyTemplate<TestEnemy>("First"));
  game::StatusBuff* shock = Shock("1", 1, 1);
  // Swapped in afterwards so that the value's type is String. The type check must come before
  // anything is spawned, as the pool count also covers the spark.
  shock->value = game::TypedVariable(EVariableType::String, "strong");
  first->buffController->AddBuff(shock);
  EXPECT_EQ(misc->SpawnedCount(), 0u);
  EXPECT_TRUE(first->hurts.empty());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "the buff's value must be a Float"));
}

// --- Wind -----------------------------------------------------------------------------

TEST_F(AttackBuffs, WindPushesTheEntityUpAndShowsItsEffect) {
  auto* target = Spawn<TestEnemy>(EnemyTemplate<TestEnemy>("Kite"), {1, 1, 0});
  engine::GameObject* gust = FxTemplate("Gust");
  // knockBack becomes the upward part of the push, so 4 gives (0, 4, 0).
  target->buffController->AddBuff(
      Status("moveSpeed", StatModType::Add, "0", "ApplyWindEffect", {F("knockBack", 4), O("fx", gust)}));
  // A strength of 0 still pushes by a zero vector and shows the effect, hence two pushes and two
  // spawned effects.
  target->buffController->AddBuff(
      Status("moveSpeed", StatModType::Add, "0", "ApplyWindEffect", {F("knockBack", 0), O("fx", gust)}, "Calm"));
  ASSERT_EQ(target->pushes.size(), 2u);
  EXPECT_EQ(target->pushes[0], (engine::Vector3{0, 4, 0}));
  EXPECT_EQ(target->pushes[1], (engine::Vector3{0, 0, 0}));
  EXPECT_EQ(misc->SpawnedCount(), 2u);
  EXPECT_EQ(misc->root()->transform().GetChild(0)->position(), (engine::Vector3{1, 1, 0}));
}

}  // namespace
}  // namespace buff_test
