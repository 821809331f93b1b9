// Firing patterns: angles and side offsets of a volley, spacing in time,
// targets handed out in turn, mirrored shooters, amounts, homing on a
// position, aiming, parent bullets and dropped delayed bullets.
#include <gtest/gtest.h>

#include <cmath>

#include "combat/bullet_controller.h"
#include "tests/combat/bullet_fixture.h"

namespace bullet_test {
namespace {

using Arrange = game::BulletStyle::EArrange;

// Gives a direction's angle in degrees, counterclockwise from straight up: (0, 1, 0) is 0 and (1,
// 0, 0) is -90. The jump of atan2 lies at -x, so results run from -270 to 90, and a direction just
// below -x comes out near -270 instead of just above 90.
float AngleOf(Vector3 d) { return std::atan2(d.y, d.x) * engine::mathf::Rad2Deg - 90; }

struct PatternTest : BulletFixture {
  // The prefab keeps using this config, so a test that edits it after the fixture is built changes
  // the next shot. It has to be declared before prefab, whose initializer reads it.
  game::BulletConfig* config = NewConfig();
  game::BulletController* prefab = NewBullet(config);
  engine::Transform* point = Point({0, 0, 0});

  // With a lifetime this long no bullet expires during a test, so the LiveBullets counts change
  // through firing and despawning alone.
  PatternTest() { config->lifetime = 100; }
};

TEST_F(PatternTest, ShootAngles) {
  const struct {
    Arrange arrange;
    int n;
    engine::Vector2 range;
    // Expected angle by bullet index. Equal steps by range / (n - 1), here 60 / 4 = 15; Yoyo
    // reaches the top of its range at the middle bullet and comes back. A single bullet takes the
    // low end in Equal, Yoyo and EqualSplit, but the midpoint, (-40 + 20) / 2 = -10, in both
    // RandomExcept modes. ByDir and a value outside the enum ignore the range and give 0.
    std::vector<float> angles;
  } rows[] = {
      {Arrange::Equal, 5, {-30, 30}, {-30, -15, 0, 15, 30}},
      {Arrange::Equal, 1, {-30, 30}, {-30}},
      {Arrange::Yoyo, 5, {0, 40}, {0, 20, 40, 20, 0}},
      {Arrange::Yoyo, 1, {0, 40}, {0}},
      {Arrange::EqualSplit, 5, {-40, 40}, {-40, -30, 0, 30, 40}},
      {Arrange::EqualSplit, 1, {-40, 40}, {-40}},
      {Arrange::ByDir, 3, {-40, 40}, {0, 0, 0}},
      {Arrange::RandomExceptLast, 1, {-40, 20}, {-10}},
      {Arrange::RandomExceptFirst, 1, {-40, 20}, {-10}},
      {static_cast<Arrange>(99), 2, {-40, 20}, {0, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.arrange) * 100 + row.n);
    game::BulletStyle style;
    style.arrange = row.arrange;
    style.bulletNum = row.n;
    style.angleRange = row.range;
    for (int i = 0; i < row.n; ++i) EXPECT_NEAR(prefab->GetShootAngle(style, i), row.angles[i], 1e-4f) << i;
  }
  game::BulletStyle random;
  random.arrange = Arrange::Random;
  random.angleRange = {10, 20};
  // Random angles cannot be predicted, so repeated draws are held to the range, with both ends
  // allowed.
  for (int i = 0; i < 50; ++i) {
    const float a = prefab->GetShootAngle(random, i);
    EXPECT_GE(a, 10);
    EXPECT_LE(a, 20);
  }
}

TEST_F(PatternTest, DefaultStyleFiresOneBulletAlongTheDirectionAtOnce) {
  config->bulletStyle = game::BulletStyle{};
  game::BulletController* b = prefab->Shoot(point, {0, 1, 0}, nullptr, nullptr, 1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(LiveBullets().size(), 1u);
  EXPECT_NEAR(b->Dir().x, 0, 1e-6f);
  EXPECT_NEAR(b->Dir().y, 1, 1e-6f);
  EXPECT_EQ(b->transform().position(), (Vector3{0, 0, 0}));
  // The shot got neither a target list nor a position, so there is nothing to home on.
  EXPECT_FALSE(b->isTracking);
}

// Five bullets laid out over (-30, 30) at once, with side offsets across
// the shot direction and targets 0, 1, 0, 1, 0 of a list of two.
TEST_F(PatternTest, VolleyLaysOutAnglesOffsetsAndTargets) {
  config->bulletStyle.bulletNum = 5;
  config->bulletStyle.arrange = Arrange::Equal;
  config->bulletStyle.angleRange = {-30, 30};
  // The offset runs across the shot direction, not across each bullet's own: bullet 0 is turned by
  // -30 degrees and still lies at x = 2, not at 2 * cos(30).
  config->bulletStyle.spreadWidthRange = {-2, 2};
  TargetEntity* t0 = NewTarget({-50, 50, 0});
  TargetEntity* t1 = NewTarget({50, 50, 0});
  const std::vector<game::Health*> targets{t0->health, t1->health};
  game::BulletController* last = prefab->Shoot(point, {0, 1, 0}, nullptr, &targets, 1);
  std::vector<game::BulletController*> live = LiveBullets();
  ASSERT_EQ(live.size(), 5u);
  // Shoot returns the last bullet fired within the call. LiveBullets has to come in firing order,
  // as the loop below matches bullets to angles by index.
  EXPECT_EQ(last, live.back());
  const float angles[] = {-30, -15, 0, 15, 30};
  const float x[] = {2, 1, 0, -1, -2};  // the direction turned +90 degrees, times -2 .. 2
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(AngleOf(live[i]->Dir()), angles[i], 1e-3f);
    EXPECT_NEAR(live[i]->transform().position().x, x[i], 1e-5f);
    EXPECT_EQ(live[i]->trackingTarget.get(), i % 2 == 0 ? t0->health : t1->health);
    EXPECT_TRUE(live[i]->isTracking);
  }
}

// fixedInterval 0.1 from an enemy of speed 2: bullets 0.05 s apart; the
// repeat interval is not divided by the speed, and repeats with an
// interval of 0 fire together.
TEST_F(PatternTest, SpacingInTime) {
  game::EnemyController* enemy = NewEnemy({20, 20, 0});
  e.Step(kDt);  // born (its birth resets its speed and stops its routines)
  enemy->SetSpeed(2);
  config->bulletStyle.bulletNum = 4;
  config->bulletStyle.fixedInterval = 0.1f;
  EXPECT_NE(prefab->Shoot(point, {0, 1, 0}, enemy, nullptr, 1), nullptr);
  // Entry 0 is taken before any step, which shows that the first bullet leaves inside Shoot itself
  // and not on a later frame.
  std::vector<size_t> counts{LiveBullets().size()};
  for (int k = 1; k <= 5; ++k) {
    e.Step(kDt);
    counts.push_back(LiveBullets().size());
  }
  // Delays 0, 0.05, 0.1 and 0.15 s met after 0, 2, 4 and 5 frames of 1/32 s.
  EXPECT_EQ(counts, (std::vector<size_t>{1, 1, 2, 2, 3, 4}));
  for (game::BulletController* b : LiveBullets()) b->Despawn();

  // fixedInterval is still 0.1, but the first bullet of a round has no delay, so with one bullet
  // per round repeatInterval is the only wait. repeatNum is the total number of rounds, not the
  // extra ones.
  config->bulletStyle.bulletNum = 1;
  config->bulletStyle.repeatNum = 2;
  config->bulletStyle.repeatInterval = 0.1f;
  prefab->Shoot(point, {0, 1, 0}, enemy, nullptr, 1);
  // Three frames are 3/32 = 0.094 s, just short of 0.1, while a halved interval of 0.05 s would
  // have fired on frame 2. The fourth frame reaches 0.125 s.
  Steps(3);
  EXPECT_EQ(LiveBullets().size(), 1u) << "0.1 s, not 0.05";
  e.Step(kDt);
  EXPECT_EQ(LiveBullets().size(), 2u);
  for (game::BulletController* b : LiveBullets()) b->Despawn();

  config->bulletStyle.repeatInterval = 0;
  prefab->Shoot(point, {0, 1, 0}, enemy, nullptr, 1);
  EXPECT_EQ(LiveBullets().size(), 2u);
}

TEST_F(PatternTest, DelayedBulletsAreDroppedWithTheirHostAndFiredWithoutOne) {
  game::EnemyController* enemy = NewEnemy({20, 20, 0});
  // The birth must be over before the shot: it stops the enemy's routines, which would drop the
  // second bullet even without the deactivation under test.
  e.Step(kDt);
  config->bulletStyle.bulletNum = 2;
  config->bulletStyle.fixedInterval = 0.1f;
  game::BulletController* first = prefab->Shoot(point, {0, 1, 0}, enemy, nullptr, 1);
  ASSERT_EQ(LiveBullets().size(), 1u);
  EXPECT_EQ(first, LiveBullets().front());
  // This ends the pending shot hosted by the enemy but leaves the bullet already in flight, so the
  // count stays at 1 after the delay has passed.
  enemy->gameObject().SetActive(false);
  Steps(6);
  EXPECT_EQ(LiveBullets().size(), 1u);
  for (game::BulletController* b : LiveBullets()) b->Despawn();

  prefab->Shoot(point, {0, 1, 0}, nullptr, nullptr, 1);
  Steps(6);
  EXPECT_EQ(LiveBullets().size(), 2u) << "hosted by the game manager";
}

TEST_F(PatternTest, MirroredShotPointFlipsTheTargetListFormOnly) {
  config->bulletStyle.bulletNum = 1;
  config->bulletStyle.arrange = Arrange::Equal;
  // Equal ends give the single bullet exactly -30. The angle must not be 0, or a flip would not
  // show.
  config->bulletStyle.angleRange = {-30, -30};
  point->SetLocalScale({-1, 1, 1});
  // The null fourth argument selects the target list form, where the negative x scale turns -30
  // into 30. The Vector3 in the next shot selects the position form, which keeps -30.
  game::BulletController* mirrored = prefab->Shoot(point, {0, 1, 0}, nullptr, nullptr, 1);
  EXPECT_NEAR(AngleOf(mirrored->Dir()), 30, 1e-3f);
  game::BulletController* homing = prefab->Shoot(point, {0, 1, 0}, nullptr, Vector3{5, 5, 0}, 1);
  EXPECT_NEAR(AngleOf(homing->Dir()), -30, 1e-3f);
  EXPECT_TRUE(homing->isTracking);
  EXPECT_EQ(homing->trackingPosition, (Vector3{5, 5, 0}));
  EXPECT_EQ(homing->trackingTarget.get(), nullptr);
}

TEST_F(PatternTest, AmountSetsScaleAndKeepsItsFullValue) {
  config->bulletScaleRatio = 2;
  const struct {
    float amount;
    // The expected values follow 0.6 + 1.4 * amount with the amount capped at 1: 0.5 gives 1.3,
    // and 3 gives 2, the same as 1.
    float scale;
  } rows[] = {{0, 0.6f}, {0.5f, 1.3f}, {1, 2}, {3, 2}};
  for (const auto& row : rows) {
    game::BulletController* b = prefab->Shoot(point, {0, 1, 0}, nullptr, nullptr, row.amount);
    EXPECT_FLOAT_EQ(b->BulletScale(), row.scale);
    EXPECT_FLOAT_EQ(b->transform().localScale().x, row.scale) << "the second Init takes the new scale";
    EXPECT_FLOAT_EQ(b->BulletAmount(), row.amount);
  }
}

TEST_F(PatternTest, ShootAimPointsEachBulletAtItsTargetWhenFired) {
  engine::GameObject* aim = e.CreateGameObject("Aim");
  aim->transform().SetPosition({4, 0, 0});
  config->bulletStyle.bulletNum = 2;
  config->bulletStyle.fixedInterval = 0.1f;
  game::BulletController* first = prefab->ShootAim(point, &aim->transform(), nullptr, nullptr, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_NEAR(first->Dir().x, 1, 1e-5f);
  // The move happens while the second bullet is still waiting; a direction fixed at the ShootAim
  // call would keep pointing along +x.
  aim->transform().SetPosition({0, -4, 0});
  Steps(4);
  std::vector<game::BulletController*> live = LiveBullets();
  ASSERT_EQ(live.size(), 2u);
  EXPECT_NEAR(live[1]->Dir().y, -1, 1e-5f) << "re-aimed at its firing";
}

TEST_F(PatternTest, ParentBulletCarriesTheVolley) {
  game::BulletConfig* parentConfig = NewConfig();
  parentConfig->lifetime = 100;
  parentConfig->startSpeed = 3.2f;
  // Without a root of its own the volley hangs under the parent itself.
  auto* parentPrefab = NewBullet<game::BulletParent>(parentConfig, "Parent");
  config->bulletStyle.parentPrefab = &parentPrefab->gameObject();
  config->bulletStyle.bulletNum = 3;
  config->bulletStyle.arrange = Arrange::ByDir;
  prefab->Shoot(point, {0, 1, 0}, nullptr, nullptr, 1);
  std::vector<game::BulletParent*> parents = LiveBullets<game::BulletParent>();
  ASSERT_EQ(parents.size(), 1u);
  game::BulletParent* parent = parents[0];
  EXPECT_EQ(parent->Root(), &parent->transform());
  int children = 0;
  for (game::BulletController* b : LiveBullets()) {
    // A BulletParent is itself a BulletController, so the plain list contains it next to the three
    // children.
    if (b == parent) continue;
    ++children;
    EXPECT_EQ(b->transform().parent(), parent->Root());
    EXPECT_EQ(b->transform().position(), (Vector3{0, 0, 0}));
  }
  EXPECT_EQ(children, 3);
  Steps(3);
  for (game::BulletController* b : LiveBullets())
    EXPECT_NEAR(b->transform().position().y, parent->transform().position().y, 1e-5f) << "they move with their parent";
  // At 3.2 / 32 = 0.1 a frame, three steps give 0.2 and not 0.3, because a bullet does not move in
  // its first frame.
  EXPECT_NEAR(parent->transform().position().y, 0.2f, 1e-5f);
}

}  // namespace
}  // namespace bullet_test
