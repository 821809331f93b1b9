// Pick-up weapons: one count per shot, per second of laser or per drop,
// the 0.1 s grace at the end, and the road of a pick-up from the absorb
// field to its weapon's fire.
#include "combat/pick_up_weapons.h"

#include <gtest/gtest.h>

#include <memory>

#include "combat/absorbable.h"
#include "combat/air_drop.h"
#include "combat/laser_bone_controller.h"
#include "combat/player_attack.h"
#include "tests/combat/weapon_fixture.h"

namespace combat_test {
namespace {

using engine::Vector3;

struct PickUpWeaponTest : WeaponFixture {
  // Raised by the weapon's end callback. It also stops RunUntilEnded, and a value above 1 would
  // mean that the weapon ended twice.
  int ended = 0;
  std::unique_ptr<game::IWeapon> weapon;
  // The drop template keeps a plain pointer to this configuration, so the fixture holds it for as
  // long as the test runs.
  std::unique_ptr<game::AirDropConfig> dropConfig;

  void SetUp() override { Steps(2); }

  game::WeaponConfig* Give(game::WeaponConfig* config, int counts) {
    // The counts go into the field first, because the weapon draws on them once it starts. The
    // weapon is made here and not by the player's attack, so each test has to start and update it
    // itself.
    for (int i = 0; i < counts; ++i) field->AddPickUp(config);
    weapon = game::MakeWeapon(config, player, [this](game::IWeapon*) { ++ended; });
    return config;
  }
  // Frames (of game time, hit-stops included) until the weapon ended.
  float RunUntilEnded(std::vector<float>* shotTimes = nullptr, int limit = 600) {
    const double start = e.time().time;
    size_t seen = counterShots.size();
    // The limit keeps a weapon that never ends from hanging the test: 600 frames are about 10 s of
    // steps.
    for (int i = 0; i < limit && ended == 0; ++i) {
      e.Step(kDt);
      weapon->UpdateAttack();
      // One time is noted per frame in which the number of shots grew, measured from the start of
      // the run.
      if (shotTimes && counterShots.size() > seen) shotTimes->push_back(static_cast<float>(e.time().time - start));
      seen = counterShots.size();
    }
    return static_cast<float>(e.time().time - start);
  }
};

TEST_F(PickUpWeaponTest, TheBulletWeaponSpendsOneCountPerShotAndEndsAfterTheGrace) {
  game::WeaponConfig* config = Give(MakeConfig("W_PickUpBullet", "PickUpBulletWeapon", MakeBullet("PU", 0.3f)), 3);
  weapon->StartAttack();
  std::vector<float> shotTimes;
  const float total = RunUntilEnded(&shotTimes);
  ASSERT_EQ(shotTimes.size(), 3u);
  // The first shot needs no cooldown and falls in the first update, one frame after the start.
  EXPECT_NEAR(shotTimes[0], kDt, 1e-4f);
  EXPECT_NEAR(shotTimes[1] - shotTimes[0], 0.3f, 2 * kDt);
  EXPECT_NEAR(shotTimes[2] - shotTimes[1], 0.3f, 2 * kDt);
  // The last shot's cooldown still runs out before the grace begins, so the whole run takes about
  // 0.6 s between the shots and 0.4 s after them.
  EXPECT_NEAR(total - shotTimes[2], 0.3f + 0.1f, 2 * kDt);
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(field->HasPickUp(config));
  EXPECT_EQ(counterShots, (std::vector<float>{1, 1, 1}));
}

TEST_F(PickUpWeaponTest, AShotWithoutApPlaysTheCounterAnimation) {
  // There are two counts because the first shot is fired without AP and the second with it.
  Give(MakeConfig("W_PickUpBullet", "PickUpBulletWeapon", MakeBullet("PU", 0.3f)), 2);
  engine::Animator* anim = player->animator.get();
  ASSERT_NE(anim, nullptr);
  // Triggers are counted from here, so earlier ones do not matter.
  const int before = anim->TriggerCount("Counter");
  weapon->StartAttack();
  e.Step(kDt);
  weapon->UpdateAttack();
  EXPECT_EQ(anim->TriggerCount("Counter"), before + 1);
  SetAp(300);
  ASSERT_TRUE(StepUntil([&] {
    // StepUntil only steps the engine; without this call the weapon would not fire its second
    // shot.
    weapon->UpdateAttack();
    return counterShots.size() == 2;
  }));
  EXPECT_EQ(anim->TriggerCount("Counter"), before + 1);
}

TEST_F(PickUpWeaponTest, TwoLaserCountsKeepTheLaserAboutTwoSeconds) {
  engine::GameObject* laserTemplate = e.CreateTemplate("Laser");
  laserTemplate->AddComponent<game::LaserBoneController>();
  Give(MakeConfig("W_PickUpLaser", "PickUpLaserWeapon", laserTemplate), 2);
  weapon->StartAttack();
  auto* laserWeapon = dynamic_cast<game::PickUpLaserWeapon*>(weapon.get());
  ASSERT_NE(laserWeapon, nullptr);
  // The laser is fetched while it is firing, so that its spawned flag can be read after the weapon
  // has ended.
  game::LaserBoneController* laser = laserWeapon->laser.get();
  ASSERT_NE(laser, nullptr);
  EXPECT_EQ(laser->dmgBase, player->GetBaseDmg(game::DmgType::Counter));
  // Each count buys one second. The tolerance of three frames, 0.05 s, is smaller than the 0.1 s
  // grace, so a grace added on top of the two seconds would fail here.
  EXPECT_NEAR(RunUntilEnded(), 2.0f, 3 * kDt);
  EXPECT_FALSE(laser->isSpawned);
}

TEST_F(PickUpWeaponTest, WithNoEnemyTheAirDropLandsAboveThePlayerOncePerCount) {
  dropConfig = std::make_unique<game::AirDropConfig>();
  // Five seconds is far longer than the run of about half a second, so both drops can still be
  // found and counted at the end.
  dropConfig->lifetime = 5;
  engine::GameObject* dropTemplate = e.CreateTemplate("AirDrop");
  auto* dropTmpl = dropTemplate->AddComponent<game::AirDropController>();
  dropTmpl->config = dropConfig.get();
  game::WeaponConfig* config = Give(MakeConfig("W_PickUpAirDrop", "PickUpAirDropWeapon", dropTemplate), 2);
  weapon->StartAttack();
  const Vector3 above = player->transform().position() + Vector3{0, 15, 0};
  const float total = RunUntilEnded();
  const auto drops = e.FindObjectsOfType<game::AirDropController>();
  ASSERT_EQ(drops.size(), 2u);
  for (auto* d : drops) {
    EXPECT_TRUE(engine::Approximately(d->transform().position(), above, 1e-3f));
    // Without a parent the drops stay where they are when the player moves on.
    EXPECT_EQ(d->transform().parent(), nullptr);
    EXPECT_EQ(d->ownerEntity.get(), player);
  }
  // Two drops 0.2 s apart, then the 0.1 s grace.
  EXPECT_NEAR(total, 0.2f + 0.2f + 0.1f, 2 * kDt);
  EXPECT_FALSE(field->HasPickUp(config));
}

// The road of one pick-up: the field takes it in, the press ends absorbing,
// and the attack runs its weapon until its count is spent.
TEST_F(PickUpWeaponTest, APlayerAbsorbsAPickUpAndFiresItsWeapon) {
  engine::GameObject* prefab = e.content().Load<engine::GameObject>("Assets/Prefabs/Combat/PickUpBullet.prefab");
  ASSERT_NE(prefab, nullptr);
  auto* pickUp = prefab->GetComponent<game::AbsorbablePickup>();
  const auto* config = static_cast<const game::HotfixSO*>(pickUp->pickUpWeapon.get());
  // Absorbing starts with a lift, so this has to come before the pick-up is placed in the field.
  TapAndLift(Centre());
  ASSERT_TRUE(player->IsAbsorbing());
  e.pools().Get("Misc").Spawn(*prefab, FieldCentre(), engine::Quaternion::identity());
  ASSERT_TRUE(StepUntil([&] { return field->HasPickUp(config); }, 60));
  Steps(30);
  // Cleared before the press, so that the final count holds only the shots of this attack.
  counterShots.clear();
  Press(Centre());
  e.Step(kDt);
  ASSERT_TRUE(StepUntil([&] { return !counterShots.empty(); }, 30));
  // The single count is already spent when its shot is seen, yet the attack goes on for a while.
  // Waiting for its end shows that no second shot follows.
  EXPECT_FALSE(field->HasPickUp(config));
  ASSERT_TRUE(StepUntil([&] { return !attack->IsCounterShooting(); }, 120));
  EXPECT_EQ(counterShots.size(), 1u);
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

}  // namespace
}  // namespace combat_test
