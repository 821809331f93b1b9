// The damager base: firing a copy from a template, the damage interval of
// one pooled life, and the second damager of a bullet or an air drop.
#include "combat/damager.h"

#include <gtest/gtest.h>

#include "tests/combat/bullet_fixture.h"

namespace bullet_test {
namespace {

struct DamagerTest : BulletFixture {
  engine::GameObject* prefab = e.CreateTemplate("Damager");
  game::RecyclableDamager* damagerTemplate = prefab->AddComponent<game::RecyclableDamager>();
  const std::vector<game::TypedVariable> noVars;
};

TEST_F(DamagerTest, ShootSpawnsACopyAtThePointWithoutRotation) {
  engine::Transform* point = Point({1, 2, 0});
  point->SetRotation(engine::Quaternion::Euler(0, 0, 45));
  game::RecyclableDamager* copy = damagerTemplate->Shoot(point, nullptr, noVars);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, damagerTemplate);
  EXPECT_TRUE(misc->IsSpawned(copy->gameObject()));
  EXPECT_EQ(copy->transform().position(), (Vector3{1, 2, 0}));
  EXPECT_NEAR(copy->transform().eulerAngles().z, 0, 1e-4f);
  EXPECT_TRUE(copy->isSpawned);
}

// One target in constant contact, checked every frame: allowed at the first
// check, then whenever its timer has reached the interval (restarting at 0,
// so the period is the interval rounded up to whole frames). A second target
// keeps its own timer; interval 0 allows every check; none never counts.
TEST_F(DamagerTest, HurtsOneHealthAtMostOncePerInterval) {
  TargetEntity* a = NewTarget({5, 5, 0});
  TargetEntity* b = NewTarget({-5, 5, 0});
  struct Row {
    float interval;
    std::vector<int> allowedFrames;  // of frames 0..8, target a
  };
  const Row rows[] = {
      {0.1f, {0, 4, 8}},  // 3 frames of 1/32 s are 0.09375, 4 are 0.125
      {0.125f, {0, 4, 8}},
      {0.f, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {10.f, {0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.interval);
    game::RecyclableDamager* d = damagerTemplate->Shoot(nullptr, nullptr, noVars);
    ASSERT_NE(d, nullptr);
    d->damageInterval = row.interval;  // the pool hands back the same copy
    std::vector<int> allowed;
    for (int frame = 0; frame <= 8; ++frame) {
      if (d->CheckDamageInterval(a->health)) allowed.push_back(frame);
      if (frame == 2) {
        EXPECT_TRUE(d->CheckDamageInterval(b->health)) << "a new target is always allowed";
      }
      e.Step(kDt);
    }
    EXPECT_EQ(allowed, row.allowedFrames);
    EXPECT_FALSE(d->CheckDamageInterval(nullptr));
    d->Despawn();
  }
}

TEST_F(DamagerTest, AnewLifeForgetsItsTargetsAndATargetComingBackLateIsHurtAtOnce) {
  TargetEntity* a = NewTarget({5, 5, 0});
  damagerTemplate->damageInterval = 0.1f;
  game::RecyclableDamager* d = damagerTemplate->Shoot(nullptr, nullptr, noVars);
  ASSERT_TRUE(d->CheckDamageInterval(a->health));
  EXPECT_FALSE(d->CheckDamageInterval(a->health));
  Steps(4);  // away, the timer keeps growing
  EXPECT_TRUE(d->damagedHealthList.empty()) << "a target whose interval is over is forgotten, so the lists stay short";
  EXPECT_TRUE(d->CheckDamageInterval(a->health));
  EXPECT_FALSE(d->CheckDamageInterval(a->health));
  d->Despawn();
  game::RecyclableDamager* again = damagerTemplate->Shoot(nullptr, nullptr, noVars);
  ASSERT_EQ(again, d) << "the pool hands the same copy back";
  EXPECT_TRUE(again->damagedHealthList.empty());
  EXPECT_TRUE(again->CheckDamageInterval(a->health));
}

// A crowd larger than the room kept in the damager itself: every target is
// still known until its interval is over, and the ones met earlier are
// forgotten first, back within that room.
TEST_F(DamagerTest, ACrowdOfTargetsIsRememberedBeyondTheRoomInsideTheDamager) {
  damagerTemplate->damageInterval = 0.1f;
  game::RecyclableDamager* d = damagerTemplate->Shoot(nullptr, nullptr, noVars);
  const size_t early = game::RecyclableDamager::DamagedTargets::kInline + 3, late = 5;
  std::vector<TargetEntity*> targets;
  for (size_t i = 0; i < early + late; ++i) targets.push_back(NewTarget({static_cast<float>(i), 5, 0}));
  for (size_t i = 0; i < early; ++i) ASSERT_TRUE(d->CheckDamageInterval(targets[i]->health)) << i;
  Steps(2);
  for (size_t i = early; i < early + late; ++i) ASSERT_TRUE(d->CheckDamageInterval(targets[i]->health)) << i;
  EXPECT_EQ(d->damagedHealthList.size(), early + late);
  for (TargetEntity* t : targets) EXPECT_FALSE(d->CheckDamageInterval(t->health));
  Steps(2);  // four frames for the early ones: their interval is over
  EXPECT_EQ(d->damagedHealthList.size(), late);
  EXPECT_FALSE(d->CheckDamageInterval(targets.back()->health));
  EXPECT_TRUE(d->CheckDamageInterval(targets.front()->health));
  Steps(4);
  EXPECT_TRUE(d->damagedHealthList.empty());
  for (TargetEntity* t : targets) EXPECT_TRUE(d->CheckDamageInterval(t->health));
  EXPECT_EQ(d->damagedHealthList.size(), early + late);
}

TEST_F(DamagerTest, AddonFiresItsDamagerOrNothing) {
  engine::Transform* point = Point({2, 3, 0});
  game::DamagerAddon addon;
  EXPECT_EQ(addon.Shoot(point, nullptr), nullptr) << "no damager";

  engine::GameObject* plain = e.CreateTemplate("Plain");
  plain->AddComponent<game::Health>();
  addon.damager = plain;
  EXPECT_EQ(addon.Shoot(point, nullptr), nullptr) << "a pooled object that is no damager";
  EXPECT_EQ(misc->SpawnedCount(), 0u);

  addon.damager = prefab;
  game::RecyclableMainbody* fired = addon.Shoot(point, nullptr);
  ASSERT_NE(fired, nullptr);
  EXPECT_EQ(fired->transform().position(), (Vector3{2, 3, 0}));

  // A bullet flies up in world space, with no target, so it does not home.
  game::BulletConfig* config = NewConfig();
  config->bulletStyle.angleRange = {0, 0};
  game::BulletController* bulletTemplate = NewBullet(config);
  addon.damager = &bulletTemplate->gameObject();
  auto* bullet = dynamic_cast<game::BulletController*>(addon.Shoot(point, nullptr));
  ASSERT_NE(bullet, nullptr);
  EXPECT_EQ(bullet->Dir(), (Vector3{0, 1, 0}));
  EXPECT_FALSE(bullet->isTracking);
  EXPECT_EQ(bullet->BulletAmount(), 1.f);
}

}  // namespace
}  // namespace bullet_test
