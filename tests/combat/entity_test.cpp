// The entity base: what its creation finds and what a plain entity answers.
#include "combat/entity.h"

#include <gtest/gtest.h>

#include "tests/combat/run_fixture.h"

namespace combat_test {
namespace {

using game::DmgType;
using game::Entity;

// Wakes a bare Entity on an object whose children are already in place, then checks what it picked
// up from them and how it answers calls without a subclass. The children are looked up when the
// root becomes active, so each test creates them before calling Wake.
struct EntityTest : EngineFixture {
  engine::GameObject* root = e.CreateGameObject("Enemy");
  // Wakes an entity on root once the children exist.
  Entity* Wake(std::function<void(Entity&)> before = {}) {
    root->SetActive(false);
    auto* entity = root->AddComponent<Entity>();
    // The last chance to set fields such as shootPointParent, which activation reads.
    if (before) before(*entity);
    root->SetActive(true);
    return entity;
  }
};

TEST_F(EntityTest, CreationFindsTheDirectChildrenByName) {
  e.CreateGameObject("SpriteRoot", &root->transform());
  engine::GameObject* holder = e.CreateGameObject("Holder", &root->transform());
  e.CreateGameObject("ShootPoint", &holder->transform());  // not direct: not found
  Entity* entity = Wake();
  ASSERT_NE(entity->SpriteRoot(), nullptr);
  EXPECT_EQ(entity->SpriteRoot()->gameObject().name(), "SpriteRoot");
  EXPECT_EQ(entity->ShootPoint(), nullptr);
}

TEST_F(EntityTest, WithoutTheChildrenBothStayEmptyAndNothingElseHappens) {
  Entity* entity = Wake([this](Entity& en) { en.shootPointParent = e.CreateGameObject("Gun"); });
  EXPECT_EQ(entity->SpriteRoot(), nullptr);
  EXPECT_EQ(entity->ShootPoint(), nullptr);
  // With no ShootPoint child there is nothing to move, and none is created under the gun.
  EXPECT_EQ(e.Find("Gun")->transform().childCount(), 0);
}

TEST_F(EntityTest, TheShootPointMovesUnderItsParentAtLocalZero) {
  engine::GameObject* point = e.CreateGameObject("ShootPoint", &root->transform());
  point->transform().SetLocalPosition({1, 2, 0});
  engine::GameObject* gun = e.CreateGameObject("Gun");
  gun->transform().SetPosition({5, 5, 0});
  Entity* entity = Wake([gun](Entity& en) { en.shootPointParent = gun; });
  EXPECT_EQ(entity->ShootPoint(), &point->transform());
  EXPECT_EQ(point->transform().parent(), &gun->transform());
  // Keeping the world position would give (-4, -3, 0) with the root at the origin, so zero shows
  // that the offset is reset.
  EXPECT_EQ(point->transform().localPosition(), (engine::Vector3{0, 0, 0}));
}

TEST_F(EntityTest, APlainEntityAnswersNeutrally) {
  Entity* entity = Wake();
  // Every type gives 0 although the baseDmg stat holds 10, so the two are not linked in the base
  // class.
  for (int t = 0; t <= 9; ++t) EXPECT_EQ(entity->GetBaseDmg(static_cast<DmgType>(t)), 0) << t;
  EXPECT_FALSE(entity->IsAbsorbing());
  EXPECT_FALSE(entity->IsCounterShooting());
  EXPECT_FALSE(entity->LastDyingWishes());
  const engine::Vector3 pos = root->transform().position();
  entity->Hurt(10, nullptr, nullptr);
  entity->TweenScale(1.2f, 0.1f, true);
  entity->Knockback({3, 0, 0});
  EXPECT_EQ(root->transform().position(), pos);
  EXPECT_EQ(root->transform().localScale(), (engine::Vector3{1, 1, 1}));
  EXPECT_EQ(entity->baseDmg.Value(), 10);
  EXPECT_TRUE(entity->IsVisible());
  entity->Die(nullptr, nullptr);
  EXPECT_TRUE(entity->IsDead());
  // Born undoes Die, so the same object can live again.
  entity->Born();
  EXPECT_FALSE(entity->IsDead());
}

}  // namespace
}  // namespace combat_test
