// Contact damage: the bump's interval and layers, the owner-scaled hit and
// its buff, and the minion orb's zero-damage hit with its hiding cycle.
#include "combat/contact_damage.h"

#include <gtest/gtest.h>

#include <memory>

#include "combat/minion_controller.h"
#include "combat/player_controller.h"
#include "stats/buff.h"
#include "stats/buff_controller.h"
#include "tests/combat/toolbox_fixture.h"

namespace combat_test {
namespace {

using engine::Vector3;

// Spawns contact-damage bodies from the "Misc" pool beside targets, steps the engine frame by
// frame, and reads the outcome from the target's lost health, recorded pushes and stats. Each test
// changes fields on the spawned copy right after it is made, before the next step can bring a
// contact. Bodies parented under an entity take it as their owner, and their damage is then scaled
// from its base. The orb tests reuse the same spawning, but add a player whose minion controller
// scales the time an orb stays hidden.
struct ContactDamageTest : ToolboxFixture {
  // A body spawned from "Misc" at `at` (under parent) with a trigger of
  // radius 0.5 and the component T, hitting the player's layer.
  template <class T>
  T* MakeBody(Vector3 at, engine::Transform* parent = nullptr) {
    engine::GameObject* t = e.CreateTemplate("Body");
    auto* col = t->AddComponent<engine::CircleCollider2D>();
    col->isTrigger = true;
    col->radius = 0.5f;
    t->AddComponent<T>()->targetLayer = engine::LayerMask::Layer(game::GameLayers::Player);
    return Misc().Spawn(*t, at, engine::Quaternion::identity(), parent)->template GetComponent<T>();
  }
};

TEST_F(ContactDamageTest, ABodyRestingOnATargetHitsOncePerInterval) {
  game::Health* target = MakeTarget({0, 0, 0}, game::GameLayers::Player);
  Steps(1);
  auto* bump = MakeBody<game::BumpBehavior>({0.3f, 0, 0});
  bump->knockBack = 1;
  int hits = 0;
  // Five hits at a period of 7 frames span 28 frames after the first one, so they fit in 30 only
  // if the first contact lands within the first two steps. A sixth would need 35.
  for (int i = 0; i < 30; ++i) {  // 0.5 s
    const int32_t before = Lost(target);
    e.Step(kDt);
    if (Lost(target) > before) {
      ++hits;
      EXPECT_EQ(Lost(target) - before, 20);
    }
  }
  // The first contact, then every 7th frame (0.1 s rounded up to frames).
  EXPECT_EQ(hits, 5);
  ASSERT_EQ(EntityOf(target)->pushes.size(), 5u);
  // The body sits at x = 0.3 and the target at 0, so a push away from the body points to -x, with
  // the length of knockBack.
  EXPECT_NEAR(EntityOf(target)->pushes[0].x, -1, 1e-4f);
}

TEST_F(ContactDamageTest, AContactOffTheTargetLayersLeavesNoRecord) {
  game::Health* target = MakeTarget({0, 0, 0}, game::GameLayers::Enemy);
  auto* bump = MakeBody<game::BumpBehavior>({0.3f, 0, 0});
  Steps(10);
  EXPECT_EQ(Lost(target), 0);
  // The body overlaps the target for ten frames, so an empty list shows that the layer is checked
  // before a contact is recorded for the interval.
  EXPECT_TRUE(bump->damagedHealthList.empty());
}

TEST_F(ContactDamageTest, TheOwnersBaseDamageScalesTheHit) {
  // Halves round to the even number: 1.5 x 15 = 22.5 gives 22, while 1.5 x 17 = 25.5 gives 26.
  struct Case {
    float dmgMulti;
    int32_t base;
    int32_t expected;
  } cases[] = {{1.5f, 15, 22}, {1.5f, 17, 26}, {1, 10, 10}};
  for (const Case& c : cases) {
    engine::GameObject* ownerObject = e.CreateGameObject("Owner");
    auto* owner = ownerObject->AddComponent<TestEntity>();
    owner->base = c.base;
    auto* bump = MakeBody<game::BuffBumpBehavior>({20, 0, 0}, &ownerObject->transform());
    bump->dmgMulti = c.dmgMulti;
    EXPECT_EQ(bump->owner.get(), owner);
    EXPECT_EQ(bump->GetDmg(), c.expected) << c.dmgMulti << " x " << c.base;
  }
  auto* lonely = MakeBody<game::BuffBumpBehavior>({30, 0, 0});
  lonely->dmgMulti = 3;
  // The multiplier applies only to an owner's base, so the 3 is ignored here and the result is 20,
  // not 60.
  EXPECT_EQ(lonely->GetDmg(), 20);  // bumpDmg without an owner
}

TEST_F(ContactDamageTest, TheStatusBuffTakesItsValueFromTheOwnerOnlyWhenAsked) {
  game::StatusBuff slow;
  slow.varName = "baseDmg";
  slow.modType = game::StatModType::Add;
  slow.value = game::TypedVariable(game::EVariableType::Float, "-3");
  slow.script.scriptName = "StatusMod";
  // A negative buffDmgMulti keeps the buff's own -3, so 10 becomes 7. With 2, the owner's base of
  // 2 gives 2 x 2 = 4 to take off, so 10 becomes 6.
  struct Case {
    float buffDmgMulti;
    int32_t expectedBase;
  } cases[] = {{-1, 10 - 3}, {2, 10 - 2 * 2}};
  for (const Case& c : cases) {
    game::Health* target = MakeTarget({0, 0, 0}, game::GameLayers::Player);
    engine::GameObject* targetObject = &target->gameObject();
    targetObject->SetActive(false);
    EntityOf(target)->buffController = targetObject->AddComponent<game::BuffController>();
    targetObject->SetActive(true);
    EntityOf(target)->buffController->Init();
    Steps(1);
    engine::GameObject* ownerObject = e.CreateGameObject("Owner");
    ownerObject->AddComponent<TestEntity>()->base = 2;
    auto* bump = MakeBody<game::BuffBumpBehavior>({0.3f, 0, 0}, &ownerObject->transform());
    bump->buffDmgMulti = c.buffDmgMulti;
    bump->addStatusBuff = &slow;
    Steps(2);
    EXPECT_EQ(EntityOf(target)->baseDmg.Value(), c.expectedBase) << "buffDmgMulti " << c.buffDmgMulti;
    // The next case puts its target on the same spot, so this pair is destroyed and a frame is run
    // before it.
    e.Destroy(targetObject);
    e.Destroy(ownerObject);
    Steps(1);
  }
}

// --- Minion orbs ---

struct OrbTest : ContactDamageTest {
  engine::GameObject* playerObject = nullptr;
  game::PlayerController* player = nullptr;
  game::MinionController* minions = nullptr;

  OrbTest() {
    playerObject = e.CreateGameObject("Player");
    playerObject->transform().SetPosition({0, -5, 0});
    // The components are added and minionController is set while the object is inactive, so the
    // player is fully wired when it is activated.
    playerObject->SetActive(false);
    playerObject->AddComponent<game::Health>();
    playerObject->AddComponent<game::BuffController>();
    minions = playerObject->AddComponent<game::MinionController>();
    player = playerObject->AddComponent<game::PlayerController>();
    player->minionController = minions;
    playerObject->SetActive(true);
  }
  game::OrbBumpBehavior* MakeOrb(Vector3 at) {
    auto* orb = MakeBody<game::OrbBumpBehavior>(at);
    orb->owner = player;
    // MakeBody aims at the player's layer, so the mask is replaced before the orb can touch
    // anything.
    orb->targetLayer = engine::LayerMask::Layer(game::GameLayers::Enemy);
    orb->spriteRoot = e.CreateGameObject("SpriteRoot", &orb->transform());
    return orb;
  }
};

TEST_F(OrbTest, AnOrbDealsNothingButPushesFiresAndHides) {
  game::Health* enemy = MakeTarget({3, 0, 0});
  Steps(1);
  game::OrbBumpBehavior* orb = MakeOrb({3.2f, 0, 0});
  orb->knockBack = 1;
  engine::GameObject* fired = e.CreateTemplate("Spark");
  fired->AddComponent<game::RecyclableDamager>();
  orb->damagerOnHit = fired;
  Steps(2);
  EXPECT_EQ(Lost(enemy), 0);
  EXPECT_EQ(EntityOf(enemy)->pushes.size(), 1u);
  EXPECT_EQ(Misc().SpawnedCount(), 2u);  // the orb and the damager on hit
  // Both pooled objects still count as spawned, so hiding switches off the collider and the sprite
  // without giving the orb back to the pool.
  EXPECT_TRUE(orb->isHidden);
  EXPECT_FALSE(orb->Col()->enabled());
  EXPECT_FALSE(orb->spriteRoot->activeSelf());
}

TEST_F(OrbTest, AnOrbShowsAgainAfterItsRefreshTimeTimesThePlayersMultiplier) {
  // Set before Hide(), which fixes the timer at that moment: 6 x 0.5 = 3 s.
  minions->orbRefreshTimeMulti.BaseValue(0.5f);
  game::OrbBumpBehavior* orb = MakeOrb({50, 0, 0});
  orb->refreshTime = 6;
  orb->Hide();
  EXPECT_FLOAT_EQ(orb->timer, 3);
  Steps(170);  // 2.83 s
  EXPECT_TRUE(orb->isHidden);
  // 170 frames are already behind, so 20 more allow until frame 190, about 3.17 s, for an orb due
  // at 3 s.
  ASSERT_TRUE(StepUntil([&] { return !orb->isHidden; }, 20));
  EXPECT_TRUE(orb->Col()->enabled());
  EXPECT_TRUE(orb->spriteRoot->activeSelf());
}

}  // namespace
}  // namespace combat_test
