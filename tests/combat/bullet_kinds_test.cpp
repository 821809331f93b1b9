// Counter, curve and wave bullets: piercing small enemies on an amount,
// re-targeting, arcs to a goal and side-to-side waves.
#include "combat/bullet_kinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/entity_rows.h"
#include "core/table_asset.h"
#include "tests/combat/bullet_fixture.h"

namespace bullet_test {
namespace {

using game::EBulletDespawnType;

// Offset of p from start to the left of dir (positive) or its right.
float LeftOf(Vector3 p, Vector3 start, Vector3 dir) {
  // This is dir turned a quarter turn counterclockwise: for up, (0, 1), it is (-1, 0), so a point
  // at x -1 gives +1. The result is in world units only if dir has length 1.
  const Vector3 side{-dir.y, dir.x, 0};
  return Vector3::Dot(p - start, side);
}

struct CounterTest : BulletFixture {
  // Enemies get plain pointers to rows of this table, so the fixture holds it for as long as they
  // may use them.
  std::shared_ptr<game::ExcelSO> table;
  game::BulletConfig* config = NewConfig();
  game::CounterBulletController* prefab = nullptr;

  CounterTest() {
    e.content().Mount(std::filesystem::path(GAME_DATA_DIR) / "base");
    table = e.content().Load<game::ExcelSO>("Assets/Data/EnemyPool.asset")->New();
    config->startSpeed = 32;  // one unit a frame
    // Long enough that a despawn in these tests comes from the spent amount and not from age.
    config->lifetime = 100;
    config->despawnType = EBulletDespawnType::OnAmountZero;
    config->type = game::EBulletType::Counter;
    prefab = NewBullet<game::CounterBulletController>(config);
  }
  // An enemy of the table's row id (1001 is a Popcorn, 1002 a Normal one).
  game::EnemyController* EnemyOfRow(int id, Vector3 at) {
    game::EnemyController* enemy = NewEnemy(at);
    // An id missing from the table leaves _entityData as NewEnemy made it, so tests have to use
    // ids that exist.
    for (const auto& row : table->Get<game::EnemyData>(0))
      if (row->id() == id) enemy->_entityData = row.get();
    enemy->entityId = id;
    return enemy;
  }
  int Hurt(game::EnemyController* enemy) { return enemy->health->maxHp.Value() - enemy->health->CurrHp(); }
};

// Amount 3, amountReduce 1: three small enemies in a row, 3 -> 2 -> 1 -> 0,
// and the bullet despawns after the third (0 is not above 0.1), each hit
// dealt with the amount before it.
TEST_F(CounterTest, PiercesSmallEnemiesUntilItsAmountIsSpent) {
  // The enemies stand 2 units apart with a radius of 0.5, so the bullet, of radius 0.1, touches
  // one at a time and the hits come in a known order.
  game::EnemyController* a = EnemyOfRow(1001, {0, 1, 0});
  game::EnemyController* b = EnemyOfRow(1001, {0, 3, 0});
  game::EnemyController* c = EnemyOfRow(1001, {0, 5, 0});
  game::EnemyController* d = EnemyOfRow(1001, {0, 7, 0});
  e.Step(kDt);
  game::BulletController* bullet = prefab->Shoot(Point({0, 0, 0}), {0, 1, 0}, nullptr, nullptr, 3);
  ASSERT_NE(bullet, nullptr);
  // Ten frames at one unit each would carry the bullet past the fourth enemy, so its full health
  // shows that the bullet was gone by then.
  Steps(10);
  EXPECT_EQ(Hurt(a), 3);
  EXPECT_EQ(Hurt(b), 2);
  EXPECT_EQ(Hurt(c), 1);
  EXPECT_EQ(Hurt(d), 0);
  EXPECT_FALSE(bullet->isSpawned);
}

TEST_F(CounterTest, ABiggerEnemyStopsItAtOnce) {
  game::EnemyController* big = EnemyOfRow(1002, {0, 1, 0});
  game::EnemyController* behind = EnemyOfRow(1001, {0, 3, 0});
  e.Step(kDt);
  game::BulletController* bullet = prefab->Shoot(Point({0, 0, 0}), {0, 1, 0}, nullptr, nullptr, 3);
  Steps(6);
  EXPECT_EQ(Hurt(big), 3);
  EXPECT_EQ(Hurt(behind), 0);
  EXPECT_FALSE(bullet->isSpawned);
  // One hit takes the whole amount here, not the single unit that a small enemy takes, though the
  // damage dealt is still the full 3.
  EXPECT_FLOAT_EQ(bullet->BulletAmount(), 0);
}

TEST_F(CounterTest, TurnsToARandomEnemyWhenItsTargetDies) {
  // A bullet that stands still hits nothing, so any change of target comes from the deaths below.
  config->startSpeed = 0;
  game::EnemyController* first = EnemyOfRow(1001, {0, 8, 0});
  game::EnemyController* second = EnemyOfRow(1001, {6, 8, 0});
  e.Step(kDt);
  // The list names the first enemy alone; the second has to be found by the bullet. As it is the
  // last one alive, the random choice has one possible result.
  const std::vector<game::Health*> targets{first->health};
  game::BulletController* bullet = prefab->Shoot(Point({0, 0, 0}), {0, 1, 0}, nullptr, &targets, 1);
  e.Step(kDt);
  EXPECT_EQ(bullet->trackingTarget.get(), first->health);
  first->health->Die(nullptr, nullptr);
  e.Step(kDt);
  EXPECT_EQ(bullet->trackingTarget.get(), second->health);
  // Read before the death, to compare with the position the bullet keeps once it has no target.
  const Vector3 last = second->transform().position();
  second->health->Die(nullptr, nullptr);
  e.Step(kDt);
  EXPECT_EQ(bullet->trackingTarget.get(), nullptr) << "none left";
  EXPECT_EQ(bullet->trackingPosition, last) << "it flies on toward the last known position";
}

struct CurveTest : BulletFixture {
  game::BulletConfig* config = NewConfig();
  game::CurveBulletController* prefab = NewBullet<game::CurveBulletController>(config);
};

TEST_F(CurveTest, SplitVolleyBowsPairsFurtherAndAlternatesSides) {
  config->bulletStyle.bulletNum = 4;
  prefab->arrange = game::CurveBulletController::EArrange::Split;
  prefab->peakDistanceRatio = 0.3f;
  prefab->Shoot(Point({1, 2, 0}), {0, 1, 0}, nullptr, nullptr, 1);
  // The checks below go by index, so they rely on the bullets being listed in the order they were
  // shot.
  std::vector<game::CurveBulletController*> live = LiveBullets<game::CurveBulletController>();
  ASSERT_EQ(live.size(), 4u);
  // Four bullets form two pairs. The first gets half of the 0.3 ratio and the second all of it, so
  // over 10 units the peaks are 1.5, -1.5, 3 and -3, positive being left.
  const float ratios[] = {0.15f, 0.15f, 0.3f, 0.3f};
  const float sides[] = {1, -1, 1, -1};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // No target: the goal is 10 units ahead of the shot point.
    EXPECT_NEAR(live[i]->endDistance, 10, 1e-4f);
    EXPECT_NEAR(live[i]->currPeakDistance, ratios[i] * 10 * sides[i], 1e-4f);
  }
}

TEST_F(CurveTest, ArrivesAtItsGoalBowedToOneSide) {
  // A half-sine bow: up to the peak and back to the line at the goal.
  prefab->curve = engine::AnimationCurve{};
  prefab->curve.AddKey({0, 0, 0, 0, 0});
  prefab->curve.AddKey({0.5f, 1, 0, 0, 0});
  prefab->curve.AddKey({1, 0, 0, 0, 0});
  prefab->arrange = game::CurveBulletController::EArrange::Left;
  config->startSpeed = 8;
  config->lifetime = 100;
  TargetEntity* goal = NewTarget({0, 10, 0});
  // Without a collider the goal cannot be hit, so the bullet can fly on until it reaches the
  // goal's height.
  goal->GetComponent<engine::Collider2D>()->SetEnabled(false);
  const std::vector<game::Health*> targets{goal->health};
  auto* b = dynamic_cast<game::CurveBulletController*>(prefab->Shoot(Point({0, 0, 0}), {0, 1, 0}, nullptr, &targets, 1));
  ASSERT_NE(b, nullptr);
  float widest = 0;
  // Ten units at speed 8 take 1.25 s, or 40 frames of 1/32 s; four more are allowed, and the loop
  // ends early once the goal's height is reached.
  for (int i = 0; i < 44 && b->transform().position().y < 10; ++i) {
    e.Step(kDt);
    widest = std::max(widest, LeftOf(b->transform().position(), {0, 0, 0}, {0, 1, 0}));
  }
  EXPECT_NEAR(widest, 3, 0.3f) << "peak 0.3 x 10 to the left";
  EXPECT_NEAR(b->transform().position().x, 0, 0.3f) << "back on the line at the goal";
  EXPECT_NE(b->Dir().x, 1) << "never turned by tracking";
}

struct WaveTest : BulletFixture {
  game::BulletConfig* config = NewConfig();
  game::WaveBulletController* prefab = NewBullet<game::WaveBulletController>(config);
};

// A volley over (-10, 10): the bullet at -10 degrees swings right first,
// the one at +10 left first, the one at exactly 0 left first.
TEST_F(WaveTest, VolleyIsMirrorSymmetric) {
  config->bulletStyle.bulletNum = 3;
  config->bulletStyle.arrange = game::BulletStyle::EArrange::Equal;
  // Three bullets spread evenly over this range leave at -10, 0 and +10 degrees.
  config->bulletStyle.angleRange = {-10, 10};
  config->startSpeed = 4;
  config->lifetime = 100;
  // A straight line makes the sideways offset grow evenly with time, so the expected distance can
  // be worked out by counting frames.
  prefab->quarterWaveCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
  prefab->quarterWavePeriod = 0.25f;
  prefab->waveMaxDistance = 1;
  prefab->Shoot(Point({0, 0, 0}), {0, 1, 0}, nullptr, nullptr, 1);
  std::vector<game::WaveBulletController*> live = LiveBullets<game::WaveBulletController>();
  ASSERT_EQ(live.size(), 3u);
  // The sign of the distance carries the side of the first swing: negative starts to the right,
  // positive to the left.
  EXPECT_FLOAT_EQ(live[0]->waveMaxDistance, -1);
  EXPECT_FLOAT_EQ(live[1]->waveMaxDistance, 1);
  EXPECT_FLOAT_EQ(live[2]->waveMaxDistance, 1);
  std::vector<Vector3> starts;
  for (auto* b : live) starts.push_back(b->transform().position());
  // A quarter of 0.25 s is 8 frames of 1/32 s. As the first does not move the bullet, seven count
  // and the offset is 7/8 of the full distance.
  Steps(8);  // one quarter wave
  const float expectedSide[] = {-1, 1, 1};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Measured from the bullet's own start and across its own direction, so the distance flown
    // forward does not enter the result.
    const float left = LeftOf(live[i]->transform().position(), starts[i], live[i]->startDir);
    EXPECT_NEAR(left, expectedSide[i] * 7.f / 8.f, 0.05f) << "the first frame does not move";
  }
}

TEST_F(WaveTest, ZeroPeriodChangesQuarterEveryFrame) {
  config->startSpeed = 4;
  config->lifetime = 100;
  prefab->quarterWaveCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
  prefab->quarterWavePeriod = 0;
  prefab->waveMaxDistance = 1;
  auto* b = dynamic_cast<game::WaveBulletController*>(prefab->Shoot(Point({0, 0, 0}), {0, 1, 0}, nullptr, nullptr, 1));
  ASSERT_NE(b, nullptr);
  // Six frames go round the four quarters and beyond: 1, 2, 3, 0, 1, 2.
  for (int k = 1; k <= 6; ++k) {
    e.Step(kDt);
    EXPECT_EQ(b->curWaveSection, k % 4);
    // A share of a zero period would be a division by zero; the position must not become infinite
    // or NaN from it.
    EXPECT_TRUE(std::isfinite(b->transform().position().x));
  }
}

}  // namespace
}  // namespace bullet_test
