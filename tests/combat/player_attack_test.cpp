// The attack state machine: which counter weapon the AP buys, weapons kept
// paired with their configurations, pick-up weapons, and the road of one
// absorb with the real player: drag, lift, absorb, press, counter attack,
// back to the normal weapon.
#include "combat/player_attack.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/combat/weapon_fixture.h"

namespace combat_test {
namespace {

using engine::Vector3;
using game::AttackState;

// A pick-up weapon of the test: it spends one pick-up per update and ends
// when none is left.
class TestPickUpWeapon : public game::WeaponLogic {
  ENGINE_CLASS(TestPickUpWeapon, game::WeaponLogic)

 public:
  int starts = 0;
  int updates = 0;
  void StartAttack() override { ++starts; }
  void UpdateAttack() override {
    ++updates;
    game::AbsorbBehaviour* f = absorbBehaviour();
    if (f->HasPickUp(Config())) f->CostPickUp(Config());
    if (!f->HasPickUp(Config())) EndAttack();
  }
};
ENGINE_DEFINE_CLASS(TestPickUpWeapon, "AttackTestPickUpWeapon") {}

struct PlayerAttackTest : WeaponFixture {
  void SetUp() override { Steps(2); }

  // Replaces the player's counter weapons by new ones with these
  // thresholds; a threshold below 0 gets a script that yields no weapon.
  void CounterWeapons(std::vector<int> thresholds, std::vector<int> unlocked) {
    engine::GameObject* bullet = MakeBullet("Counter", 0.2f, true);
    attack->counterConfigs.clear();
    for (size_t i = 0; i < thresholds.size(); ++i) {
      const bool broken = thresholds[i] < 0;
      attack->counterConfigs.emplace_back(MakeConfig("W_Counter" + std::to_string(i + 1),
                                                     broken ? "NoSuchWeapon" : "CounterBulletWeapon", bullet, 100,
                                                     std::abs(thresholds[i])));
    }
    attack->SetupCounterWeapons();
    attack->combineCounterList.BaseValue(std::move(unlocked));
  }
  int Pick(int ap) {
    SetAp(ap);
    return attack->GetCurrCounterWeaponIndex();
  }
  // The finger lifted (absorbing starts), then pressed again (it ends).
  void Absorb(int ap) {
    TapAndLift(Centre());
    ASSERT_TRUE(player->IsAbsorbing());
    SetAp(ap);
    shots.clear();
    Press(Centre());
    e.Step(kDt);
  }
  int ShotsOf(const game::IWeapon* w) const {
    return static_cast<int>(std::count_if(shots.begin(), shots.end(), [&](auto& s) { return s.weapon == w; }));
  }
};

TEST_F(PlayerAttackTest, TheApBuysTheStrongestUnlockedCounterWeapon) {
  struct Case {
    std::vector<int> unlocked;
    int ap;
    int index;
  } cases[] = {
      {{2}, 50, 0},  {{2}, 350, 0}, {{2}, 700, 2},    {{1, 2}, 350, 1},
      {{2}, 0, -1},  {{2}, -5, -1}, {{}, 10000, 0},
  };
  CounterWeapons({100, 300, 600}, {});
  for (const Case& c : cases) {
    SCOPED_TRACE("AP " + std::to_string(c.ap));
    attack->combineCounterList.BaseValue(c.unlocked);
    EXPECT_EQ(Pick(c.ap), c.index);
    game::WeaponConfig* cfg = attack->GetCurrCounterWeapon();
    EXPECT_EQ(cfg, c.index < 0 ? nullptr : attack->counterConfigs[static_cast<size_t>(c.index)].get());
  }
  CounterWeapons({}, {});
  EXPECT_EQ(Pick(500), -1);
}

TEST_F(PlayerAttackTest, AConfigurationWithoutWeaponKeepsItsPlaceAndIsNeverBought) {
  CounterWeapons({100, -300, 600}, {1, 2});
  ASSERT_EQ(attack->counterWeapons.size(), 3u);
  EXPECT_FALSE(attack->counterWeapons[1]);
  EXPECT_EQ(attack->counterWeapons[2]->Config(), attack->counterConfigs[2].get()) << "no shift";
  ASSERT_FALSE(Errors().empty());
  EXPECT_EQ(Pick(350), 0);
  EXPECT_EQ(Pick(700), 2);
  // The first one missing: AP that buys nothing else leaves the normal weapon.
  CounterWeapons({-100, 300}, {1});
  EXPECT_EQ(Pick(50), -1);
  EXPECT_EQ(Pick(400), 1);
  Absorb(50);
  EXPECT_EQ(attack->curAttackState, AttackState::NormalAttack);
}

TEST_F(PlayerAttackTest, CounterAttackEndsBackToRestWithTheFingerUpElseToTheNormalWeapon) {
  CounterWeapons({100}, {});
  Absorb(100);
  EXPECT_EQ(attack->curAttackState, AttackState::CounterAttack);
  EXPECT_EQ(attack->triggerCounterWeapon, 0);
  ASSERT_EQ(attack->curCounterWeapons.size(), 1u);
  Lift();  // lifting during a counter attack does not start absorbing
  ASSERT_TRUE(StepUntil([&] { return !attack->IsCounterShooting(); }, 300));
  EXPECT_EQ(attack->curAttackState, AttackState::NotAttacking);
  EXPECT_TRUE(attack->IsPrevCounterShooting());
  e.Step(kDt);
  EXPECT_TRUE(player->IsAbsorbing()) << "absorbing resumes at once";

  Press(Centre());
  SetAp(100);
  e.Step(kDt);
  EXPECT_EQ(attack->curAttackState, AttackState::CounterAttack);
  ASSERT_TRUE(StepUntil([&] { return !attack->IsCounterShooting(); }, 300));
  EXPECT_EQ(attack->curAttackState, AttackState::NormalAttack);
}

TEST_F(PlayerAttackTest, PickUpsWithoutApHoldTheNormalWeaponUntilTheyEnd) {
  CounterWeapons({100}, {});
  game::WeaponConfig* pickUp = MakeConfig("W_PickUp", "AttackTestPickUpWeapon", nullptr);
  field->AddPickUp(pickUp);
  field->AddPickUp(pickUp);
  field->AddPickUp(pickUp);
  Absorb(0);
  EXPECT_EQ(attack->curAttackState, AttackState::CounterAttack);
  ASSERT_EQ(attack->pickUpWeapons.count(pickUp), 1u);
  auto* made = dynamic_cast<TestPickUpWeapon*>(attack->pickUpWeapons[pickUp].get());
  ASSERT_TRUE(made);
  EXPECT_EQ(made->starts, 1);
  EXPECT_EQ(ShotsOf(attack->normalWeapon.get()), 0);
  ASSERT_TRUE(StepUntil([&] { return !attack->IsCounterShooting(); }, 10));
  EXPECT_EQ(made->updates, 3);
  EXPECT_EQ(attack->curAttackState, AttackState::NormalAttack);
  // Its timer was reset: it fires at its next update.
  e.Step(kDt);
  EXPECT_EQ(ShotsOf(attack->normalWeapon.get()), 1);

  // A later absorb reuses the weapon made once.
  field->AddPickUp(pickUp);
  Lift();
  Steps(2);
  Absorb(0);
  EXPECT_EQ(attack->pickUpWeapons[pickUp].get(), made);
  EXPECT_EQ(made->starts, 2);
}

TEST_F(PlayerAttackTest, APickUpWithoutWeaponNeverJoinsAnAttack) {
  game::WeaponConfig* broken = MakeConfig("W_BrokenPickUp", "NoSuchWeapon", nullptr);
  field->AddPickUp(broken);
  Absorb(0);
  EXPECT_EQ(attack->curAttackState, AttackState::NormalAttack);
  EXPECT_TRUE(attack->curCounterWeapons.empty());
  const size_t errors = Errors().size();
  EXPECT_GT(errors, 0u);
  Lift();
  Steps(2);
  Absorb(0);
  EXPECT_EQ(attack->curAttackState, AttackState::NormalAttack);
  EXPECT_EQ(Errors().size(), errors) << "reported once";
}

TEST_F(PlayerAttackTest, NothingUpdatesWhileAbsorbingOrSwitchedOff) {
  CounterWeapons({100}, {});
  TapAndLift(Centre());
  shots.clear();
  Steps(60);
  EXPECT_TRUE(shots.empty());
  attack->SetEnabled(false);
  Press(Centre());
  SetAp(300);
  Steps(30);
  EXPECT_TRUE(shots.empty());
  EXPECT_EQ(Ap(), 300);
}

// The road of one absorb with the player's own weapons from its template.
TEST_F(PlayerAttackTest, RoadOfOneAbsorbThroughTheRealWeapons) {
  ASSERT_TRUE(Errors().empty()) << Errors().front();
  game::IWeapon* normal = attack->normalWeapon.get();
  ASSERT_TRUE(normal);
  ASSERT_EQ(attack->counterWeapons.size(), 3u);
  game::IWeapon* counter = attack->counterWeapons[0].get();
  ASSERT_TRUE(counter);
  auto* shotConfig = dynamic_cast<game::NormalBulletWeapon*>(normal)->normalBullet->config.get();
  const float interval = shotConfig->shootCd / player->aSpd.Value() / attack->bulletSpd.Value();

  // Dragging: the normal weapon fires at its cadence while the finger is down.
  shots.clear();
  Press(Centre());
  e.Step(kDt);
  for (int i = 0; i < 60; ++i) {
    MoveTo(Centre() + engine::Vector2{static_cast<float>(i), 0});
    e.Step(kDt);
  }
  const int dragShots = ShotsOf(normal);
  EXPECT_NEAR(dragShots, 61 * kDt / interval, 1.5);
  EXPECT_FALSE(player->IsAbsorbing());

  // Lifting: the field opens and takes in enemy bullets; nothing fires.
  Lift();
  e.Step(kDt);
  ASSERT_TRUE(player->IsAbsorbing());
  shots.clear();
  for (int i = 0; i < 3; ++i) SpawnBullet(FieldCentre() + Vector3{0.3f * static_cast<float>(i - 1), 0, 0});
  Steps(30);
  EXPECT_EQ(Ap(), 300);
  EXPECT_TRUE(shots.empty());

  // Pressing again: the first counter weapon spends the AP shot by shot.
  Press(Centre());
  e.Step(kDt);
  EXPECT_EQ(attack->curAttackState, AttackState::CounterAttack);
  ASSERT_TRUE(StepUntil([&] { return !attack->IsCounterShooting(); }, 600));
  EXPECT_EQ(Ap(), 0);
  EXPECT_EQ(counterShots, (std::vector<float>{1, 1, 1}));
  EXPECT_EQ(ShotsOf(counter), 3);
  EXPECT_EQ(ShotsOf(normal), 0) << "no normal fire during the counter attack";

  // The finger still down: back to the normal weapon.
  EXPECT_EQ(attack->curAttackState, AttackState::NormalAttack);
  shots.clear();
  Steps(60);
  EXPECT_GT(ShotsOf(normal), 0);
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

}  // namespace
}  // namespace combat_test
