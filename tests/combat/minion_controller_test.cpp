// The player's minion orbs: pairs spawned per new orb template, laid out on
// a circle in opposite pairs.
#include "combat/minion_controller.h"

#include <gtest/gtest.h>

#include <cmath>

#include "combat/contact_damage.h"
#include "combat/player_controller.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/material.h"
#include "engine/pool.h"

namespace combat_test {
namespace {

using engine::Vector3;
using game::MinionController;

// Angles run clockwise from straight up, so x takes the sine and y the cosine: at radius 2, 90
// degrees is (2, 0) and 180 degrees is (0, -2). z is compared exactly because the layout must stay
// flat.
void ExpectAtAngle(Vector3 p, float degrees, float radius) {
  const float a = degrees * engine::mathf::Deg2Rad;
  EXPECT_NEAR(p.x, std::sin(a) * radius, 1e-4f) << degrees;
  EXPECT_NEAR(p.y, std::cos(a) * radius, 1e-4f) << degrees;
  EXPECT_EQ(p.z, 0);
}

TEST(MinionOrbLayout, PairsStandOppositeAndFollowClockwise) {
  // Slots come in twos, the second 180 degrees from the first, and the pairs share half a turn: 6
  // orbs are 3 pairs, so each pair starts 60 degrees after the one before. With an odd count the
  // last orb has no partner and takes the centre.
  struct Case {
    int count;
    std::vector<float> angles;  // per slot; NaN: the centre
  } cases[] = {
      {4, {0, 180, 90, 270}},
      {6, {0, 180, 60, 240, 120, 300}},
      {3, {0, 180, NAN}},
      {1, {NAN}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    auto slots = MinionController::GetOrbsPosInCircle(2, c.count);
    ASSERT_EQ(slots.size(), c.angles.size());
    for (size_t i = 0; i < slots.size(); ++i) {
      // NaN compares unequal even to itself, so the centre mark has to be found with isnan before
      // the value reaches the sine and cosine.
      if (std::isnan(c.angles[i]))
        EXPECT_EQ(slots[i], (Vector3{0, 0, 0}));
      else
        ExpectAtAngle(slots[i], c.angles[i], 2);
    }
  }
  EXPECT_TRUE(MinionController::GetOrbsPosInCircle(2, 0).empty());
  EXPECT_TRUE(MinionController::GetOrbsPosInCircle(2, -3).empty());
}

// Members are built in the order they are declared: the engine comes first, and the player must
// exist before its child and its controller are made.
struct MinionTest : ::testing::Test {
  engine::Engine e;
  engine::Pool& misc = e.pools().Create("Misc");
  engine::GameObject* player = e.CreateGameObject("Player");
  engine::GameObject* parent = e.CreateGameObject("Orbs", &player->transform());
  MinionController* minions = player->AddComponent<MinionController>();
  engine::GameObject* fire = Orb("FireOrb");
  engine::GameObject* ice = Orb("IceOrb");

  engine::GameObject* Orb(const char* name) {
    engine::GameObject* orb = e.CreateTemplate(name);
    orb->AddComponent<game::BuffBumpBehavior>();
    return orb;
  }

  // The parent has to be set before Init, which shrinks it to zero scale. The null owner is enough
  // for the layout tests; the ownership test calls Init again with a real one.
  MinionTest() {
    player->transform().SetPosition({1, -3, 0});
    minions->orbParent = parent;
    minions->orbCircleRadius = 1.5f;
    minions->Init(nullptr);
  }
  engine::GameObject* OrbObject(size_t i) { return &minions->spawnedOrbs.at(i)->gameObject(); }
  // The orbs appear within AddModifier itself, so tests check them without stepping the engine.
  // The returned handle lets a test take that one entry out again.
  game::StatModifierPtr Add(engine::Object* orb) {
    auto mod = game::MakeStatModifier(game::VarValue(orb), game::StatModType::Add);
    minions->orbList.AddModifier(mod);
    return mod;
  }
};

TEST_F(MinionTest, EachNewTemplateSpawnsAPairUnderTheParentAndAllAreLaidOutAgain) {
  EXPECT_EQ(parent->transform().localScale(), (Vector3{0, 0, 0})) << "hidden until the first orb";
  Add(fire);
  EXPECT_EQ(parent->transform().localScale(), (Vector3{1, 1, 1}));
  ASSERT_EQ(minions->spawnedOrbs.size(), 2u);
  for (auto& orb : minions->spawnedOrbs) {
    EXPECT_EQ(orb->transform().parent(), &parent->transform());
    EXPECT_EQ(misc.GetPrefab(orb->gameObject()), fire);
  }
  ExpectAtAngle(OrbObject(0)->transform().localPosition(), 0, 1.5f);
  ExpectAtAngle(OrbObject(1)->transform().localPosition(), 180, 1.5f);

  // With two pairs the step becomes 90 degrees: the first pair keeps 0 and 180, and the new one
  // takes 90 and 270 at the end of the list.
  Add(ice);
  ASSERT_EQ(minions->spawnedOrbs.size(), 4u);
  const float angles[] = {0, 180, 90, 270};
  for (size_t i = 0; i < 4; ++i) ExpectAtAngle(OrbObject(i)->transform().localPosition(), angles[i], 1.5f);
  EXPECT_EQ(misc.GetPrefab(*OrbObject(2)), ice);
}

TEST_F(MinionTest, ASecondStackOrARemovedTemplateSpawnsAndRemovesNothing) {
  auto first = Add(fire);
  Add(fire);  // already in the old list
  EXPECT_EQ(minions->spawnedOrbs.size(), 2u);
  // The second call passes a handle that is already removed. Neither call may take orbs away.
  minions->orbList.RemoveModifier(first);
  minions->orbList.RemoveModifier(first);
  EXPECT_EQ(minions->spawnedOrbs.size(), 2u);
  EXPECT_EQ(misc.SpawnedCount(), 2u);

  // Init again forgets the orbs and hides the parent; the list still listens once.
  minions->Init(nullptr);
  EXPECT_TRUE(minions->spawnedOrbs.empty());
  EXPECT_EQ(parent->transform().localScale(), (Vector3{0, 0, 0}));
  // The constructor has already called Init once, so a second registration would show here as 2
  // and make each change run the handler twice.
  EXPECT_EQ(minions->orbList.OnModifierChange.size(), 1u);
}

TEST_F(MinionTest, EntriesThatAreNoOrbTemplatesSpawnNothing) {
  engine::LogCapture log;
  engine::Material notATemplate("Sprites/Fill");
  Add(&notATemplate);
  EXPECT_TRUE(minions->spawnedOrbs.empty());
  // The parent is shown on a change of the list, even when that change spawned no orb.
  EXPECT_EQ(parent->transform().localScale(), (Vector3{1, 1, 1}));
  Add(e.CreateTemplate("Pebble"));  // a template without contact damage
  EXPECT_TRUE(minions->spawnedOrbs.empty());
  EXPECT_EQ(misc.SpawnedCount(), 0u);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "\"Pebble\" has no BuffBumpBehavior"));
  // The two unusable entries are still in the list, yet a good template added after them gets its
  // pair.
  Add(fire);
  EXPECT_EQ(minions->spawnedOrbs.size(), 2u);
}

TEST_F(MinionTest, TheOrbsBelongToThePlayer) {
  engine::GameObject* playerObject = e.CreateGameObject("Player");
  auto* owner = playerObject->AddComponent<game::PlayerController>();
  minions->Init(owner);
  Add(fire);
  ASSERT_EQ(minions->spawnedOrbs.size(), 2u);
  for (auto& orb : minions->spawnedOrbs) EXPECT_EQ(orb->owner.get(), owner);
}

}  // namespace
}  // namespace combat_test
