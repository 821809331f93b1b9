// Health bars: the world bar's fill, trail and visibility, the boss bar's
// sum over the bosses of a boss wave, and the player's trailing bar as the
// player template carries it.
#include "ui/hud/ui_hp_bar.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "core/msg_type.h"
#include "run/wave_data.h"
#include "run/wave_manager.h"
#include "stats/buff_fixture.h"
#include "tests/combat/run_fixture.h"
#include "ui/hud/ui_dmg_text.h"
#include "ui/hud/ui_player_follower.h"
#include "ui/ui_manager.h"

namespace {

using engine::Vector3;
using game::UIBossHpBar;
using game::UIHpBar;

float XScale(const engine::Ref<engine::GameObject>& go) { return go->transform().localScale().x; }

// The waves manager exists so a test can say which kind of wave is running. Enemies, frames and
// hits come from the buff fixture's helpers, so the bars react to real damage and not to values
// set on them.
struct HpBarTest : buff_test::BuffFixture {
  game::WaveManager* waves = e.CreateGameObject("Waves")->AddComponent<game::WaveManager>();

  // An enemy template whose "HpBar" child holds a bar with a root, a
  // current fill and a trailing fill.
  engine::GameObject* BarredEnemy(const std::string& name, int maxHp, int id) {
    engine::GameObject* t = EnemyTemplate(name, maxHp, id);
    engine::GameObject* bar = e.CreateTemplate("HpBar");
    bar->transform().SetParent(&t->transform(), false);
    auto* ui = bar->AddComponent<UIHpBar>();
    engine::GameObject* root = e.CreateTemplate("Root");
    root->transform().SetParent(&bar->transform(), false);
    root->AddComponent<engine::SpriteRenderer>();
    // Both fills get their own sprite renderer besides the one on Root. That makes the three
    // renderers the show and hide test counts.
    for (const char* part : {"CurrBar", "FlashBar"}) {
      engine::GameObject* p = e.CreateTemplate(part);
      p->transform().SetParent(&root->transform(), false);
      p->AddComponent<engine::SpriteRenderer>();
    }
    // The bar's references are wired by hand here, before any enemy is spawned from the template.
    // Its owner is left unset, because the first test checks that the bar finds it by itself.
    ui->root = root;
    ui->currBar = &root->transform().Find("CurrBar")->gameObject();
    ui->flashBar = &root->transform().Find("FlashBar")->gameObject();
    return t;
  }
  static UIHpBar* BarOf(game::EnemyController* enemy) { return enemy->gameObject().GetComponentInChildren<UIHpBar>(true); }
  // Swaps in new wave data without running a wave. Call it before the enemy is hit, since a bar
  // decides whether to appear from the wave kind held here.
  void BossWave(bool boss) {
    waves->lastWaveData = std::make_shared<game::WaveData>();
    waves->lastWaveData->type = boss ? game::EEnemyWaveType::Boss : game::EEnemyWaveType::Normal;
  }
  static void Hit(game::EnemyController* enemy, int dmg) { enemy->GetHealth()->Hurt(dmg, nullptr, nullptr); }
};

// 25 off 100 leaves 75/100, so the current fill must read 0.75 one frame after the hit, while the
// trailing fill still stands at 1.
TEST_F(HpBarTest, TheFirstDamageShowsTheBarWhichShrinksAtOnceAndTrailsAfterADelay) {
  game::EnemyController* enemy = Spawn(BarredEnemy("Slime", 100, 1));
  UIHpBar* bar = BarOf(enemy);
  Frames(1);
  EXPECT_EQ(bar->owner.get(), enemy->GetHealth()) << "the bar finds its owner above it";
  EXPECT_EQ(enemy->hpBar.get(), bar) << "the enemy anchors its numbers on the bar";
  EXPECT_FALSE(bar->root->activeSelf()) << "full hit points";
  Hit(enemy, 25);
  Frames(1);
  EXPECT_TRUE(bar->root->activeSelf());
  EXPECT_FLOAT_EQ(XScale(bar->currBar), 0.75f);
  Run(0.15f);
  EXPECT_FLOAT_EQ(XScale(bar->flashBar), 1) << "the trail waits 0.2 s";
  // About 0.5 s have now passed since the hit, enough for the 0.2 s wait and the whole slide. The
  // tolerance allows for rounding at the end of the slide.
  Run(0.35f);
  EXPECT_NEAR(XScale(bar->flashBar), 0.75f, 1e-4f);
}

TEST_F(HpBarTest, AChangeDuringTheSlideRestartsTheTrailFromWhereItStands) {
  game::EnemyController* enemy = Spawn(BarredEnemy("Slime", 100, 1));
  UIHpBar* bar = BarOf(enemy);
  Frames(1);
  Hit(enemy, 40);
  Run(0.3f);  // halfway through the slide to 0.6
  // Clears the invincibility timer between the two hits, so the second 40 counts as well. The hit
  // points then stand at 20 of 100, which is the 0.2 expected at the end.
  enemy->GetHealth()->InvincibleTimer(0);
  Hit(enemy, 40);
  Frames(1);
  // The exact height depends on the frame at which the slide was cut, so it is measured and not
  // predicted. The two bounds only prove that the trail had left 1 and not yet reached 0.6.
  const float stands = XScale(bar->flashBar);
  EXPECT_GT(stands, 0.65f);
  EXPECT_LT(stands, 0.95f);
  Run(0.15f);
  EXPECT_FLOAT_EQ(XScale(bar->flashBar), stands) << "waits where it stood";
  // With the 0.15 s before it this makes 0.55 s, time for a full new wait and a full slide from
  // the measured height down to 0.2.
  Run(0.4f);
  EXPECT_NEAR(XScale(bar->flashBar), 0.2f, 1e-4f);
}

// Each case damages a fresh enemy, because a bar at full hit points is hidden anyway and would
// prove nothing. MiniBoss counts as a boss kind. The last case shows that a boss outside a boss
// wave keeps its own bar.
TEST_F(HpBarTest, DuringABossWaveOnlyTheBossKindsHideTheirOwnBars) {
  struct Case {
    const char* type;
    bool bossWave;
    bool shown;
  };
  const Case cases[] = {{"Boss", true, false}, {"MiniBoss", true, false}, {"Normal", true, true},
                        {"Boss", false, true}};
  int id = 10;
  for (const Case& c : cases) {
    // The increment comes first, so the cases use ids 11 to 14. A separate row for each keeps the
    // two Boss cases and the other types from sharing one definition. The row and the wave kind
    // are in place before the spawn.
    EnemyRow(++id, c.type);
    BossWave(c.bossWave);
    game::EnemyController* enemy = Spawn(BarredEnemy(std::string("E") + c.type, 100, id));
    Frames(1);
    Hit(enemy, 10);
    Frames(1);
    EXPECT_EQ(BarOf(enemy)->root->activeSelf(), c.shown) << c.type << (c.bossWave ? " in a boss wave" : "");
  }
}

TEST_F(HpBarTest, ShowAndHideSwitchTheRenderersAndAMaximumOfZeroDrawsEmpty) {
  game::EnemyController* enemy = Spawn(BarredEnemy("Slime", 100, 1));
  UIHpBar* bar = BarOf(enemy);
  Frames(1);
  ASSERT_EQ(bar->renderers.size(), 3u);
  bar->Hide();
  for (auto& r : bar->renderers) EXPECT_FALSE(r->enabled());
  bar->Show();
  for (auto& r : bar->renderers) EXPECT_TRUE(r->enabled());
  enemy->GetHealth()->maxHp.BaseValue(0);
  // No real hit-point count is -1, so the direct UpdateView call below meets a changed value
  // whatever the last frame left. A plain 0/0 in floating point would give NaN, which compares
  // unequal to 0 and would fail the check.
  bar->currValue = -1;
  bar->UpdateView();
  EXPECT_EQ(XScale(bar->currBar), 0) << "no division by a maximum of zero";
}

// The HUD's boss bar as the level's HUD holds it.
struct BossBarTest : HpBarTest {
  game::UIManager* hud = nullptr;
  UIBossHpBar* boss = nullptr;

  BossBarTest() {
    engine::GameObject* ui = e.CreateGameObject("MainUI");
    ui->AddComponent<engine::Canvas>();
    hud = ui->AddComponent<game::UIManager>();
    engine::GameObject* barObject = e.CreateGameObject("BossHpBar", &ui->transform());
    engine::GameObject* root = e.CreateGameObject("Root", &barObject->transform());
    engine::GameObject* curr = e.CreateGameObject("CurrBar", &root->transform());
    // The object stays inactive while the component is added and wired, so its first activation
    // finds root and currBar already set. Activating it earlier would start the bar with empty
    // references.
    barObject->SetActive(false);
    boss = barObject->AddComponent<UIBossHpBar>();
    boss->root = root;
    boss->currBar = curr;
    barObject->SetActive(true);
    hud->bossHpBar = boss;
    Frames(1);
  }
  // The two kinds of event carry different arguments: a spawn sends the wave alone, the others
  // send a count before it. The casts give the pointer the const type that listeners take. The
  // wave is a local, so a listener may use the pointer only during the call.
  void Broadcast(std::string_view name, bool bossWave) {
    game::WaveData wave;
    wave.type = bossWave ? game::EEnemyWaveType::Boss : game::EEnemyWaveType::Normal;
    if (name == game::MsgType::EnemyWaveSpawn_Data)
      e.events().Broadcast(name, static_cast<const game::WaveData*>(&wave));
    else
      e.events().Broadcast(name, 1, static_cast<const game::WaveData*>(&wave));
  }
};

TEST_F(BossBarTest, ABossWaveOpensTheBarOverTheSummedBossesInUnscaledTime) {
  EXPECT_EQ(UIBossHpBar::Instance(), boss);
  EXPECT_EQ(XScale(boss->root), 0) << "closed from its creation";
  EnemyRow(1, "Boss");
  EnemyRow(2, "MiniBoss");
  EnemyRow(3, "Normal");
  game::EnemyController* a = Spawn(BarredEnemy("A", 100, 1));
  Spawn(BarredEnemy("B", 300, 2));
  Spawn(BarredEnemy("C", 1000, 3));
  // The enemies need to be in place before the spawn event, since the bar takes its bosses and
  // their summed maximum when that event arrives.
  Frames(1);
  Broadcast(game::MsgType::EnemyWaveSpawn_Data, false);
  EXPECT_FALSE(boss->isEnabled) << "not a boss wave";
  e.time().timeScale = 0;
  Broadcast(game::MsgType::EnemyWaveSpawn_Data, true);
  // 100 + 300 = 400. The Normal enemy's 1000 is left out of the sum.
  EXPECT_EQ(boss->maxHp, 400);
  Run(0.3f);
  EXPECT_FLOAT_EQ(XScale(boss->root), 1) << "opens while the game is paused";
  e.time().timeScale = 1;
  // This hit takes all of A's 100 hit points. The maximum stays at the 400 taken when the wave
  // spawned, so the bar reads 300/400 = 0.75 from B alone. Summing the maximum again over the
  // living would give 300/300, a full bar.
  Hit(a, 100);
  Frames(1);
  EXPECT_FLOAT_EQ(XScale(boss->currBar), 0.75f);
  Broadcast(game::MsgType::EnemyWaveAllDead_Data, true);
  EXPECT_FALSE(boss->isEnabled);
  EXPECT_EQ(XScale(boss->root), 0);
}

// With no boss taken, current and maximum both report the largest int32, so their ratio is 1 and
// the bar draws full. Once bosses have been taken, losing them gives a current value of 0 and not
// that fallback.
TEST_F(BossBarTest, WithoutBossesTheBarReadsFullUntilTakenBossesAreGone) {
  e.time().timeScale = 1;
  Broadcast(game::MsgType::EnemyWaveSpawn_Data, true);
  EXPECT_EQ(boss->GetMaxValue(), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(boss->GetCurrValue(), std::numeric_limits<int32_t>::max());
  Frames(1);
  EXPECT_FLOAT_EQ(XScale(boss->currBar), 1);
  EnemyRow(1, "Boss");
  game::EnemyController* a = Spawn(BarredEnemy("A", 100, 1));
  Frames(1);
  // The second spawn event makes the bar take its bosses afresh, which replaces the fallback
  // maximum with the new boss's 100.
  Broadcast(game::MsgType::EnemyWaveSpawn_Data, true);
  EXPECT_EQ(boss->GetMaxValue(), 100);
  Hit(a, 100);  // dies: it leaves the registered healths, and the wave is clear
  Frames(1);
  EXPECT_EQ(boss->GetCurrValue(), 0) << "the taken bosses are gone";
  EXPECT_FALSE(boss->isEnabled) << "the wave's clear closes it";
  EXPECT_EQ(XScale(boss->root), 0);
}

// The player's bar on the real player template.
struct PlayerBarTest : combat_test::RunFixture {
  game::UIPlayerHpBar* bar = nullptr;
  PlayerBarTest() {
    // The search has to come before the step. Once the bar has moved to the scene root, looking
    // under the player would no longer find it.
    bar = playerObject->GetComponentInChildren<game::UIPlayerHpBar>(true);
    e.Step(combat_test::kDt);
  }
};

TEST_F(PlayerBarTest, TheBarLeavesThePlayerAndTrailsItWithALine) {
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(player->hpBar.get(), bar);
  EXPECT_EQ(bar->owner.get(), health);
  EXPECT_EQ(bar->transform().parent(), nullptr) << "it follows from the scene root";
  const Vector3 offset = bar->defaultOffset;
  playerObject->transform().SetPosition({1, -3, 0});
  e.Step(combat_test::kDt);
  // After one frame the bar has covered part of the way to x = 1. A bar that snapped to its target
  // would fail the upper bound, and one that never moved would fail the lower.
  const float first = bar->transform().position().x;
  EXPECT_GT(first, 0.0f);
  EXPECT_LT(first, 1.0f) << "it lags behind";
  Steps(120);
  EXPECT_NEAR(bar->transform().position().x, 1 + offset.x, 1e-3f);
  EXPECT_NEAR(bar->transform().position().y, -3 + offset.y, 1e-3f);
  ASSERT_NE(bar->lineRenderer.get(), nullptr);
  // Point 1 of the line is the player and point 0 the bar. Both are compared exactly, so the line
  // has to be updated after the bar has moved in the same frame.
  EXPECT_EQ(bar->lineRenderer->GetPosition(1), playerObject->transform().position());
  EXPECT_EQ(bar->lineRenderer->GetPosition(0), bar->transform().position());
}

TEST_F(PlayerBarTest, ItStaysOnScreenAtTheLeftEdgeAndGoesWithItsTarget) {
  playerObject->transform().SetPosition({-30, -3, 0});
  Steps(240);
  // The clamp works on a point hpBarLength to the left of the bar's position, not on the position
  // itself. Viewport x = 0 is the left edge of the screen.
  const Vector3 left = bar->transform().position() - Vector3{bar->hpBarLength, 0, 0};
  EXPECT_NEAR(mainCam->WorldToViewportPoint(left).x, 0, 1e-3f) << "its left reference point sits on the edge";
  // The reference turns empty when its object is destroyed, while the raw pointer would be left
  // dangling. The bar is no longer a child of the player, so it has to notice the loss of its
  // target by itself.
  engine::Ref<game::UIPlayerHpBar> kept(bar);
  e.Destroy(playerObject);
  Steps(2);
  EXPECT_FALSE(kept) << "no target, no bar";
}

TEST_F(PlayerBarTest, ThePlayUiFadesSwitchTheBarAndNumbersAnchorOnIt) {
  auto* playRoot = hud->gameObject().AddComponent<engine::CanvasGroup>();
  hud->playUIRoot = playRoot;
  hud->HidePlayUi(0.5f);
  Steps(40);
  EXPECT_EQ(playRoot->alpha, 0);
  // The bar sits at the scene root, outside the canvas group, so the group's alpha cannot hide it.
  // The fade has to switch its renderers separately.
  for (auto& r : bar->renderers) EXPECT_FALSE(r->enabled());
  hud->ShowPlayUi(0.5f);
  Steps(40);
  EXPECT_EQ(playRoot->alpha, 1);
  for (auto& r : bar->renderers) EXPECT_TRUE(r->enabled());

  // The pool must hold the number's prefab before the hit, because the damage text is taken from
  // it while Hurt runs. The number then targets the bar's object and not the player's.
  e.pools().Get("FloatUI").AddPrefab(*e.content().Load<engine::GameObject>("Assets/Prefabs/UI/NormalDmgText.prefab"));
  game::HurtInfo hit;
  hit.dmg = 5;
  health->Hurt(5, nullptr, &hit);
  auto* number = e.FindObjectOfType<game::UIDmgText>();
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->targetObj.get(), &bar->gameObject());
  EXPECT_EQ(number->msgText->text, "-5");
}

TEST_F(PlayerBarTest, TheFollowerSitsOverThePlayerOnTheHud) {
  engine::GameObject* go = e.CreateGameObject("Follower", &hud->transform());
  auto* rect = go->AddComponent<engine::RectTransform>();
  rect->anchorMin = rect->anchorMax = {0.5f, 0.5f};
  auto* follower = go->AddComponent<game::UIPlayerFollower>();
  playerObject->transform().SetPosition({1.5f, -2, 0});
  e.Step(combat_test::kDt);
  EXPECT_EQ(game::UIPlayerFollower::Instance(), follower);
  EXPECT_EQ(follower->Viewport().z, 0.5f);
  const engine::Vector3 v = follower->Viewport();
  EXPECT_GT(v.x, 0.5f) << "the player is right of the centre";
  EXPECT_LT(v.y, 0.5f) << "and below it";
  const engine::Rect r = rect->ScreenRect();
  // Viewport coordinates run from 0 to 1, so multiplying by the screen size gives pixels. The
  // rectangle's centre has to lie within half a pixel of that point on both axes.
  EXPECT_NEAR(r.x + r.width * 0.5f, v.x * static_cast<float>(e.screenWidth()), 0.5f);
  EXPECT_NEAR(r.y + r.height * 0.5f, v.y * static_cast<float>(e.screenHeight()), 0.5f);
  player->SetEnabled(false);
  const engine::Vector2 before = rect->anchoredPosition;
  // The player jumps to the opposite side of the centre, so a follower that still tracked it would
  // visibly change its anchored position.
  playerObject->transform().SetPosition({-1.5f, 2, 0});
  e.Step(combat_test::kDt);
  EXPECT_EQ(rect->anchoredPosition, before) << "a disabled player is not followed";
}

}  // namespace
