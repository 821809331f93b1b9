// The life of one bullet: its hits and their damage, glancing off, the
// damage interval of a piercing bullet, level bounds, lifetime and addons,
// the owner and wave rules, absorption and screen-edge bounces.
#include "combat/bullet_controller.h"

#include <gtest/gtest.h>

#include <cmath>

#include "combat/absorbable.h"
#include "engine/animator.h"
#include "core/msg_type.h"
#include "core/prd.h"
#include "tests/combat/bullet_fixture.h"

namespace bullet_test {
namespace {

using game::EBulletDespawnType;

}  // namespace
ENGINE_DEFINE_CLASS(TargetEntity, "BulletTestTarget") {}
namespace {

TEST(BulletFlagsTest, DespawnAllIsFifteenAndCoversTheFirstFourOnly) {
  EXPECT_EQ(static_cast<int>(EBulletDespawnType::All), 15);
  const struct {
    EBulletDespawnType flag;
    bool inAll;
    bool inDefault;
  } rows[] = {
      {EBulletDespawnType::OnOwnerDeath, true, false},
      {EBulletDespawnType::OnWaveClear, true, true},
      {EBulletDespawnType::OnOwnerChangePhase, true, false},
      {EBulletDespawnType::OnHitLevelBound, true, true},
      {EBulletDespawnType::NotDespawnOnHitTarget, false, false},
      {EBulletDespawnType::OnAmountZero, false, false},
  };
  game::BulletConfig defaults;
  EXPECT_EQ(static_cast<int>(defaults.despawnType), 10);
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.flag));
    EXPECT_EQ(game::HasFlag(EBulletDespawnType::All, row.flag), row.inAll);
    EXPECT_EQ(game::HasFlag(defaults.despawnType, row.flag), row.inDefault);
  }
}

// One hit of a player bullet on a fresh target straight above its shot
// point, dealt in the bullet's first frame. Each row has its own player, so
// its critical roll is the first of its key (which always succeeds when the
// chance is in the table; a rate of 0 never rolls).
TEST_F(BulletFixture, DamageOfOneHit) {
  struct Row {
    const char* what;
    int base;
    float dmgMulti;
    float ratio;
    float amount;
    int critRate;
    int critDmgMulti;
    int dmg;  // 0: glances off
    bool crit;
  };
  const Row rows[] = {
      {"plain", 10, 1, 1, 1, 0, 200, 10, false},
      {"critical x2", 10, 1, 1, 1, 50, 200, 20, true},
      {"tiny amount still 1", 10, 1, 1, 0.04f, 0, 200, 1, false},
      {"amount halves to even", 5, 1, 1, 0.5f, 0, 200, 2, false},
      {"both roundings", 3, 1.5f, 1.5f, 1, 0, 200, 6, false},  // nearest(1.5 x 4) not nearest(6.75)
      {"amount above 1", 3, 1, 1, 2.5f, 0, 200, 8, false},
      {"critical in integers", 3, 1, 1, 1, 50, 150, 4, true},  // 450 / 100 = 4.5 -> 4
      {"ratio 0 glances", 10, 1, 0, 1, 50, 200, 0, true},
  };
  game::BulletConfig* config = NewConfig();
  config->startSpeed = 30;  // the ray of the first frame reaches the target
  game::BulletController* prefab = NewBullet(config);
  int i = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const float x = 3.f * static_cast<float>(i++);
    game::PlayerController* player = NewPlayer({x, -6, 0}, row.base);
    player->gameObject().SetName("Shooter" + std::to_string(i));
    player->critRate.BaseValue(row.critRate);
    player->critDmgMulti.BaseValue(row.critDmgMulti);
    config->dmgMulti = row.dmgMulti;
    TargetEntity* target = NewTarget({x, 1, 0});
    target->health->normalBulletDmgRatio.BaseValue(row.ratio);
    int hitEvents = 0;
    player->OnHitTarget.Event.Add([&hitEvents](const game::DynamicArgs&) { ++hitEvents; });
    e.Step(kDt);  // the target's spawn steps
    const int hp = target->health->CurrHp();

    const float side = row.dmg == 0 ? 0.3f : 0.f;  // off centre: a slanted normal
    game::BulletController* b = prefab->ShootSingle(Point({x + side, 0, 0}), {0, 1, 0}, player, nullptr, row.amount);
    ASSERT_NE(b, nullptr);
    b->Init();
    const Vector3 start = b->transform().position();
    e.Step(kDt);

    EXPECT_TRUE(game::Probability::objProb().count("Shooter" + std::to_string(i) + "_Crit_") == (row.critRate > 0))
        << "the roll is made before the damage is known";
    if (row.dmg == 0) {
      EXPECT_TRUE(target->hurts.empty());
      EXPECT_EQ(hitEvents, 0);
      EXPECT_EQ(target->health->CurrHp(), hp);
      EXPECT_TRUE(b->isSpawned) << "a glancing bullet stays alive";
      EXPECT_FLOAT_EQ(b->CurrSpeed(), 15);
      // Mirrored about the unit normal from the target to the bullet.
      const Vector3 n = (start - Vector3{x, 1, 0}).normalized();
      const Vector3 d{0, 1, 0};
      const Vector3 expected = (d - n * (2 * Vector3::Dot(n, d))).normalized();
      EXPECT_NEAR(b->Dir().x, expected.x, 1e-5f);
      EXPECT_NEAR(b->Dir().y, expected.y, 1e-5f);
      ASSERT_EQ(b->reflectIgnoreList.size(), 1u);
      EXPECT_EQ(b->reflectIgnoreList[0].get(), target->health);
      EXPECT_FALSE(b->CheckHitTarget(target->GetComponent<engine::Collider2D>()));
      EXPECT_TRUE(Logged("hit ignore list: Target"));
      b->Despawn();
      continue;
    }
    ASSERT_EQ(target->hurts.size(), 1u);
    const game::HurtInfo& info = target->hurts[0];
    EXPECT_EQ(info.dmg, row.dmg);
    EXPECT_EQ(info.isCrit, row.crit);
    EXPECT_EQ(info.dmgType, game::DmgType::Normal);
    EXPECT_FLOAT_EQ(info.amount, row.amount);
    EXPECT_EQ(info.dmgSource.get(), b);
    EXPECT_EQ(target->health->CurrHp(), hp - row.dmg);
    EXPECT_EQ(hitEvents, 1);
    EXPECT_EQ(target->tweens, 1);
    EXPECT_FALSE(b->isSpawned) << "a plain bullet despawns on its hit";
    EXPECT_EQ(b->transform().position(), start) << "the first frame moves by zero";
  }
}

TEST_F(BulletFixture, BulletWithoutOwnerDealsItsOwnDamageAndCounterBulletsIgnoreTheRatio) {
  game::BulletConfig* config = NewConfig();
  config->startSpeed = 30;
  config->type = game::EBulletType::Counter;
  game::BulletController* prefab = NewBullet(config);
  TargetEntity* target = NewTarget({0, 1, 0});
  target->health->normalBulletDmgRatio.BaseValue(0);
  e.Step(kDt);
  game::BulletController* b = prefab->ShootSingle(Point({0, 0, 0}), {0, 1, 0}, nullptr, nullptr, 1);
  b->Damage(7);
  b->Init();
  e.Step(kDt);
  ASSERT_EQ(target->hurts.size(), 1u);
  EXPECT_EQ(target->hurts[0].dmg, 7);
}

// A bullet that stays in a target (no speed, NotDespawnOnHitTarget): its ray
// meets the target every frame, and it hurts it once per damage interval.
TEST_F(BulletFixture, PiercingBulletHurtsOncePerDamageInterval) {
  game::BulletConfig* config = NewConfig();
  config->despawnType = EBulletDespawnType::NotDespawnOnHitTarget;
  config->lifetime = 100;
  game::BulletController* prefab = NewBullet(config);
  TargetEntity* target = NewTarget({0, 0, 0});
  e.Step(kDt);
  game::BulletController* b = prefab->ShootSingle(Point({0, 0, 0}), {0, 1, 0}, nullptr, nullptr, 1);
  b->Init();
  Steps(9);  // hits at frames 0, 4 and 8 (0.1 s rounded up to 4 frames of 1/32 s)
  EXPECT_EQ(target->hurts.size(), 3u);
  EXPECT_TRUE(b->isSpawned);
}

TEST_F(BulletFixture, AmountZeroKeepsTheBulletUntilItsAmountIsSpent) {
  game::BulletConfig* config = NewConfig();
  config->despawnType = EBulletDespawnType::OnAmountZero;
  config->startSpeed = 30;
  game::BulletController* prefab = NewBullet(config);
  TargetEntity* target = NewTarget({0, 1, 0});
  e.Step(kDt);
  game::BulletController* b = prefab->ShootSingle(Point({0, 0, 0}), {0, 1, 0}, nullptr, nullptr, 1);
  b->Init();
  b->HitTarget(target->GetComponent<engine::Collider2D>());
  EXPECT_TRUE(b->isSpawned) << "amount 1 is above 0.1";
  b->BulletAmount(0.1f);
  b->damageInterval = 0;
  b->HitTarget(target->GetComponent<engine::Collider2D>());
  EXPECT_FALSE(b->isSpawned);
}

// Level bounds: an enemy bullet flying down through the top bound stays;
// any other crossing disables the collider and despawns the bullet 1 s later.
TEST_F(BulletFixture, LevelBoundsLetEnemyBulletsInThroughTheTopOnly) {
  game::BulletConfig* config = NewConfig();
  config->lifetime = 100;
  game::BulletController* prefab = NewBullet(config);
  game::EnemyController* enemy = NewEnemy({20, 20, 0});
  game::PlayerController* player = NewPlayer({-20, -20, 0});
  const struct {
    const char* what;
    bool enemyOwner;
    float boundY;
    Vector3 dir;
    bool survives;
  } rows[] = {
      {"enemy bullet in through the top", true, 5, {0, -1, 0}, true},
      {"enemy bullet out through the top", true, 5, {0, 1, 0}, false},
      {"enemy bullet through the bottom", true, -5, {0, -1, 0}, false},
      {"player bullet through the top", false, 5, {0, -1, 0}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    engine::GameObject* bound = e.CreateGameObject("Bound");
    bound->SetTag("LevelBounds");
    bound->transform().SetPosition({0, row.boundY, 0});
    auto* box = bound->AddComponent<engine::BoxCollider2D>();
    box->size = {30, 1};
    game::Entity* owner = row.enemyOwner ? static_cast<game::Entity*>(enemy) : player;
    game::BulletController* b = prefab->ShootSingle(Point({0, row.boundY, 0}), row.dir, owner, nullptr, 1);
    b->Init();
    Steps(2);
    EXPECT_EQ(b->Col()->enabled(), row.survives);
    Steps(33);
    EXPECT_EQ(b->isSpawned, row.survives);
    if (b->isSpawned) b->Despawn();
    e.Destroy(bound);
    e.Step(kDt);
  }
}

TEST_F(BulletFixture, LifeOverRaisesItsEventFiresTheAddonAndLeavesTheDisappearEffect) {
  engine::GameObject* fx = e.CreateTemplate("Poof");
  fx->AddComponent<engine::Animator>();  // a mark to find it by
  engine::GameObject* second = e.CreateTemplate("Second");
  second->AddComponent<game::RecyclableDamager>();
  game::BulletConfig* config = NewConfig();
  config->lifetime = 0.25f;
  config->startSpeed = 4;
  config->onDisappearFx = fx;
  config->damagerAddon.damager = second;
  config->damagerAddon.eventType = game::EBulletEvent::Lifeover;
  game::BulletController* prefab = NewBullet(config);
  game::BulletController* b = prefab->ShootSingle(Point({0, 0, 0}), {1, 0, 0}, nullptr, nullptr, 1);
  b->Init();
  int lifeovers = 0, despawns = 0;
  b->OnLifeoverEvent().Add([&] { ++lifeovers; });
  b->OnDespawnEvent().Add([&] { ++despawns; });
  Steps(7);
  EXPECT_TRUE(b->isSpawned);
  EXPECT_EQ(lifeovers, 0);
  e.Step(kDt);  // 8 frames of 1/32 s: 0.25
  EXPECT_FALSE(b->isSpawned);
  EXPECT_EQ(lifeovers, 1);
  EXPECT_EQ(despawns, 1);
  // It vanished after 6 moves of 4/32 (none in the first frame).
  const float x = 6 * 4.f / 32.f;
  int poofs = 0, seconds = 0;
  for (engine::Animator* mark : e.FindObjectsOfType<engine::Animator>()) {
    ++poofs;
    EXPECT_NEAR(mark->transform().position().x, x, 1e-5f);
  }
  for (game::RecyclableDamager* d : e.FindObjectsOfType<game::RecyclableDamager>()) {
    if (dynamic_cast<game::BulletController*>(d)) continue;
    ++seconds;
    EXPECT_NEAR(d->transform().position().x, x, 1e-5f);
  }
  EXPECT_EQ(poofs, 1);
  EXPECT_EQ(seconds, 1);
}

// With the default flags a bullet vanishes when its owner is gone and the
// wave is clear, but not when the owner is gone while the wave goes on;
// OnOwnerDeath needs only the owner gone.
TEST_F(BulletFixture, OwnerAndWaveRules) {
  game::BulletConfig* waveRule = NewConfig();
  waveRule->lifetime = 100;
  game::BulletConfig* deathRule = NewConfig();
  deathRule->lifetime = 100;
  deathRule->despawnType = EBulletDespawnType::OnOwnerDeath;
  game::BulletController* wavePrefab = NewBullet(waveRule, "WaveRule");
  game::BulletController* deathPrefab = NewBullet(deathRule, "DeathRule");
  game::EnemyController* enemy = NewEnemy({20, 20, 0});
  e.Step(kDt);
  game::BulletController* a = wavePrefab->ShootSingle(Point({0, 0, 0}), {0, 1, 0}, enemy, nullptr, 1);
  game::BulletController* b = deathPrefab->ShootSingle(Point({2, 0, 0}), {0, 1, 0}, enemy, nullptr, 1);
  spawner->enemyNum = 5;  // the wave goes on
  Steps(2);
  EXPECT_TRUE(a->isSpawned);
  EXPECT_TRUE(b->isSpawned);
  enemy->gameObject().SetActive(false);
  Steps(2);
  EXPECT_TRUE(a->isSpawned) << "the owner died, but the wave is not clear";
  EXPECT_FALSE(b->isSpawned);
  spawner->enemyNum = 0;
  spawner->currWaveAliveList.clear();
  Steps(1);
  EXPECT_FALSE(a->isSpawned);
}

TEST_F(BulletFixture, AbsorbedBulletStopsOnTheFirstMessageAndDespawnsOnTheSecond) {
  game::BulletConfig* config = NewConfig();
  config->startSpeed = 5;
  game::BulletController* prefab = NewBullet(config);
  prefab->gameObject().AddComponent<game::Absorbable>();
  game::BulletController* b = prefab->ShootSingle(Point({0, 0, 0}), {0, 1, 0}, nullptr, nullptr, 1);
  game::BulletController* other = prefab->ShootSingle(Point({3, 0, 0}), {0, 1, 0}, nullptr, nullptr, 1);
  auto* absorbable = b->GetComponent<game::Absorbable>();
  e.events().Broadcast<game::Absorbable*, engine::GameObject*>(game::MsgType::BeAbsorbedBegin, absorbable, nullptr);
  EXPECT_FALSE(b->enabled());
  EXPECT_TRUE(other->enabled()) << "messages about other objects are ignored";
  const Vector3 before = b->transform().position();
  Steps(3);
  EXPECT_EQ(b->transform().position(), before) << "no frames while absorbed";
  e.events().Broadcast<game::Absorbable*, engine::GameObject*>(game::MsgType::BeAbsorbedEnd, absorbable, nullptr);
  EXPECT_FALSE(b->isSpawned);
  EXPECT_TRUE(b->enabled());
  EXPECT_TRUE(other->isSpawned);
}

// reflectBoundH (0, 1): at the left edge a bullet moving left bounces to
// the right; one moving right there is left alone.
TEST_F(BulletFixture, ScreenEdgeBounceTurnsOnlyBulletsMovingOutward) {
  game::BulletConfig* config = NewConfig();
  config->reflectBoundH = {0, 1};
  game::BulletController* prefab = NewBullet(config);
  const Vector3 edge = cam->ViewportToWorldPoint({0, 0.5f, 17});
  const struct {
    Vector3 dir;
    Vector3 expected;
  } rows[] = {
      {{-1, 0, 0}, {1, 0, 0}},
      {{1, 0, 0}, {1, 0, 0}},
      {{-0.6f, 0.8f, 0}, {0.6f, 0.8f, 0}},
  };
  for (const auto& row : rows) {
    game::BulletController* b = prefab->ShootSingle(Point({edge.x - 0.01f, 0, 0}), row.dir, nullptr, nullptr, 1);
    b->Init();
    b->CheckReflectBound();
    EXPECT_NEAR(b->Dir().x, row.expected.x, 1e-3f);
    EXPECT_NEAR(b->Dir().y, row.expected.y, 1e-3f);
    b->Despawn();
  }
  EXPECT_TRUE(Logged("reflect from"));
}

TEST_F(BulletFixture, TrackingTurnsAtMostMaxRotateSpeed) {
  game::BulletConfig* config = NewConfig();
  config->maxRotateSpeed = 32;  // one degree a frame
  config->lifetime = 100;
  game::BulletController* prefab = NewBullet(config);
  TargetEntity* target = NewTarget({5, 0, 0});
  game::BulletController* b = prefab->ShootSingle(Point({0, 0, 0}), {0, 1, 0}, nullptr, target->health, 1);
  b->Init();
  EXPECT_TRUE(b->isTracking);
  e.Step(kDt);
  EXPECT_NEAR(std::atan2(b->Dir().y, b->Dir().x) * engine::mathf::Rad2Deg, 89, 1e-3f);  // clockwise toward +x
  e.Destroy(&target->gameObject());
  e.Step(kDt);
  e.Step(kDt);
  EXPECT_NEAR(b->trackingPosition.x, 5, 1e-5f) << "the last known position stays the goal";
}

}  // namespace
}  // namespace bullet_test
