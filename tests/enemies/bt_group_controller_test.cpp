// Tree groups: start, normal groups in order, phases, the end group as the
// last wish, pausing and restarting.
#include <gtest/gtest.h>

#include "combat/health.h"
#include "enemies/enemy_fixture.h"

namespace enemy_test {
namespace {

using game::BtGroupPhase;

// Builds bosses whose trees only wait, each kind for its own time, so the tests can work out from
// the clock which group should be playing. The list of ended trees is filled by listeners and is
// not cleared within a test.
struct TreeGroups : EnemyFixture {
  std::vector<std::string> ended;

  // A boss with trees S (start, 0.2 s), G0..G2 (normal, 0.5 s each), P0, P1
  // (phases, 0.3 s) and E (end, 0.4 s) when withEnd.
  engine::GameObject* Boss(const std::vector<std::string>& orders, bool withStart, bool withEnd = true) {
    // The assets are registered first because AddTreeTo refers to them by address. The groups then
    // pick trees by name, and the numbers in the orders are positions in btGroups.
    AddTree("Assets/Short.asset", WaitTree(0.2f));
    AddTree("Assets/Normal.asset", WaitTree(0.5f));
    AddTree("Assets/Phase.asset", WaitTree(0.3f));
    AddTree("Assets/End.asset", WaitTree(0.4f));
    engine::GameObject* tmpl = EnemyTemplate("Boss", 100);
    AddTreeTo(tmpl, "Assets/Short.asset", "S");
    for (int i = 0; i < 3; ++i) AddTreeTo(tmpl, "Assets/Normal.asset", "G" + std::to_string(i));
    AddTreeTo(tmpl, "Assets/Phase.asset", "P0");
    AddTreeTo(tmpl, "Assets/Phase.asset", "P1");
    AddTreeTo(tmpl, "Assets/End.asset", "E");
    auto* groups = AddGroups(tmpl, orders);
    if (withStart) groups->startGroup = Group({"S"});
    if (withEnd) groups->endGroup = Group({"E"});
    groups->phaseGroups = {Group({"P0"}), Group({"P1"})};
    groups->btGroups = {Group({"G0"}), Group({"G1"}), Group({"G2"})};
    return tmpl;
  }
  // Listeners go on the live enemy's trees, not the template's. An enemy that comes back from the
  // pool is spawned with plain Spawn instead, so that it is not given a second set.
  game::EnemyController* SpawnRecorded(engine::GameObject* tmpl) {
    auto* enemy = Spawn(tmpl);
    for (game::BehaviorTree* t : enemy->Bts())
      t->OnBehaviorEnd.Add([this](engine::BehaviorTreeComponent& tree) { ended.push_back(tree.treeName()); });
    return enemy;
  }
};

TEST_F(TreeGroups, WithoutAStartGroupTheOrderTwoZeroPlaysTwoZeroTwoZero) {
  auto* enemy = SpawnRecorded(Boss({"[2, 0]", "[1]"}, false));
  game::BtGroupController* groups = enemy->BtGroup();
  ASSERT_NE(groups, nullptr);
  Frames(1);
  EXPECT_EQ(Running(*enemy), (std::vector<std::string>{"G2"}));
  EXPECT_EQ(groups->CurPhase(), BtGroupPhase::Normal);
  // Four trees of 0.5 s end by 2.0 s and a fifth would end at 2.5 s. The spare 0.25 s leaves room
  // for the frames spent on switching. The order "[1]" is not reached without a phase change.
  Run(2.25f);
  EXPECT_EQ(ended, (std::vector<std::string>{"G2", "G0", "G2", "G0"}));
  EXPECT_TRUE(Errors().empty());
}

TEST_F(TreeGroups, TheStartGroupPlaysFirstThenTheOrderFromItsStart) {
  auto* enemy = SpawnRecorded(Boss({"[1, 2]"}, true));
  Frames(1);
  EXPECT_EQ(Running(*enemy), (std::vector<std::string>{"S"}));
  EXPECT_EQ(enemy->BtGroup()->CurPhase(), BtGroupPhase::Start);
  // 0.2 s for S and 0.5 s each for G1 and G2 make 1.2 s; the tree after them would end at about
  // 1.7 s.
  Run(1.3f);
  EXPECT_EQ(ended, (std::vector<std::string>{"S", "G1", "G2"}));
}

TEST_F(TreeGroups, ThePhaseIndexAdvancesOnlyWhenAPhaseTreeEnds) {
  auto* enemy = SpawnRecorded(Boss({"[0]", "[2]", "[1]"}, false));
  game::BtGroupController* groups = enemy->BtGroup();
  Run(0.2f);
  ASSERT_TRUE(groups->CanChangePhase());
  groups->ToNextPhase();
  Frames(1);
  EXPECT_EQ(Running(*enemy), (std::vector<std::string>{"P0"}));
  EXPECT_EQ(groups->CurPhase(), BtGroupPhase::ChangePhase);
  Run(0.2f);
  // A second change while the phase plays starts the same phase again.
  groups->ToNextPhase();
  EXPECT_EQ(groups->CurPhaseIndex(), 0);
  // 0.4 s have passed since the phase first began, more than its 0.3 s, so P0 can still be running
  // only because it was started again.
  Run(0.2f);
  EXPECT_EQ(Running(*enemy), (std::vector<std::string>{"P0"}));
  EXPECT_EQ(groups->CurPhaseIndex(), 0);
  Run(0.2f);
  EXPECT_EQ(groups->CurPhaseIndex(), 1);
  EXPECT_EQ(Running(*enemy), (std::vector<std::string>{"G2"}));  // the first of "playOrder2"
  // G0 and the first play of P0 were cut off, and trees stopped that way are not recorded as
  // ended.
  EXPECT_EQ(ended, (std::vector<std::string>{"P0"}));

  groups->ToNextPhase();
  Run(0.4f);
  EXPECT_EQ(groups->CurPhaseIndex(), 2);
  // There are two phase groups, so index 2 lies past the last one.
  EXPECT_FALSE(groups->CanChangePhase());
  EXPECT_EQ(Running(*enemy), (std::vector<std::string>{"G1"}));
  groups->ToNextPhase();  // beyond the last phase: nothing
  EXPECT_EQ(Running(*enemy), (std::vector<std::string>{"G1"}));
}

TEST_F(TreeGroups, LethalDamagePlaysTheEndGroupOnceAndTheEnemyDiesWhenItEnds) {
  engine::GameObject* tmpl = Boss({"[0]"}, false);
  auto* enemy = SpawnRecorded(tmpl);
  game::Health* h = enemy->GetHealth();
  int wishes = 0;
  enemy->OnDyingWishEvent().AddListener([&] { ++wishes; });
  Run(0.1f);
  h->Hurt(1000, nullptr, nullptr);
  // The end group holds death back: health is already zero, but the enemy lives until tree E ends.
  EXPECT_FALSE(h->IsDead());
  EXPECT_EQ(h->CurrHp(), 0);
  EXPECT_EQ(enemy->BtGroup()->CurPhase(), BtGroupPhase::End);
  Run(0.2f);
  EXPECT_EQ(Running(*enemy), (std::vector<std::string>{"E"}));
  h->Die(nullptr, nullptr);  // a further lethal hit does not restart the end
  EXPECT_EQ(wishes, 1);
  // 0.2 s and 0.25 s make 0.45 s, past the 0.4 s of E. Had the second hit restarted E, it would
  // still be running here.
  Run(0.25f);
  EXPECT_TRUE(h->IsDead());
  EXPECT_FALSE(enemyPool->IsSpawned(enemy->gameObject()));
  EXPECT_EQ(ended.back(), "E");

  // The next life starts over and may play its end again.
  auto* again = Spawn(tmpl);
  // The pool hands out the same object again, so state left from the first life would show in the
  // checks below.
  ASSERT_EQ(again, enemy);
  Frames(1);
  EXPECT_EQ(Running(*enemy), (std::vector<std::string>{"G0"}));
  EXPECT_TRUE(enemy->BtGroup()->CanPlayEnd());
}

TEST_F(TreeGroups, WithoutAnEndGroupLethalDamageKillsAtOnce) {
  auto* enemy = SpawnRecorded(Boss({"[0]"}, false, false));
  Frames(2);
  enemy->GetHealth()->Hurt(1000, nullptr, nullptr);
  EXPECT_TRUE(enemy->GetHealth()->IsDead());
}

TEST_F(TreeGroups, PausingDuringTheEndAndUnpausingPlaysANormalGroupAndTheNextHitEndsAgain) {
  auto* enemy = SpawnRecorded(Boss({"[1]"}, false));
  Frames(2);
  game::Health* h = enemy->GetHealth();
  // The pause comes while E is playing. Unpausing does not resume E, so health stays at zero with
  // a normal group running until the next Die starts the end again.
  h->Hurt(1000, nullptr, nullptr);
  enemy->Pause();
  EXPECT_TRUE(Running(*enemy).empty());
  enemy->UnPause();
  Frames(1);
  EXPECT_EQ(Running(*enemy), (std::vector<std::string>{"G1"}));
  h->Die(nullptr, nullptr);
  EXPECT_EQ(enemy->BtGroup()->CurPhase(), BtGroupPhase::End);
  Run(0.5f);
  EXPECT_TRUE(h->IsDead());
}

// A bound task that restarts "every tree" of such an enemy restarts the
// group that plays, not the others.
TEST_F(TreeGroups, RestartingTheTreesRestartsTheCurrentGroupOnly) {
  auto* enemy = SpawnRecorded(Boss({"[0]"}, false));
  Run(0.4f);
  enemy->RestartTrees();
  Frames(1);
  EXPECT_EQ(Running(*enemy), (std::vector<std::string>{"G0"}));
  // G0 has now had 0.7 s since its first start but only 0.3 s since the restart. The next 0.3 s
  // bring it to 0.6 s, past its 0.5 s.
  Run(0.3f);  // restarted: still running past its first 0.5 s
  EXPECT_TRUE(ended.empty());
  Run(0.3f);
  EXPECT_EQ(ended, (std::vector<std::string>{"G0"}));
}

TEST_F(TreeGroups, ABadOrderIsLoggedAndPlaysNothing) {
  auto* enemy = SpawnRecorded(Boss({"[7]"}, false));
  Frames(2);
  EXPECT_TRUE(Running(*enemy).empty());
  // The three normal groups have the positions 0 to 2, so 7 is out of range. The error is logged
  // and no other group is played in its place.
  ASSERT_FALSE(Errors().empty());
  EXPECT_NE(Errors()[0].find("outside its 3 normal groups"), std::string::npos);
}

}  // namespace
}  // namespace enemy_test
