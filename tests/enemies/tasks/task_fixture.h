#pragma once
// A small level for the game's tree tasks, headless: the camera rig (main
// camera with its controller, utility camera), the game manager that hosts
// delayed calls, the pool "Misc", and tree assets written into a package of
// the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/my_utils.h"
#include "combat/health.h"
#include "enemies/behavior_tree_component.h"
#include "enemies/enemy_controller.h"
#include "engine/collider2d.h"
#include "engine/pool.h"
#include "engine/renderer.h"
#include "stats/buff_controller.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "run/game_manager.h"
#include "stage/camera_controller.h"
#include "support/camera_rig.h"
#include "support/package_writer.h"

namespace engine {
[[maybe_unused]] static void PrintTo(TaskStatus s, std::ostream* os) { *os << TaskStatusName(s); }
}  // namespace engine

namespace tasks_test {

namespace fs = std::filesystem;

inline constexpr float kDt = 1.f / 60.f;

struct TaskFixture : ::testing::Test {
  fs::path dir;
  engine::Engine e;
  engine::LogCapture log;
  engine::Camera* mainCam = nullptr;
  engine::Camera* utilCam = nullptr;
  game::SimpleCameraController* camCtrl = nullptr;
  game::GameManager* gm = nullptr;
  int packages = 0;

  TaskFixture() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() /
          ("tasks_test_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    fs::remove_all(dir);
    e.time().fixedDeltaTime = kDt;
    const testing_support::CameraRig cameras = testing_support::MakeCameraRig(e);
    mainCam = cameras.mainCam;
    utilCam = cameras.utilCam;
    camCtrl = cameras.controller;
    gm = e.CreateGameObject("GameManager")->AddComponent<game::GameManager>();
    e.pools().Create("Misc");
  }
  ~TaskFixture() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  void Mount(const testing_support::PackageFiles& files) {
    const std::string name = "pkg" + std::to_string(packages++);
    testing_support::WritePackage(dir / name, name, "1", files);
    e.content().Mount(dir / name);
  }
  // Mounts one tree asset and returns its address.
  std::string Tree(const std::string& json) {
    const std::string address = "Assets/Trees/T" + std::to_string(packages) + ".asset";
    Mount({{address, json}});
    return address;
  }

  // The world point of a fixed-viewport point on the play plane.
  // The inverse of WorldPointToFixedViewport on the play plane (which takes
  // the drift allowance out of x), solved from two points on each axis.
  engine::Vector3 AtViewport(float x, float y) const {
    using game::MyUtils;
    const engine::Vector3 a = MyUtils::FixedViewportToWorldPoint({0, 0, 0}, 0);
    const engine::Vector3 b = MyUtils::FixedViewportToWorldPoint({1, 1, 0}, 0);
    const engine::Vector3 va = MyUtils::WorldPointToFixedViewport(a);
    const engine::Vector3 vb = MyUtils::WorldPointToFixedViewport(b);
    return {a.x + (x - va.x) / (vb.x - va.x) * (b.x - a.x), a.y + (y - va.y) / (vb.y - va.y) * (b.y - a.y), 0};
  }
  engine::Vector3 ViewportOf(const engine::GameObject* go) const {
    return game::MyUtils::WorldPointToFixedViewport(go->transform().position());
  }

  // An object at a world position; its tree is added after its other
  // components.
  engine::GameObject* Object(engine::Vector3 at, const std::string& name = "Enemy") {
    engine::GameObject* go = e.CreateGameObject(name);
    go->transform().SetPosition(at);
    return go;
  }
  game::BehaviorTree* AddTree(engine::GameObject* go, const std::string& address) {
    auto* bt = go->AddComponent<game::BehaviorTree>();
    bt->tree = e.content().Load<engine::BehaviorTreeAsset>(address);
    return bt;
  }
  // An enemy template: the enemy, its hit points and buff controller, its
  // tree, a "SpriteRoot" child with a sprite, and a box collider of the
  // given size when it is not zero.
  engine::GameObject* EnemyTemplate(const std::string& treeAddress, engine::Vector2 boxSize = {0, 0}) {
    engine::GameObject* t = e.CreateTemplate("Enemy");
    t->AddComponent<game::EnemyController>();
    t->AddComponent<game::Health>();
    t->AddComponent<game::BuffController>();
    if (boxSize.x > 0) t->AddComponent<engine::BoxCollider2D>()->size = boxSize;
    t->AddComponent<game::BehaviorTree>()->tree = e.content().Load<engine::BehaviorTreeAsset>(treeAddress);
    engine::GameObject* root = e.CreateTemplate("SpriteRoot");
    root->transform().SetParent(&t->transform(), false);
    root->AddComponent<engine::SpriteRenderer>();
    return t;
  }
  // An enemy spawned from the pool "Enemy" (made on first use).
  game::EnemyController* SpawnEnemy(engine::GameObject* tmpl, engine::Vector3 at) {
    engine::Pool* pool = e.pools().Find("Enemy");
    if (!pool) pool = &e.pools().Create("Enemy");
    return pool->Spawn(*tmpl, at, engine::Quaternion::identity())->GetComponent<game::EnemyController>();
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) e.Step(kDt);
  }
  // The first task of type T in the tree (loaded on demand).
  template <class T>
  T* TaskOf(game::BehaviorTree* bt) {
    bt->EnsureLoaded();
    auto found = bt->FindTasks<T>();
    return found.empty() ? nullptr : found.front();
  }
};

// A tree document with one root task, its fields and the tree's variables.
inline std::string OneTask(const std::string& task, const std::string& fields, const std::string& variables = "{}",
                           const std::string& settings = "{}") {
  return R"({"type": "behaviortree", "variables": )" + variables + R"(, "settings": )" + settings +
         R"(, "root": {"task": ")" + task + R"(", "fields": )" + fields + "}}";
}

}  // namespace tasks_test
