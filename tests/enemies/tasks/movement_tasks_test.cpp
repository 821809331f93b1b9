/*
 * Checks the tasks that move an object: along a heading, along a path, toward a goal, for a set
 * time, or around the screen edge. A test places an object by viewport or world position, gives it
 * a one-task tree and compares the distance covered with speed times frame time. Where an enemy
 * link is present, the movers ask it for permission and move through it; a plain object is moved
 * directly. Variables are written after the tree is loaded or has run and before the step that
 * should use them.
 */
#include "enemies/tasks/movement_tasks.h"

#include <gtest/gtest.h>

#include <cmath>

#include "enemies/bt_enemy_link.h"
#include "stats/stat_variable.h"
#include "tests/enemies/tasks/task_fixture.h"

namespace tasks_test {

using engine::TaskStatus;
using engine::Vector3;

// Stands in for the enemy: its move permission and its movement (counted,
// then applied to its object).
class LinkedMover : public engine::Component, public game::BtEnemyLink {
  ENGINE_CLASS(LinkedMover, engine::Component)
  game::StatFloatVar speedStat{1.f};
  // The tests switch this off to forbid movement; the movers that check permission must then leave
  // BtMove uncalled.
  bool canMove = true;
  int moves = 0;
  bool GetCanBtMove() const override { return canMove; }
  void SetCanBtMove(bool value) override { canMove = value; }
  game::StatFloatVar* BtMoveSpeed() override { return &speedStat; }
  // Does the move as well as counting it, so a test can compare the number of calls with the
  // change in position.
  void BtMove(Vector3 delta) override {
    ++moves;
    transform().Translate(delta);
  }
};
ENGINE_DEFINE_CLASS(LinkedMover, "TasksTestLinkedMover") {}

void ExpectNear(Vector3 a, Vector3 b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

using MovementTasksTest = TaskFixture;

// The world distance moved in one frame after the first.
Vector3 OneFrame(TaskFixture& f, engine::GameObject* go) {
  // The first step takes up the start of the tree, and the second is the one measured. A call
  // therefore advances the engine by two frames.
  f.e.Step(kDt);
  const Vector3 before = go->transform().position();
  f.e.Step(kDt);
  return go->transform().position() - before;
}

TEST_F(MovementTasksTest, MoveByAngleGoesAlongItsHeadingAndDoublesAboveTheSpeedUpHeight) {
  struct Row {
    float angle, viewportY, treeSpeed;
    Vector3 perSecond;
  };
  // A heading h gives the direction (sin h, -cos h), so 90 is (1, 0) and 0 is (0, -1). In the last
  // row speed 2 at half tree speed gives 1 unit a second to the left.
  const Row rows[] = {
      {90, 0.5f, 1, {2, 0, 0}},   // right
      {90, 0.95f, 1, {4, 0, 0}},  // above 0.9: doubled
      {0, 0.5f, 1, {0, -2, 0}},   // down
      {-90, 0.5f, 0.5f, {-1, 0, 0}},  // left, at half tree speed
  };
  const std::string address = Tree(OneTask("MoveByAngle",
                                           R"({"speed": 2, "angle": {"var": "MoveAngle"}, "randomAngleAdd": [0, 0],
                                               "storeAngle": {"var": "Heading"}})",
                                           R"({"MoveAngle": {"kind": "Float"}, "Heading": {"kind": "Float"}})"));
  for (const Row& row : rows) {
    engine::GameObject* go = Object(AtViewport(0.5f, row.viewportY));
    game::BehaviorTree* bt = AddTree(go, address);
    bt->speed = row.treeSpeed;
    // The angle is read when the task starts, so the tree is loaded and the variable written
    // before the first step.
    bt->EnsureLoaded();
    bt->SetVariableValue("MoveAngle", std::any(row.angle));
    ExpectNear(OneFrame(*this, go), row.perSecond * kDt);
    EXPECT_EQ(bt->GetVariable<float>("Heading")->Value(), row.angle);
    e.Destroy(go);
  }
}

TEST_F(MovementTasksTest, MoveByAngleMirrorsItsHeadingAtRandomAndFollowsTheStoredAngle) {
  const std::string address =
      Tree(OneTask("MoveByAngle",
                   R"({"speed": 1, "angle": 30, "updateAngleAdd": 10, "useRandomInvert": true,
                       "storeAngle": {"var": "Heading"}, "writeDirection": {"var": "Dir"}})",
                   R"({"Heading": {"kind": "Float"}, "Dir": {"kind": "Vector3"}})"));
  bool seen[2] = {false, false};
  for (int i = 0; i < 16; ++i) {
    engine::GameObject* go = Object(AtViewport(0.5f, 0.5f));
    game::BehaviorTree* bt = AddTree(go, address);
    e.Step(kDt);
    const float stored = bt->GetVariable<float>("Heading")->Value();
    // The stored angle is the one chosen at the start, before updateAngleAdd is applied, so it is
    // exactly 30 or -30.
    ASSERT_TRUE(stored == 30 || stored == -30) << stored;
    const float heading = game::DirectionToHeading(bt->GetVariable<Vector3>("Dir")->Value());
    // The first update adds 10 to the heading in use: 30 becomes 40. A mirrored run turns the
    // other way, from -30 to -40 and not to -20.
    EXPECT_NEAR(heading, stored > 0 ? 40.f : -40.f, 1e-3f);
    seen[stored > 0] = true;
    e.Destroy(go);
  }
  // With equal odds for both signs, 16 runs would all land on one side about once in 32768 times.
  EXPECT_TRUE(seen[0] && seen[1]);

  // Rewriting the stored angle turns the mover at its next update.
  engine::GameObject* go = Object(AtViewport(0.5f, 0.5f));
  game::BehaviorTree* bt = AddTree(go, Tree(OneTask("MoveByAngle", R"({"speed": 1, "angle": 0,
      "storeAngle": {"var": "Heading"}})", R"({"Heading": {"kind": "Float"}})")));
  EXPECT_LT(OneFrame(*this, go).y, 0);
  // The stored angle is an input too: a heading of 0 moved the object down, and 180 written into
  // the variable must send it up.
  bt->SetVariableValue("Heading", std::any(180.f));
  EXPECT_GT(OneFrame(*this, go).y, 0);
}

TEST_F(MovementTasksTest, MoversHoldStillWhileTheEnemyMayNotMove) {
  const std::string byAngle = Tree(OneTask("MoveByAngle", R"({"speed": 3, "angle": 90, "storeAngle": {"var": "H"}})",
                                           R"({"H": {"kind": "Float"}})"));
  const std::string byXy = Tree(OneTask("MoveByXySpd", R"({"speed": 3})"));
  const std::string unchecked =
      Tree(OneTask("MoveByAngle", R"({"checkCanMove": false, "speed": 3, "angle": 90, "storeAngle": {"var": "H"}})",
                   R"({"H": {"kind": "Float"}})"));
  struct Row {
    std::string address;
    bool moves;
  };
  for (const Row& row : {Row{byAngle, false}, Row{byXy, false}, Row{unchecked, true}}) {
    engine::GameObject* go = Object(AtViewport(0.5f, 0.5f));
    auto* link = go->AddComponent<LinkedMover>();
    // Permission is withdrawn before the tree is added, so not even its first frame may move the
    // object.
    link->canMove = false;
    game::BehaviorTree* bt = AddTree(go, row.address);
    const Vector3 moved = OneFrame(*this, go);
    EXPECT_EQ(moved.sqrMagnitude() > 0, row.moves) << row.address;
    // The unchecked mover still has to go through the link. Position and call count must agree, so
    // a move that bypassed BtMove would fail here.
    EXPECT_EQ(link->moves > 0, row.moves);
    EXPECT_EQ(bt->executionStatus(), TaskStatus::Running);
    e.Destroy(go);
  }
}

TEST_F(MovementTasksTest, MoveByXySpdMovesRightAndDownAtFortyFiveDegrees) {
  engine::GameObject* go = Object(AtViewport(0.5f, 0.5f));
  AddTree(go, Tree(OneTask("MoveByXySpd", R"({"speed": 2})")));
  const Vector3 moved = OneFrame(*this, go);
  ExpectNear(moved, Vector3{2, -2, 0} * kDt);
  // The speed applies to each axis separately, so the object covers 2 * sqrt(2), about 2.83 units
  // a second, and not 2.
  EXPECT_NEAR(moved.magnitude() / kDt, std::sqrt(2.f) * 2, 1e-3f);
}

TEST_F(MovementTasksTest, MoveByPathFollowsTheSplineShiftedByItsOffsetAndSurvivesBadPaths) {
  // With offsetType "X" the path is shifted by the object's x distance from spawnMidPos: 2 - 0 =
  // 2, which gives the offset (2, 0, 0) checked below.
  const char* path = R"({"MovePath": {"kind": "Path", "value": {"waypoints": [[0, 0, 0], [0, -4, 0], [4, -4, 0]],
      "resolution": 10, "spawnMidPos": [0, 0, 0], "offsetType": "X"}}})";
  engine::GameObject* go = Object({2, 0, 0});
  auto* bt = AddTree(go, Tree(OneTask("MoveByPath", R"({"speed": 3, "path": {"var": "MovePath"}})", path)));
  Steps(10);
  auto* task = TaskOf<game::MoveByPath>(bt);
  // The path is dereferenced below, so a missing one has to end the test here.
  ASSERT_NE(task->crPath, nullptr);
  EXPECT_GT(task->curPercentage, 0);
  ExpectNear(task->offset, {2, 0, 0});
  ExpectNear(go->transform().position(),
             task->crPath->GetPointAtTime(task->curPercentage, game::EndOfPathInstruction::Loop) + Vector3{2, 0, 0});
  // Ten frames at 3 units a second along the path.
  EXPECT_NEAR(task->curPercentage * task->crPath->TotalLength(), 3 * kDt * 10, 0.01f);

  // Too few waypoints: in place; all waypoints on one point: held there.
  struct Row {
    const char* waypoints;
    Vector3 expected;
  };
  // Two waypoints don't make a path, so the object stays at (5, 5, 0). Three equal ones make a
  // path of length zero, and the object is held on its point (1, 1, 0).
  for (const Row& row : {Row{"[[0, 0, 0], [1, 0, 0]]", {5, 5, 0}}, Row{"[[1, 1, 0], [1, 1, 0], [1, 1, 0]]", {1, 1, 0}}}) {
    const std::string vars = std::string(R"({"MovePath": {"kind": "Path", "value": {"waypoints": )") + row.waypoints +
                             R"(, "resolution": 10}}})";
    engine::GameObject* other = Object({5, 5, 0});
    auto* tree = AddTree(other, Tree(OneTask("MoveByPath", R"({"speed": 3, "path": {"var": "MovePath"}})", vars)));
    Steps(5);
    ExpectNear(other->transform().position(), row.expected);
    EXPECT_EQ(tree->executionStatus(), TaskStatus::Running);
    // Dividing by a path length of zero would give NaN, which would then spread into the position.
    EXPECT_FALSE(std::isnan(TaskOf<game::MoveByPath>(tree)->curPercentage));
  }
}

TEST_F(MovementTasksTest, MoveLoopSendsAnObjectAtTheBottomBackToTheTop) {
  engine::GameObject* go = Object(AtViewport(0.3f, -0.02f));
  auto* bt = AddTree(go, Tree(OneTask("MoveLoop", "{}")));
  const float x = go->transform().position().x;
  e.Step(kDt);
  // Only the height changes: from just below the screen the object goes to viewport height 1, and
  // its x must stay exactly the same.
  EXPECT_NEAR(ViewportOf(go).y, 1, 1e-3f);
  EXPECT_EQ(go->transform().position().x, x);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Running);

  engine::GameObject* done = Object(AtViewport(0.3f, -0.02f));
  // The same jump, but the task reports it as a failure, which lets a tree leave the loop at that
  // moment.
  auto* tree = AddTree(done, Tree(OneTask("MoveLoop", R"({"returnFailureOnMove": true})")));
  e.Step(kDt);
  EXPECT_EQ(tree->executionStatus(), TaskStatus::Failure);
}

TEST_F(MovementTasksTest, GoalMoversArriveWithoutPassingTheirGoal) {
  // MoveToViewport with its default ranges goes to viewport (0.5, 0.75).
  engine::GameObject* go = Object(AtViewport(0.1f, 0.2f));
  // An arrive distance of 0 means that success requires landing on the goal. A mover that overshot
  // it would swing back and forth and still be running after 2 s.
  auto* bt = AddTree(go, Tree(OneTask("MoveToViewport", R"({"moveSpeed": 20, "arriveDistance": 0})")));
  Steps(120);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Success);
  ExpectNear(ViewportOf(go), {0.5f, 0.75f, ViewportOf(go).z}, 1e-3f);

  // MoveTowards prefers its target, and stops on it.
  engine::GameObject* target = Object({3, 0, 0}, "Target");
  engine::GameObject* chaser = Object({0, 0, 0});
  auto* towards = AddTree(chaser, Tree(OneTask("MoveTowards", R"({"target": {"var": "T"}, "targetPosition": [-5, 0, 0],
      "moveSpeed": 1000, "arriveDistance": 0})", R"({"T": {"kind": "GameObject"}})")));
  towards->EnsureLoaded();
  towards->SetVariableValue("T", std::any(engine::Ref<engine::GameObject>(target)));
  // At 1000 units a second one frame covers about 16.7 units, far more than the 3 to the target,
  // so the step has to be cut to the remaining distance.
  e.Step(kDt);
  ExpectNear(chaser->transform().position(), {3, 0, 0});
  EXPECT_EQ(towards->executionStatus(), TaskStatus::Success);
  // Without a target it goes to targetPosition.
  engine::GameObject* lone = Object({0, 0, 0});
  AddTree(lone, Tree(OneTask("MoveTowards", R"({"targetPosition": [-5, 0, 0], "moveSpeed": 1000})")));
  e.Step(kDt);
  ExpectNear(lone->transform().position(), {-5, 0, 0});
}

TEST_F(MovementTasksTest, TimedMoversEndByTheirClocks) {
  // MoveTowardsByTime runs for its duration of tree time, arrival or not.
  engine::GameObject* go = Object(AtViewport(0.5f, 0.5f));
  auto* bt = AddTree(go, Tree(OneTask("MoveTowardsByTime", R"({"targetPosition": [0, 0, 0], "moveSpeed": 1,
      "duration": 0.49})")));
  // Double tree speed makes a frame count 1/30 s. After 14 frames the clock shows 0.467 s, short
  // of 0.49, and the fifteenth brings it to 0.5.
  bt->speed = 2;
  Steps(14);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Running);
  Steps(1);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Success);
  // The timer is cleared at the end, so a second run would get its full duration.
  EXPECT_EQ(TaskOf<game::MoveTowardsByTime>(bt)->timer, 0);

  // MoveSideways heads for the far side and ends after its duration.
  engine::GameObject* right = Object(AtViewport(0.8f, 0.5f));
  // Fourteen frames are 0.233 s and fifteen are 0.25 s, so a duration of 0.24 ends on the
  // fifteenth. That frame still moves the object, which makes 0.25 units to the left.
  auto* side = AddTree(right, Tree(OneTask("MoveSideways", R"({"moveSpeed": 1, "duration": 0.24})")));
  const float x = right->transform().position().x;
  Steps(15);
  EXPECT_EQ(side->executionStatus(), TaskStatus::Success);
  EXPECT_NEAR(right->transform().position().x, x - 0.25f, 1e-3f);

  // MoveToMaxViewportPos with no time places its target at once.
  engine::GameObject* marker = Object({9, 9, 0}, "Marker");
  engine::GameObject* host = Object({0, 0, 0});
  auto* place = AddTree(host, Tree(OneTask("MoveToMaxViewportPos", R"({"target": {"var": "T"}, "moveTime": 0,
      "viewportPosX": 0.25, "viewportPosY": 0.75})", R"({"T": {"kind": "GameObject"}})")));
  place->EnsureLoaded();
  place->SetVariableValue("T", std::any(engine::Ref<engine::GameObject>(marker)));
  e.Step(kDt);
  EXPECT_EQ(place->executionStatus(), TaskStatus::Success);
  ExpectNear(marker->transform().position(), game::MyUtils::FixedViewportToWorldPoint({0.25f, 0.75f, 0}, 0));
  // The tree's own object must stay put when the task is given another object to move.
  ExpectNear(host->transform().position(), {0, 0, 0});
  // Without a target it says so and succeeds.
  auto* none = AddTree(Object({0, 0, 0}), Tree(OneTask("MoveToMaxViewportPos", R"({"moveTime": 1})")));
  e.Step(kDt);
  EXPECT_EQ(none->executionStatus(), TaskStatus::Success);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no target to move"));
}

TEST_F(MovementTasksTest, MoveTowardsDirLoopWrapsOnceThroughTheMirroredPoint) {
  engine::GameObject* go = Object(AtViewport(0.3f, 0.02f));
  auto* bt = AddTree(go, Tree(OneTask("MoveTowardsDirLoop", R"({"targetDirection": [0, -1, 0], "moveSpeed": 6,
      "moveDuration": 10})")));
  // Ten frames at 6 units a second are 1 unit down, enough to cross the bottom edge and reappear
  // near the top.
  Steps(10);  // leaves the bottom
  auto* task = TaskOf<game::MoveTowardsDirLoop>(bt);
  EXPECT_TRUE(task->isLooped);
  EXPECT_GT(ViewportOf(go).y, 0.9f);
  // Another 30 units down take the object past the bottom again. About 5.2 s have run by then, so
  // the 10 s duration can't be what ends the movement.
  Steps(300);  // leaves again: no second wrap
  EXPECT_LT(ViewportOf(go).y, 0);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Running);
}

}  // namespace tasks_test
