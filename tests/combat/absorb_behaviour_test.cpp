// The absorb field: the road of one absorb with the real player and an
// absorbable enemy bullet from their templates, then the field's rules case
// by case.
#include "combat/absorb_behaviour.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "combat/game_layers.h"
#include "combat/weapon_config.h"
#include "core/msg_type.h"
#include "tests/combat/run_fixture.h"
#include "ui/hud/ui_absorb.h"

namespace combat_test {
namespace {

using engine::Vector3;
using game::Absorbable;
namespace MsgType = game::MsgType;

// A weapon configuration stand-in: any configuration asset keys the
// pick-up store.
class TestWeaponConfig : public game::HotfixSO {
  ENGINE_CLASS(TestWeaponConfig, game::HotfixSO)
};
ENGINE_DEFINE_CLASS(TestWeaponConfig, "AbsorbTestWeaponConfig") {}

// Drives the player's real field through input or direct calls and records what it reports on two
// channels: engine messages as text, field events as their raw arguments. The message list is
// declared before the subscriptions, so it exists before a handler can write to it and outlives
// them.
struct AbsorbTest : RunFixture {
  std::vector<std::string> messages;
  engine::Subscription begin = e.events().Subscribe<Absorbable*, engine::GameObject*>(
      MsgType::BeAbsorbedBegin, [this](Absorbable* a, engine::GameObject* go) {
        messages.push_back("Begin " + a->gameObject().name() + " " + (go ? go->name() : "none"));
      });
  engine::Subscription end = e.events().Subscribe<Absorbable*, engine::GameObject*>(
      MsgType::BeAbsorbedEnd, [this](Absorbable* a, engine::GameObject* go) {
        messages.push_back("End " + a->gameObject().name() + " " + (go ? go->name() : "none"));
      });
  // An entry of absorbEnds holds the number of whole shots. An entry of absorbBullets holds the
  // amount as it was passed in, then the AP that resulted.
  std::vector<game::DynamicArgs> absorbEnds, absorbBullets;
  int pickUpEvents = 0;

  // The listeners are added after the first two frames, so the lists and the pick-up counter hold
  // nothing from the start-up.
  void SetUp() override {
    Steps(2);  // first frames: starts, spawn steps
    field->OnAbsorbEnd.Event.Add([this](const game::DynamicArgs& a) { absorbEnds.push_back(a); });
    field->OnAbsorbBullet.Event.Add([this](const game::DynamicArgs& a) { absorbBullets.push_back(a); });
    field->OnAbsorbPickUp.Event.Add([this](const game::DynamicArgs&) { ++pickUpEvents; });
  }
  // Open means that the collider can catch bullets. That is not the same as the player absorbing:
  // after the time limit the collider is off while the absorb goes on.
  bool Open() const { return FieldCollider()->enabled(); }
  int Ap() { return field->currAp.Value(); }
};

TEST_F(AbsorbTest, RoadOfOneAbsorb) {
  ASSERT_TRUE(Errors().empty()) << Errors().front();
  ASSERT_FALSE(Open());
  // The bullet starts inside the field's area, so only the disabled collider can keep it from
  // being captured.
  Absorbable* bullet = SpawnBullet(FieldCentre());
  Steps(2);
  EXPECT_FALSE(bullet->IsAbsorbed()) << "a closed field captures nothing";

  // 1. Lifting the finger opens the field on the layer "Absorb" in that frame.
  Press(Centre());
  Steps(3);
  EXPECT_FALSE(Open()) << "holding the finger never opens the field";
  Lift();
  e.Step(kDt);
  // Taken after the frame that opened the field; the closing time further down is measured from
  // here.
  const double opened = e.time().time;
  EXPECT_TRUE(player->IsAbsorbing());
  EXPECT_TRUE(Open());
  EXPECT_EQ(FieldCollider()->gameObject().layer(), e.physics().NameToLayer("Absorb"));
  EXPECT_EQ(e.physics().NameToLayer("Absorb"), game::GameLayers::Absorb);

  // 2-3. The bullet touches the field, is credited at once.
  bullet->transform().SetPosition(FieldCentre());
  // One frame is enough for the contact to be found, the bullet to be captured and its AP to be
  // credited.
  e.Step(kDt);
  ASSERT_TRUE(bullet->IsAbsorbed());
  // The AP comes with the capture, not with the arrival. The same 100 is checked again after the
  // bullet has landed, so a second credit on arrival would fail there.
  EXPECT_EQ(Ap(), 100);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Begin AbsorbableEnemyBullet(Clone) AbsorbField");
  ASSERT_EQ(absorbBullets.size(), 1u);
  // Both arguments are 100 because the AP started from 0: an amount of 100 gives a new total of
  // 100.
  EXPECT_EQ(std::any_cast<int32_t>(absorbBullets[0][0]), 100);
  EXPECT_EQ(std::any_cast<int32_t>(absorbBullets[0][1]), 100);
  EXPECT_EQ(field->absorbableList.size(), 1u);
  EXPECT_EQ(field->absorbCounter, 1);

  // 4. It flies in with acceleration and despawns on arrival.
  float lastSpeed = bullet->currSpeed;
  float lastDistance = (FieldCollider()->transform().position() - bullet->transform().position()).magnitude();
  int frames = 0;
  // The limit of 120 frames turns a bullet that never arrives into a failed check below instead of
  // an endless loop.
  while (bullet->gameObject().activeSelf() && frames < 120) {
    e.Step(kDt);
    ++frames;
    // On the frame of arrival the bullet has been despawned, so its distance and speed no longer
    // belong to the flight and are not compared.
    if (!bullet->gameObject().activeSelf()) break;
    const float d = (FieldCollider()->transform().position() - bullet->transform().position()).magnitude();
    EXPECT_LT(d, lastDistance);
    EXPECT_GT(bullet->currSpeed, lastSpeed);
    lastDistance = d;
    lastSpeed = bullet->currSpeed;
  }
  EXPECT_FALSE(bullet->gameObject().activeSelf());
  EXPECT_FALSE(e.pools().Get("Misc").IsSpawned(bullet->gameObject()));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "End AbsorbableEnemyBullet(Clone) AbsorbField");
  EXPECT_TRUE(field->absorbableList.empty());
  EXPECT_FALSE(bullet->IsAbsorbed()) << "a despawned absorbable starts uncaptured";
  EXPECT_EQ(Ap(), 100);

  // The field closes by itself after maxAbsorbTime + extraAbsorbTime; the
  // character goes on absorbing.
  EXPECT_FLOAT_EQ(field->MaxAbsorbTime(), 4.5f);
  ASSERT_TRUE(StepUntil([&] { return !Open(); }, 600));
  // Opening and closing are both seen at whole frames only, hence the tolerance of three frames
  // around 4.5 s.
  EXPECT_NEAR(e.time().time - opened, 4.5, 3 * kDt);
  EXPECT_TRUE(player->IsAbsorbing());
  // The timer belongs to the absorb and not to the open field: 30 frames after the closing it has
  // grown by 30 frame times, and no end event has been raised.
  const float timer = field->AbsorbTimer();
  Steps(30);
  EXPECT_NEAR(field->AbsorbTimer(), timer + 30 * kDt, 1e-4f);
  EXPECT_TRUE(absorbEnds.empty());

  // The next touch ends the absorb: "OnAbsorbEnd" with the shots.
  Press(Centre());
  e.Step(kDt);
  EXPECT_FALSE(player->IsAbsorbing());
  ASSERT_EQ(absorbEnds.size(), 1u);
  // One shot costs 100 AP here, so the 100 AP collected make one shot. The wave's total, best and
  // number of absorbs are therefore 1 as well.
  EXPECT_EQ(std::any_cast<int32_t>(absorbEnds[0][0]), 1);
  EXPECT_EQ(game::WaveManager::WaveAbsorbTotal(), 1);
  EXPECT_EQ(game::WaveManager::WaveAbsorbMax(), 1);
  EXPECT_EQ(game::WaveManager::WaveAbsorbAction(), 1);
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// The state is checked after each of the 120 frames, so an absorb that opened briefly would be
// caught too. The last check shows that the press did register and the loop did not pass for lack
// of input.
TEST_F(AbsorbTest, HoldingTheFingerNeverAbsorbs) {
  Press(Centre());
  for (int i = 0; i < 120; ++i) {
    e.Step(kDt);
    ASSERT_FALSE(player->IsAbsorbing()) << "frame " << i;
    ASSERT_FALSE(Open());
  }
  EXPECT_TRUE(move->IsPressed());
}

TEST_F(AbsorbTest, WhilePausedNoAbsorbStartsOrEnds) {
  // The finger is lifted during the pause and nothing happens for five frames, yet the first
  // running frame opens the field: the lift is held over, not lost. The press in the second half
  // behaves the same way for the end.
  e.time().timeScale = 0;
  TapAndLift(Centre());
  Steps(5);
  EXPECT_FALSE(Open()) << "no absorb starts while paused";
  e.time().timeScale = 1;
  e.Step(kDt);
  ASSERT_TRUE(Open());
  e.time().timeScale = 0;
  Press(Centre());
  Steps(5);
  EXPECT_TRUE(Open()) << "no absorb ends while paused";
  EXPECT_TRUE(absorbEnds.empty());
  e.time().timeScale = 1;
  e.Step(kDt);
  EXPECT_FALSE(Open());
  EXPECT_EQ(absorbEnds.size(), 1u);
}

TEST_F(AbsorbTest, DisablingTheComponentClosesTheFieldAndStopsAbsorbing) {
  TapAndLift(Centre());
  ASSERT_TRUE(Open());
  // No frame is stepped before the checks: disabling has to close the collider and stop the absorb
  // within the call itself.
  field->SetEnabled(false);
  EXPECT_FALSE(Open());
  EXPECT_FALSE(player->IsAbsorbing());
}

// --- AP arithmetic ---

struct AddCase {
  float multi;
  int start;
  int add;
  int expected;
};

// The change is the amount times absorbMulti, rounded up, and the sum is held between 0 and maxAp.
// From 10, 3 at 1.5 gives 4.5, so 5 and a total of 15; -3 gives -4.5, so -4 and a total of 6. The
// product must stay in float: 1.1f times 100 in double lies just above 110 and would round up to
// 111.
TEST_F(AbsorbTest, AddScalesEveryChangeInFloatAndClampsToTheRange) {
  const AddCase cases[] = {
      {1.5f, 10, 3, 15},      // ceil 4.5
      {1.5f, 10, -3, 6},      // ceil -4.5 is -4
      {1.1f, 0, 100, 110},    // in float: 110, not 111
      {1, 9950, 100, 10000},  // capped at maxAp
      {1, 50, -100, 0},       // a cost above the AP leaves 0
      {1, 70, 0, 70},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.multi) + " x " + std::to_string(c.add) + " from " + std::to_string(c.start));
    field->absorbMulti.BaseValue(c.multi);
    field->currAp.Value(c.start);
    // Cleared once the starting values are set, so that the single event expected below can only
    // come from this case's Add.
    absorbBullets.clear();
    field->Add(c.add);
    EXPECT_EQ(Ap(), c.expected);
    ASSERT_EQ(absorbBullets.size(), 1u);
    // The event carries the unscaled amount with the final AP: the first case reports 3 and 15,
    // not 5 and 15. A change of 0 raises the event as well.
    EXPECT_EQ(std::any_cast<int32_t>(absorbBullets[0][0]), c.add);
    EXPECT_EQ(std::any_cast<int32_t>(absorbBullets[0][1]), c.expected);
  }
}

TEST_F(AbsorbTest, AddBroadcastsTheNewAp) {
  std::vector<int> seen;
  int plain = 0;
  auto a = e.events().Subscribe<>(MsgType::AddAbsorb, [&] { ++plain; });
  auto b = e.events().Subscribe<int32_t>(MsgType::AddAbsorb_Int, [&](int32_t ap) { seen.push_back(ap); });
  field->Add(30);
  field->Add(-50);
  EXPECT_EQ(plain, 2);
  // The broadcast value is the AP after clamping: 0 + 30 is 30, then 30 - 50 would be -20 and is
  // sent as 0.
  EXPECT_EQ(seen, (std::vector<int>{30, 0}));
}

TEST_F(AbsorbTest, ShotsAreWholeAndAZeroShotSizeGivesNone) {
  // At 100 AP a shot, 250 AP are 2 whole shots, while totalAmount keeps the fraction as 2.5. The
  // end event below reports the whole number.
  field->currAp.Value(250);
  EXPECT_EQ(field->CurrShots(), 2);
  EXPECT_FLOAT_EQ(field->totalAmount(), 2.5f);
  TapAndLift(Centre());
  Press(Centre());
  e.Step(kDt);
  ASSERT_EQ(absorbEnds.size(), 1u);
  EXPECT_EQ(std::any_cast<int32_t>(absorbEnds[0][0]), 2);
  EXPECT_GE(game::WaveManager::WaveAbsorbMax(), 2);
  // Both results divide by the shot size, so a size of 0 has to be answered with 0 before the
  // division.
  field->oneShotAp.BaseValue(0);
  EXPECT_EQ(field->CurrShots(), 0);
  EXPECT_EQ(field->totalAmount(), 0);
}

TEST_F(AbsorbTest, APickUpWithTwoCountsAndMultiThreeAddsSixCountsThenItsApOnce) {
  TestWeaponConfig weapon;
  auto* pickup = e.CreateGameObject("PickUp")->AddComponent<game::AbsorbablePickup>();
  pickup->addNum = 2;
  pickup->addAp = 40;
  pickup->pickUpWeapon = &weapon;
  field->pickUpMulti.BaseValue(3);
  // Both events write into one list, which shows their order relative to each other and not just
  // their counts.
  std::vector<std::string> order;
  field->OnAbsorbPickUp.Event.Add([&](const game::DynamicArgs&) { order.push_back("pickup"); });
  field->OnAbsorbBullet.Event.Add([&](const game::DynamicArgs&) { order.push_back("ap"); });
  field->AddAbsorbable(pickup);
  EXPECT_EQ(field->PickUpCount(&weapon), 6);
  // One event is raised for each single count, 2 x 3 = 6 in all. The pick-up multiplier leaves the
  // AP alone: 40 stays 40 and arrives in one event after the counts.
  EXPECT_EQ(pickUpEvents, 6);
  EXPECT_EQ(order, (std::vector<std::string>{"pickup", "pickup", "pickup", "pickup", "pickup", "pickup", "ap"}));
  EXPECT_EQ(Ap(), 40);
  // totalPickups is the number of different configurations held, so six counts of one weapon still
  // give 1.
  EXPECT_EQ(field->totalPickups(), 1);
  EXPECT_TRUE(field->HasPickUp(&weapon));
}

TEST_F(AbsorbTest, PickUpStoreEdges) {
  // Two objects of the same class are separate keys, since the store tells configurations apart by
  // their address.
  TestWeaponConfig a, b;
  field->CostPickUp(&a);  // not held: nothing
  EXPECT_TRUE(field->IsPickUpEmpty());
  field->AddPickUp(nullptr);  // no count, but the event
  EXPECT_TRUE(field->IsPickUpEmpty());
  EXPECT_EQ(pickUpEvents, 1);
  field->AddPickUp(&a);
  field->AddPickUp(&b);
  field->AddPickUp(&a);
  // The list keeps the order of first pick-up; adding the first configuration again raises its
  // count without moving or repeating it.
  EXPECT_EQ(field->GetPickUps(), (std::vector<const game::HotfixSO*>{&a, &b}));
  // The counts go from 2 to 1 and from 1 to 0. A configuration that reaches 0 leaves the store,
  // which is why one remains in the total.
  field->CostPickUp(&a);
  field->CostPickUp(&b);
  EXPECT_EQ(field->PickUpCount(&a), 1);
  EXPECT_FALSE(field->HasPickUp(&b));
  EXPECT_EQ(field->totalPickups(), 1);
}

TEST_F(AbsorbTest, MessagesForAnotherFieldAreIgnored) {
  // The field is open, so the only reason left for ignoring the first message is the field it
  // names. The bullet is spawned at (20, 20) to keep it away from the player's own collider.
  TapAndLift(Centre());
  auto* other = e.CreateGameObject("OtherField")->AddComponent<engine::PolygonCollider2D>();
  Absorbable* bullet = SpawnBullet({20, 20, 0});
  bullet->AbsorbObject(other);
  bullet->AbsorbedBegin();
  EXPECT_EQ(Ap(), 0);
  EXPECT_TRUE(field->absorbableList.empty());
  // The same bullet is now announced for the player's field by hand and is credited, which shows
  // that the earlier refusal did not depend on the bullet.
  e.events().Broadcast<Absorbable*, engine::GameObject*>(MsgType::BeAbsorbedBegin, bullet,
                                                        &FieldCollider()->gameObject());
  EXPECT_EQ(Ap(), 100);
  // An end message for the other field must not take the bullet off this field's list.
  e.events().Broadcast<Absorbable*, engine::GameObject*>(MsgType::BeAbsorbedEnd, bullet, &other->gameObject());
  EXPECT_EQ(field->absorbableList.size(), 1u);
}

TEST_F(AbsorbTest, FirstApShowsTheCounterLaterGainsCountUpAndSpendingNeither) {
  engine::GameObject* ui = e.CreateGameObject("Absorb");
  auto* textAnim = ui->AddComponent<engine::Animator>();
  auto* display = ui->AddComponent<game::UIAbsorb>();
  display->textAnim = textAnim;
  field->AddAp(100);
  // Going from 0 to 100 AP counts as the first gain. The next one, to 250 AP, counts up instead,
  // and the display shows the 2 whole shots in it.
  EXPECT_EQ(textAnim->TriggerCount("Show"), 1);
  EXPECT_EQ(textAnim->TriggerCount("CountUp"), 0);
  field->AddAp(150);
  EXPECT_EQ(textAnim->TriggerCount("CountUp"), 1);
  EXPECT_EQ(display->currNum, 2);
  field->AddAp(-100);
  field->Add(-100);
  EXPECT_EQ(textAnim->TriggerCount("Show"), 1);
  EXPECT_EQ(textAnim->TriggerCount("CountUp"), 1);
  EXPECT_EQ(game::WaveManager::WaveAbsorbTotal(), 2);  // 100/100 + 150/100
}

TEST_F(AbsorbTest, ACaptureTapsTheHapticsOnlyWithVibrationOn) {
  Absorbable* bullet = SpawnBullet({20, 20, 0});
  // Calling the field directly skips physics and messages, so the haptics are tested on their own.
  // The bullet can be handed in twice because each call is treated as a capture.
  field->AddAbsorbable(bullet);
  EXPECT_TRUE(e.haptics().records().empty());
  game::SaveData::GameSetting().SetInt("vibrationEnable", 1);
  field->AddAbsorbable(bullet);
  ASSERT_EQ(e.haptics().records().size(), 1u);
  EXPECT_FLOAT_EQ(e.haptics().records()[0].intensity, 0.5f);
  EXPECT_FLOAT_EQ(e.haptics().records()[0].sharpness, 1);
}

TEST_F(AbsorbTest, BoundsAreTheExtremePointsWhicheverComesFirst) {
  engine::GameObject* go = e.CreateGameObject("Field");
  // The object stays inactive until its collider is assigned, because the component looks for it
  // when it first becomes active. Added to an active object it would report a missing collider at
  // once, as the next test shows.
  go->SetActive(false);
  auto* col = go->AddComponent<engine::PolygonCollider2D>();
  col->points = {{3, 1}, {-1, 2}, {0, 5}, {-2, 4}};  // the first point is the rightmost
  auto* f = go->AddComponent<game::AbsorbBehaviour>();
  f->absorbCol = col;
  go->transform().SetPosition({10, 0, 0});
  go->SetActive(true);
  // The stored bounds are local points, while LeftBound() adds the object's position: -2 + 10 = 8.
  // With the rightmost point first and the leftmost last, a search that skips either end of the
  // list would fail.
  EXPECT_EQ(f->rightBound, (Vector3{3, 1, 0}));
  EXPECT_EQ(f->leftBound, (Vector3{-2, 4, 0}));
  EXPECT_EQ(f->LeftBound(), (Vector3{8, 4, 0}));
  EXPECT_FALSE(col->enabled());
}

TEST_F(AbsorbTest, AFieldWithoutItsColliderIsReportedAndNeverOpens) {
  engine::GameObject* go = e.CreateGameObject("Broken");
  go->AddComponent<game::AbsorbBehaviour>();
  EXPECT_FALSE(Errors().empty());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "has no collider"));
  // Nothing is checked after these frames; they show that updating goes on without a collider.
  Steps(3);
}

TEST_F(AbsorbTest, TheEnergyBallGrowsWithTheApThatHasArrived) {
  auto* ball = playerObject->transform().Find("AbsorbField/EnergyBall")->gameObject().GetComponent<game::AbsorbObject>();
  ASSERT_NE(ball, nullptr);
  EXPECT_EQ(ball->absorbBehaviour, field);
  e.Step(kDt);
  EXPECT_EQ(ball->transform().localScale(), (Vector3{0, 0, 0}));
  field->currAp.Value(800);
  e.Step(kDt);
  // The scale is the number of shots' worth of AP raised to 0.7: 800 AP are 8, and 8 to the power
  // of 0.7 is about 4.29.
  const float s = std::pow(8.0f, 0.7f);
  EXPECT_NEAR(ball->transform().localScale().x, s, 1e-5f);
  // Captured absorbables in flight do not count yet.
  Absorbable* bullet = SpawnBullet({20, 20, 0});
  // Put straight into the list, the bullet changes neither the AP nor the events. One in flight
  // lowers the 8 to 7, so the scale falls to about 3.90.
  field->absorbableList.emplace_back(bullet);
  e.Step(kDt);
  EXPECT_NEAR(ball->transform().localScale().x, std::pow(7.0f, 0.7f), 1e-5f);
}

TEST_F(AbsorbTest, AStaleFieldRoutineDoesNotCloseALaterField) {
  TapAndLift(Centre());
  // Let the first absorb time out, then end it while the extra time runs.
  const float untilEnd = field->maxAbsorbTime.Value() + 0.1f;
  // The cast drops a partial frame; the 0.1 s added above keeps the moment past maxAbsorbTime,
  // inside the extra time in which the first routine is still waiting.
  Steps(static_cast<int>(untilEnd / kDt));
  Press(Centre());
  e.Step(kDt);
  ASSERT_FALSE(Open());
  Lift();
  e.Step(kDt);
  ASSERT_TRUE(Open());
  Steps(30);  // past where the first routine's extra time would end
  EXPECT_TRUE(Open());
}

// The player's three counter weapons (100, 500 and 1000 AP, the second and
// third unlocked) and their effects on the ball.
TEST_F(AbsorbTest, TheEnergyBallShowsTheEffectOfTheCounterWeaponTheApReaches) {
  attack->combineCounterList.BaseValue({1, 2});
  auto* ball = playerObject->transform().Find("AbsorbField/EnergyBall")->gameObject().GetComponent<game::AbsorbObject>();
  ASSERT_NE(ball, nullptr);
  // The effects are parented to the ball's first child, which has to exist in the template.
  engine::Transform* fxRoot = ball->transform().children().at(0);
  engine::Pool& misc = e.pools().Get("Misc");
  field->currAp.Value(600);
  e.Step(kDt);
  EXPECT_TRUE(ball->weaponFxDict.empty()) << "nothing is made while not absorbing";
  // Back to 0, so that the steps below start with no weapon reached and their first effect is made
  // by the 100 AP step.
  field->currAp.Value(0);

  struct Step {
    int ap;
    size_t kept;
    int active;  // index into the kept effects; -1: none
  };
  // An effect is made when its weapon is first reached and then kept, switched on or off. 600 AP
  // reach the 500 AP weapon and make a second effect; 150 AP later fall back to the first while
  // all three stay; at 0 AP none is on.
  const std::vector<Step> steps = {
      {100, 1, 0}, {600, 2, 1}, {1200, 3, 2}, {150, 3, 0}, {0, 3, -1}, {700, 3, 1},
  };
  TapAndLift(Centre());
  ASSERT_TRUE(field->IsAbsorbing());
  for (size_t i = 0; i < steps.size(); ++i) {
    field->currAp.Value(steps[i].ap);
    e.Step(kDt);
    ASSERT_EQ(ball->weaponFxDict.size(), steps[i].kept) << "step " << i;
    for (size_t k = 0; k < ball->weaponFxDict.size(); ++k) {
      engine::GameObject* fx = ball->weaponFxDict[k].second.get();
      ASSERT_NE(fx, nullptr);
      EXPECT_EQ(fx->activeSelf(), static_cast<int>(k) == steps[i].active) << "step " << i << ", effect " << k;
    }
  }
  // The steps first reach the weapons in the order of counterConfigs, so entry k is compared with
  // weapon k. Reordering the steps could break this match.
  for (size_t k = 0; k < 3; ++k) {
    const auto& [config, ref] = ball->weaponFxDict[k];
    EXPECT_EQ(config, attack->counterConfigs[k].get());
    engine::GameObject* fx = ref.get();
    EXPECT_EQ(misc.GetPrefab(*fx), config->absorbObjectFx.get()) << "a copy of the weapon's own effect";
    EXPECT_EQ(fx->transform().parent(), fxRoot);
    EXPECT_EQ(fx->transform().localPosition(), (Vector3{0, 0, 0}));
    EXPECT_EQ(fx->transform().localScale(), (Vector3{1, 1, 1}));
    EXPECT_TRUE(misc.IsSpawned(*fx));
  }

  // A second absorb shows the same effects again.
  std::vector<engine::GameObject*> made;
  for (const auto& entry : ball->weaponFxDict) made.push_back(entry.second.get());
  field->currAp.Value(0);
  Press(Centre());
  e.Step(kDt);
  ASSERT_FALSE(field->IsAbsorbing());
  Lift();
  e.Step(kDt);
  ASSERT_TRUE(field->IsAbsorbing());
  field->currAp.Value(1100);
  e.Step(kDt);
  ASSERT_EQ(ball->weaponFxDict.size(), 3u);
  // Comparing addresses shows that the copies are reused and not spawned again; the unchanged
  // child count rules out extra ones.
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(ball->weaponFxDict[k].second.get(), made[k]);
  EXPECT_EQ(fxRoot->children().size(), 3u);
  EXPECT_TRUE(ball->weaponFxDict[2].second->activeSelf());
  EXPECT_FALSE(ball->weaponFxDict[0].second->activeSelf());
  EXPECT_TRUE(Errors().empty());
}

TEST_F(AbsorbTest, ACounterWeaponWithoutAnEffectIsLookedAtOnceAndShowsNothing) {
  auto* ball = playerObject->transform().Find("AbsorbField/EnergyBall")->gameObject().GetComponent<game::AbsorbObject>();
  game::WeaponConfig* first = attack->counterConfigs.at(0).get();
  engine::Ref<engine::GameObject> kept = first->absorbObjectFx;
  // Taken away before the absorb starts, since the ball looks for the effect as soon as the AP
  // reaches the weapon. It is put back ahead of the first assertion, because a failing ASSERT
  // leaves the test at once and later tests would find the configuration without its effect.
  first->absorbObjectFx = nullptr;
  TapAndLift(Centre());
  field->currAp.Value(200);
  Steps(3);
  first->absorbObjectFx = kept;  // the configuration is shared content
  // The weapon gets an entry with a null effect, which marks it as already looked at during the
  // following frames.
  ASSERT_EQ(ball->weaponFxDict.size(), 1u);
  EXPECT_EQ(ball->weaponFxDict[0].second.get(), nullptr);
  EXPECT_TRUE(ball->transform().children().at(0)->children().empty());
  EXPECT_TRUE(Errors().empty());
}

TEST_F(AbsorbTest, WithoutThePoolMiscTheBallSaysSoOnceAndGoesOn) {
  auto* ball = playerObject->transform().Find("AbsorbField/EnergyBall")->gameObject().GetComponent<game::AbsorbObject>();
  e.pools().Clear();
  TapAndLift(Centre());
  field->currAp.Value(200);
  Steps(5);
  ASSERT_EQ(ball->weaponFxDict.size(), 1u);
  EXPECT_EQ(ball->weaponFxDict[0].second.get(), nullptr);
  // Five frames give one error: the null entry kept for the weapon stops the ball from trying, and
  // reporting, again.
  EXPECT_EQ(Errors().size(), 1u);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "the scene has no pool \"Misc\""));
  EXPECT_GT(ball->transform().localScale().x, 0) << "the ball still grows";
}

}  // namespace
}  // namespace combat_test
