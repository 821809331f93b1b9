// The weapons the game resources hand out: the master sword and the weapons
// the developer console offers each take the place of the player's normal
// weapon, show their own sprite and fire their own bullets.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "combat/weapon.h"
#include "core/game_res.h"
#include "engine/sprite.h"
#include "tests/combat/weapon_fixture.h"

namespace combat_test {
namespace {

struct GameResWeaponsTest : WeaponFixture {
  game::GameRes* res = nullptr;

  void SetUp() override {
    struct Host : engine::Component {};
    Host* host = e.CreateGameObject("GameResHost")->AddComponent<Host>();
    auto handle = host->StartCoroutine(game::GameRes::Init("Assets/Data/GameRes.asset"));
    ASSERT_TRUE(StepUntil([&] { return !handle.IsRunning(); }, 30));
    ASSERT_EQ(game::GameRes::InitError(), "");
    res = game::GameRes::Instance();
    ASSERT_NE(res, nullptr);
  }
  ~GameResWeaponsTest() override { game::GameRes::SetInstance(nullptr); }

  // The templates of the bullets out of "Misc" now.
  std::set<const engine::GameObject*> FiredTemplates() {
    std::set<const engine::GameObject*> out;
    engine::Pool& misc = e.pools().Get("Misc");
    for (auto* b : e.FindObjectsOfType<game::BulletController>(true))
      if (b->isSpawned) out.insert(misc.GetPrefab(b->gameObject()));
    return out;
  }
};

TEST_F(GameResWeaponsTest, TheOfferedWeaponsIncludeThePlayersOwnAndTheMasterSword) {
  game::WeaponConfig* own = attack->normalConfig.get();
  ASSERT_NE(own, nullptr);
  ASSERT_TRUE(res->masterSword);
  EXPECT_NE(res->masterSword.get(), own);
  auto offered = [&](const game::WeaponConfig* config) {
    return std::any_of(res->weaponConfigs.begin(), res->weaponConfigs.end(),
                       [&](const auto& w) { return w.get() == config; });
  };
  EXPECT_TRUE(offered(own)) << "the console can give the player its own weapon back";
  EXPECT_TRUE(offered(res->masterSword.get()));
}

TEST_F(GameResWeaponsTest, EachWeaponFromTheResourcesBecomesTheNormalWeaponAndFiresItsBullets) {
  std::vector<game::WeaponConfig*> weapons{res->masterSword.get()};
  for (const auto& w : res->weaponConfigs) weapons.push_back(w.get());
  const size_t counters = attack->counterConfigs.size();
  for (game::WeaponConfig* config : weapons) {
    ASSERT_NE(config, nullptr);
    SCOPED_TRACE(config->name());
    attack->isNormalBulletEnabled = false;
    Steps(120);  // the bullets fired so far fly out of sight and go back
    ASSERT_TRUE(FiredTemplates().empty());
    // What the master-sword action and the console's weapon command do.
    attack->normalConfig = config;
    attack->SetupNormalWeapon();
    attack->isNormalBulletEnabled = true;
    auto* weapon = dynamic_cast<game::NormalBulletWeapon*>(attack->normalWeapon.get());
    ASSERT_NE(weapon, nullptr);
    EXPECT_EQ(weapon->Config(), config);
    ASSERT_NE(weapon->weaponSprite(), nullptr);
    EXPECT_EQ(attack->weaponRenderer->sprite.get(), weapon->weaponSprite());

    Press(Centre());
    Steps(30);
    Lift();
    EXPECT_EQ(FiredTemplates(), (std::set<const engine::GameObject*>{config->bulletObj.get()}));
    EXPECT_EQ(attack->counterConfigs.size(), counters) << "the counter weapons stay";
  }
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

}  // namespace
}  // namespace combat_test
