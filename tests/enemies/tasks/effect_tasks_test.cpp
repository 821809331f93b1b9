/*
 * Checks the tasks that change how things look, spawn or remove objects, or write a value along a
 * curve. The fixture packs a one-task tree into its own content package, mounts it and loads it
 * onto a holder object. A test then binds the variables, advances whole frames of 1/60 s and
 * compares the tree's status with the state of the target. Timed tasks accumulate rounded frame
 * steps, so the frame on which one ends can lie one past the plain quotient of time and frame
 * length.
 */
#include "enemies/tasks/effect_tasks.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/pool.h"
#include "tests/enemies/enemy_fixture.h"
#include "tests/enemies/tasks/task_fixture.h"

namespace effect_tasks_test {

using engine::TaskStatus;
using engine::Vector3;

// Marks the copies a test spawns.
class FxMarker : public engine::Component {
  // Carries no data; its type alone lets a search find the spawned copies.
  ENGINE_CLASS(FxMarker, engine::Component)
};
ENGINE_DEFINE_CLASS(FxMarker, "EffectTasksTestFxMarker") {}

// Adds one-task trees on top of the enemy fixture. The counter gives each tree of a test its own
// package name and asset address (fx0, fx1 and so on), so a later load can't pick up an earlier
// tree.
struct EffectTasksTest : enemy_test::EnemyFixture {
  int trees = 0;
  // A tree of one task on holder; target, when given, is the value of its
  // object variable "T" from the load on.
  game::BehaviorTree* One(engine::GameObject* holder, const std::string& task, const std::string& fields,
                          const std::string& vars = "{}", engine::GameObject* target = nullptr) {
    const std::string pkg = "fx" + std::to_string(trees++);
    const std::string address = "Assets/Trees/" + pkg + ".asset";
    testing_support::WritePackage(dir / pkg, pkg, "1", {{address, tasks_test::OneTask(task, fields, vars)}});
    e.content().Mount(dir / pkg);
    auto* bt = holder->AddComponent<game::BehaviorTree>();
    bt->tree = e.content().Load<engine::BehaviorTreeAsset>(address);
    // The variable has to be in place before EnsureLoaded, because some tasks look up their object
    // while the tree loads. A value set after One returns comes too late for those.
    if (target)
      bt->variables.Add(std::make_unique<engine::SharedVariableT<engine::Ref<engine::GameObject>>>(
          "T", engine::Ref<engine::GameObject>(target)));
    bt->EnsureLoaded();
    return bt;
  }
  // Finds the live copies through their marker. The template carries the marker too but isn't
  // counted: the spawn test expects exactly one after a single spawn.
  std::vector<FxMarker*> Copies() const { return e.FindObjectsOfType<FxMarker>(); }
};

// A straight line from (0, 0) to (1, 1): with slope 1 at both keys the curve returns its input, so
// expected values are plain proportions of the elapsed time.
const char* kLinear = R"({"keys": [{"time": 0, "value": 0, "inTangent": 1, "outTangent": 1},
                                   {"time": 1, "value": 1, "inTangent": 1, "outTangent": 1}]})";

TEST_F(EffectTasksTest, ObjScaleBlendsHalfWayAtHalfItsTimeAndEndsJustAfterIt) {
  engine::GameObject* target = e.CreateGameObject("Target");
  target->transform().SetLocalScale({1, 1, 1});
  auto* bt = One(e.CreateGameObject("Holder"), "SetObjScale",
                 R"({"targetObj": {"var": "T"}, "scale": [3, 3, 1], "time": 0.5, "easeCurve": )" + std::string(kLinear) +
                     "}",
                 R"({"T": {"kind": "GameObject"}})");
  // The target is bound after the load, so this also needs the task to read its variable when it
  // starts, not when the tree loads.
  bt->SetVariableValue("T", std::any(engine::Ref<engine::GameObject>(target)));
  // Half of the 0.5 s has passed, so the x scale is 1 + 0.5 * (3 - 1) = 2.
  Frames(15);  // 0.25 s
  EXPECT_NEAR(target->transform().localScale().x, 2.f, 1e-3f);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Running);
  Frames(14);  // not yet 0.5 s
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Running);
  Frames(1);  // thirty frames of 1/60 s add up to just past 0.5 s
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Success);
  EXPECT_FLOAT_EQ(target->transform().localScale().x, 3.f);
}

TEST_F(EffectTasksTest, TimedBlendsWithTheDefaultTimeApplyAtOnce) {
  engine::GameObject* target = e.CreateGameObject("Target");
  auto* image = target->AddComponent<engine::Image>();
  image->color = {1, 1, 1, 1};
  // No "time" is given, so a single frame has to carry the colour all the way to its target, alpha
  // included.
  auto* bt = One(e.CreateGameObject("Holder"), "SetUIColor", R"({"target": {"var": "T"}, "targetColor": [1, 0, 0, 0.5]})",
                 R"({"T": {"kind": "GameObject"}})");
  bt->SetVariableValue("T", std::any(engine::Ref<engine::GameObject>(target)));
  Frames(1);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Success);
  EXPECT_FLOAT_EQ(image->color.g, 0.f);
  EXPECT_FLOAT_EQ(image->color.a, 0.5f);
}

TEST_F(EffectTasksTest, MatFloatWithoutAnEnemyChangesNothingButKeepsItsTime) {
  engine::GameObject* holder = e.CreateGameObject("Holder");
  auto* renderer = holder->AddComponent<engine::SpriteRenderer>();
  auto* bt = One(holder, "SetMatFloat", R"({"propName": "_Flash", "startValue": 0, "endValue": 1, "time": 0.2})");
  // Twelve frames are nominally 0.2 s, yet the task still runs at that point; the thirteenth frame
  // ends it.
  Frames(12);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Running);
  Frames(1);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Success);
  // The holder has a renderer but no enemy, and the task writes through an enemy's renderers, so
  // this one must not receive a property block.
  EXPECT_FALSE(renderer->HasPropertyBlock());
}

TEST_F(EffectTasksTest, MatFloatWritesIntoEachEnemyRenderersBlock) {
  AddTree("Assets/Trees/Flash.asset", tasks_test::OneTask("SetMatFloat", R"({"propName": "_Flash", "startValue": 0,
      "endValue": 1, "time": 0.5, "easeCurve": )" + std::string(kLinear) + "}"));
  engine::GameObject* tmpl = EnemyTemplate("Flasher");
  AddTreeTo(tmpl, "Assets/Trees/Flash.asset");
  auto* enemy = Spawn<game::EnemyController>(tmpl);
  game::BehaviorTree* bt = enemy->Bts()[0];
  // Starts the tree afresh, so the 15 frames that follow measure 0.25 s of the 0.5 s blend from
  // its beginning.
  bt->Restart();
  Frames(15);
  // An empty renderer list would let the loop below pass without checking anything.
  ASSERT_FALSE(enemy->Rds().empty());
  for (engine::Renderer* r : enemy->Rds()) EXPECT_NEAR(r->propertyBlock().GetFloat("_Flash"), 0.5f, 1e-3f);
}

TEST_F(EffectTasksTest, SpawnPrefabPlacesItsCopyAndKeepsAPartialDelay) {
  engine::GameObject* fx = e.CreateTemplate("Fx");
  fx->AddComponent<FxMarker>();
  engine::GameObject* holder = e.CreateGameObject("Holder");
  holder->transform().SetPosition({2, 3, 0});
  engine::GameObject* anchor = e.CreateGameObject("Anchor");
  anchor->transform().SetPosition({-1, 0, 0});
  const std::string vars = R"({"P": {"kind": "GameObject"}, "Parent": {"kind": "Transform"}})";
  // Both variables are written after the load and before the first frame. One can bind a single
  // "T" only, so these two names are set by hand.
  auto bind = [&](game::BehaviorTree* bt) {
    bt->SetVariableValue("P", std::any(engine::Ref<engine::GameObject>(fx)));
    bt->SetVariableValue("Parent", std::any(engine::TransformRef(&anchor->transform())));
  };
  struct Row {
    bool useOwnerPos;
    Vector3 world;
    bool parented;
  };
  // With useOwnerPos the copy appears at the holder's (2, 3, 0), without a parent and without the
  // local offset. Otherwise it hangs under the anchor, and (-1, 0, 0) plus the offset (0, 0.5, 0)
  // gives (-1, 0.5, 0).
  const Row rows[] = {{true, {2, 3, 0}, false}, {false, {-1, 0.5f, 0}, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.useOwnerPos);
    auto* bt = One(holder, "SpawnPrefab",
                   R"({"prefab": {"var": "P"}, "parent": {"var": "Parent"}, "localPosition": [0, 0.5, 0], "useOwnerPos": )" +
                       std::string(row.useOwnerPos ? "true" : "false") + "}",
                   vars);
    bind(bt);
    Frames(1);
    EXPECT_EQ(bt->executionStatus(), TaskStatus::Success);  // no delay: at once
    ASSERT_EQ(Copies().size(), 1u);
    engine::GameObject* copy = &Copies().front()->gameObject();
    EXPECT_EQ(copy->transform().position(), row.world);
    EXPECT_EQ(copy->transform().parent() == &anchor->transform(), row.parented);
    // Removes this row's copy and tree, and lets a frame pass, so the next row again finds exactly
    // one copy.
    misc->Despawn(*copy);
    e.Destroy(bt);
    Frames(1);
  }

  // Stopped half-way through its delay, the next run waits only the rest.
  auto* bt = One(holder, "SpawnPrefab", R"({"prefab": {"var": "P"}, "delay": 0.5, "useOwnerPos": true})", vars);
  bind(bt);
  Frames(20);
  // Stopping the tree must leave the task's timer alone: 20 frames have brought it to 0.333 s of
  // the 0.5 s delay.
  bt->DisableBehavior();
  auto* task = bt->FindTasks<game::SpawnPrefab>()[0];
  EXPECT_NEAR(task->timer, 20.f / 60.f, 1e-4f);
  bt->EnableBehavior();
  // Thirty frames in all are only nominally 0.5 s, so nothing has spawned yet; two more frames get
  // past the rounding. A delay counted from zero again would need about 20 frames more.
  Frames(10);
  EXPECT_EQ(Copies().size(), 0u);
  Frames(2);
  EXPECT_EQ(Copies().size(), 1u);
  // The timer returns to zero once the copy is out, so a later run would wait the full delay.
  EXPECT_EQ(task->timer, 0.f);
}

TEST_F(EffectTasksTest, DespawnWithoutATargetDespawnsTheTreesOwnObject) {
  engine::GameObject* tmpl = e.CreateTemplate("Prop");
  engine::GameObject* prop = misc->Spawn(*tmpl);
  // The delay of 0.1 s is six frames: after three the prop is still there, and after nine it must
  // be gone.
  auto* bt = One(prop, "Despawn", R"({"delay": 0.1})");
  (void)bt;
  Frames(3);
  EXPECT_TRUE(misc->IsSpawned(*prop));
  Frames(6);
  EXPECT_FALSE(misc->IsSpawned(*prop));
}

TEST_F(EffectTasksTest, UpdateValueByCurveFollowsTheTreesSpeed) {
  struct Row {
    float speed;
    int frames;  // updates until Success
  };
  // An update writes the value first and moves the timer afterwards, so update n sees the time of
  // n - 1 steps. At speed 2 a step is 1/30 s and update 31 sees the full second. At speed 1 the
  // rounded sum of sixty steps takes one update more, hence 62 and not 61.
  const Row rows[] = {{1, 62}, {2, 31}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.speed);
    auto* bt = One(e.CreateGameObject("Holder"), "UpdateValueByCurve",
                   R"({"targetVar": {"var": "Out"}, "baseValue": 10, "time": 1, "curve": )" + std::string(kLinear) + "}",
                   R"({"Out": {"kind": "Float"}})");
    bt->speed = row.speed;
    Frames(1);
    EXPECT_FLOAT_EQ(bt->GetVariable<float>("Out")->Value(), 0.f);  // written before the timer moves
    // One frame has run already and one is kept for the final check, so this stops exactly one
    // update before the expected end.
    Frames(row.frames - 2);
    EXPECT_EQ(bt->executionStatus(), TaskStatus::Running);
    Frames(1);
    EXPECT_EQ(bt->executionStatus(), TaskStatus::Success);
    EXPECT_NEAR(bt->GetVariable<float>("Out")->Value(), 10.f, 0.2f);
  }
}

TEST_F(EffectTasksTest, OneShotTasksActOnTheObjectTheyTookWhenTheTreeLoaded) {
  engine::GameObject* target = e.CreateGameObject("Target");
  auto* anim = target->AddComponent<engine::Animator>();
  auto* skeleton = target->AddComponent<engine::Skeleton>();
  skeleton->skins = {"default", "angry"};
  engine::GameObject* child = e.CreateGameObject("Part");
  // The collider sits on a child, so the collider task has to search below its target and not only
  // on the target itself.
  child->transform().SetParent(&target->transform(), false);
  auto* box = child->AddComponent<engine::BoxCollider2D>();
  const std::string vars = R"({"T": {"kind": "GameObject"}})";
  const std::pair<const char*, const char*> rows[] = {
      {"SetGameObjectAnim", R"({"trigger": "Roar", "targetAnimObj": {"var": "T"}})"},
      {"SetSkeletonSkin", R"({"skinName": "angry", "targetAnimObj": {"var": "T"}})"},
      {"SetCollidersActive", R"({"target": {"var": "T"}, "isActive": false})"},
      {"SetCanMove", R"({"storeResult": false})"},
  };
  for (auto& [task, fields] : rows) {
    // Passing the target here puts "T" into the tree before it loads, which these tasks depend on.
    // Binding it afterwards, as the timed tests do, would leave them without an object.
    auto* bt = One(e.CreateGameObject("Holder"), task, fields, vars, target);
    Frames(1);
    EXPECT_EQ(bt->executionStatus(), TaskStatus::Success) << task;
  }
  // One trigger in total: the other rows have the same target but must not touch its animator.
  EXPECT_EQ(anim->TriggerCount("Roar"), 1);
  EXPECT_EQ(skeleton->skin, "angry");
  EXPECT_FALSE(box->enabled());
}

}  // namespace effect_tasks_test
