/*
 * Checks the tasks that turn an object, turn an enemy's visuals, or place a marker around its
 * parent. A test puts a one-task tree on an object, steps the engine and compares local rotations
 * or positions within a tolerance. Timing follows from angle and speed, and a positive angle for
 * RotateAngle turns clockwise, that is to a negative z rotation.
 */
#include "enemies/tasks/facing_tasks.h"

#include <gtest/gtest.h>

#include "combat/entity.h"
#include "tests/enemies/tasks/task_fixture.h"

namespace tasks_test {

using engine::Quaternion;
using engine::TaskStatus;
using engine::Vector3;

using FacingTasksTest = TaskFixture;

TEST_F(FacingTasksTest, RotateAngleTurnsExactlyByItsAngleAndThenSucceeds) {
  engine::GameObject* go = Object({0, 0, 0});
  auto* bt = AddTree(go, Tree(OneTask("RotateAngle", R"({"targetAngleAbs": 90, "rotateSpeed": 180})")));
  // 90 degrees at 180 a second take 0.5 s, or 30 frames, so the turn is still under way after 29.
  Steps(29);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Running);
  // 0.5 s, give or take the rounding of the last step.
  for (int i = 0; i < 2 && bt->executionStatus() != TaskStatus::Success; ++i) e.Step(kDt);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Success);
  // The last step has to be cut to what is left of the angle; a full 3-degree step too many would
  // show here as an overshoot.
  EXPECT_TRUE(engine::Approximately(go->transform().localRotation(), Quaternion::Euler(0, 0, -90)));
  // The running total is cleared at the end, so another run would again turn by the full angle.
  EXPECT_EQ(TaskOf<game::RotateAngle>(bt)->totalAngle, 0);

  // No angle: done at once, unturned.
  engine::GameObject* still = Object({0, 0, 0});
  auto* none = AddTree(still, Tree(OneTask("RotateAngle", R"({"targetAngleAbs": 0, "rotateSpeed": 180})")));
  e.Step(kDt);
  EXPECT_EQ(none->executionStatus(), TaskStatus::Success);
  EXPECT_TRUE(engine::Approximately(still->transform().localRotation(), Quaternion::identity()));
}

TEST_F(FacingTasksTest, FaceAngleTurnsTheVisualsOnlyWhileItRunsAndOnlyWhenEnabled) {
  for (bool enabled : {true, false}) {
    engine::GameObject* go = e.CreateGameObject("Enemy");
    // The object stays inactive until its children, the entity and the tree are all attached, so
    // they first become active with the sprite hierarchy complete.
    go->SetActive(false);
    engine::GameObject* root = e.CreateGameObject("SpriteRoot", &go->transform());
    engine::GameObject* art = e.CreateGameObject("Art", &root->transform());
    // A starting angle of 7 tells "left alone" apart from "reset to 0".
    art->transform().SetLocalRotation(Quaternion::Euler(0, 0, 7));
    go->AddComponent<game::Entity>();
    const std::string fields = std::string(R"({"isEnabled": )") + (enabled ? "true" : "false") +
                               R"(, "angle": {"var": "Heading"}})";
    auto* bt = AddTree(go, Tree(OneTask("FaceAngle", fields, R"({"Heading": {"kind": "Float", "value": 40}})")));
    go->SetActive(true);
    e.Step(kDt);
    const Quaternion expected = Quaternion::Euler(0, 0, enabled ? 40.f : 7.f);
    EXPECT_TRUE(engine::Approximately(art->transform().localRotation(), expected)) << enabled;
    // Stopping the tree returns the visuals to 0, not to the 7 they had before. A disabled task
    // changes nothing, either while it runs or when it ends.
    bt->DisableBehavior();
    const Quaternion after = Quaternion::Euler(0, 0, enabled ? 0.f : 7.f);
    EXPECT_TRUE(engine::Approximately(art->transform().localRotation(), after)) << enabled;
  }
}

TEST_F(FacingTasksTest, FaceTowards2DSettlesTheMarkerOnItsCircleTowardTheTarget) {
  engine::GameObject* host = Object({0, 0, 0});
  engine::GameObject* marker = e.CreateGameObject("Marker", &host->transform());
  engine::GameObject* target = Object({5, 0, 0}, "Target");
  auto* bt = AddTree(host, Tree(OneTask("FaceTowards2D", R"({"surroundObject": {"var": "M"}, "target": {"var": "T"},
      "radius": 1})", R"({"M": {"kind": "GameObject"}, "T": {"kind": "GameObject"}})")));
  bt->EnsureLoaded();
  bt->SetVariableValue("M", std::any(engine::Ref<engine::GameObject>(marker)));
  bt->SetVariableValue("T", std::any(engine::Ref<engine::GameObject>(target)));
  Steps(3);
  // The direction to the target at (5, 0, 0) is (1, 0, 0), and a radius of 1 puts the marker at
  // (1, 0, 0) in its parent's space.
  EXPECT_TRUE(engine::Approximately(marker->transform().localPosition(), Vector3{1, 0, 0}));

  // Without a target the marker goes to its parent's centre.
  bt->SetVariableValue("T", std::any(engine::Ref<engine::GameObject>()));
  Steps(1);
  EXPECT_TRUE(engine::Approximately(marker->transform().localPosition(), Vector3{0, 0, 0}));
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Running);
}

}  // namespace tasks_test
