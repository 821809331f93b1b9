// The aim marker of the enemy templates, lit by the level's target list.
#include "ui/hud/ui_aim_target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "combat/health.h"
#include "core/game_res.h"
#include "run/enemy_spawner.h"
#include "run/level_manager.h"
#include "support/enemy_templates.h"
#include "tests/combat/run_fixture.h"

namespace combat_test {
namespace {

// Checks that an enemy's aim marker follows the level's target list. The constructor builds the
// enemy pool, the level manager, the spawner and the game resources; tests then spawn enemies from
// their real templates and edit the list directly or let a counter weapon aim. The marker reads
// the list on its own step, so a frame must pass between a change and the check. The destructor
// clears the static resource instance, because a leftover one would end the next constructor's
// wait too early.
struct UIAimTargetTest : RunFixture {
  game::LevelManager* level = nullptr;
  game::EnemySpawner* spawner = nullptr;

  UIAimTargetTest() {
    e.pools().Create("Enemy");
    engine::GameObject* flow = e.CreateGameObject("Flow");
    level = flow->AddComponent<game::LevelManager>();
    spawner = flow->AddComponent<game::EnemySpawner>();
    struct Host : engine::Component {};
    // GameRes::Init is a coroutine and needs a component to run on; this empty one does nothing
    // else. The wait below steps the engine until the enemy list has been filled, for at most 20
    // frames.
    Host* host = e.CreateGameObject("GameResHost")->AddComponent<Host>();
    host->StartCoroutine(game::GameRes::Init("Assets/Data/GameRes.asset"));
    StepUntil([] { return game::GameRes::Instance() && !game::GameRes::Instance()->Enemies.empty(); }, 20);
  }
  ~UIAimTargetTest() override { game::GameRes::SetInstance(nullptr); }

  // The name must be that of a template file, such as "Slime". Callers check the result for null
  // before they use it.
  engine::GameObject* SpawnEnemy(const std::string& name, engine::Vector3 at) {
    game::SpawnInfo info;
    info.prefab = e.content().Load<engine::GameObject>("Assets/Prefabs/Enemies/" + name + ".prefab");
    info.pos = at;
    info.manualActive = true;
    return spawner->DoSpawn(info);
  }
  static bool Lit(engine::GameObject* enemy) {
    // activeInHierarchy counts the parents too, so this tells whether the marker really shows. The
    // template test reads activeSelf, the root's own flag.
    return enemy->GetComponentInChildren<game::UIAimTarget>(true)->root->activeInHierarchy();
  }
  void Untarget(game::Health* h) {
    // Taken by reference, so the erase changes the level's own list; a health that is not in it
    // leaves the list as it was.
    auto& list = level->TargetList();
    list.erase(std::remove(list.begin(), list.end(), h), list.end());
  }
};

TEST_F(UIAimTargetTest, EveryEnemyTemplateWithHitPointsCarriesAnUnlitMarker) {
  const std::vector<std::string> names = test_support::EnemyTemplatesWithHitPoints(e.content());
  // The lower bound keeps the loop from passing on an empty or shortened list of names.
  EXPECT_GE(names.size(), 11u) << "the enemies of both chapters";
  for (const std::string& name : names) {
    auto* prefab = e.content().Load<engine::GameObject>("Assets/Prefabs/Enemies/" + name + ".prefab");
    auto* marker = prefab->GetComponentInChildren<game::UIAimTarget>(true);
    ASSERT_NE(marker, nullptr) << name;
    ASSERT_TRUE(marker->root) << name;
    EXPECT_FALSE(marker->root->activeSelf()) << name;
  }
}

TEST_F(UIAimTargetTest, TheMarkerIsLitExactlyWhileItsEnemyIsTargeted) {
  engine::GameObject* slime = SpawnEnemy("Slime", {0, 3, 0});
  // The bat is never targeted and shows that only the listed enemy's marker lights up.
  engine::GameObject* bat = SpawnEnemy("Bat", {2, 3, 0});
  ASSERT_TRUE(slime && bat);
  auto* slimeHealth = slime->GetComponent<game::Health>();
  auto* marker = slime->GetComponentInChildren<game::UIAimTarget>(true);
  e.Step(kDt);
  EXPECT_EQ(marker->owner.get(), slimeHealth);
  EXPECT_FALSE(Lit(slime));
  level->TargetList().emplace_back(slimeHealth);
  EXPECT_FALSE(Lit(slime)) << "the marker changes on its own step";
  e.Step(kDt);
  EXPECT_TRUE(Lit(slime));
  EXPECT_FALSE(Lit(bat));
  Untarget(slimeHealth);
  e.Step(kDt);
  EXPECT_FALSE(Lit(slime));

  // A death takes the enemy off the list, and the marker goes with it.
  level->TargetList().emplace_back(slimeHealth);
  e.Step(kDt);
  ASSERT_TRUE(Lit(slime));
  slimeHealth->Die(nullptr, nullptr);
  // The list is already empty when Die returns; only the marker needs frames to follow.
  EXPECT_TRUE(level->TargetList().empty());
  Steps(3);
  EXPECT_FALSE(Lit(slime));
}

TEST_F(UIAimTargetTest, ARespawnedEnemyTakesItsMarkerWithItAnew) {
  engine::GameObject* slime = SpawnEnemy("Slime", {0, 3, 0});
  ASSERT_NE(slime, nullptr);
  e.Step(kDt);
  engine::Pool& pool = e.pools().Get("Enemy");
  pool.Despawn(*slime);
  engine::GameObject* again = SpawnEnemy("Slime", {1, 3, 0});
  ASSERT_EQ(again, slime) << "the pool hands the same copy back";
  auto* marker = again->GetComponentInChildren<game::UIAimTarget>(true);
  // Checked with no step after the spawn: the owner must be in place as soon as the copy is handed
  // out again.
  EXPECT_EQ(marker->owner.get(), again->GetComponent<game::Health>());
  level->TargetList().emplace_back(again->GetComponent<game::Health>());
  e.Step(kDt);
  EXPECT_TRUE(Lit(again));
}

TEST_F(UIAimTargetTest, TheCounterWeaponsAimLightsTheMarkerOfTheEnemyTheyFireAt) {
  engine::GameObject* slime = SpawnEnemy("Slime", {0, 2, 0});
  ASSERT_NE(slime, nullptr);
  TapAndLift(Centre());
  Steps(10);
  // The AP is added during the absorb, so the next press has shots to fire and starts the counter
  // shooting.
  field->AddAp(500);
  Press(Centre());
  ASSERT_TRUE(StepUntil([&] { return attack->IsCounterShooting(); }, 10));
  ASSERT_TRUE(StepUntil([&] { return Lit(slime); }, 120));
  // The list is checked as well, to prove that the marker was lit by a real target entry made by
  // the aim.
  EXPECT_NE(std::find(level->TargetList().begin(), level->TargetList().end(), slime->GetComponent<game::Health>()),
            level->TargetList().end());
}

}  // namespace
}  // namespace combat_test
