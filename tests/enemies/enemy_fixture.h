#pragma once
// The buff tests' small run (pools "Misc" and "Enemy", game manager, level
// manager, spawner, game resources with enemy rows) plus behaviour-tree
// assets written into a package of the test's own, and enemy templates
// carrying trees.
#include <string>
#include <vector>

#include "enemies/behavior_tree_component.h"
#include "enemies/bt_group_controller.h"
#include "enemies/enemy_controller.h"
#include "engine/behavior_tree_asset.h"
#include "stats/buff_fixture.h"
#include "support/package_writer.h"

namespace enemy_test {

using buff_test::kFrame;

// A tree that runs for `seconds` of tree time and ends (a plain Wait).
inline std::string WaitTree(float seconds, const std::string& variables = "") {
  return R"({"type": "behaviortree", )" + (variables.empty() ? "" : R"("variables": )" + variables + ", ") +
         R"("root": {"task": "Wait", "fields": {"waitTime": )" + engine::FormatFloat(seconds) + "}}}";
}

struct EnemyFixture : buff_test::BuffFixture {
  testing_support::PackageFiles files;
  bool mounted = false;

  // An enemy row with the cells the enemy reads.
  void Row(int id, float weight, float slowResistance, int baseDmg) {
    auto row = std::make_shared<game::EnemyData>();
    std::vector<game::NamedVariable> cells{
        {"id", game::EVariableType::Int, std::to_string(id)},
        {"weight", game::EVariableType::Float, engine::FormatFloat(weight)},
        {"slowResistance", game::EVariableType::Float, engine::FormatFloat(slowResistance)},
        {"baseDmg", game::EVariableType::Int, std::to_string(baseDmg)}};
    row->Setup(&cells);
    res.Enemies.push_back(row);
  }

  // Adds a tree asset; the package is written at the first Tree() call.
  void AddTree(const std::string& address, const std::string& json) { files[address] = json; }
  engine::BehaviorTreeAsset* Tree(const std::string& address) {
    if (!mounted) {
      testing_support::WritePackage(dir / "trees", "trees", "1", files);
      e.content().Mount(dir / "trees");
      mounted = true;
    }
    return e.content().Load<engine::BehaviorTreeAsset>(address);
  }
  // Adds a tree component of that asset to a template, named name.
  game::BehaviorTree* AddTreeTo(engine::GameObject* tmpl, const std::string& address, const std::string& name = "") {
    auto* bt = tmpl->AddComponent<game::BehaviorTree>();
    bt->tree = Tree(address);
    bt->behaviorName = name;
    return bt;
  }
  // Tree groups with the order selector; orders as JSON lists ("[2, 0]").
  game::BtGroupController* AddGroups(engine::GameObject* tmpl, const std::vector<std::string>& orders) {
    auto* groups = tmpl->AddComponent<game::BtGroupController>();
    groups->ser.scriptName = "PlayGroupByOrder";
    for (size_t i = 0; i < orders.size(); ++i)
      groups->ser.values.emplace_back("playOrder" + std::to_string(i + 1), game::EVariableType::Data,
                                      R"({"value": )" + orders[i] + "}");
    return groups;
  }
  static game::BtGroup Group(std::vector<std::string> names) {
    game::BtGroup g;
    g.treeNames = std::move(names);
    return g;
  }
  // The names of the trees of the enemy that are running now.
  static std::vector<std::string> Running(game::EnemyController& enemy) {
    std::vector<std::string> out;
    for (game::BehaviorTree* t : enemy.Bts())
      if (t->enabled() && t->IsRunning()) out.push_back(t->treeName());
    return out;
  }
};

}  // namespace enemy_test
