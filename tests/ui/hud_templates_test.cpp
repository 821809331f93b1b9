// The level's HUD templates as shipped: the damage numbers and the level-up
// effect its pools know, and the HUD's bars.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene_pools.h"
#include "stage/auto_despawn.h"
#include "support/enemy_templates.h"
#include "tests/combat/toolbox_fixture.h"
#include "ui/hud/ui_dmg_text.h"
#include "ui/hud/ui_hp_bar.h"
#include "ui/hud/ui_level_exp_bar.h"
#include "ui/ui_manager.h"

namespace combat_test {
namespace {

// Mounts the shipped base package, so the templates come from the game's own data.
struct HudTemplatesTest : ToolboxFixture {
  HudTemplatesTest() { e.content().Mount(fs::path(GAME_DATA_DIR) / "base"); }

  // The level's pools as its LevelFlow template sets them up.
  void LevelPools() {
    // Drops the pools that are already there, so those found by name afterwards come from the
    // template.
    e.pools().Clear();
    auto* flow = e.content().Load<engine::GameObject>("Assets/Prefabs/GamePlay/LevelFlow.prefab");
    ASSERT_NE(flow, nullptr);
    engine::GameObject* go = e.CreateGameObject("Pools");
    // The pool list is copied in while the object is inactive, so it is already filled when the
    // object is activated.
    go->SetActive(false);
    go->AddComponent<engine::ScenePools>()->pools = flow->GetComponent<engine::ScenePools>()->pools;
    go->SetActive(true);
  }
};

TEST_F(HudTemplatesTest, EveryDamageKindOfTheLevelHasItsStyledNumber) {
  LevelPools();
  engine::Pool& floatUi = e.pools().Get("FloatUI");
  game::Health* target = MakeTarget({0, 0, 0});
  target->healthId = 7;
  struct Case {
    game::DmgType type;
    int dmg;
    const char* name;
  };
  // Ice shares the normal style, while a normal hit of 0 has a template of its own.
  const Case cases[] = {{game::DmgType::Normal, 5, "NormalDmgText"},
                        {game::DmgType::Counter, 5, "CounterDmgText"},
                        {game::DmgType::Fire, 5, "FireDmgText"},
                        {game::DmgType::Poison, 5, "PoisonDmgText"},
                        {game::DmgType::Ice, 5, "NormalDmgText"},
                        {game::DmgType::Normal, 0, "NoEffectDmgText"}};
  for (const Case& c : cases) {
    game::HurtInfo hit;
    hit.dmgType = c.type;
    game::UIDmgText* text = game::UIDmgText::Show(c.dmg, target, &target->gameObject(), hit, 0, 0);
    ASSERT_NE(text, nullptr) << c.name;
    // The pool knows which template a spawned object came from, and that tells which style was
    // chosen.
    EXPECT_EQ(floatUi.GetPrefab(text->gameObject())->name(), c.name);
    ASSERT_NE(text->msgText.get(), nullptr) << c.name;
    ASSERT_NE(text->parentTransform.get(), nullptr) << c.name;
    // Damage is shown as a loss, so 5 reads "-5". For 0 the wording is left open and must only not
    // be empty.
    if (c.dmg > 0) {
      EXPECT_EQ(text->msgText->text, "-5") << c.name;
    }
    EXPECT_FALSE(text->msgText->text.empty()) << c.name;
    text->Close();
  }
  // gtest evaluates the streamed message only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(HudTemplatesTest, TheLevelUpEffectReturnsToItsPool) {
  LevelPools();
  engine::Pool& misc = e.pools().Get("Misc");
  const engine::GameObject* fx = misc.FindPrefab("HpRecover");
  ASSERT_NE(fx, nullptr);
  engine::GameObject* go = misc.Spawn(*fx, {1, 2, 0}, engine::Quaternion::identity());
  // The effect must still be out after 30 steps and back in the pool after 90, so its length may
  // change between those bounds.
  Steps(30);
  EXPECT_TRUE(misc.IsSpawned(*go));
  Steps(60);
  EXPECT_FALSE(misc.IsSpawned(*go));
  engine::GameObject* again = misc.Spawn(*fx, {0, 0, 0}, engine::Quaternion::identity());
  // The same address shows that the pool reused the object. Its timer must then read 0, or time
  // from the first showing would carry over into the second.
  EXPECT_EQ(again, go) << "reused";
  EXPECT_EQ(go->GetComponent<game::AutoDespawn>()->timer, 0);
}

TEST_F(HudTemplatesTest, TheHudHoldsItsBossBarAndLevelBar) {
  auto* prefab = e.content().Load<engine::GameObject>("Assets/Prefabs/GamePlay/MainUI.prefab");
  ASSERT_NE(prefab, nullptr);
  engine::GameObject* hudObject = e.Instantiate(*prefab);
  auto* hud = hudObject->GetComponent<game::UIManager>();
  // Gives the new HUD a frame to set itself up before its parts are read.
  Steps(1);
  ASSERT_NE(hud->bossHpBar.get(), nullptr);
  EXPECT_EQ(game::UIBossHpBar::Instance(), hud->bossHpBar.get());
  // The boss bar is there from the start but scaled to no width, so it stays unseen.
  EXPECT_EQ(hud->bossHpBar->root->transform().localScale().x, 0);
  game::UILevelExpBar* bar = game::UILevelExpBar::Instance();
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->expSlider.get(), nullptr);
  ASSERT_NE(bar->root.get(), nullptr);
  EXPECT_TRUE(bar->isShowing);
  EXPECT_EQ(bar->lvlText->text, game::UILevelExpBar::LevelCaption(1));
}

TEST_F(HudTemplatesTest, EveryEnemyWithHitPointsCarriesABar) {
  // The names come from the content, so a new enemy with hit points is checked without a change
  // here. The 11 is a lower bound, not an exact count.
  const std::vector<std::string> names = test_support::EnemyTemplatesWithHitPoints(e.content());
  EXPECT_GE(names.size(), 11u) << "the enemies of both chapters";
  for (const std::string& name : names) {
    // Puts the enemy's name into failure messages, as the checks below do not print it.
    SCOPED_TRACE(name);
    auto* prefab = e.content().Load<engine::GameObject>("Assets/Prefabs/Enemies/" + name + ".prefab");
    ASSERT_NE(prefab, nullptr);
    auto* bar = prefab->GetComponentInChildren<game::UIHpBar>(true);
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(bar->root.get(), nullptr);
    EXPECT_NE(bar->flashBar.get(), nullptr);
    EXPECT_NE(bar->currBar.get(), nullptr);
  }
}

}  // namespace
}  // namespace combat_test
