// The status buffs on stats and hit points, and the invincibility buff.
#include <gtest/gtest.h>

#include "stats/buff_fixture.h"
#include "stats/hp_buffs.h"
#include "stats/invincible_buff.h"
#include "stats/stat_mod_buffs.h"

namespace buff_test {
namespace {

using StatusBuffs = BuffFixture;

// --- Modifiers ------------------------------------------------------------------------

TEST_F(StatusBuffs, APlainModifierStacksOneCopyPerAddAndLosesOnePerRemove) {
  // The expected numbers rest on a base damage of 10: three adds of 10 make 10 + 3 * 10 = 40, and
  // one remove takes off a single copy, leaving 30.
  auto* enemy = Spawn(EnemyTemplate("Slime"));
  game::StatusBuff* up = Status("baseDmg", StatModType::Add, "10", "StatusMod");
  for (int i = 0; i < 3; ++i) enemy->buffController->AddBuff(up);
  EXPECT_EQ(enemy->baseDmg.Value(), 40);
  enemy->buffController->RemoveBuff(up);
  EXPECT_EQ(enemy->baseDmg.Value(), 30);
  // Adding the same buff again shares one entry, which stays registered as long as copies remain.
  EXPECT_EQ(enemy->buffController->statusBuffs.size(), 1u);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(StatusBuffs, ATimedModifierAddedAgainRestartsAndEndsItsTimeAfterTheLastAdd) {
  auto* enemy = Spawn(EnemyTemplate("Slime"));
  engine::GameObject* flash = FxTemplate("AddFx");
  engine::GameObject* aura = FxTemplate("Aura");
  game::StatusBuff* up = Status("baseDmg", StatModType::Add, "5", "StatusModTimed",
                                {F("existTime", 3), O("addFxPrefab", flash), O("buffFxPrefab", aura)});
  enemy->buffController->AddBuff(up);
  EXPECT_EQ(enemy->baseDmg.Value(), 15);
  EXPECT_EQ(misc->SpawnedCount(), 2u);  // the flash and the aura
  Frames(120);                          // 2 s
  // Added again at 2 s with an existTime of 3, the buff must now end at 2 + 3 = 5 s. Had the first
  // wait gone on, the modifier would be gone at 3 s and the check just before 5 s would fail.
  enemy->buffController->AddBuff(up);
  EXPECT_EQ(enemy->baseDmg.Value(), 15);  // one copy at most
  EXPECT_EQ(enemy->baseDmg.statModifiers.size(), 1u);
  EXPECT_EQ(misc->SpawnedCount(), 3u);  // two flashes, the aura respawned
  // 120 + 178 = 298 frames, two short of the 300 that make 5 s at 60 frames a second. The three
  // after them reach 301, so neither check depends on the exact frame in which the wait ends.
  Frames(178);                          // just before 5 s
  EXPECT_EQ(enemy->baseDmg.Value(), 15);
  Frames(3);                            // past 5 s
  EXPECT_EQ(enemy->baseDmg.Value(), 10);
  EXPECT_TRUE(enemy->baseDmg.statModifiers.empty());
  EXPECT_EQ(misc->SpawnedCount(), 2u);  // the aura went, the flashes are not tracked
  // The entry outlives its time: running out takes the modifier and the aura away but leaves the
  // buff registered, so its logic can still be looked up here.
  auto* logic = dynamic_cast<game::StatusModTimed*>(enemy->buffController->FindStatusBuff(up));
  ASSERT_NE(logic, nullptr);
  EXPECT_FALSE(logic->curBuffRoutine.IsRunning());
}

TEST_F(StatusBuffs, ATimedModifierLeavesALastingEffectAloneThatWasReturnedAlready) {
  auto* enemy = Spawn(EnemyTemplate("Slime"));
  engine::GameObject* aura = FxTemplate("Aura");
  game::StatusBuff* up = Status("baseDmg", StatModType::Add, "5", "StatusModTimed",
                                {F("existTime", 1), O("addFxPrefab", nullptr), O("buffFxPrefab", aura)});
  enemy->buffController->AddBuff(up);
  auto* logic = dynamic_cast<game::StatusModTimed*>(enemy->buffController->FindStatusBuff(up));
  ASSERT_NE(logic->buffFx.get(), nullptr);
  // Returns the aura behind the buff's back while the buff still holds a handle to it. The remove
  // below must notice that and take off only the modifier.
  misc->Despawn(*logic->buffFx.get());
  enemy->buffController->RemoveBuff(up);
  EXPECT_EQ(enemy->baseDmg.Value(), 10);
  EXPECT_TRUE(Errors().empty());  // no second despawn
}

TEST_F(StatusBuffs, ATimedModifierOnAnInactiveOwnerAppliesAndSchedulesNothing) {
  auto* enemy = Spawn(EnemyTemplate("Slime"));
  game::StatusBuff* up =
      Status("baseDmg", StatModType::Add, "5", "StatusModTimed",
             {F("existTime", 1), O("addFxPrefab", FxTemplate("A")), O("buffFxPrefab", FxTemplate("B"))});
  // Only the buff controller is disabled here, the enemy's object stays active. That alone must
  // keep the add from changing the stat, spawning effects or starting a wait.
  enemy->buffController->SetEnabled(false);
  enemy->buffController->AddBuff(up);
  EXPECT_EQ(enemy->baseDmg.Value(), 10);
  EXPECT_EQ(misc->SpawnedCount(), 0u);
  auto* logic = dynamic_cast<game::StatusModTimed*>(enemy->buffController->FindStatusBuff(up));
  // The buff is registered all the same, unlike one whose add fails.
  ASSERT_NE(logic, nullptr);
  EXPECT_FALSE(logic->curBuffRoutine.IsRunning());
}

TEST_F(StatusBuffs, ATimedModifierCutShortByDeactivationTakesItsCopyAndEffectAlong) {
  game::PlayerController* player = MakePlayer();
  game::StatusBuff* slow =
      Status("aSpd", StatModType::PercentAdd, "-50", "StatusModTimed",
             {F("existTime", 3), O("addFxPrefab", nullptr), O("buffFxPrefab", FxTemplate("Chains"))});
  // -50 percent on an attack value of 1 gives 0.5, and with no add effect the lasting one is the
  // only spawn.
  player->buffController->AddBuff(slow);
  EXPECT_FLOAT_EQ(player->aSpd.Value(), 0.5f);
  EXPECT_EQ(misc->SpawnedCount(), 1u);
  // The player dies (its object goes inactive) and is revived later.
  player->gameObject().SetActive(false);
  // Checked before any frame runs: the deactivation itself must undo the modifier and return the
  // effect, not a later update.
  EXPECT_FLOAT_EQ(player->aSpd.Value(), 1);
  EXPECT_EQ(misc->SpawnedCount(), 0u);
  Run(1);
  player->gameObject().SetActive(true);
  // Longer than the 3 s of the buff, so a wait that survived the revival would have shown itself,
  // be it by a returning modifier or by a second undo.
  Run(5);
  EXPECT_FLOAT_EQ(player->aSpd.Value(), 1);
  // Applying it again works as before.
  player->buffController->AddBuff(slow);
  EXPECT_FLOAT_EQ(player->aSpd.Value(), 0.5f);
}

TEST_F(StatusBuffs, AScaledModifierCompoundsAndEachRemoveUndoesOneAdd) {
  engine::GameObject* tmpl = EnemyTemplate("Slime");
  // The collider goes on the template before the spawn so that the enemy's own copy has one to
  // scale. With a radius of 1 the expected radius is simply the product of the multipliers.
  auto* col = tmpl->AddComponent<engine::CircleCollider2D>();
  col->radius = 1;
  auto* enemy = Spawn(tmpl);
  auto* radius = enemy->GetComponent<engine::CircleCollider2D>();
  game::StatusBuff* big = Status("baseDmg", StatModType::Add, "1", "StatusModWithScale",
                                 {F("spriteScaleMulti", 1.2f), F("colliderScaleMulti", 2)});
  // Each add multiplies the scales but adds to the stat: the sprite goes 1, 1.2, 1.44, the radius
  // 1, 2, 4 and the damage 10, 11, 12. One remove must step all three back by exactly one add.
  enemy->buffController->AddBuff(big);
  enemy->buffController->AddBuff(big);
  EXPECT_NEAR(enemy->SpriteRoot()->localScale().x, 1.44f, 1e-5f);
  EXPECT_NEAR(enemy->SpriteRoot()->localScale().y, 1.44f, 1e-5f);
  EXPECT_FLOAT_EQ(radius->radius, 4);
  EXPECT_EQ(enemy->baseDmg.Value(), 12);
  enemy->buffController->RemoveBuff(big);
  EXPECT_NEAR(enemy->SpriteRoot()->localScale().x, 1.2f, 1e-5f);
  EXPECT_FLOAT_EQ(radius->radius, 2);
  EXPECT_EQ(enemy->baseDmg.Value(), 11);
}

TEST_F(StatusBuffs, AnEnemyThatScalesItselfOnEverySpawnDoesNotGrowSpawnAfterSpawn) {
  engine::GameObject* tmpl = EnemyTemplate("Slime");
  game::StatusBuff* big = Status("baseDmg", StatModType::Add, "1", "StatusModWithScale",
                                 {F("spriteScaleMulti", 1.5f), F("colliderScaleMulti", 1)});
  // A buff in the template's list is applied by the spawn itself, so each life adds it once
  // without a call here.
  tmpl->GetComponent<game::EnemyController>()->buffList.emplace_back(big);
  auto* enemy = Spawn(tmpl);
  EXPECT_NEAR(enemy->SpriteRoot()->localScale().x, 1.5f, 1e-5f);
  for (int life = 0; life < 3; ++life) {
    enemyPool->Despawn(enemy->gameObject());
    // The pool must hand back the very same enemy, as a fresh one would hide a scale left over
    // from the last life. If despawning did not undo the buff, four lives would end at 1.5^4,
    // about 5.06, and a damage of 14.
    ASSERT_EQ(Spawn(tmpl, {}, false), enemy);
  }
  EXPECT_NEAR(enemy->SpriteRoot()->localScale().x, 1.5f, 1e-5f);
  EXPECT_EQ(enemy->baseDmg.Value(), 11);
}

TEST_F(StatusBuffs, AMissingParameterFailsTheAddClearlyAndLeavesNoModifierBehind) {
  auto* enemy = Spawn(EnemyTemplate("Slime"));
  // The two effects are given as null and pass; only existTime is absent, which is what makes the
  // add fail.
  game::StatusBuff* broken =
      Status("baseDmg", StatModType::Add, "5", "StatusModTimed", {O("addFxPrefab", nullptr), O("buffFxPrefab", nullptr)});
  enemy->buffController->AddBuff(broken);
  // A failed add must be all or nothing: no modifier on the stat and no entry that a later remove
  // could act on.
  EXPECT_EQ(enemy->baseDmg.Value(), 10);
  EXPECT_EQ(enemy->buffController->FindStatusBuff(broken), nullptr);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("StatusModTimed: the parameter \"existTime\" is missing"), std::string::npos);
  // The run goes on: another buff still works.
  enemy->buffController->AddBuff(Status("baseDmg", StatModType::Add, "1", "StatusMod"));
  EXPECT_EQ(enemy->baseDmg.Value(), 11);
}

TEST_F(StatusBuffs, AModifierForAStatTheOwnerLacksIsNotRegistered) {
  auto* enemy = Spawn(EnemyTemplate("Slime"));
  for (const char* script : {"StatusMod", "Heal"}) {
    game::StatusBuff* buff = Status("noSuchStat", StatModType::Add, "5", script);
    enemy->buffController->AddBuff(buff);
    EXPECT_EQ(enemy->buffController->FindStatusBuff(buff), nullptr) << script;
    enemy->buffController->RemoveBuff(buff);  // nothing to reset
  }
  // One error for each failed add; the removes of unregistered buffs must add none.
  EXPECT_EQ(Errors().size(), 2u);
}

// --- Heal -----------------------------------------------------------------------------

TEST_F(StatusBuffs, AHealIsScaledByThePlayersMultiplierAndClampedToTheMaximum) {
  // The multiplier comes from the player although the enemy is the one healed. 20 percent of 100
  // is 20, times 1.5 is 30: from 50 that gives 80, and from 95 it would give 125, which is cut to
  // 100.
  MakePlayer(1.5f);
  auto* enemy = Spawn(EnemyTemplate("Slime"));
  game::Health* hp = enemy->GetHealth();
  game::StatusBuff* heal = Status("curHp", StatModType::PercentMax, "20", "Heal");
  hp->CurrHp(50);
  enemy->buffController->AddBuff(heal);
  EXPECT_EQ(hp->CurrHp(), 80);
  hp->CurrHp(95);
  enemy->buffController->AddBuff(heal);
  EXPECT_EQ(hp->CurrHp(), 100);
  // Removing keeps what was healed; a value given with an add is not scaled.
  enemy->buffController->RemoveBuff(heal);
  hp->CurrHp(10);
  // The given 10 replaces the buff's own 20: 10 percent of 100 takes 10 to 20. With the multiplier
  // it would be 25.
  enemy->buffController->AddStatusBuff(heal, VarValue(10.f));
  EXPECT_EQ(hp->CurrHp(), 20);
}

TEST_F(StatusBuffs, AHealWithoutARunPlayerIsNotScaled) {
  // No player is made in this test, so the multiplier must count as 1 and 40 + 15 gives 55.
  auto* enemy = Spawn(EnemyTemplate("Slime"));
  enemy->GetHealth()->CurrHp(40);
  enemy->buffController->AddBuff(Status("curHp", StatModType::Add, "15", "Heal"));
  EXPECT_EQ(enemy->GetHealth()->CurrHp(), 55);
}

// --- Damage over time -----------------------------------------------------------------

std::vector<Param> DotParams(float trigger, float exist, const std::string& type = "Poison",
                             engine::GameObject* lasting = nullptr) {
  // The effects default to none, so a test that passes no lasting effect spawns nothing and can
  // look at the hits alone.
  return {F("triggerTime", trigger), F("existTime", exist), O("addFxPrefab", nullptr),
          O("buffFxPrefab", lasting),  O("triggerFxPrefab", nullptr), S("dmgType", type)};
}

TEST_F(StatusBuffs, DamageOverTimeTicksAtOnceThenEveryIntervalWhileTimeRemains) {
  auto* enemy = Spawn<TestEnemy>(EnemyTemplate<TestEnemy>("Slime"));
  engine::GameObject* aura = FxTemplate("Aura");
  enemy->buffController->AddBuff(Status("curHp", StatModType::Add, "-5", "HpDot", DotParams(1, 3, "Poison", aura)));
  EXPECT_EQ(enemy->hurts.size(), 1u);  // at 0 s
  EXPECT_EQ(misc->SpawnedCount(), 1u);
  // The checks fall at 0.5, 1.5, 2.5 and 3.5 s, midway between ticks, so a frame more or less
  // cannot change the count.
  Run(0.5f);
  EXPECT_EQ(enemy->hurts.size(), 1u);
  Run(1);
  EXPECT_EQ(enemy->hurts.size(), 2u);  // at 1 s
  Run(1);
  EXPECT_EQ(enemy->hurts.size(), 3u);  // at 2 s
  EXPECT_EQ(misc->SpawnedCount(), 1u);
  Run(1);
  EXPECT_EQ(enemy->hurts.size(), 3u);  // no tick at 3 s: the aura goes
  EXPECT_EQ(misc->SpawnedCount(), 0u);
  // Three ticks of 5 off 100.
  EXPECT_EQ(enemy->GetHealth()->CurrHp(), 85);
  EXPECT_EQ(enemy->hurts[0].second, game::DmgType::Poison);
}

// One row of the table below: the interval and duration in seconds, the value as the buff's text,
// then the expected number of ticks and the damage of each.
struct DotCase {
  float trigger, exist;
  const char* value;
  int ticks, damage;
};

TEST_F(StatusBuffs, DamageOverTimeCountsItsTicksAndRoundsItsDamage) {
  // Ticks fall at 0, trigger, 2 * trigger and so on while the time is below exist: 1 over 2.5
  // ticks at 0, 1 and 2, and a duration of 0 skips even the first. The sign is dropped, so "2.5"
  // hurts too. Halves go to the even number: 7.5 becomes 8 but 2.5 becomes 2, where rounding away
  // from zero would give 3.
  const DotCase cases[] = {
      {1, 3, "-5", 3, 5},      {1, 2.5f, "-5", 3, 5}, {1, 0, "-5", 0, 0},   {0.1f, 0.3f, "-7.5", 3, 8},
      {1, 1, "2.5", 1, 2},     {1, 1, "-7.6", 1, 8},  {0, 5, "-3", 1, 3},   {-1, 5, "-3", 1, 3},
  };
  for (const DotCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.trigger) + " over " + std::to_string(c.exist) + " of " + c.value);
    auto* enemy = Spawn<TestEnemy>(EnemyTemplate<TestEnemy>("Slime", 1000));
    enemy->buffController->AddBuff(Status("curHp", StatModType::Add, c.value, "HpDot", DotParams(c.trigger, c.exist)));
    // Outlasts the longest duration in the table, 5 s, so the routine must have ended in each row.
    Run(6);
    ASSERT_EQ(static_cast<int>(enemy->hurts.size()), c.ticks);
    for (auto& [dmg, type] : enemy->hurts) EXPECT_EQ(dmg, c.damage);
    // Each row spawns from a template of its own and adds a single buff, so the first entry is the
    // one under test.
    auto* logic = dynamic_cast<game::HpDot*>(enemy->buffController->statusBuffs[0].second.get());
    EXPECT_FALSE(logic->curBuffRoutine.IsRunning());
    enemyPool->Despawn(enemy->gameObject());
  }
  // A trigger time of 0 or less warns instead of ticking every frame.
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 2u);
}

TEST_F(StatusBuffs, DamageOverTimeAddedAgainRestartsWithATickAtOnce) {
  auto* enemy = Spawn<TestEnemy>(EnemyTemplate<TestEnemy>("Slime"));
  game::StatusBuff* dot = Status("curHp", StatModType::Add, "-1", "HpDot", DotParams(1, 3));
  for (int i = 0; i < 4; ++i) {
    enemy->buffController->AddBuff(dot);
    // Half an interval per add: the adds come at 0, 0.5, 1 and 1.5 s, and each puts the next timed
    // tick 1 s off, which the following add always forestalls. An old routine left running would
    // add ticks at 1 s and later.
    Run(0.5f);
  }
  EXPECT_EQ(enemy->hurts.size(), 4u);  // one per add, none in between
}

TEST_F(StatusBuffs, DamageOverTimeNamesItsTypeExactly) {
  // The match is case-sensitive. A name that fits no type, such as "poison", still does its
  // damage, but as None.
  for (auto [text, type] : {std::pair{"Poison", game::DmgType::Poison}, std::pair{"poison", game::DmgType::None},
                            std::pair{"Fire", game::DmgType::Fire}, std::pair{"", game::DmgType::None}}) {
    auto* enemy = Spawn<TestEnemy>(EnemyTemplate<TestEnemy>("Slime"));
    enemy->buffController->AddBuff(Status("curHp", StatModType::Add, "-1", "HpDot", DotParams(1, 1, text)));
    // No frame has run yet: the first tick happens inside the add.
    ASSERT_EQ(enemy->hurts.size(), 1u) << text;
    EXPECT_EQ(enemy->hurts[0].second, type) << text;
    enemyPool->Despawn(enemy->gameObject());
  }
}

TEST_F(StatusBuffs, TwoDamagesOverTimeTickSideBySideAndEndWithTheirOwner) {
  auto* enemy = Spawn<TestEnemy>(EnemyTemplate<TestEnemy>("Slime"));
  enemy->buffController->AddBuff(Status("curHp", StatModType::Add, "-1", "HpDot", DotParams(1, 10), "Poison"));
  enemy->buffController->AddBuff(Status("curHp", StatModType::Add, "-2", "HpDot", DotParams(1, 10, "Fire"), "Burn"));
  EXPECT_EQ(enemy->hurts.size(), 2u);
  // Just past 1 s, so both buffs have made their second tick: 2 * 2 = 4 hits.
  Run(1.02f);
  EXPECT_EQ(enemy->hurts.size(), 4u);
  enemy->gameObject().SetActive(false);
  // Both had about 9 s left and would have ticked on; the owner's deactivation must stop them
  // both.
  Run(3);
  EXPECT_EQ(enemy->hurts.size(), 4u);
}

TEST_F(StatusBuffs, DamageOverTimeCutShortTakesItsLastingEffectAlongAndAnInactiveOwnerGetsNone) {
  game::PlayerController* player = MakePlayer();
  game::StatusBuff* burn = Status("curHp", StatModType::Add, "-1", "HpDot", DotParams(1, 10, "Fire", FxTemplate("Fire")));
  player->buffController->AddBuff(burn);
  EXPECT_EQ(misc->SpawnedCount(), 1u);
  player->gameObject().SetActive(false);
  // As with the timed modifier, the effect must go at once, with no frame in between.
  EXPECT_EQ(misc->SpawnedCount(), 0u);
  player->buffController->AddBuff(burn);  // while inactive: no ticks, no effects
  EXPECT_EQ(misc->SpawnedCount(), 0u);
  player->gameObject().SetActive(true);
  // Reactivation must neither resume the routine that was cut nor start the one added while
  // inactive.
  Run(2);
  EXPECT_EQ(player->GetHealth()->CurrHp(), 99);  // the one tick before the cut
}

// --- Invincibility ----------------------------------------------------------------------

TEST_F(StatusBuffs, InvincibilityShieldsThePlayerAndItsEffectGoesWithItsTime) {
  game::PlayerController* player = MakePlayer();
  engine::GameObject* shield = FxTemplate("Shield");
  // An offset other than zero shows below that the effect keeps its template's local position
  // under the knight.
  shield->transform().SetLocalPosition({0, 0.5f, 0});
  game::EventBuff* revive = Event("OnHpChange", "InvincibleBuff", {F("maxTime", 3), O("effectPrefab", shield)});
  // Attaching is what grants the invincibility; the event named in the buff is not needed for it.
  player->buffController->AddBuff(revive);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Debug, "Invincible"));
  engine::Transform* knight = &player->knightTransform->transform();
  ASSERT_EQ(knight->childCount(), 1);
  EXPECT_EQ(knight->GetChild(0)->localPosition(), (engine::Vector3{0, 0.5f, 0}));
  EXPECT_FALSE(player->GetHealth()->Hurt(10, nullptr, nullptr));
  // A second attach grants nothing new; firing the event does nothing.
  Run(1);
  // Taken 1 s into the 3, so a renewed grant would show up as a timer back near 3 and not pass
  // unnoticed.
  const float left = player->GetHealth()->InvincibleTimer();
  player->buffController->AddBuff(revive);
  BuffFixture::Fire(*player, "OnHpChange", {int32_t{1}, int32_t{2}, int32_t{3}});
  EXPECT_FLOAT_EQ(player->GetHealth()->InvincibleTimer(), left);
  // A paused game keeps the effect.
  gm->Pause();
  // Longer than the 2 s or so that remain, so an effect timed by unpaused time would be gone by
  // now.
  Run(5);
  EXPECT_EQ(knight->childCount(), 1);
  gm->UnPause();
  // 1 + 2.1 = 3.1 s of unpaused time, just past the 3 s granted: the effect and the shield must
  // both have ended.
  Run(2.1f);
  EXPECT_EQ(knight->childCount(), 0);
  EXPECT_TRUE(player->GetHealth()->Hurt(10, nullptr, nullptr));
}

TEST_F(StatusBuffs, AnInvincibilityCutShortByDeactivationLeavesItsEffect) {
  game::PlayerController* player = MakePlayer();
  player->buffController->AddBuff(
      Event("OnHpChange", "InvincibleBuff", {F("maxTime", 3), O("effectPrefab", FxTemplate("Shield"))}));
  engine::Transform& knight = player->knightTransform->transform();
  ASSERT_EQ(knight.childCount(), 1);
  // Unlike the timed modifier and the damage over time, this buff does not take its effect along
  // when its owner goes inactive.
  player->gameObject().SetActive(false);
  // The frame gives a removal put off to the end of the frame the chance to show.
  Frames(1);
  EXPECT_EQ(knight.childCount(), 1);
  // The stopped wait resumes no more, so nothing ends the effect later.
  player->gameObject().SetActive(true);
  Run(4);
  EXPECT_EQ(knight.childCount(), 1);
}

}  // namespace
}  // namespace buff_test
