/*
 * Drives each search, reader and watcher task as a one-task tree in a headless engine and checks
 * the status and variables it leaves. A test writes its tree with Tree(OneTask(...)), hangs it on
 * an object with AddTree or on an enemy template, sets any inputs, steps frames of kDt and then
 * reads the results. Inputs must be in place before the step that should use them. Tasks that pick
 * at random are run repeatedly, and the set of outcomes is compared as a whole.
 */
#include "enemies/tasks/targeting_tasks.h"

#include <gtest/gtest.h>

#include <set>

#include "combat/health.h"
#include "run/level_manager.h"
#include "tests/enemies/tasks/task_fixture.h"

namespace tasks_test {

using engine::TaskStatus;
using engine::Vector3;

using TargetingTasksTest = TaskFixture;

// A field written as {"var": "Pos"} binds the task to the tree variable of that name, which is how
// a test gets at the result. GetVariable is called with the type that belongs to the kind:
// Vector3, float for Float, and Ref<GameObject> for GameObject.
const char* kResultVars = R"({"Pos": {"kind": "Vector3"}, "Angle": {"kind": "Float"}, "Dir": {"kind": "Vector3"},
    "Value": {"kind": "Float"}, "Target": {"kind": "GameObject"}})";

TEST_F(TargetingTasksTest, FindAreaPositionPicksTheLeastCrowdedStripInReachAndNeverCountsItself) {
  auto* level = e.CreateGameObject("Level")->AddComponent<game::LevelManager>();
  const float minX = level->MinBoundX();
  const float width = (level->MaxBoundX() - minX) / 3;
  ASSERT_GT(width, 0);
  // Floor keeps a position left of minX out of strip 0, which a bare cast to int would not: -0.5
  // becomes -1, not 0. A point at minX + 1.5 * width gives 1.
  auto stripOf = [&](float x) { return static_cast<int>(std::floor((x - minX) / width)); };
  const std::string address = Tree(OneTask("FindAreaPosition", R"({"targetPosition": {"var": "Pos"}})", kResultVars));
  // Runs the task once on a new tree and destroys only that tree. The object stays, and so does
  // its entry in the level's area dictionary, so the next call starts with the previous claim
  // still registered. The checks further down about the object's own old claim depend on this.
  auto findFrom = [&](engine::GameObject* go) {
    auto* bt = AddTree(go, address);
    e.Step(kDt);
    EXPECT_EQ(bt->executionStatus(), TaskStatus::Success);
    const Vector3 pos = bt->GetVariable<Vector3>("Pos")->Value();
    EXPECT_EQ(level->EnemyAreaDict().at(go), pos);
    e.Destroy(bt);
    return pos;
  };

  // From strip 0 with even crowds: strips 1 and 2 both come up.
  engine::GameObject* self = Object({minX + width * 0.5f, 0, 0});
  // Twenty runs give a random choice room to show both strips. Comparing whole sets also proves
  // that strip 0 never comes up.
  std::set<int> seen;
  for (int i = 0; i < 20; ++i) seen.insert(stripOf(findFrom(self).x));
  EXPECT_EQ(seen, (std::set<int>{1, 2}));

  // Another tree's claim in strip 1 sends it to strip 2; its own old claim
  // in strip 2 does not count against strip 2.
  engine::GameObject* other = Object({0, 0, 0}, "Other");
  // The 100 second wait outlasts the 30 steps that follow (0.5 s), so this object keeps a running
  // tree while its claim is weighed.
  AddTree(other, Tree(OneTask("Wait", R"({"waitTime": 100})")));
  level->RegisterAreaEnemy(other, {minX + width * 1.5f, 0, 0});
  for (int i = 0; i < 10; ++i) EXPECT_EQ(stripOf(findFrom(self).x), 2);
  // A claim of an inactive object does not count.
  other->SetActive(false);
  // The set still holds 1 and 2 from the first round, so without clearing it the comparison could
  // pass even if strip 1 stayed blocked.
  seen.clear();
  for (int i = 0; i < 20; ++i) seen.insert(stripOf(findFrom(self).x));
  EXPECT_EQ(seen, (std::set<int>{1, 2}));

  // Both distances 0: x is 0. At viewportY (1, 1) y is the top.
  const std::string zero =
      Tree(OneTask("FindAreaPosition", R"({"targetPosition": {"var": "Pos"}, "minDistance": 0, "maxDistance": 0})",
                   kResultVars));
  // The object starts at x 3 so that a result of 0 cannot be mistaken for its own position.
  auto* bt = AddTree(Object({3, 0, 0}), zero);
  e.Step(kDt);
  const Vector3 pos = bt->GetVariable<Vector3>("Pos")->Value();
  EXPECT_EQ(pos.x, 0);
  EXPECT_NEAR(pos.y, AtViewport(0.5f, 1).y, 1e-4f);

  // No strips at all: it keeps trying.
  auto* none = AddTree(Object({0, 0, 0}), Tree(OneTask("FindAreaPosition", R"({"totalArea": 0})")));
  // A second step shows that the task neither gives up nor succeeds after its first try.
  Steps(2);
  EXPECT_EQ(none->executionStatus(), TaskStatus::Running);
}

// Places an object at a viewport point beyond an edge or in the lower half of the view and checks
// the heading it is given. Read as degrees counterclockwise from the right, -150 leads down and
// left from beyond the right edge, -30 is its mirror image from the left, and -90 leads straight
// down from above.
TEST_F(TargetingTasksTest, FindCrossPositionHeadsBackIntoTheField) {
  struct Row {
    float x, y;
    std::set<float> allowed;
  };
  // The lower rows allow an angle and its mirror image, 180 minus it: 12.5 and 167.5. The angle
  // flattens as the start gets higher, from 12.5 at 0.35 to 5.75 at 0.44, which is 75 degrees per
  // unit of height. That rate would give 23.75 at 0.2, yet 20 is expected there, so the slope does
  // not carry on unchanged to the bottom.
  const Row rows[] = {
      {1.1f, 0.5f, {-150}}, {-0.1f, 0.5f, {-30}}, {0.5f, 1.1f, {-90}},
      {0.5f, 0.35f, {12.5f, 167.5f}}, {0.5f, 0.2f, {20, 160}}, {0.5f, 0.44f, {5.75f, 174.25f}},
  };
  const std::string address = Tree(OneTask("FindCrossPosition", R"({"targetAngle": {"var": "Angle"}})", kResultVars));
  for (const Row& row : rows) {
    std::set<float> seen;
    // Rows with two angles need several runs because both must turn up. The set comparison also
    // rejects a heading the row does not list.
    for (int i = 0; i < 12; ++i) {
      engine::GameObject* go = Object(AtViewport(row.x, row.y));
      auto* bt = AddTree(go, address);
      e.Step(kDt);
      EXPECT_EQ(bt->executionStatus(), TaskStatus::Success);
      const float angle = bt->GetVariable<float>("Angle")->Value();
      // Snaps the angle to the listed value within 0.01 so that the sets can be compared exactly:
      // 12.501 is stored as 12.5. An angle near none of them goes in unchanged and makes the
      // comparison fail.
      float match = angle;
      for (float a : row.allowed)
        if (std::fabs(a - angle) < 1e-2f) match = a;
      seen.insert(match);
      e.Destroy(go);
    }
    EXPECT_EQ(seen, row.allowed) << row.x << "," << row.y;
  }
}

TEST_F(TargetingTasksTest, ReadersWriteTheirValuesAndGiveDefinedResultsWithoutTargets) {
  // GetHpAmount: 30 of 120 hit points (set once the hit points have started).
  engine::GameObject* go = Object({1, 2, 0});
  auto* health = go->AddComponent<game::Health>();
  e.Step(kDt);
  health->maxHp.BaseValue(120);
  health->CurrHp(30);
  auto* hp = AddTree(go, Tree(OneTask("GetHpAmount", R"({"storeValue": {"var": "Value"}})", kResultVars)));
  // Without the player the direction is straight down and the finder waits.
  auto* dir = AddTree(go, Tree(OneTask("FindDirectionTowards", R"({"resultDireciton": {"var": "Dir"},
      "resultAngle": {"var": "Angle"}, "isBackwards": true})", kResultVars)));
  auto* find = AddTree(go, Tree(OneTask("FindTarget", R"({"target": {"var": "Target"}})", kResultVars)));
  auto* self = AddTree(go, Tree(OneTask("GetSelf", R"({"target": {"var": "Target"}})", kResultVars)));
  auto* distance = AddTree(go, Tree(OneTask("DistanceTo", R"({"target": {"var": "Target"}, "extraDistance": 1,
      "resultDistance": {"var": "Value"}})", kResultVars)));
  // Without a target the distance succeeds and writes nothing; with one it
  // is the distance plus the extra.
  distance->GetVariable<float>("Value")->SetValue(-7.f);
  auto* measured = AddTree(go, Tree(OneTask("DistanceTo", R"({"target": {"var": "Target"}, "extraDistance": 1,
      "resultDistance": {"var": "Value"}})", kResultVars)));
  // From (1, 2) to (4, 6) is 3 across and 4 up, a distance of 5, and the extra 1 makes the
  // expected 6.
  measured->SetVariableValue("Target", std::any(engine::Ref<engine::GameObject>(Object({4, 6, 0}))));
  // The object already stands on the target point, so there is no direction in which to apply the
  // distance of 3. The expected result is the point itself.
  auto* towards = AddTree(go, Tree(OneTask("FindPositionTowards", R"({"targetPosition": [1, 2, 0], "distance": 3,
      "resultPosition": {"var": "Pos"}})", kResultVars)));
  auto* viewport = AddTree(go, Tree(OneTask("GetViewportPosition", R"({"viewport": [0.5, 0.5, 0],
      "targetPosition": {"var": "Pos"}})", kResultVars)));
  // All the trees above sit on the same object and get their first update in this one step, so
  // each needs its own variables and none may depend on another's result.
  e.Step(kDt);
  EXPECT_EQ(hp->executionStatus(), TaskStatus::Success);
  EXPECT_FLOAT_EQ(hp->GetVariable<float>("Value")->Value(), 0.25f);
  // The fallback direction is down, and isBackwards turns it round to up.
  EXPECT_EQ(dir->GetVariable<Vector3>("Dir")->Value(), Vector3::up());
  // 180 and -180 are the same heading, so the sign is dropped.
  EXPECT_FLOAT_EQ(std::fabs(dir->GetVariable<float>("Angle")->Value()), 180);
  EXPECT_EQ(find->executionStatus(), TaskStatus::Running);
  EXPECT_EQ(self->GetVariable<engine::Ref<engine::GameObject>>("Target")->Value().get(), go);
  EXPECT_EQ(distance->executionStatus(), TaskStatus::Success);
  EXPECT_FLOAT_EQ(distance->GetVariable<float>("Value")->Value(), -7.f);
  EXPECT_EQ(measured->executionStatus(), TaskStatus::Success);
  EXPECT_FLOAT_EQ(measured->GetVariable<float>("Value")->Value(), 6.f);
  EXPECT_EQ(towards->GetVariable<Vector3>("Pos")->Value(), (Vector3{1, 2, 0}));
  // AtViewport solves its point by division, so rounding makes an exact comparison unsuitable.
  EXPECT_TRUE(engine::Approximately(viewport->GetVariable<Vector3>("Pos")->Value(), AtViewport(0.5f, 0.5f), 1e-4f));

  // Without hit points GetHpAmount fails; a maximum of 0 reads 0.
  auto* bare = AddTree(Object({0, 0, 0}), Tree(OneTask("GetHpAmount", R"({"storeValue": {"var": "Value"}})", kResultVars)));
  engine::GameObject* empty = Object({0, 0, 0});
  empty->AddComponent<game::Health>()->maxHp.BaseValue(0);
  auto* zero = AddTree(empty, Tree(OneTask("GetHpAmount", R"({"storeValue": {"var": "Value"}})", kResultVars)));
  e.Step(kDt);
  EXPECT_EQ(bare->executionStatus(), TaskStatus::Failure);
  // This comparison also fails for a not-a-number result, which dividing by the zero maximum could
  // give.
  EXPECT_EQ(zero->GetVariable<float>("Value")->Value(), 0.f);
}

// Each object stands still, so the outcome depends only on which side of the line it is and on how
// many frames pass.
TEST_F(TargetingTasksTest, CheckViewportSucceedsOnCrossingItsLineOrItsTimeLimit) {
  struct Row {
    const char* fields;
    float x, y;
    int frames;
    TaskStatus expected;
  };
  // Both numbers of a pair are equal, so the line is exact whichever value the task takes. Leaving
  // out isCheckLeft or isCheckAbove selects the opposite side: x 0.4 fails to finish a left check
  // at 0.3 but satisfies the plain one. The timed row runs 31 frames, about 0.517 s, to be clearly
  // past its 0.5 s limit, and the last row runs 5 s.
  const Row rows[] = {
      {R"({"isCheckXNotY": true, "checkXValue": [0.3, 0.3], "isCheckLeft": true})", 0.2f, 0.5f, 1, TaskStatus::Success},
      {R"({"isCheckXNotY": true, "checkXValue": [0.3, 0.3], "isCheckLeft": true})", 0.4f, 0.5f, 1, TaskStatus::Running},
      {R"({"isCheckXNotY": true, "checkXValue": [0.3, 0.3]})", 0.4f, 0.5f, 1, TaskStatus::Success},
      {R"({"checkYValue": [0.6, 0.6], "isCheckAbove": true})", 0.5f, 0.7f, 1, TaskStatus::Success},
      {R"({"checkYValue": [0.6, 0.6]})", 0.5f, 0.7f, 1, TaskStatus::Running},
      {R"({"checkYValue": [0.6, 0.6], "maxCheckTime": 0.5})", 0.5f, 0.7f, 31, TaskStatus::Success},
      {R"({"checkYValue": [0.6, 0.6]})", 0.5f, 0.7f, 300, TaskStatus::Running},  // -1: no time limit
  };
  for (const Row& row : rows) {
    engine::GameObject* go = Object(AtViewport(row.x, row.y));
    auto* bt = AddTree(go, Tree(OneTask("CheckViewport", row.fields)));
    Steps(row.frames);
    EXPECT_EQ(bt->executionStatus(), row.expected) << row.fields << " at " << row.x << "," << row.y;
    e.Destroy(go);
  }
}

TEST_F(TargetingTasksTest, CheckBoundDespawnsOrLoopsTheEnemyThatSinksBelowItsLine) {
  // Looping: hidden, then back at its birth position with its tree running.
  const std::string loop = Tree(OneTask("CheckBound", R"({"isLoop": true, "disappearDelay": 0.2, "appearDelay": 0.1})"));
  const Vector3 born = AtViewport(0.5f, 0.5f);
  game::EnemyController* enemy = SpawnEnemy(EnemyTemplate(loop), born);
  game::BehaviorTree* bt = enemy->Bts().at(0);
  e.Step(kDt);
  // Just under the bottom of the view. The step before this let the tree run once at the birth
  // position, so the drop happens to an enemy already in play.
  enemy->transform().SetPosition(AtViewport(0.5f, -0.1f));
  e.Step(kDt);
  EXPECT_FALSE(enemy->gameObject().activeSelf());
  // The two delays add up to 0.3 s, which leaves about six frames to spare.
  Steps(24);  // 0.4 s
  EXPECT_TRUE(enemy->gameObject().activeSelf());
  EXPECT_TRUE(engine::Approximately(enemy->transform().position(), born));
  e.Step(kDt);
  EXPECT_TRUE(bt->IsRunning());

  // Not looping: the enemy goes back to its pool.
  const std::string leave = Tree(OneTask("CheckBound", "{}"));
  game::EnemyController* gone = SpawnEnemy(EnemyTemplate(leave), AtViewport(0.5f, -0.1f));
  Steps(2);
  EXPECT_FALSE(gone->gameObject().activeSelf());
  // A pooled enemy can be spawned again, so leaving must not switch off its hit points.
  EXPECT_TRUE(gone->GetHealth()->enabled());

  // A plain object is left alone and the task keeps running.
  engine::GameObject* plain = Object(AtViewport(0.5f, -0.1f));
  auto* tree = AddTree(plain, leave);
  Steps(2);
  EXPECT_TRUE(plain->activeSelf());
  EXPECT_EQ(tree->executionStatus(), TaskStatus::Running);
}

TEST_F(TargetingTasksTest, CheckOffScreenWaitsForTheWholeEnemyToLeave) {
  const std::string stop = Tree(OneTask("CheckOffScreen", R"({"stopWhenOffScreen": true})"));
  // A 2-unit box half across the right edge still overlaps the screen.
  game::EnemyController* enemy = SpawnEnemy(EnemyTemplate(stop, {2, 2}), AtViewport(1, 0.5f));
  game::BehaviorTree* bt = enemy->Bts().at(0);
  Steps(2);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Running);
  // The box reaches 1 unit to each side of its centre, which is on the edge. Moving 1.5 puts its
  // left side 0.5 beyond the edge, so no part overlaps.
  enemy->transform().Translate({1.5f, 0, 0});
  e.Step(kDt);
  // Stopping ends the tree as a failure, not as a success.
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Failure);

  // Without stopping it hides and reappears at its birth position.
  const Vector3 born = AtViewport(1.2f, 0.5f);
  game::EnemyController* hider = SpawnEnemy(EnemyTemplate(Tree(OneTask("CheckOffScreen", R"({"appearDelay": 0.1})"))), born);
  e.Step(kDt);
  EXPECT_FALSE(hider->gameObject().activeSelf());
  bool back = false;
  // The 0.1 s delay is about six frames. The loop ends on the first frame that shows the enemy,
  // because it comes back to an off-screen place and the task may hide it again.
  for (int i = 0; i < 10 && !back; ++i) {
    e.Step(kDt);
    back = hider->gameObject().activeSelf();
  }
  EXPECT_TRUE(back);
  EXPECT_TRUE(engine::Approximately(hider->transform().position(), born));
}

// The fixture creates no player. Unlike FindTarget, which keeps running in that case, this task
// must succeed so that it does not hold up the rest of a tree.
TEST_F(TargetingTasksTest, CheckPlayerStateLetsTheTreeGoOnWithoutAPlayer) {
  auto* bt = AddTree(Object({0, 0, 0}), Tree(OneTask("CheckPlayerState", "{}")));
  e.Step(kDt);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Success);
}

}  // namespace tasks_test
