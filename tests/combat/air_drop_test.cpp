// Air drops: the phases frame by frame, the damage pass and a pooled drop's
// fresh start.
#include "combat/air_drop.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/combat/toolbox_fixture.h"

namespace combat_test {
namespace {

using engine::Vector3;
using game::AirDropController;
using game::AirDropState;

// Runs air drops spawned from one template and follows them through their phases, their damage and
// their reuse by the pool. The template points at a configuration owned by the fixture, so a test
// adjusts cfg first and then calls DropAt. SpawnDrop is called on the template and returns the
// spawned drop; the parent passed to it is where the drop looks for its owner. By default the area
// does not travel from a source, and its radius of 2 covers targets near the drop point.
struct AirDropTest : ToolboxFixture {
  std::unique_ptr<game::AirDropConfig> cfg = std::make_unique<game::AirDropConfig>();
  AirDropController* tmpl = nullptr;

  AirDropTest() {
    cfg->targetLayer = engine::LayerMask::Layer(game::GameLayers::Enemy);
    cfg->moveFromSource = false;
    cfg->radius = 2;
    engine::GameObject* t = e.CreateTemplate("AirDrop");
    tmpl = t->AddComponent<AirDropController>();
    tmpl->config = cfg.get();
    engine::GameObject* root = e.CreateGameObject("SpriteRoot", &t->transform());
    tmpl->spriteRoot = root;
    tmpl->dropAreaFollower = e.CreateGameObject("Follower", &t->transform());
  }
  AirDropController* DropAt(Vector3 at, engine::Transform* parent = nullptr) {
    return tmpl->SpawnDrop(at, parent, 0, 0);
  }
};

TEST_F(AirDropTest, WithAllTimesZeroItDamagesInFrameSixAndDespawnsInFrameSeven) {
  game::Health* target = MakeTarget({0.5f, 0, 0});
  Steps(1);
  AirDropController* drop = DropAt({0, 0, 0});
  ASSERT_NE(drop, nullptr);
  const AirDropState expected[] = {AirDropState::ToTarget,   AirDropState::WaitForPreDrop, AirDropState::PreDropping,
                                   AirDropState::Dropping,   AirDropState::Damaging,       AirDropState::Stopping};
  // Even a phase of zero length takes a frame. Damaging is entered in frame 5, but its hit shows
  // in frame 6, by when the state is already Stopping, and the drop stays spawned until frame 7.
  for (int frame = 1; frame <= 6; ++frame) {
    e.Step(kDt);
    EXPECT_EQ(drop->state, expected[frame - 1]) << "frame " << frame;
    EXPECT_EQ(Lost(target) > 0, frame >= 6) << "frame " << frame;
    EXPECT_TRUE(drop->isSpawned) << "frame " << frame;
  }
  EXPECT_EQ(Lost(target), 1);  // a drop under no entity deals base damage 1
  e.Step(kDt);
  EXPECT_FALSE(drop->isSpawned);
}

TEST_F(AirDropTest, UnderAnEntityItTakesItsBaseDamageAndDetaches) {
  cfg->dmgMulti = 2;
  game::Health* target = MakeTarget({0, 0, 0});
  engine::GameObject* ownerObject = e.CreateGameObject("Owner");
  ownerObject->transform().SetPosition({0, 0, 0});
  auto* owner = ownerObject->AddComponent<TestEntity>();
  // Set before the drop is made, because the drop copies the value into dmgBase while spawning.
  // The hit is then 7 * 2 = 14.
  owner->base = 7;
  Steps(1);
  AirDropController* drop = DropAt({0, 0, 0}, &ownerObject->transform());
  EXPECT_EQ(drop->ownerEntity.get(), owner);
  // The parent serves to find the owner; the drop does not stay attached and so is not carried
  // along when the owner moves.
  EXPECT_EQ(drop->transform().parent(), nullptr);
  EXPECT_EQ(drop->dmgBase, 7);
  ASSERT_TRUE(StepUntil([&] { return Lost(target) > 0; }, 10));
  EXPECT_EQ(Lost(target), 14);
}

TEST_F(AirDropTest, ItHitsOncePerIntervalForItsLifetime) {
  cfg->lifetime = 1;
  cfg->dmgInterval = 0.1f;
  game::Health* target = MakeTarget({0, 0, 0});
  Steps(1);
  AirDropController* drop = DropAt({0, 0, 0});
  int hits = 0;
  // The 120 frames are twice the lifetime and keep the loop finite. A frame counts once if the
  // target lost anything, whatever the amount.
  for (int i = 0; i < 120 && drop->isSpawned; ++i) {
    const int32_t before = Lost(target);
    e.Step(kDt);
    hits += Lost(target) > before;
  }
  // A lifetime of 1 s at 0.1 s intervals gives about ten hits; one either way is allowed for how
  // the intervals fall on frames.
  EXPECT_GE(hits, 9);
  EXPECT_LE(hits, 11);
}

TEST_F(AirDropTest, APooledDropStartsAfreshButKeepsItsBaseDamageUnderNoEntity) {
  game::Health* target = MakeTarget({5, 0, 0});
  Steps(1);
  engine::GameObject* ownerObject = e.CreateGameObject("Owner");
  ownerObject->AddComponent<TestEntity>()->base = 30;
  engine::GameObject* followed = e.CreateGameObject("Followed");
  tmpl->DropFollow(&followed->transform(), &ownerObject->transform(), 0, 0);
  AirDropController* first = nullptr;
  // DropFollow is not asked for its drop here, so it is looked up in the scene.
  for (auto* d : e.FindObjectsOfType<AirDropController>()) first = d;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->followTarget.get(), followed);
  EXPECT_EQ(first->dmgBase, 30);
  Misc().Despawn(first->gameObject());

  AirDropController* again = DropAt({5, 0, 0});
  ASSERT_EQ(again, first);
  EXPECT_EQ(again->followTarget.get(), nullptr);
  EXPECT_EQ(again->ownerEntity.get(), nullptr);
  EXPECT_EQ(again->dmgBase, 30);  // no owner to set it: the last one stays
  // The state and both references must be reset, or the reused drop would follow the old object or
  // resume an old phase.
  EXPECT_EQ(again->state, AirDropState::WaitForStart);
  ASSERT_TRUE(StepUntil([&] { return Lost(target) > 0; }, 10));
  EXPECT_EQ(Lost(target), 30);
}

TEST_F(AirDropTest, TheAreaSlidesToAFollowedTarget) {
  cfg->followEntitySpd = 0;
  // Equal ends fix the speed at 6. The way from y -4 to y 2 is 6 units, about one second, and the
  // limit of 120 steps allows two.
  cfg->dropAreaSpdRange = {6, 6};
  cfg->moveFromSource = true;
  engine::GameObject* ownerObject = e.CreateGameObject("Owner");
  ownerObject->transform().SetPosition({0, -4, 0});
  ownerObject->AddComponent<TestEntity>();
  AirDropController* drop = DropAt({0, 2, 0}, &ownerObject->transform());
  engine::Transform& area = drop->spriteRoot->transform();
  // With moveFromSource the area starts at the owner, before any step has run.
  EXPECT_NEAR(area.position().y, -4, 1e-4f);
  Steps(2);
  EXPECT_EQ(drop->state, AirDropState::ToTarget);
  ASSERT_TRUE(StepUntil([&] { return drop->state == AirDropState::WaitForPreDrop; }, 120));
  EXPECT_NEAR(area.position().y, 2, 1e-4f);
}

}  // namespace
}  // namespace combat_test
