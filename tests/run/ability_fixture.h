#pragma once
// Ability rows made in code and a run's ability manager over them: a fresh
// engine, the rows as the game resources' ability table, a level timeline,
// and an ItemManager with a given distribution template.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/game_res.h"
#include "core/item_buff_rows.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "run/item_manager.h"
#include "tests/core/table_test_fixture.h"

namespace ability_test {

// One ability: the cells a designer fills in most; the rest default.
struct Spec {
  int id = 1;
  int score = 10;
  int weight = 100;
  int decrease = 0;
  int maxSpawn = 9;
  int maxStack = 9;
  std::string pre;
  std::string equivalent;
  std::string range;
  std::string chapters;
  std::string pool = "LevelUp";
  int owner = 0;
  int recommend = 0;
  int quality = 0;
  engine::Object* buff = nullptr;
  engine::Object* icon = nullptr;
};

inline std::shared_ptr<game::ItemBuffData> Row(const Spec& s) {
  using namespace table_test;
  return MakeRow<game::ItemBuffData>(
      {Int("id", s.id), Link("icon", s.icon), Int("quality", s.quality), Text("dropPool", s.pool),
       Text("category", "Attack"), Int("ownerId", s.owner), Int("recommend", s.recommend), Int("score", s.score),
       Int("maxSpawn", s.maxSpawn), Int("maxStack", s.maxStack), Text("precondition", s.pre),
       Text("equivalent", s.equivalent), Text("replace", ""), Text("levelRange", s.range),
       Text("chapters", s.chapters), Int("spawnWeight", s.weight), Int("decreaseWeight", s.decrease),
       Link("buffObject1", s.buff), Link("buffObject2", nullptr), Link("buffObject3", nullptr),
       Link("buffObject4", nullptr)});
}

struct AbilityFixture : ::testing::Test {
  engine::Engine e;
  engine::LogCapture log;
  game::GameRes res;
  game::ItemManager* manager = nullptr;

  AbilityFixture() {
    game::GameRes::SetInstance(&res);
    manager = e.CreateGameObject("ItemManager")->AddComponent<game::ItemManager>();
    // One template: every group from the range 0..100.
    manager->itemDists.resize(1);
    manager->itemDists[0].data.resize(1);
    manager->itemDists[0].data[0].scoreRange = {0, 100};
    manager->itemDists[0].data[0].probability = 1000;
    manager->backupItemScoreRange = {0, 100};
  }
  ~AbilityFixture() override { game::GameRes::SetInstance(nullptr); }

  void Table(const std::vector<Spec>& specs) {
    res.itemBuffs.clear();
    for (const Spec& s : specs) res.itemBuffs.push_back(Row(s));
  }
  // The working copies and counters of a new run, with groups set by hand.
  void Plan(std::vector<std::vector<int32_t>> groups) {
    manager->InitData(static_cast<int>(groups.size()));
    manager->itemGenerations = std::move(groups);
  }
  std::vector<int32_t> Offer(int level) {
    std::vector<int32_t> ids;
    for (auto& item : manager->GetGroupItemsForChoice(level)) ids.push_back(item->id());
    return ids;
  }
};

}  // namespace ability_test
