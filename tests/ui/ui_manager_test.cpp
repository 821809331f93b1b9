// The in-run HUD as its templates ship: the wave number and the enemy
// counter of the main HUD, the boss warning of the world-space HUD, and the
// loading of every in-run panel in a real run.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/localization.h"
#include "run/dialog_manager.h"
#include "run/enemy_spawner.h"
#include "run/wave_data.h"
#include "run/wave_manager.h"
#include "tests/app/real_game.h"
#include "tests/combat/run_fixture.h"
#include "tests/run/chapter_run_fixture.h"
#include "ui/ui_ability_selector.h"
#include "ui/ui_boss_ability.h"
#include "ui/ui_game_over.h"
#include "ui/ui_manager.h"
#include "ui/ui_manager_world_space.h"
#include "ui/ui_revive.h"

namespace ui_test {
namespace {

using combat_test::kDt;
using game::EEnemyWaveType;

// The shipped HUD templates loaded the way the run loads them, with a wave
// manager and an enemy spawner to read.
struct HudTest : combat_test::EngineFixture {
  engine::GameObject* host = nullptr;
  game::WaveManager* waves = nullptr;
  game::EnemySpawner* spawner = nullptr;

  HudTest() {
    e.content().Mount(std::filesystem::path(GAME_DATA_DIR) / "base");
    host = e.CreateGameObject("Host");
    waves = host->AddComponent<game::WaveManager>();
    spawner = e.CreateGameObject("Spawner")->AddComponent<game::EnemySpawner>();
  }

  // Runs a loading routine to its end.
  void Run(engine::Routine routine) {
    engine::RoutineHandle handle = waves->StartCoroutine(std::move(routine));
    for (int i = 0; i < 10 && handle.IsRunning(); ++i) Steps(1);
    ASSERT_FALSE(handle.IsRunning());
  }
  game::UIManager* Hud() {
    Run(game::UIManager::Load());
    game::UIManager* hud = game::UIManager::Instance();
    EXPECT_NE(hud, nullptr);
    return hud;
  }
  game::UIManagerWorldSpace* WorldHud() {
    Run(game::UIManagerWorldSpace::Load());
    game::UIManagerWorldSpace* hud = game::UIManagerWorldSpace::Instance();
    EXPECT_NE(hud, nullptr);
    return hud;
  }
  static std::shared_ptr<game::WaveData> Wave(EEnemyWaveType type) {
    auto wave = std::make_shared<game::WaveData>();
    wave->type = type;
    return wave;
  }
  void WaveClear(int count, const game::WaveData* next) {
    e.events().Broadcast(game::MsgType::EnemyWaveClear_Data, count, next);
  }
  game::Health* Enemy() {
    return e.CreateGameObject("Enemy")->AddComponent<game::Health>();
  }
};

TEST_F(HudTest, TheMainHudHasEveryPieceTheRunReaches) {
  game::UIManager* hud = Hud();
  ASSERT_NE(hud, nullptr);
  EXPECT_NE(hud->moveInput.get(), nullptr);
  EXPECT_NE(hud->hurtFlash.get(), nullptr);
  EXPECT_NE(hud->bossHpBar.get(), nullptr);
  EXPECT_NE(hud->levelUpUI.get(), nullptr);
  EXPECT_NE(hud->pauseUI.get(), nullptr);
  EXPECT_NE(hud->existAbilityUI.get(), nullptr);
  EXPECT_NE(hud->playUIRoot.get(), nullptr);
  ASSERT_NE(hud->cmdInput.get(), nullptr);
  EXPECT_FALSE(hud->cmdInput->gameObject().activeSelf()) << "the command field waits for \"/\" in develop mode";
  EXPECT_EQ(hud->canvas.get(), hud->GetComponent<engine::Canvas>());
  ASSERT_NE(hud->waveUIRoot.get(), nullptr);
  EXPECT_EQ(hud->waveUIRoot->alpha, 0.f) << "the wave texts wait for the first wave";
  ASSERT_NE(hud->waveText.get(), nullptr);
  ASSERT_NE(hud->enemyText.get(), nullptr);
  EXPECT_TRUE(hud->waveText->gameObject().activeInHierarchy());
  EXPECT_TRUE(hud->enemyText->gameObject().activeInHierarchy());
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// The wave text follows each wave clear's next wave.
TEST_F(HudTest, TheWaveTextShowsTheNextWaveOfTheTotal) {
  game::UIManager* hud = Hud();
  ASSERT_NE(hud, nullptr);
  engine::Text* text = hud->waveText.get();
  ASSERT_NE(text, nullptr);
  const std::string format = e.localization().GetTranslation("CurWave");
  EXPECT_NE(format.find("{0}"), std::string::npos);
  EXPECT_NE(format.find("{1}"), std::string::npos);

  waves->totalWaves = 50;
  auto normal = Wave(EEnemyWaveType::Normal);
  WaveClear(0, normal.get());
  EXPECT_EQ(text->text, e.localization().GetFormatted("CurWave", 1, 50));
  EXPECT_EQ(text->text, "Wave 1/50");
  auto boss = Wave(EEnemyWaveType::Boss);
  WaveClear(9, boss.get());
  EXPECT_EQ(text->text, "Wave 10/50");

  // No next wave: nothing changes.
  WaveClear(10, nullptr);
  EXPECT_EQ(text->text, "Wave 10/50");
  EXPECT_TRUE(text->gameObject().activeInHierarchy());

  // A tutorial wave empties the text and hides its parent; later waves
  // write the text again but leave the parent hidden.
  auto tutorial = Wave(EEnemyWaveType::Tutorial);
  WaveClear(10, tutorial.get());
  EXPECT_EQ(text->text, "");
  engine::GameObject& parent = text->transform().parent()->gameObject();
  EXPECT_FALSE(parent.activeSelf());
  EXPECT_TRUE(hud->enemyText->gameObject().activeInHierarchy()) << "the enemy counter stays";
  WaveClear(11, normal.get());
  EXPECT_EQ(text->text, "Wave 12/50");
  EXPECT_FALSE(parent.activeSelf());
}

// The enemy counter of the current wave: alive of spawned, empty before the
// first spawn.
TEST_F(HudTest, TheEnemyCounterReadsAliveOfSpawnedEachFrame) {
  game::UIManager* hud = Hud();
  ASSERT_NE(hud, nullptr);
  engine::Text* text = hud->enemyText.get();
  ASSERT_NE(text, nullptr);
  text->text = "old";
  struct Case {
    int spawned;
    int alive;
    const char* shown;
  };
  const Case cases[] = {{0, 0, ""}, {5, 3, "3/5"}, {5, 0, "0/5"}, {12, 12, "12/12"}, {-1, 2, ""}};
  for (const Case& c : cases) {
    spawner->spawnedNum = c.spawned;
    spawner->currWaveAliveList.clear();
    for (int i = 0; i < c.alive; ++i) spawner->currWaveAliveList.emplace_back(Enemy());
    Steps(1);
    EXPECT_EQ(text->text, c.shown) << c.alive << " of " << c.spawned;
  }
  // Without a spawner the counter stays as it is.
  text->text = "kept";
  e.DestroyImmediate(&spawner->gameObject());
  Steps(1);
  EXPECT_EQ(text->text, "kept");
}

// The boss warning shows for 3 s of game time after each call; a second
// call within them does not stretch the first.
TEST_F(HudTest, TheBossWarningShowsForThreeSecondsOfGameTime) {
  game::UIManagerWorldSpace* world = WorldHud();
  ASSERT_NE(world, nullptr);
  engine::GameObject* warning = world->bossWarning.get();
  ASSERT_NE(warning, nullptr);
  EXPECT_FALSE(warning->activeSelf()) << "hidden after loading";
  world->ShowBossWarning();
  EXPECT_TRUE(warning->activeSelf());
  Steps(120);  // 2 s
  world->ShowBossWarning();
  // A pause freezes the warning's time.
  e.time().timeScale = 0;
  Steps(120);
  EXPECT_TRUE(warning->activeSelf());
  e.time().timeScale = 1;
  Steps(55);  // 2.92 s of game time since the first call
  EXPECT_TRUE(warning->activeSelf());
  Steps(10);
  EXPECT_FALSE(warning->activeSelf()) << "the first call's hiding ends both";
  Steps(120);
  EXPECT_FALSE(warning->activeSelf());
  // Shown again later: once more for 3 s.
  world->ShowBossWarning();
  Steps(170);
  EXPECT_TRUE(warning->activeSelf());
  Steps(20);
  EXPECT_FALSE(warning->activeSelf());
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// The level's own start-up loads every in-run panel, in order, the ones
// that wait for their turn hidden.
struct HudInTheRunTest : app_test::RealGameFixture {
  void SetUp() override {
    RealGameFixture::SetUp();
    StartGame();
    ASSERT_TRUE(StepUntilRunStarted());
  }
};

TEST_F(HudInTheRunTest, TheRunLoadsTheSixPanelsInTurn) {
  const engine::Component* panels[] = {game::UIManager::Instance(),         game::UIManagerWorldSpace::Instance(),
                                       game::UIAbilitySelector::Instance(), game::UIBossAbility::Instance(),
                                       game::UIGameOver::Instance(),        game::UIRevive::Instance()};
  uint64_t last = 0;
  for (const engine::Component* panel : panels) {
    ASSERT_NE(panel, nullptr);
    EXPECT_GT(panel->gameObject().instanceId(), last) << panel->gameObject().name() << " comes after the one before";
    last = panel->gameObject().instanceId();
  }
  EXPECT_TRUE(game::UIManager::Instance()->gameObject().activeSelf());
  EXPECT_TRUE(game::UIManagerWorldSpace::Instance()->gameObject().activeSelf());
  EXPECT_FALSE(game::UIManagerWorldSpace::Instance()->bossWarning->activeSelf());
  for (size_t i = 2; i < std::size(panels); ++i)
    EXPECT_FALSE(panels[i]->gameObject().activeSelf()) << panels[i]->gameObject().name() << " waits hidden";
}

// Sent to the background, the run opens its pause panel unless a panel that
// holds the run is open already.
TEST_F(HudInTheRunTest, TheBackgroundPausesOnlyWhenNoPanelHoldsTheRun) {
  engine::GameObject* box = engine_->CreateGameObject("DialogBox");
  box->SetActive(false);
  game::DialogManager* dialog = box->AddComponent<game::DialogManager>();
  struct Case {
    const char* open;
    engine::Component* panel;
    bool componentOff;  // the panel's object active, its component disabled
    bool pauses;
  };
  const Case cases[] = {
      {"nothing", nullptr, false, true},
      {"revive", game::UIRevive::Instance(), false, false},
      {"game over", game::UIGameOver::Instance(), false, false},
      {"boss ability", game::UIBossAbility::Instance(), false, false},
      {"ability choice", game::UIAbilitySelector::Instance(), false, false},
      {"ability choice, disabled", game::UIAbilitySelector::Instance(), true, true},
      {"revive, disabled", game::UIRevive::Instance(), true, true},
      {"story dialog", dialog, false, false},
      {"story dialog, disabled", dialog, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.open);
    if (c.panel) {
      c.panel->gameObject().SetActive(true);
      c.panel->SetEnabled(!c.componentOff);
    }
    const size_t events = BattleResults().size();
    engine_->SendApplicationPause(true);
    EXPECT_EQ(PausedByPanel(), c.pauses);
    EXPECT_EQ(BattleResults().size(), events + (c.pauses ? 1 : 0));
    if (c.pauses) {
      // Open already: a second trip to the background changes nothing.
      engine_->SendApplicationPause(false);
      engine_->SendApplicationPause(true);
      EXPECT_EQ(BattleResults().size(), events + 1);
      PausePanel()->UnPause();
    }
    EXPECT_FALSE(Game()->Paused);
    if (c.panel) {
      c.panel->SetEnabled(true);
      c.panel->gameObject().SetActive(false);
    }
    ASSERT_TRUE(StepUntil([] { return !PausePanel()->gameObject().activeSelf(); }, 20)) << "the pause panel closed";
  }
}

// Chapter 1 from the level's start-up: its boss wave raises the warning of
// the world-space HUD, which goes again after its time.
struct BossWarningRunTest : run_test::ChapterRunFixture {
  BossWarningRunTest() : ChapterRunFixture("boss_warning", 0.5f, false) {}
};

TEST_F(BossWarningRunTest, TheBossWaveOfChapterOneShowsTheWarning) {
  int shownAt = -1, hiddenAt = -1, waveAtShow = -1;
  const game::WaveData* nextAtShow = nullptr;
  while (!run->Finished() && run->framesRun < 60 * 600 && hiddenAt < 0) {
    run->Step();
    game::UIManagerWorldSpace* world = game::UIManagerWorldSpace::Instance();
    engine::GameObject* warning = world ? world->bossWarning.get() : nullptr;
    if (!warning) continue;
    if (shownAt < 0 && warning->activeSelf()) {
      shownAt = run->framesRun;
      waveAtShow = run->waves->WaveCounter;
      nextAtShow = run->waves->LastWaveData().get();
    } else if (shownAt >= 0 && !warning->activeSelf()) {
      hiddenAt = run->framesRun;
    }
  }
  ASSERT_GE(shownAt, 0) << "the warning showed";
  ASSERT_NE(nextAtShow, nullptr);
  EXPECT_EQ(nextAtShow->type, EEnemyWaveType::Boss) << "for the boss wave, after wave " << waveAtShow;
  EXPECT_NEAR(hiddenAt - shownAt, 180, 2) << "for 3 s";
  EXPECT_TRUE(log.Texts(engine::LogLevel::Error).empty()) << log.Texts(engine::LogLevel::Error).front();
}

}  // namespace
}  // namespace ui_test
