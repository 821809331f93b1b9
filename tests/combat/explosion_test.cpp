// Explosions, bombs and black holes: the time window, the damage by
// distance, the start effects, the bomb's warning and the black hole's pull.
#include "combat/explosion.h"

#include <gtest/gtest.h>

#include <memory>

#include "combat/black_hole.h"
#include "combat/bomb.h"
#include "enemies/enemy_controller.h"
#include "engine/material.h"
#include "engine/renderer.h"
#include "stage/shock_wave.h"
#include "stats/buff_controller.h"
#include "tests/combat/toolbox_fixture.h"

namespace combat_test {
namespace {

using engine::Vector3;
using game::ExplosionConfig;
using game::ExplosionController;

// Tests fill cfg in, build a template from it and fire that from point. The templates only point
// at cfg, which the fixture owns, so a later change to cfg also reaches templates that already
// exist.
struct ExplosionTest : ToolboxFixture {
  std::unique_ptr<ExplosionConfig> cfg = std::make_unique<ExplosionConfig>();
  engine::GameObject* point = e.CreateGameObject("ShootPoint");
  TestEntity* shooter = e.CreateGameObject("Shooter")->AddComponent<TestEntity>();
  game::PostEffect* shockwave = nullptr;

  ExplosionTest() {
    cfg->targetLayer = engine::LayerMask::Layer(game::GameLayers::Enemy);
    engine::GameObject* fxObject = e.CreateGameObject("Shockwave");
    shockwave = fxObject->AddComponent<game::PostEffect>();
    shockwave->SetMatInstance(std::make_unique<engine::Material>());
    // Switched off at the start, so that enabled() can later serve as the sign that a shock wave
    // has begun.
    shockwave->SetEnabled(false);
    camCtrl->shockwave = shockwave;
  }

  // T picks the controller class, so bombs and black holes get the same setup. The name keeps
  // templates apart when one test makes several.
  template <class T = ExplosionController>
  T* Template(const char* name = "Explosion") {
    engine::GameObject* t = e.CreateTemplate(name);
    T* x = t->AddComponent<T>();
    x->config = cfg.get();
    return x;
  }
  // The cast holds because the shot is an instance of the template it came from. A null by falls
  // back to shooter, so a shot without an owner has to call Shoot directly.
  template <class T = ExplosionController>
  T* Fire(T* tmpl, game::Entity* by = nullptr) {
    return static_cast<T*>(tmpl->Shoot(&point->transform(), by ? by : shooter, std::vector<game::TypedVariable>{}));
  }
};

TEST_F(ExplosionTest, TheDefaultExplosionOpensDamagesAndDespawnsInItsFirstFrame) {
  game::Health* target = MakeTarget({1, 0, 0});
  Steps(1);
  ExplosionController* live = Fire(Template());
  ASSERT_NE(live, nullptr);
  EXPECT_TRUE(live->isSpawned);
  // Shoot has already set the damage base here, before the first frame runs.
  EXPECT_EQ(live->dmgBase, 10);
  e.Step(kDt);
  EXPECT_EQ(Lost(target), 10);
  EXPECT_FALSE(live->isSpawned);
  EXPECT_FALSE(live->gameObject().activeSelf());
}

// The curve is constant, so the distance plays no part. A base of 10 gives 2.5 and 3.5 for the
// first two cases. Rounding halves up would turn 2.5 into 3, while rounding to even gives 2 and 4.
TEST_F(ExplosionTest, DamageFallsWithTheDecayAndRoundsHalvesToEven) {
  struct Case {
    float decay;
    Vector3 at;
    int32_t expected;
  } cases[] = {
      {0.25f, {0, 0, 0}, 2},   // nearest(2.5)
      {0.35f, {0.5f, 0, 0}, 4},  // nearest(3.5)
      {1, {2, 0, 0}, 10},
  };
  for (const Case& c : cases) {
    cfg->decayCurve = engine::AnimationCurve::Constant(0, 1, c.decay);
    game::Health* target = MakeTarget(c.at);
    Steps(1);
    Fire(Template());
    e.Step(kDt);
    EXPECT_EQ(Lost(target), c.expected) << "decay " << c.decay;
    // The old target goes before the next case, so each blast finds only its own.
    e.Destroy(&target->gameObject());
    Steps(1);
  }
}

// The inner target reaches 0.5 around x = 0.4 and so covers the blast's centre. Its distance
// counts as 0, where the curve is 1, and it takes the full 10. Measuring to its own centre would
// land further down the curve.
TEST_F(ExplosionTest, ATargetReachingTheCentreTakesTheCentreDamage) {
  cfg->decayCurve = engine::AnimationCurve::Linear(0, 1, 1, 0.5f);
  game::Health* inside = MakeTarget({0.4f, 0, 0}, game::GameLayers::Enemy, 1000, 0.5f);
  game::Health* outside = MakeTarget({0, 5, 0});
  Steps(1);
  Fire(Template());
  e.Step(kDt);
  EXPECT_EQ(Lost(inside), 10);
  EXPECT_EQ(Lost(outside), 0);
}

TEST_F(ExplosionTest, TheWindowHurtsEachTargetOncePerInterval) {
  cfg->lifetime = 1;
  cfg->dmgInterval = 0.1f;
  cfg->knockBack = 2;
  game::Health* target = MakeTarget({1, 0, 0});
  Steps(1);
  ExplosionController* live = Fire(Template());
  int hits = 0;
  // 70 frames outlast the one second of lifetime (60 frames), so the loop normally ends with the
  // despawn and the limit only stops a blast that never closes.
  for (int i = 0; i < 70 && live->isSpawned; ++i) {
    const int32_t before = Lost(target);
    e.Step(kDt);
    if (Lost(target) > before) ++hits;
  }
  EXPECT_FALSE(live->isSpawned);
  // The timer restarts at 0, so the real period is 7 frames.
  EXPECT_GE(hits, 9);
  // With the first hit in frame 1 and a period of 7, the hits fall on frames 1, 8, 15 and so on up
  // to 57, which makes 9 in 60 frames. The tenth is leeway.
  EXPECT_LE(hits, 10);
  ASSERT_FALSE(EntityOf(target)->pushes.empty());
  // The target stands to the right of the blast, so the push away from it points along positive x
  // with the configured strength of 2.
  EXPECT_NEAR(EntityOf(target)->pushes[0].x, 2, 1e-4f);
}

TEST_F(ExplosionTest, WithoutItsEffectThereIsNoShakeAndNoShockWave) {
  cfg->cameraShakeAmount = 0.5f;
  cfg->useShockWave = true;
  Fire(Template());
  e.Step(kDt);
  EXPECT_FALSE(camCtrl->shakeTween.IsActive());
  EXPECT_FALSE(camCtrl->shockwaveTween.IsActive());
  EXPECT_FALSE(shockwave->enabled());

  // This template shares cfg with the quiet one, so the effect is the only difference between the
  // two shots.
  ExplosionController* withFx = Template("WithFx");
  withFx->explodeFx = e.CreateTemplate("Fx");
  Fire(withFx);
  e.Step(kDt);
  EXPECT_TRUE(camCtrl->shakeTween.IsActive());
  EXPECT_TRUE(shockwave->enabled());
}

// The kind of shooter decides the direction. The offset of 1 is applied inside Shoot, so the
// positions can be checked before any step. The lifetime of 1 keeps the shots alive for the
// movement check, as a default explosion is gone after one frame.
TEST_F(ExplosionTest, AnEnemyExplosionHeadsDownTheScreenAndThePlayersUp) {
  cfg->initOffset = 1;
  cfg->startSpeed = 6;
  cfg->lifetime = 1;
  ExplosionController* tmpl = Template();
  ExplosionController* enemyShot = Fire(tmpl);
  EXPECT_LT(enemyShot->transform().position().y, -0.9f);
  EXPECT_LT(enemyShot->dir.y, 0);
  // The player's: a PlayerController as the shooter.
  engine::GameObject* playerObject = e.CreateGameObject("Player");
  playerObject->AddComponent<game::Health>();
  playerObject->AddComponent<game::BuffController>();
  auto* player = playerObject->AddComponent<game::PlayerController>();
  ExplosionController* playerShot = Fire(tmpl, player);
  EXPECT_GT(playerShot->transform().position().y, 0.9f);
  const float y0 = playerShot->transform().position().y;
  e.Step(kDt);
  EXPECT_GT(playerShot->transform().position().y, y0);
}

// The first shot carries a shooter with a base of 40. If the pool handed that state on, the second
// shot would still have an owner and a damage base above 1.
TEST_F(ExplosionTest, APooledExplosionForgetsItsLastShooter) {
  ExplosionController* tmpl = Template();
  shooter->base = 40;
  ExplosionController* first = Fire(tmpl);
  e.Step(kDt);
  ASSERT_FALSE(first->isSpawned);
  // Fired again by an addon without an owner.
  auto* again = static_cast<ExplosionController*>(
      tmpl->Shoot(&point->transform(), nullptr, std::vector<game::TypedVariable>{}));
  // Both shots must be the same pooled object, otherwise the checks below would prove nothing
  // about leftovers.
  ASSERT_EQ(again, first);
  EXPECT_EQ(again->Owner(), nullptr);
  EXPECT_EQ(again->dmgBase, 1);
}

// --- Bombs ---

struct BombTest : ExplosionTest {
  game::BombController* bomb = nullptr;
  game::BombController* live = nullptr;
  engine::SpriteRenderer* area = nullptr;

  // Builds the template with its warning area as a child, then fires it at once. A test must
  // therefore place its target before calling this.
  void Make(float initialDelay) {
    cfg->initialDelay = initialDelay;
    cfg->radius = 2;
    bomb = Template<game::BombController>("Bomb");
    bomb->warningTime = 1;
    bomb->waringAreaRatio = 1;
    engine::GameObject* areaObject = e.CreateGameObject("Area", &bomb->transform());
    area = areaObject->AddComponent<engine::SpriteRenderer>();
    bomb->warningArea = area;
    live = Fire(bomb);
    // From here on area means the fired bomb's own renderer, because the template's copy does not
    // show what the live bomb does.
    area = live->warningArea.get();
  }
  // Frames until the target was hurt.
  int FramesToBlast(game::Health* target, bool* warned) {
    // Frames count from 1, and -1 means no damage within 200 frames, about 3.3 s. The warning
    // shows as an area with some size or a colour that has lost green. It is looked for before the
    // damage, so the frame of the blast counts too.
    for (int i = 1; i <= 200; ++i) {
      e.Step(kDt);
      if (area->transform().localScale().x > 0 || area->color.g < 0.99f) *warned = true;
      if (Lost(target) > 0) return i;
    }
    return -1;
  }
};

TEST_F(BombTest, WithNoInitialDelayItNeverWarnsAndExplodesAfterTheWarningTime) {
  game::Health* target = MakeTarget({1, 0, 0});
  Steps(1);
  Make(0);
  bool warned = false;
  const int frames = FramesToBlast(target, &warned);
  EXPECT_FALSE(warned);
  EXPECT_NEAR(frames * kDt, 1.0f, 2 * kDt);
}

TEST_F(BombTest, AnInitialDelayWarnsFromThenAndExplodesAfterBoth) {
  game::Health* target = MakeTarget({1, 0, 0});
  Steps(1);
  Make(0.5f);
  // 25 frames are 0.42 s, just short of the 0.5 s delay.
  Steps(25);  // 0.42 s: no warning yet
  EXPECT_EQ(area->transform().localScale().x, 0);
  bool warned = false;
  // The 25 frames already run are added back, so the total compares with delay plus warning time:
  // 0.5 + 1 = 1.5 s.
  const int frames = 25 + FramesToBlast(target, &warned);
  EXPECT_TRUE(warned);
  EXPECT_NEAR(frames * kDt, 1.5f, 2 * kDt);
}

// --- Black holes ---

struct BlackHoleTest : ExplosionTest {
  game::EnemyController* MakeEnemy(Vector3 at) {
    game::Health* h = MakeTarget(at);
    engine::GameObject* go = &h->gameObject();
    // The object sleeps while its parts are added and linked, so the enemy wakes with its hit
    // points already owned by it.
    go->SetActive(false);
    go->AddComponent<game::BuffController>();
    auto* enemy = go->AddComponent<game::EnemyController>();
    h->OwnerEntity(enemy);
    go->SetActive(true);
    return enemy;
  }
};

TEST_F(BlackHoleTest, ItPullsHoldsDamagesAtTheDespawnAndReleases) {
  cfg->lifetime = 0.5f;
  cfg->radius = 4;
  game::EnemyController* enemy = MakeEnemy({3, 0, 0});
  game::Health* target = enemy->GetHealth();
  Steps(1);
  auto* hole = Template<game::BlackHoleController>("BlackHole");
  hole->absorbSpd = 2;
  game::BlackHoleController* live = Fire(hole);
  // 10 frames are 0.17 s of the 0.5 s lifetime, so the hole is still open: the enemy is held and
  // drawn in but not yet hurt.
  Steps(10);
  EXPECT_FALSE(enemy->canBtMove);
  EXPECT_LT(enemy->transform().position().x, 3);
  EXPECT_EQ(Lost(target), 0);
  EXPECT_EQ(live->effectedEnemies.size(), 1u);
  ASSERT_TRUE(StepUntil([&] { return !live->isSpawned; }, 60));
  EXPECT_GT(Lost(target), 0);
  EXPECT_TRUE(enemy->canBtMove);
  EXPECT_TRUE(live->effectedEnemies.empty());
}

// The lifetime of 5 s cannot run out here, so the release has to come from the despawn itself. No
// step follows the Despawn call, which means the enemy must be free as soon as it returns.
TEST_F(BlackHoleTest, TakenBackEarlyItStillReleasesItsEnemies) {
  cfg->lifetime = 5;
  game::EnemyController* enemy = MakeEnemy({1, 0, 0});
  Steps(1);
  game::BlackHoleController* live = Fire(Template<game::BlackHoleController>("BlackHole"));
  Steps(3);
  ASSERT_FALSE(enemy->canBtMove);
  Misc().Despawn(live->gameObject());
  EXPECT_TRUE(enemy->canBtMove);
}

}  // namespace
}  // namespace combat_test
