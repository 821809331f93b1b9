// The hit, death and blast effects as the game ships them: each draws its
// picture, grows and fades out, goes back to the pool "Misc" on time, and a
// reused copy starts again from its first look. The bullets and enemies name
// them as their hit and death effects.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "combat/bullet_controller.h"
#include "combat/health.h"
#include "engine/renderer.h"
#include "tests/combat/toolbox_fixture.h"

namespace combat_test {
namespace {

struct HitEffectsDataTest : ToolboxFixture {
  HitEffectsDataTest() { e.content().Mount(std::filesystem::path(GAME_DATA_DIR) / "base"); }
  engine::GameObject* Template(const std::string& address) { return e.content().Load<engine::GameObject>(address); }
};

TEST_F(HitEffectsDataTest, EachEffectGrowsFadesAndGoesBackOnTime) {
  struct Case {
    const char* name;
    const char* child;  // the drawn picture's object
    const char* image;
    float life;  // seconds until it is back in the pool
  } cases[] = {
      {"HitSparkFx", "Sprite", "Assets/Art/Effects/HitSpark.svg", 0.15f},
      {"CounterHitFx", "Sprite", "Assets/Art/Effects/CounterHit.svg", 0.18f},
      {"DeathBurstFx", "Sprite", "Assets/Art/Effects/DeathBurst.svg", 0.3f},
      {"ExplosionFx", "Flash", "Assets/Art/Effects/Explosion.svg", 0.9f},
      {"BombFx", "Flash", "Assets/Art/Effects/Explosion.svg", 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::GameObject* tmpl = Template(std::string("Assets/Prefabs/Effects/") + c.name + ".prefab");
    ASSERT_NE(tmpl, nullptr);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      engine::GameObject* fx = Misc().Spawn(*tmpl, {1, 2, 0}, engine::Quaternion::identity());
      ASSERT_NE(fx, nullptr);
      engine::Transform* look = fx->transform().Find(c.child);
      ASSERT_NE(look, nullptr);
      auto* sr = look->gameObject().GetComponent<engine::SpriteRenderer>();
      ASSERT_TRUE(sr && sr->sprite);
      EXPECT_EQ(sr->sprite->image, c.image);
      const float scale0 = look->localScale().x;
      const float alpha0 = sr->color.a;
      EXPECT_GT(alpha0, 0.5f);
      // Below the bullets (15 and up), above the enemies (12).
      EXPECT_LT(sr->sortingOrder, 15);
      const int frames = static_cast<int>(c.life * 60);
      Steps(frames / 2);
      EXPECT_GT(look->localScale().x, scale0);
      EXPECT_LT(sr->color.a, alpha0);
      Steps(frames / 2 + 3);
      EXPECT_FALSE(Misc().IsSpawned(*fx));
    }
  }
}

TEST_F(HitEffectsDataTest, BulletsAndEnemiesNameTheirEffects) {
  const std::pair<const char*, const char*> bullets[] = {
      {"PlayerBullet", "HitSparkFx"},
      {"AbsorbableEnemyBullet", "HitSparkFx"},
      {"CounterBullet", "CounterHitFx"},
      {"MasterSwordBullet", "CounterHitFx"},
  };
  for (const auto& [bullet, fx] : bullets) {
    engine::GameObject* tmpl = Template(std::string("Assets/Prefabs/Bullets/") + bullet + ".prefab");
    auto* b = tmpl ? tmpl->GetComponent<game::BulletController>() : nullptr;
    ASSERT_NE(b, nullptr) << bullet;
    ASSERT_TRUE(b->hitFx && b->critFx) << bullet;
    EXPECT_EQ(b->hitFx->name(), fx) << bullet;
    EXPECT_EQ(b->critFx->name(), fx) << bullet;
  }
  for (const char* enemy : {"Slime", "Bat", "Beetle", "Wasp", "Mage", "Knight", "Sheep", "Golem", "Warden",
                            "DragonKing", "SerpentQueen"}) {
    engine::GameObject* tmpl = Template(std::string("Assets/Prefabs/Enemies/") + enemy + ".prefab");
    auto* h = tmpl ? tmpl->GetComponent<game::Health>() : nullptr;
    ASSERT_NE(h, nullptr) << enemy;
    ASSERT_TRUE(h->dieFx) << enemy;
    EXPECT_EQ(h->dieFx->name(), "DeathBurstFx") << enemy;
  }
}

}  // namespace
}  // namespace combat_test
