/*
 * Runs the enemies' attack tasks inside small behavior trees and checks what they fire, where and
 * when. The bullet, bomb and air drop tests use templates whose firing methods append a record to
 * the template itself and launch nothing, so a test keeps the template's pointer and reads the
 * records after stepping the engine. A tree gets that template through its shared variable
 * "Prefab", which has to be in place before the first step. The two line tests read the task's own
 * fields and line renderers instead. The capacity rule of CanShoot is checked mainly by direct
 * calls, without a tree.
 */
#include "enemies/tasks/attack_tasks.h"

#include <gtest/gtest.h>

#include <vector>

#include "combat/air_drop.h"
#include "combat/bomb.h"
#include "combat/bullet_controller.h"
#include "combat/health.h"
#include "combat/player_controller.h"
#include "engine/behavior_tree_variables.h"
#include "tests/enemies/tasks/task_fixture.h"

namespace tasks_test {

using engine::TaskStatus;
using engine::Vector3;

// Templates that record how they are fired instead of firing.
struct ShotRecord {
  // True when the shot came through ShootAim, false when it came through Shoot.
  bool aimed = false;
  engine::Transform* point = nullptr;
  // Stays zero for a ShootAim call, which passes a target and no direction.
  Vector3 direction;
  engine::Transform* aimTarget = nullptr;
  game::Entity* entity = nullptr;
  // Zero stands both for an empty target list and for none at all.
  size_t targets = 0;
};

// Shots are recorded on the object the task calls, which is the template held in "Prefab". Both
// overrides return null, so the calling task has to cope with getting no bullet back.
class RecordingBullet : public game::BulletController {
  ENGINE_CLASS(RecordingBullet, game::BulletController)
  std::vector<ShotRecord> shots;
  using game::BulletController::Shoot;
  // This override would hide the base class's other Shoot overloads, so the using declaration
  // above brings them back into scope.
  BulletController* Shoot(engine::Transform* point, Vector3 direction, game::Entity* entity,
                          const TargetList* targetList, float) override {
    shots.push_back({false, point, direction, nullptr, entity, targetList ? targetList->size() : 0});
    return nullptr;
  }
  BulletController* ShootAim(engine::Transform* point, engine::Transform* aimTarget, game::Entity* entity,
                             const TargetList* targetList, float) override {
    shots.push_back({true, point, {}, aimTarget, entity, targetList ? targetList->size() : 0});
    return nullptr;
  }
};
ENGINE_DEFINE_CLASS(RecordingBullet, "TasksTestRecordingBullet") {}

class RecordingBomb : public game::BombController {
  ENGINE_CLASS(RecordingBomb, game::BombController)
  std::vector<std::pair<engine::Transform*, game::Entity*>> shots;
  using game::BombController::Shoot;
  // Keeps the place and the shooter and drops the extra parameters, which no test here looks at.
  RecyclableDamager* Shoot(engine::Transform* point, game::Entity* entity,
                           const std::vector<game::TypedVariable>&) override {
    shots.emplace_back(point, entity);
    return nullptr;
  }
};
ENGINE_DEFINE_CLASS(RecordingBomb, "TasksTestRecordingBomb") {}

// DropAt fills pos and leaves follow null; DropFollow fills follow and leaves pos zero. That is
// how a test tells the two calls apart.
struct DropRecord {
  Vector3 pos;
  engine::Transform* follow = nullptr;
  float startWait = 0, preDropWait = 0;
  float at = 0;  // game time of the drop
};

class RecordingDrop : public game::AirDropController {
  ENGINE_CLASS(RecordingDrop, game::AirDropController)
  std::vector<DropRecord> drops;
  void DropAt(Vector3 pos, engine::Transform*, float startWait, float preDropWait) override {
    drops.push_back({pos, nullptr, startWait, preDropWait, engine::Engine::Get().time().timeF()});
  }
  void DropFollow(engine::Transform* target, engine::Transform*, float startWait, float preDropWait) override {
    drops.push_back({{}, target, startWait, preDropWait, engine::Engine::Get().time().timeF()});
  }
};
ENGINE_DEFINE_CLASS(RecordingDrop, "TasksTestRecordingDrop") {}

struct AttackTasksTest : TaskFixture {
  template <class T>
  T* Template(const char* name) {
    return e.CreateTemplate(name)->AddComponent<T>();
  }
  // A tree whose variable "Prefab" holds a template, before it loads.
  game::BehaviorTree* TreeWith(engine::GameObject* go, const std::string& address, engine::GameObject* prefab) {
    auto* bt = go->AddComponent<game::BehaviorTree>();
    bt->tree = e.content().Load<engine::BehaviorTreeAsset>(address);
    // The variable is added by hand because the tree's JSON declares its kind but gives no value.
    bt->variables.Add(std::make_unique<engine::SharedVariableT<engine::Ref<engine::GameObject>>>(
        "Prefab", engine::Ref<engine::GameObject>(prefab)));
    return bt;
  }
  // An entity with a shoot point one unit below it.
  engine::GameObject* Shooter(Vector3 at) {
    engine::GameObject* go = Object(at);
    // The object is returned inactive so that a test can add the tree and its variables first. The
    // test must activate it before stepping, or the tree will not run.
    go->SetActive(false);
    engine::GameObject* point = e.CreateGameObject("ShootPoint", &go->transform());
    point->transform().SetLocalPosition({0, -1, 0});
    go->AddComponent<game::Entity>();
    return go;
  }
  game::PlayerController* MakePlayer(Vector3 at) {
    engine::GameObject* go = Object(at, "Player");
    go->AddComponent<game::Health>();
    auto* player = go->AddComponent<game::PlayerController>();
    // A test that never calls this helper runs its tasks without a player set here, which the air
    // drop case below relies on.
    gm->Player = player;
    return player;
  }
};

// Declares the variables' kinds without values. "Prefab" is filled by TreeWith, and "Target" stays
// empty unless a test adds it.
const char* kPrefabVar = R"({"Prefab": {"kind": "GameObject"}, "Target": {"kind": "GameObject"},
    "MovePath": {"kind": "Path"}})";

TEST_F(AttackTasksTest, CanShootRationsCapacityOutOfEveryQuantityChecks) {
  struct Row {
    int quantity, capacity, checks, passes;
  };
  // With quantity 10 and capacity 4, ten checks give 4 passes and twenty give 8, so the count
  // starts over after each ten. Capacity equal to quantity lets all checks through, and so does a
  // quantity of zero. With capacity 0 the first check still passes, but none of the next four
  // does.
  const Row rows[] = {{10, 4, 10, 4}, {10, 4, 20, 8}, {4, 4, 5, 5}, {0, 0, 3, 3}, {3, 0, 5, 1}};
  int key = 0;
  for (const Row& row : rows) {
    // Ration keeps its counts per caller, so each row needs a key of its own ("1001_1", "1001_2"
    // and so on) to start fresh.
    const std::string caller = "1001_" + std::to_string(++key);
    int passes = 0;
    for (int i = 0; i < row.checks; ++i) {
      const bool pass = game::CanShoot::Ration(row.quantity, row.capacity, caller);
      if (i == 0) {
        EXPECT_TRUE(pass) << "the first check passes";
      }
      passes += pass;
    }
    EXPECT_EQ(passes, row.passes) << row.quantity << "/" << row.capacity;
  }
  // A tree without an enemy (or without a row) fails.
  auto* bt = AddTree(Object({0, 0, 0}), Tree(OneTask("CanShoot", "{}")));
  e.Step(kDt);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Failure);
}

TEST_F(AttackTasksTest, CommonShootChoosesItsDirectionAndTargets) {
  auto* bullet = Template<RecordingBullet>("Bullet");
  // The player stands straight below the shooters at (0, 2, 0), so an aimed direction comes out as
  // (0, -1, 0).
  game::PlayerController* player = MakePlayer({0, -6, 0});
  struct Row {
    const char* fields;
    bool aimed;
    Vector3 direction;
    size_t targets;
  };
  // In order: a fixed direction is used as given; shootAim with bulletAim replaces it by the
  // direction to the player and passes one target; keepAiming goes through ShootAim, so no
  // direction is recorded; useLocalDir also wins over notAimDir and gives straight down for this
  // unrotated shooter.
  const Row rows[] = {
      {R"({"notAimDir": [1, 0, 0]})", false, {1, 0, 0}, 0},
      {R"({"notAimDir": [1, 0, 0], "shootAim": true, "bulletAim": true})", false, {0, -1, 0}, 1},
      {R"({"shootAim": true, "keepAiming": true})", true, {}, 0},
      {R"({"notAimDir": [1, 0, 0], "useLocalDir": true})", false, {0, -1, 0}, 0},
  };
  for (const Row& row : rows) {
    // Position 1 is just after the opening brace, so the prefab field becomes the first member of
    // the row's JSON object and the trailing comma stays valid.
    const std::string fields = std::string(row.fields).insert(1, R"("overrideBulletPrefab": {"var": "Prefab"}, )");
    engine::GameObject* go = Shooter({0, 2, 0});
    auto* bt = TreeWith(go, Tree(OneTask("CommonShoot", fields, kPrefabVar)), &bullet->gameObject());
    go->SetActive(true);
    e.Step(kDt);
    EXPECT_EQ(bt->executionStatus(), TaskStatus::Success);
    ASSERT_EQ(bullet->shots.size(), 1u) << row.fields;
    const ShotRecord& shot = bullet->shots[0];
    EXPECT_EQ(shot.aimed, row.aimed);
    EXPECT_EQ(shot.point, go->transform().Find("ShootPoint"));
    EXPECT_EQ(shot.entity, go->GetComponent<game::Entity>());
    EXPECT_EQ(shot.targets, row.targets);
    if (row.aimed) {
      EXPECT_EQ(shot.aimTarget, &player->transform());
    }
    EXPECT_TRUE(engine::Approximately(shot.direction, row.direction, 1e-4f)) << row.fields;
    // The rows share one template, so its records must be emptied for the next row's count of one
    // to hold.
    bullet->shots.clear();
    e.Destroy(go);
  }

  // Without a template it says so and goes on.
  engine::GameObject* go = Shooter({0, 0, 0});
  auto* bt = AddTree(go, Tree(OneTask("CommonShoot", "{}")));
  go->SetActive(true);
  e.Step(kDt);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Success);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no bullet template"));
}

TEST_F(AttackTasksTest, CommonBombAndAirDropActionFireAtTheirPlaces) {
  auto* bomb = Template<RecordingBomb>("Bomb");
  engine::GameObject* go = Shooter({1, 1, 0});
  TreeWith(go, Tree(OneTask("CommonBomb", R"({"overrideBombPrefab": {"var": "Prefab"}})", kPrefabVar)),
           &bomb->gameObject());
  go->SetActive(true);
  e.Step(kDt);
  ASSERT_EQ(bomb->shots.size(), 1u);
  // The bomb starts at the shooter itself, not at its ShootPoint child as a bullet does.
  EXPECT_EQ(bomb->shots[0].first, &go->transform());
  EXPECT_EQ(bomb->shots[0].second, go->GetComponent<game::Entity>());

  auto* drop = Template<RecordingDrop>("Drop");
  const std::string address =
      Tree(OneTask("AirDropAction", R"({"airDropPrefab": {"var": "Prefab"}, "dir": [0, -2, 0],
          "trackingTarget": {"var": "Target"}, "useFollowDrop": true})", kPrefabVar));
  // No player and no target: below the tree's object.
  TreeWith(Object({3, 3, 0}), address, &drop->gameObject());
  e.Step(kDt);
  ASSERT_EQ(drop->drops.size(), 1u);
  // The tree's object at (3, 3, 0) plus dir (0, -2, 0).
  EXPECT_EQ(drop->drops[0].pos, (Vector3{3, 1, 0}));
  EXPECT_EQ(drop->drops[0].follow, nullptr);
  // A tracked target is followed.
  engine::GameObject* target = Object({-2, 0, 0}, "Target");
  auto* bt = TreeWith(Object({3, 3, 0}), address, &drop->gameObject());
  // Added before the step, so the task finds its target when it first runs.
  bt->variables.Add(std::make_unique<engine::SharedVariableT<engine::Ref<engine::GameObject>>>(
      "Target", engine::Ref<engine::GameObject>(target)));
  e.Step(kDt);
  ASSERT_EQ(drop->drops.size(), 2u);
  EXPECT_EQ(drop->drops[1].follow, &target->transform());
}

TEST_F(AttackTasksTest, AirDropByAreaSpacesItsDropsByIntervalOverSpeed) {
  auto* drop = Template<RecordingDrop>("Drop");
  struct Row {
    float interval, speed;
    float spacing;
  };
  // 0.5 s at speed 2 gives 0.25 s between drops. Speed 0 must not divide: the interval is then
  // used as it is. Interval 0 lets the drops fall together.
  for (const Row& row : {Row{0, 1, 0}, Row{0.5f, 2, 0.25f}, Row{0.5f, 0, 0.5f}}) {
    drop->drops.clear();
    const std::string fields = R"({"airDropPrefab": {"var": "Prefab"}, "airDropNum": 3, "viewportRect": [0, 0, 1, 1],
        "gridSize": [3, 3], "minDistance": [0, 0], "airDropInterval": )" + std::to_string(row.interval) + "}";
    engine::GameObject* tmpl = EnemyTemplate(Tree(OneTask("AirDropByArea", fields, kPrefabVar)));
    // Set on the template before the spawn, so the spawned enemy's tree has it from the start.
    tmpl->GetComponent<game::BehaviorTree>()->variables.Add(
        std::make_unique<engine::SharedVariableT<engine::Ref<engine::GameObject>>>(
            "Prefab", engine::Ref<engine::GameObject>(&drop->gameObject())));
    game::EnemyController* enemy = SpawnEnemy(tmpl, {0, 0, 0});
    enemy->SetSpeed(row.speed);
    enemy->Bts().at(0)->speed = 1;  // the tree itself runs on
    const float start = e.time().timeF();
    // 90 steps are 1.5 s, enough for the slowest row, whose third drop comes after about 1 s.
    for (int i = 0; i < 90 && drop->drops.size() < 3; ++i) e.Step(kDt);
    ASSERT_EQ(drop->drops.size(), 3u) << row.interval << " " << row.speed;
    for (size_t i = 1; i < 3; ++i)
      EXPECT_NEAR(drop->drops[i].at - drop->drops[i - 1].at, row.spacing, kDt * 1.01f) << i;
    // The first drop does not wait for an interval. One frame of slack is allowed because drops
    // can fall only on a step.
    EXPECT_LE(drop->drops[0].at - start, kDt * 1.01f);
    for (const DropRecord& d : drop->drops) {
      const Vector3 v = game::MyUtils::WorldPointToFixedViewport(d.pos);
      EXPECT_GE(v.y, -1e-3f);
      EXPECT_LE(v.y, 1.001f);
    }
    e.Destroy(&enemy->gameObject());
    e.Step(kDt);
  }
}

TEST_F(AttackTasksTest, AirDropPathPlacesItsDropsAlongThePath) {
  auto* drop = Template<RecordingDrop>("Drop");
  struct Row {
    bool loop;
    int drops;
    std::vector<float> shares;
  };
  // An open path spreads its drops over both ends, i / (n - 1), so five stand 0.25 apart. On a
  // loop the end is the start again, so the share is i / n, or 0.2, and no place is used twice. A
  // single drop sits at the start.
  const Row rows[] = {
      {false, 5, {0, 0.25f, 0.5f, 0.75f, 1}},
      {true, 5, {0, 0.2f, 0.4f, 0.6f, 0.8f}},
      {false, 1, {0}},
  };
  for (const Row& row : rows) {
    drop->drops.clear();
    const std::string vars = std::string(R"({"Prefab": {"kind": "GameObject"}, "MovePath": {"kind": "Path", "value":
        {"waypoints": [[0, 0, 0], [4, 0, 0], [4, 4, 0], [0, 4, 0]], "resolution": 10, "isLoop": )") +
                             (row.loop ? "true" : "false") + "}}}";
    // Both curves are straight lines from 0 to 1, so they leave places and times unchanged and the
    // expected numbers can be worked out directly.
    const std::string fields = R"({"initialAirDropPrefab": {"var": "Prefab"}, "path": {"var": "MovePath"},
        "numOfDrops": )" + std::to_string(row.drops) + R"(, "pathPosCurve": {"keys": [{"time": 0, "value": 0, "inTangent": 1, "outTangent": 1}, {"time": 1, "value": 1, "inTangent": 1, "outTangent": 1}]},
        "timeCurve": {"keys": [{"time": 0, "value": 0, "inTangent": 1, "outTangent": 1}, {"time": 1, "value": 1, "inTangent": 1, "outTangent": 1}]}, "totalDropTime": 2, "dir": [1, 0, 0]})";
    auto* bt = TreeWith(Object({0, 0, 0}), Tree(OneTask("AirDropPath", fields, vars)), &drop->gameObject());
    e.Step(kDt);
    auto* task = TaskOf<game::AirDropPath>(bt);
    ASSERT_NE(task->crPath, nullptr);
    // One step hands out all the drops; the time between them is carried by startWait alone.
    ASSERT_EQ(drop->drops.size(), row.shares.size());
    // With five drops over 2 s the waits are 0, 0.5, 1, 1.5 and 2, on the loop as well. The first
    // is written as 0 because a single drop would otherwise divide zero by zero.
    for (size_t i = 0; i < row.shares.size(); ++i) {
      const Vector3 expected =
          Vector3{1, 0, 0} + task->crPath->GetPointAtTime(row.shares[i], game::EndOfPathInstruction::Loop);
      EXPECT_TRUE(engine::Approximately(drop->drops[i].pos, expected, 1e-4f)) << i;
      // Without toTargetTogather the markers come one after another.
      EXPECT_NEAR(drop->drops[i].startWait, i == 0 ? 0 : 2 * static_cast<float>(i) / (row.drops - 1), 1e-4f);
    }
  }
}

TEST_F(AttackTasksTest, DrawLineDirectionLoopsThroughTheOppositeEdgeAndNeverEnds) {
  engine::GameObject* portal = e.CreateTemplate("Portal");
  // Close to the bottom edge, so a line going down leaves the view soon.
  const Vector3 start = AtViewport(0.3f, 0.05f);
  engine::GameObject* go = Object(start);
  auto* bt = AddTree(go, Tree(OneTask("DrawLineDirection", R"({"direction": [0, -1, 0], "lineWidth": [0.2, 0.4],
      "moveSpeed": 6, "duration": 5})", kPrefabVar)));
  auto* task = TaskOf<game::DrawLineDirection>(bt);
  // The portal is put straight into the task's field, which must happen before the first step
  // starts the task.
  task->portalPrefab = engine::TransformRef(&portal->transform());
  e.Step(kDt);
  engine::LineRenderer* loop = task->loopLineToTargetPos.get();
  ASSERT_NE(loop, nullptr);
  for (int i = 0; i < 60 && !loop->enabled(); ++i) e.Step(kDt);
  ASSERT_TRUE(loop->enabled());
  const Vector3 exitV = game::MyUtils::WorldPointToFixedViewport(task->lineFromOwnerEndPos);
  EXPECT_LE(exitV.y, 0);
  // The loop line enters at the exit point mirrored in both axes, x 0.3 becoming 0.7 and y
  // becoming 1 - y, then moved one unit back against the direction, here upwards.
  const Vector3 expected = game::MyUtils::MaxViewportToWorldPoint({0.7f, 1 - exitV.y, exitV.z}, 0) - Vector3{0, -1, 0};
  // The end moved once more after the exit was seen; the start is where it was seen.
  EXPECT_NEAR(task->loopLineStartPos.x, expected.x, 1e-3f);
  // At speed 6 a step of 1/60 s moves the end 0.1 units, so 0.15 covers the one extra move.
  EXPECT_NEAR(task->loopLineStartPos.y, expected.y, 0.15f);
  EXPECT_EQ(e.pools().Get("Misc").SpawnedCount(), 1u);
  // About 6.7 s, well past the duration of 5, and the task still runs. Disabling the tree is what
  // ends it, and that must hide both lines.
  Steps(400);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Running);
  bt->DisableBehavior();
  EXPECT_FALSE(loop->enabled());
  EXPECT_FALSE(task->lineFromOwner->enabled());
}

TEST_F(AttackTasksTest, DrawLineDirectionNonLoopEndsByTreeTime) {
  engine::GameObject* go = Object(AtViewport(0.5f, 0.5f));
  auto* bt = AddTree(go, Tree(OneTask("DrawLineDirectionNonLoop", R"({"moveSpeed": 10, "moveDuration": 0.5,
      "stayDuration": 0.5, "maxLength": 2, "isCorrectedDir": false})")));
  // Move and stay take 1 s of tree time together, which at speed 1.2 passes in about 0.83 s of
  // game time, or 50 steps.
  bt->speed = 1.2f;
  Steps(45);  // 0.75 s of game time, 0.9 s of tree time
  auto* task = TaskOf<game::DrawLineDirectionNonLoop>(bt);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Running);
  // Speed 10 for 0.5 s would reach 5 units, so maxLength is what stops the line at 2.
  EXPECT_FLOAT_EQ(task->currLength, 2);
  EXPECT_TRUE(engine::Approximately(task->lineFromOwner->GetPosition(1), go->transform().position() + Vector3{0, -2, 0}));
  Steps(6);  // 0.85 s: past 1 / 1.2
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Success);
  EXPECT_FALSE(task->lineFromOwner->enabled());
}

}  // namespace tasks_test
