// The pooled mover: its flight to the target, its arrival and its reset.
#include "stage/auto_move_towards.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/combat/toolbox_fixture.h"

namespace combat_test {
namespace {

using engine::Vector3;
using game::AutoMoveTowards;

// The tests change the mover on the template and spawn afterwards, so the settings must be in
// place before Spawn is called.
struct AutoMoveTowardsTest : ToolboxFixture {
  engine::GameObject* tmpl = e.CreateTemplate("Mover");
  AutoMoveTowards* mover = tmpl->AddComponent<AutoMoveTowards>();

  AutoMoveTowardsTest() {
    // With a constant curve of 1 the mover covers 6 units a second, about 0.1 a frame, so 15
    // frames make 1.5.
    mover->speed = 6;
    mover->speedCurve = engine::AnimationCurve::Constant(0, 1, 1);
  }
  AutoMoveTowards* Spawn(Vector3 at) {
    return Misc().Spawn(*tmpl, at, engine::Quaternion::identity())->GetComponent<AutoMoveTowards>();
  }
};

TEST_F(AutoMoveTowardsTest, WithoutAPlayerItFliesToTheOriginAndLandsOnIt) {
  AutoMoveTowards* m = Spawn({3, 0, 0});
  Steps(15);  // 1.5 units of 3
  EXPECT_NEAR(m->transform().position().x, 1.5f, 1e-3f);
  EXPECT_FALSE(m->IsArrived());
  ASSERT_TRUE(StepUntil([&] { return m->IsArrived(); }, 30));
  // The position is compared exactly: arrival puts the mover on the target and not merely near it.
  EXPECT_EQ(m->transform().position(), (Vector3{0, 0, 0}));
}

TEST_F(AutoMoveTowardsTest, ItFollowsThePlayer) {
  engine::GameObject* playerObject = e.CreateGameObject("Player");
  // The object stays inactive until its components are complete and the game manager knows the
  // player.
  playerObject->SetActive(false);
  playerObject->AddComponent<game::Health>();
  playerObject->AddComponent<game::BuffController>();
  gm->Player = playerObject->AddComponent<game::PlayerController>();
  playerObject->SetActive(true);
  playerObject->transform().SetPosition({0, -2, 0});
  mover->arriveDistance = 0.5f;
  AutoMoveTowards* m = Spawn({0, 2, 0});
  ASSERT_TRUE(StepUntil([&] { return m->IsArrived(); }, 120));
  // The mover stops 0.5 short of the player at -2, thus near -1.5, give or take one frame's step.
  EXPECT_NEAR(m->transform().position().y, -1.5f, 0.11f);
}

TEST_F(AutoMoveTowardsTest, ASpeedDurationOfZeroReadsTheCurvesEnd) {
  // Dividing by this duration would give no finite time, hence the check for a finite position.
  mover->speedDuration = 0;
  mover->speedCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
  AutoMoveTowards* m = Spawn({1, 0, 0});
  Steps(1);
  EXPECT_TRUE(std::isfinite(m->transform().position().x));
  EXPECT_LT(m->transform().position().x, 1);
}

TEST_F(AutoMoveTowardsTest, ArrivalLastsUntilTheNextSpawnAndMayDespawn) {
  mover->isDespawnedOnArrival = true;
  // Nearer than one frame's step, so it arrives at once.
  AutoMoveTowards* m = Spawn({0.05f, 0, 0});
  Steps(1);
  EXPECT_TRUE(m->IsArrived());
  EXPECT_FALSE(m->isSpawned);
  AutoMoveTowards* again = Spawn({2, 0, 0});
  // The pool hands back the same object, so its arrival and timer must have been reset.
  ASSERT_EQ(again, m);
  EXPECT_FALSE(again->IsArrived());
  EXPECT_EQ(again->timer, 0);
}

}  // namespace
}  // namespace combat_test
