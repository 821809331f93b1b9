// Player clones: where they stand, how they come out and vanish, the shots
// they repeat, and the clone buff's adds and cycle.
#include "combat/player_clone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/msg_type.h"
#include "stats/buff.h"
#include "stats/buff_controller.h"
#include "stats/player_clone_buff.h"
#include "tests/combat/toolbox_fixture.h"

namespace combat_test {
namespace {

using engine::Vector3;
using game::PlayerClone;
using game::StatusClonePlayer;

// A weapon that records the shots asked of it.
struct RecordingWeapon : game::IWeapon {
  // The point is kept as a pointer so that a test can tell by identity which transform fired.
  struct Shot {
    engine::Transform* point;
    float amount;
  };
  std::vector<Shot> shots;
  // Everything but Shoot is a stub: the getters answer null or an empty callback and the setters
  // drop their argument.
  game::Entity* Owner() const override { return nullptr; }
  void SetOwner(game::Entity*) override {}
  game::WeaponConfig* Config() const override { return nullptr; }
  void SetConfig(game::WeaponConfig*) override {}
  std::function<void(IWeapon*)> OnEndCallback() const override { return {}; }
  void SetOnEndCallback(std::function<void(IWeapon*)>) override {}
  void Init() override {}
  void StartAttack() override {}
  void UpdateAttack() override {}
  void EndAttack() override {}
  void Shoot(engine::Transform* point, float amount) override { shots.push_back({point, amount}); }
};

struct CloneTest : ToolboxFixture {
  engine::GameObject* playerObject = nullptr;
  game::PlayerController* player = nullptr;
  game::BuffController* buffs = nullptr;
  // Setup takes its address, so it is declared before buff and destroyed after it.
  game::StatusBuff cfg;
  std::shared_ptr<StatusClonePlayer> buff = std::make_shared<StatusClonePlayer>();

  CloneTest() {
    playerObject = e.CreateGameObject("Player");
    // The object stays inactive until all three components are on it, because a player that wakes
    // without its Health or BuffController logs an error.
    playerObject->SetActive(false);
    playerObject->AddComponent<game::Health>();
    buffs = playerObject->AddComponent<game::BuffController>();
    player = playerObject->AddComponent<game::PlayerController>();
    playerObject->SetActive(true);
    cfg.varName = "numOfClones";
    buff->Setup(buffs, &cfg);
    buff->cloneDistance = 2;
    buff->dmgAmount = 0.5f;
  }
  // Set player->numOfClones before calling this: where a clone belongs depends on the count as
  // well as on its zero-based index.
  PlayerClone* MakeClone(int index) {
    engine::GameObject* go = e.CreateGameObject("Clone");
    auto* clone = go->AddComponent<PlayerClone>();
    clone->shootPoint = e.CreateGameObject("ShootPoint", &go->transform());
    clone->Setup(buff.get(), index);
    return clone;
  }
  // Zero degrees is straight up and positive angles turn to the left, hence the minus on x:
  // AtAngle(90, 2) is about (-2, 0, 0).
  static Vector3 AtAngle(float degrees, float distance) {
    const float r = degrees * engine::mathf::Deg2Rad;
    return {-std::sin(r) * distance, std::cos(r) * distance, 0};
  }
};

// The expected angle is anchor + (i - (n - 1) / 2) * step. With n 2, step 40 and anchor 0 that is
// -0.5 * 40 = -20 and 0.5 * 40 = 20; an odd count puts its middle clone on the anchor itself.
TEST_F(CloneTest, ClonesFanOutSymmetricallyAboutTheAnchor) {
  struct Case {
    int n;
    float step, anchor;
    std::vector<float> angles;
  } cases[] = {
      {1, 30, 90, {90}},
      {2, 40, 0, {-20, 20}},
      {3, 30, 0, {-30, 0, 30}},
      {3, 30, -100, {-130, -100, -70}},
  };
  for (const Case& c : cases) {
    player->numOfClones.BaseValue(c.n);
    buff->angleBetweenClone = c.step;
    buff->cloneAngle = c.anchor;
    for (int i = 0; i < c.n; ++i) {
      PlayerClone* clone = MakeClone(i);
      EXPECT_TRUE(engine::Approximately(clone->GetClonePos(), AtAngle(c.angles[i], 2), 1e-4f))
          << "n " << c.n << " clone " << i;
      e.Destroy(&clone->gameObject());
    }
  }
}

TEST_F(CloneTest, AnAppearWhileItDisappearsEndsOutAndVisible) {
  player->numOfClones.BaseValue(1);
  PlayerClone* clone = MakeClone(0);
  clone->TryAppear(0.3f);
  ASSERT_TRUE(StepUntil([&] { return clone->isAppear; }, 30));
  clone->TryDisappear(0.3f);
  Steps(5);
  EXPECT_FALSE(clone->isAppear);
  // This call lands while the disappearance is still running. The 40 steps after it give a late
  // end of that disappearance time to hide the clone, which the activeSelf check would then catch.
  clone->TryAppear(0.3f);
  Steps(40);
  EXPECT_TRUE(clone->isAppear);
  EXPECT_TRUE(clone->gameObject().activeSelf());
  EXPECT_TRUE(engine::Approximately(clone->transform().position(), clone->GetClonePos(), 1e-4f));
}

TEST_F(CloneTest, OnlyAnAppearedCloneRepeatsShotsAtItsShareOfTheAmount) {
  player->numOfClones.BaseValue(1);
  PlayerClone* clone = MakeClone(0);
  RecordingWeapon weapon;
  // The argument types are spelled out because deduction would see a RecordingWeapon* instead of
  // the IWeapon* that the message carries.
  auto broadcast = [&] {
    e.events().Broadcast<float, game::IWeapon*>(game::MsgType::PlayerWeaponAttack, 1.0f, &weapon);
  };
  broadcast();
  clone->TryAppear(0.3f);
  Steps(3);
  broadcast();  // appearing
  // This one check covers both earlier broadcasts, the one before TryAppear and the one three
  // steps into it.
  EXPECT_TRUE(weapon.shots.empty());
  ASSERT_TRUE(StepUntil([&] { return clone->isAppear; }, 30));
  broadcast();
  ASSERT_EQ(weapon.shots.size(), 1u);
  EXPECT_FLOAT_EQ(weapon.shots[0].amount, 0.5f);
  EXPECT_EQ(weapon.shots[0].point, &clone->shootPoint->transform());
  clone->TryDisappear(0.3f);
  // No step runs after TryDisappear, so the clone has to stop repeating at the call itself, not
  // when it has finished vanishing.
  broadcast();
  EXPECT_EQ(weapon.shots.size(), 1u);
}

// --- The clone buff on the run's player ---

struct CloneBuffTest : RunFixture {
  // These initialisers can use the content and the player because the RunFixture constructor,
  // which mounts and spawns them, has already run.
  game::StatusBuff* config = e.content().Load<game::StatusBuff>("Assets/Data/Buffs/ClonePlayer.asset");
  game::BuffController* buffs = playerObject->GetComponent<game::BuffController>();
};

TEST_F(CloneBuffTest, EachAddRaisesTheCountAndBringsOneMoreClone) {
  ASSERT_NE(config, nullptr);
  const int32_t before = player->numOfClones.Value();
  for (int i = 0; i < 3; ++i) buffs->AddStatusBuff(config);
  EXPECT_EQ(player->numOfClones.Value(), before + 3);
  auto* logic = dynamic_cast<StatusClonePlayer*>(buffs->FindStatusBuff(config));
  ASSERT_NE(logic, nullptr);
  ASSERT_EQ(logic->clones.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(logic->clones[i]->index, i);
  ASSERT_TRUE(StepUntil([&] { return logic->clones[2]->isAppear; }, 60));

  // One removal undoes one add in the stat, while the list is expected to keep all three clones.
  buffs->RemoveStatusBuff(config);
  EXPECT_EQ(player->numOfClones.Value(), before + 2);
  EXPECT_EQ(logic->clones.size(), 3u);
}

TEST_F(CloneBuffTest, TheClonesAreShownAbout5_3SecondsAndAway4_3) {
  buffs->AddStatusBuff(config);
  auto* logic = dynamic_cast<StatusClonePlayer*>(buffs->FindStatusBuff(config));
  ASSERT_NE(logic, nullptr);
  int shown = 0;
  // The clones must count as shown as soon as the buff is added, or this loop ends at zero. 5.3
  // seconds are 318 frames, and the cap of 1000 makes a stuck phase fail instead of hanging.
  while (logic->isAppear && shown < 1000) {
    e.Step(kDt);
    ++shown;
  }
  EXPECT_NEAR(shown * kDt, 5.3f, 3 * kDt);
  int away = 0;
  while (!logic->isAppear && away < 1000) {
    e.Step(kDt);
    ++away;
  }
  EXPECT_NEAR(away * kDt, 4.3f, 3 * kDt);
}

TEST_F(CloneBuffTest, TheAnchorTrailsThePlayersMovementWithinTheRadius) {
  buffs->AddStatusBuff(config);
  auto* logic = dynamic_cast<StatusClonePlayer*>(buffs->FindStatusBuff(config));
  ASSERT_NE(logic, nullptr);
  // Starting straight above a player that does not move, the anchor must stay at angle 0.
  logic->curClonePos = player->transform().position() + Vector3{0, 1, 0};
  player->movementDelta = {0, 0, 0};
  logic->CalculateClonePos();
  EXPECT_NEAR(logic->cloneAngle, 0, 1e-3f);
  player->movementDelta = {1, 0, 0};
  // The calls are made directly, with no frame between them, so movementDelta alone turns the
  // anchor. Moving right leaves it behind on the left, which is a positive angle.
  for (int i = 0; i < 20; ++i) logic->CalculateClonePos();
  EXPECT_GT(logic->cloneAngle, 0);  // turned to the player's left
  EXPECT_LE(logic->cloneDistance, logic->cloneRadius + 1e-4f);
}

}  // namespace
}  // namespace combat_test
