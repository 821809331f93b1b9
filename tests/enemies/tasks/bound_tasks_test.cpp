/*
 * Checks how the bound tasks react when an object reaches a screen edge: mirroring or turning a
 * heading, flipping a speed factor, and hiding and restarting an enemy. A test builds a one-task
 * tree, puts it on a plain object or a spawned enemy at a chosen viewport position, loads it,
 * writes its variables and then steps the engine. Results are read back from the tree's variables
 * and from the object's active state. Headings are in degrees, with 0 down, 90 right, 180 up and
 * -90 left, and a side reacts only to movement that leads toward it.
 */
#include "enemies/tasks/bound_tasks.h"

#include <gtest/gtest.h>

#include <vector>

#include "combat/entity.h"
#include "enemies/bt_group_controller.h"
#include "tests/enemies/tasks/task_fixture.h"

namespace tasks_test {

using engine::TaskStatus;
using engine::Vector3;

// An entity that records the squashes it is asked for.
class SquashProbe : public game::Entity {
  ENGINE_CLASS(SquashProbe, game::Entity)
  std::vector<float> squashes;
  // Takes the place of the real scale tween, so nothing is animated. It keeps the scale factor and
  // checks on the spot that the bounce asks for 0.3 s without the weight check.
  void TweenScale(float scaleX, float time, bool checkWeight) override {
    squashes.push_back(scaleX);
    EXPECT_EQ(time, 0.3f);
    EXPECT_FALSE(checkWeight);
  }
};
ENGINE_DEFINE_CLASS(SquashProbe, "TasksTestSquashProbe") {}

using BoundTasksTest = TaskFixture;

// Declares the variables that the bound tasks read and write through "var" references. One set
// serves all the trees here, so a tree may carry variables its task never touches.
const char* kHeadingVar = R"({"Heading": {"kind": "Float"}, "MX": {"kind": "Float"}, "MY": {"kind": "Float"}})";

TEST_F(BoundTasksTest, BoundReflectMirrorsTheHeadingOffTheSideItMovesToward) {
  // x and y are viewport coordinates. A side hit negates the heading (45 becomes -45), while a top
  // or bottom hit turns h into 180 - h (135 becomes 45, 20 becomes 160). The expected squash is
  // 0.9 for a side hit, 1.1 for a top or bottom hit, and none when the heading stays as it was.
  struct Row {
    float x, y, heading;
    float expected;
    std::vector<float> squashes;
  };
  const Row rows[] = {
      {0.96f, 0.5f, 45, -45, {0.9f}},    // right side, down and right
      {0.5f, 1.01f, 135, 45, {1.1f}},    // top, up and right
      {0.96f, 0.5f, -45, -45, {}},       // at the right side but moving left
      {0.94f, 0.5f, 45, 45, {}},         // not yet at 0.95
      {0.04f, 0.5f, -90, 90, {0.9f}},    // left side held 0.05 inside
      {0.5f, -0.01f, 20, 160, {1.1f}},   // bottom
  };
  const std::string address = Tree(OneTask("BoundReflect", R"({"angle": {"var": "Heading"}, "reflectHorizontal": true,
      "reflectVertical": true})", kHeadingVar));
  for (const Row& row : rows) {
    engine::GameObject* go = Object(AtViewport(row.x, row.y));
    auto* probe = go->AddComponent<SquashProbe>();
    auto* bt = AddTree(go, address);
    // Loading comes before the write, so the heading is in the tree's loaded variables when the
    // first update reads it.
    bt->EnsureLoaded();
    bt->SetVariableValue("Heading", std::any(row.heading));
    e.Step(kDt);
    EXPECT_NEAR(bt->GetVariable<float>("Heading")->Value(), row.expected, 1e-3f) << row.x << "," << row.y;
    EXPECT_EQ(probe->squashes, row.squashes);
    EXPECT_EQ(bt->executionStatus(), TaskStatus::Running);
    // Without this the object's tree would go on running during the steps of the later rows.
    e.Destroy(go);
  }
}

TEST_F(BoundTasksTest, BoundAngleAddTurnsTheHeadingAndHidesTheEnemyWhileItWaits) {
  const std::string address = Tree(OneTask("BoundAngleAdd", R"({"angle": {"var": "Heading"}, "addAngle": 90,
      "OnReflectWait": 0.5, "reflectHorizontal": true})", kHeadingVar));
  game::EnemyController* enemy = SpawnEnemy(EnemyTemplate(address), AtViewport(-0.01f, 0.5f));
  game::BehaviorTree* bt = enemy->Bts().at(0);
  bt->EnsureLoaded();
  // 300 is the same direction as -60, so the left side counts as being approached. The turn gives
  // 300 + 90 = 390, which wraps to 30.
  bt->SetVariableValue("Heading", std::any(300.f));  // down and left
  e.Step(kDt);
  EXPECT_EQ(bt->GetVariable<float>("Heading")->Value(), 30.f);
  // The enemy goes inactive during its wait, so its tree has to be set to pause with it; further
  // down the same tree is expected to be running again.
  EXPECT_TRUE(bt->settings().pauseWhenDisabled);
  EXPECT_FALSE(enemy->gameObject().activeSelf());
  Steps(27);  // 0.47 s
  EXPECT_FALSE(enemy->gameObject().activeSelf());
  // Together with the first step this makes 32 frames, about 0.53 s, which is past the 0.5 s wait.
  Steps(4);
  EXPECT_TRUE(enemy->gameObject().activeSelf());
  e.Step(kDt);
  EXPECT_TRUE(bt->IsRunning());
  // Heading 30 leads away from the left side: no second turn.
  Steps(5);
  EXPECT_EQ(bt->GetVariable<float>("Heading")->Value(), 30.f);
  EXPECT_TRUE(enemy->gameObject().activeSelf());
}

TEST_F(BoundTasksTest, BoundAngleAddWrapsTheSumKeepingItsSignAndWaitsForTheFarEdgeWhenAsked) {
  // The sum keeps the remainder of a division by 360 along with its sign: 350 + 20 = 370 gives 10,
  // and -200 - 200 = -400 gives -40, not 320. A sum already within a full turn, such as -30 + 0,
  // stays negative.
  struct Row {
    float heading, add;
    float expected;
  };
  // A plain object is neither enemy nor pick-up: it only turns.
  for (const Row& row : {Row{300, 90, 30}, Row{-30, 0, -30}, Row{350, 20, 10}, Row{-200, -200, -40}}) {
    const std::string address = Tree(OneTask("BoundAngleAdd", R"({"angle": {"var": "Heading"}, "addAngle": )" +
                                                                  std::to_string(row.add) +
                                                                  R"(, "reflectHorizontal": true, "reflectVertical": true})",
                                             kHeadingVar));
    // Off the screen in every direction a heading can point to.
    engine::GameObject* go = Object(AtViewport(0.5f, 0.5f));
    auto* bt = AddTree(go, address);
    bt->EnsureLoaded();
    bt->SetVariableValue("Heading", std::any(row.heading));
    // The task object can be fetched once the tree is loaded, and its bounds have to be changed
    // before the first step evaluates them.
    auto* task = TaskOf<game::BoundAngleAdd>(bt);
    // The limits are crossed over, the first above the second, so the middle of the screen at 0.5
    // is beyond both ends of each axis.
    task->horizontalBound = engine::Vector2{0.6f, 0.4f};
    task->verticalBound = engine::Vector2{0.6f, 0.4f};
    e.Step(kDt);
    EXPECT_EQ(bt->GetVariable<float>("Heading")->Value(), row.expected) << row.heading << " + " << row.add;
    EXPECT_TRUE(go->activeSelf());
    e.Destroy(go);
  }

  // A box 2 units wide across the left side: it touches, but has not passed it.
  const std::string after = Tree(OneTask("BoundAngleAdd", R"({"angle": {"var": "Heading"}, "addAngle": 90,
      "reflectHorizontal": true, "addAngleAfterDisappear": true})", kHeadingVar));
  engine::GameObject* go = Object(AtViewport(0, 0.5f));
  // Centred on the left edge, the box reaches 1 unit to either side of it, so half of it is still
  // on the screen and the turn has to wait.
  go->AddComponent<engine::BoxCollider2D>()->size = {2, 2};
  auto* bt = AddTree(go, after);
  bt->EnsureLoaded();
  bt->SetVariableValue("Heading", std::any(-90.f));
  e.Step(kDt);
  EXPECT_EQ(bt->GetVariable<float>("Heading")->Value(), -90.f);
  // Moving 1.5 units left puts the right end of the box 0.5 units outside the edge. Now the turn
  // happens: -90 + 90 = 0.
  go->transform().Translate({-1.5f, 0, 0});
  e.Step(kDt);
  EXPECT_EQ(bt->GetVariable<float>("Heading")->Value(), 0.f);
}

TEST_F(BoundTasksTest, BoundPingPongFlipsOnlyTheFirstAxisThatFires) {
  const std::string address = Tree(OneTask("BoundPingPong", R"({"speedMultiX": {"var": "MX"}, "speedMultiY": {"var": "MY"},
      "reflectHorizontal": true, "reflectVertical": true})", kHeadingVar));
  // The enemy starts beyond the right side and the top at once, with both factors positive, so
  // both axes qualify in the same update.
  game::EnemyController* enemy = SpawnEnemy(EnemyTemplate(address), AtViewport(1.01f, 1.01f));
  game::BehaviorTree* bt = enemy->Bts().at(0);
  bt->EnsureLoaded();
  bt->SetVariableValue("MX", std::any(1.f));
  bt->SetVariableValue("MY", std::any(1.f));
  e.Step(kDt);
  EXPECT_EQ(bt->GetVariable<float>("MX")->Value(), -1.f);
  EXPECT_EQ(bt->GetVariable<float>("MY")->Value(), 1.f);
  // The trees came back at once; the next update turns the y axis.
  e.Step(kDt);
  // With MX at -1 the enemy no longer heads for the right side, so the y axis gets its turn. Two
  // steps leave room for the restart, and a factor that has flipped stays flipped because it now
  // leads back inside.
  e.Step(kDt);
  EXPECT_TRUE(bt->IsRunning());
  EXPECT_EQ(bt->GetVariable<float>("MX")->Value(), -1.f);
  EXPECT_EQ(bt->GetVariable<float>("MY")->Value(), -1.f);
  EXPECT_TRUE(enemy->gameObject().activeSelf());
}

// An enemy that plays tree groups gets back the group that played, not
// every tree it carries, whichever bound task sent it back.
TEST_F(BoundTasksTest, ABounceRestartsOnlyThePlayingGroupOfAnEnemyWithTreeGroups) {
  const std::string pingPong = Tree(OneTask("BoundPingPong", R"({"speedMultiX": {"var": "MX"},
      "reflectHorizontal": true})", kHeadingVar));
  const std::string angleAdd = Tree(OneTask("BoundAngleAdd", R"({"angle": {"var": "Heading"}, "addAngle": 180,
      "reflectHorizontal": true})", kHeadingVar));
  const std::string idle = Tree(OneTask("Wait", R"({"waitTime": 5})"));
  for (const std::string& bound : {pingPong, angleAdd}) {
    SCOPED_TRACE(bound);
    engine::GameObject* tmpl = EnemyTemplate(bound);
    // The groups below refer to trees by this name, so it has to match the entry in treeNames.
    tmpl->GetComponent<game::BehaviorTree>()->behaviorName = "Bounce";
    auto* other = tmpl->AddComponent<game::BehaviorTree>();
    other->tree = e.content().Load<engine::BehaviorTreeAsset>(idle);
    other->behaviorName = "Other";
    auto* groups = tmpl->AddComponent<game::BtGroupController>();
    groups->ser.scriptName = "PlayGroupByOrder";
    // The order lists group 0 alone, so "Bounce" is the tree that plays and "Other" should stay
    // idle throughout.
    groups->ser.values.emplace_back("playOrder1", game::EVariableType::Data, R"({"value": [0]})");
    groups->btGroups.resize(2);
    groups->btGroups[0].treeNames = {"Bounce"};
    groups->btGroups[1].treeNames = {"Other"};

    game::EnemyController* enemy = SpawnEnemy(tmpl, AtViewport(1.01f, 0.5f));
    game::BehaviorTree* bt = enemy->Bts().at(0);
    game::BehaviorTree* rest = enemy->Bts().at(1);
    bt->EnsureLoaded();
    bt->SetVariableValue("MX", std::any(1.f));
    bt->SetVariableValue("Heading", std::any(90.f));  // toward the right side
    Steps(2);
    // Each pass changes one of the two variables: the ping-pong tree turns MX from 1 to -1, and
    // the angle tree turns the heading from 90 to 90 + 180 = 270.
    EXPECT_TRUE(bt->GetVariable<float>("MX")->Value() == -1.f || bt->GetVariable<float>("Heading")->Value() == 270.f);
    EXPECT_TRUE(enemy->gameObject().activeSelf());
    EXPECT_TRUE(bt->enabled() && bt->IsRunning());
    // Restarting every tree on the enemy would start the 5 s wait of "Other" here, and it would
    // still be running at this check.
    EXPECT_FALSE(rest->enabled() && rest->IsRunning()) << "a tree outside the playing group started";
    e.Destroy(&enemy->gameObject());
  }
}

}  // namespace tasks_test
