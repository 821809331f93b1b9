// Enemy groups: their enemies come under the group at their own delays, and
// the group leaves once every one of them is done.
#include "run/enemy_group.h"

#include <gtest/gtest.h>

#include "tests/run/run_flow_fixture.h"

namespace run_test {
namespace {

// Spawns groups through the spawner from templates built in code, then steps frames to see when
// the members wake and when the group leaves. GroupTemplate describes the members, Place spawns
// the group, and Members lists the enemies it made. The enemies exist as soon as Place returns,
// but they become active only in later frames, so the tests step before they look at activity or
// kill anything.
struct EnemyGroupTest : RunFlowFixture {
  // A group of slimes with these delays, at local x 0, 2, 4 ... on an inner
  // cell (whose own spawn delay is 0).
  engine::GameObject* GroupTemplate(const std::vector<float>& delays) {
    engine::GameObject* t = e.CreateTemplate("Flock");
    auto* group = t->AddComponent<game::EnemyGroup>();
    for (size_t i = 0; i < delays.size(); ++i) {
      game::EnemySingle single;
      single.prefab = slime;
      single.coord = {6, 5};
      single.position = {2.f * static_cast<float>(i), 0, 0};
      single.delay = delays[i];
      group->enemySingles.push_back(single);
    }
    return t;
  }
  // Null when the spawner makes nothing, so callers assert on the result before using it.
  game::EnemyGroup* Place(engine::GameObject* tmpl, engine::Vector3 at) {
    game::SpawnInfo info;
    info.prefab = tmpl;
    info.pos = at;
    engine::GameObject* go = spawner->DoSpawn(info);
    return go ? go->GetComponent<game::EnemyGroup>() : nullptr;
  }
  // Copies the pointers out, so a test can still reach these enemies whatever the group later does
  // with its own list.
  std::vector<game::Health*> Members(game::EnemyGroup* group) {
    std::vector<game::Health*> out;
    for (auto& h : group->healthList) out.push_back(h.get());
    return out;
  }
};

TEST_F(EnemyGroupTest, EachEnemyComesUnderTheGroupAfterItsDelay) {
  game::EnemyGroup* group = Place(GroupTemplate({0, 0.5f}), {1, 2, 0});
  ASSERT_NE(group, nullptr);
  std::vector<game::Health*> members = Members(group);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(misc->GetPrefab(group->gameObject()) != nullptr, true) << "an untagged template comes from \"Misc\"";
  for (size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(members[i]->transform().parent(), &group->transform());
    // The group's place plus the local offset: the second enemy stands at x 1 + 2 = 3.
    EXPECT_EQ(members[i]->transform().position(), (engine::Vector3{1 + 2.f * static_cast<float>(i), 2, 0}));
  }
  // An enemy still waiting for its delay already counts as alive; the active list reaches two only
  // once both have appeared.
  EXPECT_EQ(spawner->CurrWaveAliveList().size(), 2u);
  EXPECT_EQ(spawner->SpawnedNum(), 3) << "the two enemies and the group";
  Steps(1);
  EXPECT_TRUE(members[0]->gameObject().activeInHierarchy());
  EXPECT_FALSE(members[1]->gameObject().activeInHierarchy());
  Steps(27);  // 0.47 s
  EXPECT_FALSE(members[1]->gameObject().activeInHierarchy());
  // 32 frames in all, about 0.53 s, which is past the 0.5 s delay.
  Steps(4);
  EXPECT_TRUE(members[1]->gameObject().activeInHierarchy());
  EXPECT_EQ(spawner->CurrWaveActiveList().size(), 2u);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(EnemyGroupTest, TheGroupDespawnsOnceEveryEnemyOfItIsDone) {
  struct Case {
    const char* name;
    std::vector<float> delays;
    bool despawnFirstWithoutDying;
  };
  const Case cases[] = {
      {"both die", {0, 0}, false},
      {"one leaves without dying", {0, 0}, true},
      {"no enemies", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game::EnemyGroup* group = Place(GroupTemplate(c.delays), {0, 2, 0});
    ASSERT_NE(group, nullptr);
    std::vector<game::Health*> members = Members(group);
    Steps(2);
    // An empty group has nobody to wait for and must leave by itself within the same few frames.
    if (!members.empty()) {
      EXPECT_TRUE(group->isSpawned);
      // Leaving the field without a death must count as done too, or the group would wait forever
      // for that enemy.
      if (c.despawnFirstWithoutDying)
        members[0]->GetComponent<game::EnemyController>()->Despawn();
      else
        members[0]->Die(nullptr, nullptr);
      Steps(2);
      EXPECT_TRUE(group->isSpawned) << "one enemy still fights";
      members[1]->Die(nullptr, nullptr);
    }
    Steps(2);
    EXPECT_FALSE(group->isSpawned);
    EXPECT_FALSE(group->gameObject().activeSelf());
  }
}

TEST_F(EnemyGroupTest, ASecondUseHoldsOnlyItsOwnEnemies) {
  engine::GameObject* tmpl = GroupTemplate({0, 0});
  game::EnemyGroup* group = Place(tmpl, {0, 2, 0});
  std::vector<game::Health*> first = Members(group);
  Steps(2);
  // Walks the copy taken earlier, not the group's own list, which the deaths may affect.
  for (game::Health* h : first) h->Die(nullptr, nullptr);
  Steps(2);
  ASSERT_FALSE(group->isSpawned);
  game::EnemyGroup* again = Place(tmpl, {0, 2, 0});
  // Without the same object coming back, the checks below would say nothing about leftovers from
  // the first use.
  ASSERT_EQ(again, group) << "the pool hands the same group back";
  // Two and not four: the dead enemies of the first use are no longer listed.
  EXPECT_EQ(again->healthList.size(), 2u);
  for (auto& h : again->healthList) EXPECT_FALSE(h->IsDead());
  // Two frames were enough for a finished group to leave, so a stale "done" state would show up
  // here.
  Steps(2);
  EXPECT_TRUE(again->isSpawned);
}

}  // namespace
}  // namespace run_test
