// The normal weapon: lanes of one shot, cadence with its fire-rate stats and
// the overshoot carried over, the animator states it fires in, and weapon
// making from configurations.
#include "combat/weapon.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/sprite.h"
#include "tests/combat/weapon_fixture.h"

namespace combat_test {
namespace {

// The weapon under test is made by each test and updated by hand through Run, so a shot can be
// told from one of the player's own weapon by its pointer in the recorded shots.
struct NormalWeaponTest : WeaponFixture {
  void SetUp() override {
    attack->isNormalBulletEnabled = false;  // the player's own weapon stays quiet
    Steps(2);
  }
  // Runs weapon for the given frames, updating it after each step; the
  // number of its shots.
  int Run(game::IWeapon& weapon, int frames) {
    // Cleared here so that the returned count covers this run alone. The engine steps before the
    // weapon updates, so the first update already sees one frame of elapsed time.
    shots.clear();
    for (int i = 0; i < frames; ++i) {
      e.Step(kDt);
      weapon.UpdateAttack();
    }
    // The subscription records the attack message of whichever weapon sent it, hence the filter by
    // address.
    return static_cast<int>(std::count_if(shots.begin(), shots.end(), [&](auto& s) { return s.weapon == &weapon; }));
  }
  // Sorted because the search promises no order here; the lanes can then be compared from left to
  // right.
  std::vector<float> SpawnedBulletXs() {
    std::vector<float> xs;
    for (auto* b : e.FindObjectsOfType<game::BulletController>(true))
      if (b->isSpawned) xs.push_back(b->transform().position().x);
    std::sort(xs.begin(), xs.end());
    return xs;
  }
};

TEST_F(NormalWeaponTest, BulletsStandInLanesCentredOnTheShootPoint) {
  auto weapon = Make(MakeConfig("W_Lanes", "NormalBulletWeapon", MakeBullet("Lane", 0.2f)));
  ASSERT_TRUE(weapon);
  const float x = player->ShootPoint()->position().x;
  // Neighbouring lanes stand 0.3 apart around the shoot point: bullet i of n is at (i - (n - 1) /
  // 2) * 0.3, so two bullets give -0.15 and 0.15.
  struct Case {
    int n;
    std::vector<float> offsets;
  } cases[] = {{1, {0}}, {2, {-0.15f, 0.15f}}, {3, {-0.3f, 0, 0.3f}}, {0, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    attack->numOfBullets.BaseValue(c.n);
    shots.clear();
    weapon->Shoot(player->ShootPoint(), 1);
    const std::vector<float> xs = SpawnedBulletXs();
    ASSERT_EQ(xs.size(), c.offsets.size());
    for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i] - x, c.offsets[i], 1e-4f);
    // The next case counts spawned bullets, so this case's must be gone first.
    for (auto* b : e.FindObjectsOfType<game::BulletController>(true))
      if (b->isSpawned) b->Despawn();
  }
}

TEST_F(NormalWeaponTest, CadenceDividesByBothRatesAndCarriesTheOvershoot) {
  // The interval is shootCd / (aSpd * bulletSpd). Over 60 frames, which is one second, "both"
  // gives 0.2 / 4 = 0.05 s and so 20 shots.
  struct Case {
    const char* name;
    float shootCd, aSpd, bulletSpd;
    int frames, shots;
  } cases[] = {
      {"base", 0.2f, 1, 1, 60, 5},
      {"aSpd 2", 0.2f, 2, 1, 60, 10},
      {"bulletSpd 2", 0.2f, 1, 2, 60, 10},
      {"both", 0.2f, 2, 2, 60, 20},
      // 1.5 frames a shot: a timer reset to the interval would give 30.
      {"overshoot carried", 0.025f, 1, 1, 60, 40},
      {"zero rate counts as 1", 0.2f, 0, 1, 60, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto weapon = Make(MakeConfig("W_Cadence", "NormalBulletWeapon", MakeBullet("Cadence", c.shootCd)));
    // Both rates live on the shared player, not on the weapon, so each case sets the two of them.
    player->aSpd.BaseValue(c.aSpd);
    attack->bulletSpd.BaseValue(c.bulletSpd);
    weapon->StartAttack();
    // The first update fires at once; then a shot per interval.
    EXPECT_NEAR(Run(*weapon, c.frames), c.shots, 1);
  }
}

TEST_F(NormalWeaponTest, FiresOnlyInTheIdleStatesAndItsTimerStandsStillOtherwise) {
  auto weapon = Make(MakeConfig("W_Idle", "NormalBulletWeapon", MakeBullet("Idle", 0.2f)));
  engine::Animator* anim = player->animator.get();
  ASSERT_TRUE(anim);
  ASSERT_EQ(anim->GetCurrentStateName(0), "idle");
  weapon->StartAttack();
  EXPECT_EQ(Run(*weapon, 1), 1);
  // The first shot started a 0.2 s interval, and six frames use up half of it.
  EXPECT_EQ(Run(*weapon, 6), 0);  // 0.1 s of 0.2 passed
  auto* normal = dynamic_cast<game::NormalBulletWeapon*>(weapon.get());
  const float timer = normal->shootTimer;
  anim->Play("hurt");
  EXPECT_EQ(Run(*weapon, 30), 0);
  EXPECT_FLOAT_EQ(normal->shootTimer, timer);
  anim->Play("idle_rush");
  // Six frames remain of the interval, and the seventh leaves room for rounding. Another shot
  // would need twelve more, so exactly one fits.
  EXPECT_EQ(Run(*weapon, 7), 1) << "the rest of the interval, then a shot";
}

TEST_F(NormalWeaponTest, NoBulletsPerShotStillCountsAsAShot) {
  auto weapon = Make(MakeConfig("W_None", "NormalBulletWeapon", MakeBullet("None", 0.2f)));
  attack->numOfBullets.BaseValue(0);
  weapon->StartAttack();
  // The shot message is sent even when no bullet is spawned, so the cadence is that of the base
  // case.
  EXPECT_EQ(Run(*weapon, 60), 5);
  EXPECT_TRUE(SpawnedBulletXs().empty());
}

TEST_F(NormalWeaponTest, TheTemplateWeaponShowsItsSpriteInHandAndNotOnTheBack) {
  ASSERT_TRUE(attack->normalWeapon);
  EXPECT_TRUE(dynamic_cast<game::NormalBulletWeapon*>(attack->normalWeapon.get()));
  engine::SpriteRenderer* hand = attack->weaponRenderer.get();
  engine::SpriteRenderer* back = attack->backWeaponRenderer.get();
  ASSERT_TRUE(hand && back);
  ASSERT_TRUE(hand->sprite);
  EXPECT_EQ(hand->sprite->name(), "Sword");
  // Both renderers hold the same sprite; the enabled flag alone keeps it off the back.
  EXPECT_EQ(back->sprite.get(), hand->sprite.get());
  EXPECT_FALSE(back->enabled());
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(NormalWeaponTest, ScriptsThatYieldNoWeaponMakeNone) {
  struct Case {
    const char* script;
  } cases[] = {{"NoSuchWeapon"}, {"WeaponConfig"}, {""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Without this an error left by the previous case could satisfy the check below.
    log.Clear();
    EXPECT_FALSE(Make(MakeConfig("W_Broken", c.script, nullptr)));
    ASSERT_FALSE(Errors().empty());
    // The error has to name the configuration, so that a broken one can be found from the log.
    EXPECT_NE(Errors().back().find("W_Broken"), std::string::npos);
  }
  EXPECT_FALSE(game::MakeWeapon(nullptr, player, nullptr));
}

}  // namespace
}  // namespace combat_test
