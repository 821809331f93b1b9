// The hit, death and blast effects as the game ships them: each draws its
// picture, grows and fades out, goes back to the pool "Misc" on time, and a
// reused copy starts again from its first look. The bullets and enemies name
// them as their hit and death effects, and a shot's hit and an enemy's death
// leave them where they happen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "combat/bullet_controller.h"
#include "combat/health.h"
#include "engine/renderer.h"
#include "stage/auto_despawn.h"
#include "tests/combat/toolbox_fixture.h"

namespace combat_test {
namespace {

struct HitEffectsDataTest : ToolboxFixture {
  HitEffectsDataTest() { e.content().Mount(std::filesystem::path(GAME_DATA_DIR) / "base"); }
  engine::GameObject* Template(const std::string& address) { return e.content().Load<engine::GameObject>(address); }
  engine::GameObject* Effect(const std::string& name) { return Template("Assets/Prefabs/Effects/" + name + ".prefab"); }
  // The live copies of an effect template in the pool "Misc".
  std::vector<engine::GameObject*> Live(const engine::GameObject* effect) {
    std::vector<engine::GameObject*> out;
    for (game::AutoDespawn* d : e.FindObjectsOfType<game::AutoDespawn>()) {
      engine::GameObject& go = d->gameObject();
      if (Misc().GetPrefab(go) == effect && Misc().IsSpawned(go)) out.push_back(&go);
    }
    return out;
  }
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
      // Below the bullets (15 and up), above the enemies (12); a blast's
      // sparks too.
      EXPECT_LT(sr->sortingOrder, 15);
      if (auto* sparks = fx->GetComponent<engine::ParticleSystem>()) {
        EXPECT_LT(sparks->sortingOrder, 15);
      }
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

// Each kind of shot, fired at a target of its side, leaves its spark where it
// hit, scaled as the shot; the spark is back in the pool after its life.
TEST_F(HitEffectsDataTest, AShotsHitLeavesItsSparkThatGoesBackOnTime) {
  struct Case {
    const char* bullet;
    int targetLayer;
    const char* fx;
    float life;
  } cases[] = {
      {"PlayerBullet", game::GameLayers::Enemy, "HitSparkFx", 0.15f},
      {"CounterBullet", game::GameLayers::Enemy, "CounterHitFx", 0.18f},
      {"AbsorbableEnemyBullet", game::GameLayers::Player, "HitSparkFx", 0.15f},
  };
  float x = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bullet);
    x += 4;
    game::Health* target = MakeTarget({x, 2, 0}, c.targetLayer);
    engine::GameObject* shooter = e.CreateGameObject("Shooter");
    shooter->transform().SetPosition({x, 0, 0});
    auto* owner = shooter->AddComponent<TestEntity>();
    engine::GameObject* bullet = Template(std::string("Assets/Prefabs/Bullets/") + c.bullet + ".prefab");
    auto* tmpl = bullet ? bullet->GetComponent<game::BulletController>() : nullptr;
    ASSERT_NE(tmpl, nullptr);
    const engine::GameObject* fx = Effect(c.fx);
    ASSERT_NE(fx, nullptr);
    Steps(1);
    game::BulletController* shot = tmpl->ShootSingle(&shooter->transform(), {0, 1, 0}, owner, nullptr, 0.5f);
    ASSERT_NE(shot, nullptr);
    const float shotScale = shot->BulletScale();
    ASSERT_TRUE(StepUntil([&] { return Lost(target) > 0; }, 120));
    const std::vector<engine::GameObject*> sparks = Live(fx);
    ASSERT_EQ(sparks.size(), 1u);
    engine::GameObject* spark = sparks.front();
    // Where the shot touched the target.
    EXPECT_NEAR(spark->transform().position().x, x, 0.3f);
    EXPECT_NEAR(spark->transform().position().y, 2, 0.75f);
    EXPECT_FLOAT_EQ(spark->transform().localScale().x, shotScale);
    Steps(static_cast<int>(c.life * 60) + 2);
    EXPECT_FALSE(Misc().IsSpawned(*spark));
  }
}

// A real enemy, killed, leaves its death burst where it fell; the burst is
// back in the pool after its life.
TEST_F(HitEffectsDataTest, AnEnemysDeathLeavesItsBurst) {
  e.pools().Create("Enemy");
  engine::GameObject* slime = e.pools().Get("Enemy").Spawn(*Template("Assets/Prefabs/Enemies/Slime.prefab"),
                                                            {1, 3, 0}, engine::Quaternion::identity());
  auto* health = slime->GetComponent<game::Health>();
  ASSERT_NE(health, nullptr);
  Steps(1);
  const engine::GameObject* fx = Effect("DeathBurstFx");
  EXPECT_TRUE(Live(fx).empty());
  const engine::Vector3 at = slime->transform().position();
  health->Hurt(health->CurrHp() + 1, nullptr, nullptr);
  ASSERT_TRUE(health->IsDead());
  const std::vector<engine::GameObject*> bursts = Live(fx);
  ASSERT_EQ(bursts.size(), 1u);
  EXPECT_NEAR(bursts.front()->transform().position().x, at.x, 1e-4f);
  EXPECT_NEAR(bursts.front()->transform().position().y, at.y, 1e-4f);
  Steps(static_cast<int>(0.3f * 60) + 2);
  EXPECT_FALSE(Misc().IsSpawned(*bursts.front()));
}

}  // namespace
}  // namespace combat_test
