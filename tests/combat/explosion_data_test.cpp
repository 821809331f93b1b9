// The designers' explosions as the game ships them: each opens with an
// effect from the pool "Misc" that shakes the camera (and sends a shock wave
// where its configuration asks for one), and the effect goes back to the
// pool by itself. Without its effect the same explosion stays quiet.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "combat/air_drop.h"
#include "combat/black_hole.h"
#include "combat/bomb.h"
#include "combat/explosion.h"
#include "engine/material.h"
#include "stage/shock_wave.h"
#include "tests/combat/toolbox_fixture.h"

namespace combat_test {
namespace {

struct ExplosionDataTest : ToolboxFixture {
  TestEntity* shooter = nullptr;
  engine::GameObject* point = nullptr;

  ExplosionDataTest() {
    e.content().Mount(std::filesystem::path(GAME_DATA_DIR) / "base");
    auto* wave = e.CreateGameObject("Shockwave")->AddComponent<game::PostEffect>();
    wave->SetMatInstance(std::make_unique<engine::Material>());
    wave->SetEnabled(false);
    camCtrl->shockwave = wave;
    shooter = e.CreateGameObject("Shooter")->AddComponent<TestEntity>();
    point = e.CreateGameObject("ShootPoint");
  }

  engine::GameObject* Template(const std::string& address) { return e.content().Load<engine::GameObject>(address); }

  struct Seen {
    bool shook = false;
    bool waved = false;
  };
  // Fires, then watches the camera until whatever was fired is back in its
  // pool and the camera is still again.
  Seen Watch(const std::function<engine::GameObject*()>& fire) {
    Seen seen;
    engine::Ref<engine::GameObject> fired = fire();
    EXPECT_TRUE(fired);
    for (int i = 0; i < 600; ++i) {
      e.Step(kDt);
      seen.shook = seen.shook || camCtrl->shakeTween.IsActive();
      seen.waved = seen.waved || camCtrl->shockwaveTween.IsActive();
      const bool quiet = !camCtrl->shakeTween.IsActive() && !camCtrl->shockwaveTween.IsActive();
      if (quiet && fired && !Misc().IsSpawned(*fired)) break;
    }
    EXPECT_FALSE(fired && Misc().IsSpawned(*fired)) << "still out after 10 s";
    return seen;
  }
  engine::GameObject* Explode(const std::string& address) {
    auto* tmpl = Template(address)->GetComponent<game::ExplosionController>();
    game::RecyclableDamager* live = tmpl->Shoot(&point->transform(), shooter, std::vector<game::TypedVariable>{});
    return live ? &live->gameObject() : nullptr;
  }
  // Every effect that went out of the pool is back in it.
  void ExpectEffectsBack(std::initializer_list<engine::GameObject*> effects) {
    Steps(180);
    for (engine::GameObject* fx : effects) {
      ASSERT_NE(fx, nullptr);
      EXPECT_EQ(Misc().DespawnedCount(*fx), 1u) << fx->name();
    }
  }
};

TEST_F(ExplosionDataTest, EachExplosionShakesTheCameraThroughItsEffect) {
  struct Case {
    const char* address;
    bool waves;
  } cases[] = {
      {"Assets/Prefabs/Combat/Explosion.prefab", true},
      {"Assets/Prefabs/Combat/Bomb.prefab", true},
      {"Assets/Prefabs/Combat/BlackHole.prefab", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    auto* tmpl = Template(c.address)->GetComponent<game::ExplosionController>();
    ASSERT_NE(tmpl, nullptr);
    ASSERT_TRUE(tmpl->explodeFx);
    const Seen seen = Watch([&] { return Explode(c.address); });
    EXPECT_TRUE(seen.shook);
    EXPECT_EQ(seen.waved, c.waves);
    ExpectEffectsBack({tmpl->explodeFx.get()});
  }
  auto* hole = Template("Assets/Prefabs/Combat/BlackHole.prefab")->GetComponent<game::BlackHoleController>();
  ASSERT_NE(hole, nullptr);
  ExpectEffectsBack({hole->despawnFx.get()});
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(ExplosionDataTest, TheAirDropShakesTheCameraAtItsImpact) {
  auto* drop = Template("Assets/Prefabs/Combat/AirDrop.prefab")->GetComponent<game::AirDropController>();
  ASSERT_NE(drop, nullptr);
  ASSERT_TRUE(drop->onDropSpawnFx);
  const Seen seen = Watch([&]() -> engine::GameObject* {
    game::AirDropController* live = drop->SpawnDrop({0, 2, 0}, &shooter->transform(), 0, 0);
    return live ? &live->gameObject() : nullptr;
  });
  EXPECT_TRUE(seen.shook);
  EXPECT_TRUE(seen.waved);
  ExpectEffectsBack({drop->onDropSpawnFx.get()});
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(ExplosionDataTest, ADataExplosionWithoutItsEffectNeitherShakesNorSendsAShockWave) {
  const char* address = "Assets/Prefabs/Combat/Bomb.prefab";
  auto* tmpl = Template(address)->GetComponent<game::ExplosionController>();
  ASSERT_GT(tmpl->config->cameraShakeAmount, 0);
  ASSERT_TRUE(tmpl->config->useShockWave);
  tmpl->explodeFx = nullptr;
  const Seen seen = Watch([&] { return Explode(address); });
  EXPECT_FALSE(seen.shook);
  EXPECT_FALSE(seen.waved);
}

}  // namespace
}  // namespace combat_test
