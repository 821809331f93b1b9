// Counter weapons: AP spent shot by shot or second by second, the attack's
// end, the salvo's amplitudes and ripple, the choice of targets, and the
// laser's bone chain.
#include "combat/counter_weapon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "combat/game_layers.h"
#include "combat/health.h"
#include "combat/laser_bone_controller.h"
#include "engine/rope.h"
#include "stats/buff_logic.h"
#include "run/level_manager.h"
#include "tests/combat/weapon_fixture.h"

namespace combat_test {
namespace {

using engine::Vector3;

// Runs counter weapons by hand: a test builds one from a config, sets the AP, starts the attack
// and calls UpdateAttack after each engine step until the weapon reports its end. The shots,
// counter amounts and ended weapons gather in lists shared by the whole fixture, and the tests
// compare these with the AP spent and the game time passed. Salvo and targeting tests skip the
// attack loop and call Shoot or FindTargetList directly. The laser tests build a chain of bones
// and place enemies on chosen bones to see which of them hurt.
struct CounterWeaponTest : WeaponFixture {
  void SetUp() override {
    attack->isNormalBulletEnabled = false;  // only the weapon under test fires
    Steps(2);
  }

  // Drives weapon one frame after each step until it ends; false if it
  // never did within limit frames.
  bool RunUntilEnded(game::IWeapon& weapon, int limit = 2000) {
    for (int i = 0; i < limit; ++i) {
      e.Step(kDt);
      weapon.UpdateAttack();
      // An entry left in ended by an earlier weapon would stop the loop after one frame, so tests
      // that run several weapons clear the list before each.
      if (!ended.empty()) return true;
    }
    return false;
  }
  // The fixture's list can hold shots of more than one weapon, so this returns a copy with only
  // those of the given one, in firing order.
  std::vector<WeaponShot> ShotsOf(const game::IWeapon* weapon) const {
    std::vector<WeaponShot> out;
    for (const WeaponShot& s : shots)
      if (s.weapon == weapon) out.push_back(s);
    return out;
  }
};

TEST_F(CounterWeaponTest, ApSpentShotByShotEndsTenthOfASecondAfterTheNextDueShot) {
  game::WeaponConfig* config =
      MakeConfig("W_CounterTest", "CounterBulletWeapon", MakeBullet("CounterShot", 0.2f, true), 100);
  auto weapon = Make(config);
  ASSERT_TRUE(weapon);
  int slashes = 0;
  attack->OnCounterAttack.Event.Add([&](const game::DynamicArgs& a) {
    game::IWeapon* w = nullptr;
    // A failed ASSERT leaves only this lambda, before the count goes up, so an unreadable argument
    // also shows as a missing slash.
    ASSERT_TRUE(game::EventArg(a, 0, w));
    EXPECT_EQ(w, weapon.get());
    ++slashes;
  });
  // At 100 AP a shot, 250 AP pays for two full shots and leaves 50 for a third, which still fires
  // with the amount 50 / 100 = 0.5.
  SetAp(250);
  weapon->StartAttack();
  const double start = e.time().time;
  ASSERT_TRUE(RunUntilEnded(*weapon));
  const double endedAt = e.time().time;

  const std::vector<WeaponShot> fired = ShotsOf(weapon.get());
  ASSERT_EQ(fired.size(), 3u);
  EXPECT_FLOAT_EQ(fired[0].amount, 1);
  EXPECT_FLOAT_EQ(fired[1].amount, 1);
  EXPECT_FLOAT_EQ(fired[2].amount, 0.5f);
  EXPECT_EQ(counterShots, (std::vector<float>{1, 1, 0.5f}));
  EXPECT_EQ(slashes, 3);
  EXPECT_EQ(Ap(), 0);
  // Shots every 0.2 s of game time (the hit-stops stop the game clock too);
  // the fourth would be due at 0.6 s, the end comes 0.1 s after it.
  EXPECT_NEAR(fired[1].time - fired[0].time, 0.2, kDt + 1e-6);
  EXPECT_NEAR(fired[2].time - fired[1].time, 0.2, kDt + 1e-6);
  EXPECT_NEAR(endedAt - fired[0].time, 0.7, kDt + 1e-6);
  // Only a lower bound is checked from StartAttack, because the first shot may leave a little
  // later. The exact span is measured from that shot above.
  EXPECT_GE(endedAt - start, 0.7 - kDt);
  EXPECT_EQ(ended, (std::vector<game::IWeapon*>{weapon.get()}));
  EXPECT_EQ(player->animator->TriggerCount("Counter"), 3);
}

// Costs that round to nothing must still run the AP out: an apCost of 0,
// a field multiplier that scales a spend of 1 below one whole AP, both.
TEST_F(CounterWeaponTest, CostsThatRoundToNothingStillEndTheAttack) {
  // 1 x 0.3 = 0.3 rounds to 0 AP. The -5 row adds a negative cost, which must neither hand AP back
  // nor keep the attack going.
  struct Case {
    int apCost;
    float absorbMulti;
    int ap;
  } cases[] = {{0, 1, 3}, {-5, 1, 2}, {1, 0.3f, 3}, {100, 0.001f, 3}, {0, 0, 2}};
  engine::GameObject* bullet = MakeBullet("CheapShot", 0.05f, true);
  for (const Case& c : cases) {
    SCOPED_TRACE("apCost " + std::to_string(c.apCost) + " absorbMulti " + std::to_string(c.absorbMulti));
    ended.clear();
    shots.clear();
    field->absorbMulti.BaseValue(c.absorbMulti);
    auto weapon = Make(MakeConfig("W_Cheap", "CounterBulletWeaponEx", bullet, c.apCost));
    SetAp(c.ap);
    weapon->StartAttack();
    // An attack that spends nothing would go on firing, so the limit of 600 frames, 10 s, turns
    // that into a failure.
    ASSERT_TRUE(RunUntilEnded(*weapon, 600)) << "the attack never ended";
    EXPECT_EQ(Ap(), 0);
    // The amount is the share of the cost that was paid, so a cost of 0 used as the divisor would
    // show up here as infinity or NaN.
    for (const WeaponShot& s : ShotsOf(weapon.get())) EXPECT_TRUE(std::isfinite(s.amount));
  }
}

TEST_F(CounterWeaponTest, SalvoAmplitudesAndRipple) {
  game::WeaponConfig* config =
      MakeConfig("W_Salvo", "CounterBulletWeapon", MakeBullet("SalvoShot", 0.2f, true), 100);
  config->amplitude = 1;
  auto weapon = Make(config);
  auto* counter = dynamic_cast<game::CounterBulletWeapon*>(weapon.get());
  ASSERT_TRUE(counter);
  EXPECT_FLOAT_EQ(counter->GetMaxAmplitude(2), 1);
  EXPECT_FLOAT_EQ(counter->GetMaxAmplitude(3), 1.3f);

  // The amplitudes spread evenly from minus to plus the maximum for that count: three bullets get
  // -1.3, 0 and 1.3. A lone bullet has no spread and flies at 0.
  struct Case {
    int n;
    std::vector<float> amplitudes;
  } cases[] = {{1, {0}}, {2, {-1, 1}}, {3, {-1.3f, 0, 1.3f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    attack->numOfCounters.BaseValue(c.n);
    engine::Pool& misc = e.pools().Get("Misc");
    // Only the growth of the count is compared, so other objects spawned from the pool do not
    // matter.
    const size_t before = misc.SpawnedCount();
    weapon->Shoot(player->ShootPoint(), 1);
    ASSERT_EQ(misc.SpawnedCount() - before, static_cast<size_t>(c.n));
    // Pooled copies come back in any order; the amplitude rises with the
    // bullet's place in the salvo.
    std::vector<game::CounterBulletController*> salvo;
    // The search has to include inactive objects, because the later bullets of the salvo are still
    // waiting. isSpawned then drops the copies that lie unused in the pool.
    for (auto* b : e.FindObjectsOfType<game::CounterBulletController>(true))
      if (b->isSpawned) salvo.push_back(b);
    ASSERT_EQ(salvo.size(), static_cast<size_t>(c.n));
    std::sort(salvo.begin(), salvo.end(), [](auto* x, auto* y) { return x->amplitude < y->amplitude; });
    for (int i = 0; i < c.n; ++i) EXPECT_NEAR(salvo[i]->amplitude, c.amplitudes[i], 1e-5f);
    // The first leaves at once, the others 0.05 s apart.
    for (int i = 0; i < c.n; ++i) EXPECT_EQ(salvo[i]->gameObject().activeSelf(), i == 0);
    const double shotAt = e.time().time;
    for (int i = 1; i < c.n; ++i) {
      // For three bullets the second is due 0.05 s and the third 0.10 s after the shot, each
      // allowed one frame of delay.
      const double due = shotAt + 0.05 * i;
      ASSERT_TRUE(StepUntil([&] { return salvo[i]->gameObject().activeSelf(); }, 30));
      EXPECT_NEAR(e.time().time, due, kDt + 1e-6);
    }
    // Returned to the pool so that the next case's search finds only its own salvo.
    for (auto* b : salvo) b->Despawn();
  }
}

struct TargetCase {
  const char* name;
  Vector3 a, b;  // offsets from the player
  bool aFirst;
};

TEST_F(CounterWeaponTest, TargetsNearByDistanceThenFarByAngleWithinTheCone) {
  auto* level = e.CreateGameObject("LevelManager")->AddComponent<game::LevelManager>();
  auto weapon = Make(MakeConfig("W_Aim", "CounterBulletWeapon", MakeBullet("AimShot", 0.2f, true)));
  auto* counter = dynamic_cast<game::CounterBulletWeapon*>(weapon.get());
  const Vector3 at = player->transform().position();
  // Angles are measured from straight up and turn to the left, so polar(5, 60) is about (-4.33,
  // 2.5, 0).
  auto polar = [](float distance, float degrees) {
    const float r = degrees * engine::mathf::Deg2Rad;
    return Vector3{-std::sin(r) * distance, std::cos(r) * distance, 0};
  };
  auto enemy = [&](const std::string& name, Vector3 offset) {
    engine::GameObject* go = e.CreateGameObject(name);
    go->transform().SetPosition(at + offset);
    game::Health* h = go->AddComponent<game::Health>();
    level->TryAddToHealthList(h);
    return h;
  };
  // In the first case distance outranks angle: A at 3 units wins although it is 50 degrees off and
  // B only 5.
  const TargetCase cases[] = {
      {"near at 50 deg before far at 5 deg", polar(3, 50), polar(10, 5), true},
      {"far at 10 deg before farther at 30 deg", polar(7, 10), polar(20, 30), true},
      {"far by angle, not distance", polar(15, 40), polar(8, 20), false},
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.name);
    level->allHealthList.clear();
    game::Health* a = enemy("A", c.a);
    game::Health* b = enemy("B", c.b);
    // Puts B before A whatever order enemy() left, so the cases that expect A first cannot pass by
    // keeping the list's order.
    level->allHealthList = {b, a};
    std::vector<game::Health*> all = counter->FindTargetList(5);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], c.aFirst ? a : b);
    // A smaller limit shortens only the returned list, and its one entry must be the best of the
    // full ranking.
    std::vector<game::Health*> one = counter->FindTargetList(1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], all[0]);
    EXPECT_EQ(level->TargetList().size(), 2u) << "the whole filtered list stays";
  }
  // Outside the cone (60 degrees or more from up) or inactive: no target.
  level->allHealthList.clear();
  enemy("Side", polar(5, 60));
  enemy("Behind", polar(5, 170));
  // Straight ahead and close, so being inactive is the only thing that rules it out.
  enemy("Asleep", polar(5, 0))->gameObject().SetActive(false);
  EXPECT_TRUE(counter->FindTargetList(1).empty());
  // The last case left two entries here, so a search that finds nobody must clear the level's list
  // as well.
  EXPECT_TRUE(level->TargetList().empty());
}

TEST_F(CounterWeaponTest, TrackingWithoutTargetAimsSixteenUnitsAhead) {
  game::WeaponConfig* config =
      MakeConfig("W_Track", "CounterBulletWeaponEx", MakeBullet("TrackShot", 0.2f, true), 100);
  config->isTracking = true;
  auto weapon = Make(config);
  // One bullet per salvo, so the search below can meet only one spawned bullet.
  attack->numOfCounters.BaseValue(1);
  weapon->Shoot(player->ShootPoint(), 1);
  game::CounterBulletController* fired = nullptr;
  for (auto* b : e.FindObjectsOfType<game::CounterBulletController>(true))
    if (b->isSpawned) fired = b;
  ASSERT_TRUE(fired);
  EXPECT_TRUE(fired->isTracking);
  // The goal is counted from the shoot point, not from the player's own position.
  const Vector3 goal = player->ShootPoint()->position() + Vector3{0, 16, 0};
  EXPECT_NEAR(fired->trackingPosition.x, goal.x, 0.05f);
  EXPECT_NEAR(fired->trackingPosition.y, goal.y, 0.05f);
}

// --- The laser ---

struct LaserTest : CounterWeaponTest {
  engine::GameObject* LaserTemplate(int bones) {
    engine::GameObject* t = e.CreateTemplate("Laser");
    auto* rope = t->AddComponent<engine::BonePhysics>();
    auto* laser = t->AddComponent<game::LaserBoneController>();
    laser->bonePhysics = rope;
    laser->targetLayer = engine::LayerMask::Layer(game::GameLayers::Enemy);
    laser->dmgMulti = 0.5f;
    // A flat curve, so the scale stays at 0.5 however long the laser has lived.
    laser->scaleCurve = engine::AnimationCurve::Linear(0, 0.5f, 1, 0.5f);
    engine::Transform* parent = &t->transform();
    // Each bone is a child of the one before, the first at the template's origin and the others
    // one unit above their parent. LaserTemplate(3) thus has bones at heights 0, 1 and 2.
    for (int i = 0; i < bones; ++i) {
      engine::GameObject* bone = e.CreateGameObject("Bone" + std::to_string(i), parent);
      bone->transform().SetLocalPosition({0, i == 0 ? 0.0f : 1.0f, 0});
      parent = &bone->transform();
    }
    // The rope starts from the first bone, which is the template's only direct child. With no
    // bones there is no child to fetch.
    if (bones > 0) rope->root = &t->transform().GetChild(0)->gameObject();
    return t;
  }
  game::Health* Enemy(Vector3 at) {
    engine::GameObject* go = e.CreateGameObject("Target");
    go->SetLayer(game::GameLayers::Enemy);
    go->transform().SetPosition(at);
    auto* col = go->AddComponent<engine::CircleCollider2D>();
    col->radius = 0.3f;
    col->isTrigger = true;
    return go->AddComponent<game::Health>();
  }
};

TEST_F(LaserTest, DrainsApPerSecondAndDespawnsWhenItIsGone) {
  auto weapon = Make(MakeConfig("W_Laser", "CounterLaserWeapon", LaserTemplate(4), 120));
  auto* laserWeapon = dynamic_cast<game::CounterLaserWeapon*>(weapon.get());
  ASSERT_TRUE(laserWeapon);
  SetAp(240);
  const double start = e.time().time;
  weapon->StartAttack();
  // The weapon lets go of its laser when the attack ends, so the pointer is kept here to check
  // afterwards that the pooled copy was despawned.
  game::LaserBoneController* laser = laserWeapon->laser.get();
  ASSERT_TRUE(laser);
  EXPECT_EQ(&laser->transform().parent()->gameObject(), playerObject) << "it follows the player";
  EXPECT_EQ(laser->dmgBase, player->GetBaseDmg(game::DmgType::Counter));
  EXPECT_EQ(laser->boneChain.size(), 4u);
  // 120 AP a second is 2 a frame at 60 frames a second.
  e.Step(kDt);
  weapon->UpdateAttack();
  EXPECT_EQ(Ap(), 238);
  ASSERT_TRUE(RunUntilEnded(*weapon));
  // 240 AP at 2 a frame last 120 frames, which is 2 s.
  EXPECT_NEAR(e.time().time - start, 2.0, 2 * kDt);
  EXPECT_FALSE(laser->isSpawned);
  EXPECT_FALSE(laserWeapon->laser);
  weapon->Shoot(player->ShootPoint(), 1);  // clones do not repeat the laser
  EXPECT_FALSE(laserWeapon->laser);
}

// An apCost of 30 or less rounds each frame's drain at 60 frames a second to
// nothing; the laser still ends, draining what the frames add up to.
TEST_F(LaserTest, SmallCostsCarryOverFramesAndStillEnd) {
  // 30 AP a second is 0.5 a frame, which rounds to 0, so the fractions have to be summed across
  // frames. A cost of 0 drains like a cost of 1, and 2 AP then last about 2 s.
  for (int apCost : {30, 5, 0}) {
    SCOPED_TRACE(apCost);
    ended.clear();
    auto weapon = Make(MakeConfig("W_SlowLaser", "CounterLaserWeapon", LaserTemplate(3), apCost));
    SetAp(2);
    weapon->StartAttack();
    const double start = e.time().time;
    ASSERT_TRUE(RunUntilEnded(*weapon, 60 * 5));
    const double perAp = 1.0 / std::max(apCost, 1);
    // The summed drain is rounded, so the last AP may go up to half an AP's time early: 0.5 s at a
    // cost of 1, 0.1 s at 5.
    EXPECT_NEAR(e.time().time - start, 2 * perAp, perAp / 2 + 2 * kDt);
  }
}

TEST_F(LaserTest, BonesHurtWhatTheyTouchOncePerInterval) {
  auto weapon = Make(MakeConfig("W_Laser", "CounterLaserWeapon", LaserTemplate(3), 1));
  // At 1 AP a second the laser cannot run out during the test.
  SetAp(10000);
  weapon->StartAttack();
  game::LaserBoneController* laser = dynamic_cast<game::CounterLaserWeapon*>(weapon.get())->laser.get();
  ASSERT_TRUE(laser);
  // Has to follow StartAttack, which fills dmgBase from the player. With the template's dmgMulti
  // of 0.5 a hit is 40 x 0.5 = 20, taking 100 down to 80.
  laser->dmgBase = 40;
  // The tip bone hurts nothing: a target only at the tip is safe.
  game::Health* nearRoot = Enemy(laser->boneChain[0]->position());
  // The shift of 0.2 is less than the target's radius of 0.3, so its circle still covers the tip
  // bone, and it is spared by the tip rule rather than by distance.
  game::Health* atTip = Enemy(laser->boneChain[2]->position() + Vector3{0, 0.2f, 0});
  e.Step(kDt);
  EXPECT_EQ(nearRoot->CurrHp(), 80);
  EXPECT_EQ(atTip->CurrHp(), 100);
  e.Step(kDt);
  EXPECT_EQ(nearRoot->CurrHp(), 80) << "the damage interval holds";
  Steps(10);
  EXPECT_LT(nearRoot->CurrHp(), 80);
}

TEST_F(LaserTest, AChainOfOneBoneHurtsNothing) {
  auto weapon = Make(MakeConfig("W_Stub", "CounterLaserWeapon", LaserTemplate(1), 1));
  SetAp(100);
  weapon->StartAttack();
  game::LaserBoneController* laser = dynamic_cast<game::CounterLaserWeapon*>(weapon.get())->laser.get();
  ASSERT_TRUE(laser);
  ASSERT_EQ(laser->boneChain.size(), 1u);
  // The only bone is also the tip, so even a target centred on it loses nothing.
  game::Health* target = Enemy(laser->boneChain[0]->position());
  Steps(5);
  EXPECT_EQ(target->CurrHp(), 100);
}

}  // namespace
}  // namespace combat_test
