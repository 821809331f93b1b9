// The game as its program runs it, from a first start into chapter 1 and
// played through the pointer alone: a player who sweeps the field and opens
// the absorb field between the sweeps clears the chapter, boss included; a
// player who does not dodge dies, takes the revive offer's gem button, dies
// again. Either way the game-over panel shows the run's rewards and its home
// button leads to the menu scene. Every ability offer on the way is
// answered by its first card. Chapter 2, started from the menu as a chosen
// chapter is, is cleared the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "combat/health.h"
#include "combat/player_controller.h"
#include "core/app_manager.h"
#include "core/first_start.h"
#include "core/msg_type.h"
#include "core/save_data.h"
#include "engine/input.h"
#include "engine/ui.h"
#include "enemies/enemy_controller.h"
#include "core/game_res.h"
#include "core/item_buff_rows.h"
#include "run/enemy_spawner.h"
#include "run/item_manager.h"
#include "stats/buff.h"
#include "stats/buff_controller.h"
#include "run/level_manager.h"
#include "run/wave_manager.h"
#include "tests/app/real_game.h"
#include "ui/ui_game_over.h"
#include "ui/ui_revive.h"

namespace app_test {
namespace {

struct RunEndGameTest : RealGameFixture {
  // Steps at most `frames` frames until pred holds, taking the first card
  // of every ability offer; whether it did.
  bool Until(const std::function<bool()>& pred, int frames) {
    for (int i = 0; i < frames; ++i) {
      if (pred()) return true;
      if (TapAnOfferedCard()) ++offersTaken;
      engine_->Step(startup_test::kDt);
    }
    return pred();
  }
  int offersTaken = 0;
  // A tap of the pointer on the middle of a button, as a finger would.
  void Tap(const engine::Button& button) {
    const engine::Rect r = button.gameObject().GetComponent<engine::RectTransform>()->ScreenRect();
    engine_->input().script().Tap(engine_->time().frameCount + 1, 0, {r.x + r.width / 2, r.y + r.height / 2});
    engine_->Step(startup_test::kDt);
    engine_->Step(startup_test::kDt);
    engine_->Step(startup_test::kDt);
  }
  // The home button after the reveal: the menu scene follows, unpaused.
  void HomeToMenu() {
    game::UIGameOver& panel = *game::UIGameOver::Instance();
    Tap(*panel.homeButton);
    EXPECT_EQ(engine_->activeScene().name, "Assets/Scenes/Level.scene") << "the button waits for the reveal";
    ASSERT_TRUE(Until([&] { return panel.IsRevealed(); }, 60 * 10));
    Tap(*panel.homeButton);
    ASSERT_TRUE(Until([&] { return engine_->activeScene().name == "Assets/Scenes/Menu.scene"; }, 60 * 5));
    EXPECT_EQ(engine_->time().timeScale, 1) << "the menu runs unpaused";
  }
  // Every two seconds: half a second's drag across the bottom of the field,
  // alternately rightwards and leftwards, then the finger lifts and the
  // absorb field opens until the next one. A death is answered by the gem,
  // and an ability offer by its first card, as a player would. Sweeps until the level has finished (at most 15
  // minutes of play); the counts of deaths and finishes.
  struct Sweep {
    int deaths = 0, finished = 0;
  };
  Sweep SweepUntilFinished() {
    Sweep sweep;
    auto died = engine_->events().Subscribe<>(game::MsgType::PlayerDied, [&] { ++sweep.deaths; });
    auto done = engine_->events().Subscribe<>(game::MsgType::LevelFinished, [&] { ++sweep.finished; });
    const float w = static_cast<float>(engine_->screenWidth()), y = engine_->screenHeight() * 0.12f;
    engine::ScriptedInput& script = engine_->input().script();
    for (int cycle = 0; cycle < 60 * 15 / 2 && !sweep.finished; ++cycle) {
      const uint64_t f = engine_->time().frameCount + 1;
      const float from = w * (cycle % 2 ? 0.2f : 0.8f), to = w * (cycle % 2 ? 0.8f : 0.2f);
      script.Press(f, 0, {from, y});
      script.Drag(f + 1, f + 30, 0, {from, y}, {to, y});
      script.Release(f + 30, 0);
      for (int i = 0; i < 120 && !sweep.finished; ++i) {
        engine_->Step(startup_test::kDt);
        if (Shown(game::UIRevive::Instance())) {
          script.Clear();
          Tap(*game::UIRevive::Instance()->useGemButton);
          break;
        }
        if (engine::Button* card = OfferedCard()) {
          // The sweep's finger lifts first.
          script.Clear();
          script.Release(engine_->time().frameCount + 1, 0);
          engine_->Step(startup_test::kDt);
          Tap(*card);
          ++offersTaken;
          break;
        }
      }
    }
    script.Clear();
    script.Release(engine_->time().frameCount + 1, 0);
    return sweep;
  }
  // Subscribes to the deaths of enemies whose name holds `name`.
  engine::Subscription WatchDeathOf(std::string name, bool& died) {
    return engine_->events().Subscribe<game::EnemyController*>(
        game::MsgType::EnemyDie, [name = std::move(name), &died](game::EnemyController* e) {
          if (e && e->gameObject().name().find(name) != std::string::npos) died = true;
        });
  }
  // Every offer of the run was answered by a pick, and the lasting stat
  // buffs of the picks that no later pick replaced are on the player.
  void ExpectPicksOnThePlayer() {
    game::ItemManager* items = game::ItemManager::Instance();
    ASSERT_NE(items, nullptr);
    EXPECT_GE(offersTaken, 1) << "no level-up offered an ability";
    EXPECT_EQ(static_cast<int>(items->selectedItems.size()), offersTaken);
    std::set<int32_t> replaced;
    for (int32_t id : items->selectedItems)
      if (game::ItemBuffData* row = items->FindClone(id))
        for (int32_t r : game::BuffController::ParseReplaceIds(row->replace())) replaced.insert(r);
    int checked = 0;
    for (int32_t id : items->selectedItems) {
      if (replaced.count(id)) continue;
      for (game::Buff* buff : game::ExcelSOUtility::GetItemBuffs(game::GameRes::Instance()->itemBuffs, id)) {
        auto* status = dynamic_cast<game::StatusBuff*>(buff);
        if (!status || status->script.scriptName != "StatusMod") continue;
        EXPECT_NE(Player()->buffController->FindStatusBuff(status), nullptr) << "ability " << id;
        ++checked;
      }
    }
    EXPECT_GT(checked + static_cast<int>(items->selectedItems.empty()), 0) << "no pick with a stat buff to see";
  }
  static game::PlayerController* Player() { return Game() ? Game()->Player.get() : nullptr; }
  static bool PlayerDead() { return Player() && Player()->GetHealth()->IsDead(); }
  static bool Shown(const engine::Component* panel) { return panel && panel->gameObject().activeInHierarchy(); }
};

TEST_F(RunEndGameTest, ADeathRevivedByTheGemAndASecondDeathEndTheRunWithItsRewardsAndTheMenuFollows) {
  StartGame();
  ASSERT_TRUE(StepUntilRunStarted());
  ASSERT_TRUE(TapThroughTheStory()) << "the story dialog never ended";
  const int coins = game::SaveData::currencyLeft();
  int deaths = 0;
  auto sub = engine_->events().Subscribe<>(game::MsgType::PlayerDied, [&] { ++deaths; });

  // The player stands still under the enemies' fire.
  ASSERT_TRUE(Until([&] { return deaths == 1; }, 60 * 600)) << "the player never died";
  ASSERT_TRUE(Until([] { return Shown(game::UIRevive::Instance()); }, 60 * 2));
  EXPECT_FALSE(Shown(game::UIGameOver::Instance()));
  Tap(*game::UIRevive::Instance()->useGemButton);
  EXPECT_FALSE(Shown(game::UIRevive::Instance()));
  ASSERT_FALSE(PlayerDead());
  EXPECT_TRUE(Player()->gameObject().activeInHierarchy());
  EXPECT_EQ(game::SaveData::currencyLeft(), coins) << "the gem revive takes nothing";

  ASSERT_TRUE(Until([&] { return deaths == 2; }, 60 * 600)) << "the player never died again";
  const int waves = game::EnemySpawner::WaveCounter();
  ASSERT_TRUE(Until([] { return Shown(game::UIGameOver::Instance()); }, 60 * 2));
  EXPECT_FALSE(Shown(game::UIRevive::Instance())) << "no second offer";
  game::UIGameOver& panel = *game::UIGameOver::Instance();
  EXPECT_TRUE(panel.info.isPlayerDied);
  EXPECT_EQ(panel.info.wave, waves - 1);
  const int reward = (waves - 1) * 100 * 100 / 100 / 2;
  EXPECT_EQ(panel.info.coinReward, reward);
  EXPECT_EQ(panel.goldText->text, "x " + std::to_string(reward));
  EXPECT_EQ(panel.titleText->text, "Game Over");
  EXPECT_EQ(game::SaveData::currencyLeft(), coins + reward);

  HomeToMenu();
}

TEST_F(RunEndGameTest, SweepingAndAbsorbingThePlayerClearsChapterOneAndItsBossAndTheMenuFollows) {
  StartGame();
  ASSERT_TRUE(StepUntilRunStarted());
  ASSERT_TRUE(TapThroughTheStory()) << "the story dialog never ended";
  const int coins = game::SaveData::currencyLeft();
  bool bossDied = false;
  auto boss = WatchDeathOf("DragonKing", bossDied);
  int bossAbilityEnds = 0;
  auto bossAbility = engine_->events().Subscribe<>(game::UIBossAbility::kEndEvent, [&] { ++bossAbilityEnds; });

  const Sweep sweep = SweepUntilFinished();
  ASSERT_EQ(sweep.finished, 1) << "the chapter was not cleared; deaths " << sweep.deaths << ", wave "
                               << game::WaveManager::Instance()->WaveCounter;
  EXPECT_TRUE(bossDied);
  EXPECT_LE(sweep.deaths, 1);
  // The golem, falling in wave 4, offered its own ability once; the pick's
  // buffs are on the player with the level-up picks'.
  EXPECT_EQ(bossAbilityEnds, 1);
  const std::vector<int32_t>& picks = game::ItemManager::Instance()->selectedItems;
  EXPECT_NE(std::find(picks.begin(), picks.end(), 31), picks.end()) << "the golem's ability was not taken";
  ExpectPicksOnThePlayer();

  ASSERT_TRUE(Until([] { return Shown(game::UIGameOver::Instance()); }, 60 * 3));
  game::UIGameOver& panel = *game::UIGameOver::Instance();
  EXPECT_FALSE(panel.info.isPlayerDied);
  EXPECT_EQ(panel.titleText->text, "Level Clear!");
  // Five waves of chapter 1: 5 x 100 coins halved, 5 x 15 experience.
  EXPECT_EQ(panel.info.wave, 5);
  EXPECT_EQ(panel.goldText->text, "x 250");
  EXPECT_EQ(panel.expText->text, "x 75");
  EXPECT_EQ(game::SaveData::currencyLeft(), coins + 250);
  EXPECT_GE(game::SaveData::ChapterUnlock(), 2);
  HomeToMenu();
}

// Chapter 2 is chosen from the menu: its own waves, enemies and boss, and its
// rewards, which are not halved as chapter 1's are. It is harder than chapter
// 1: the sweeping player is given three times the hit points.
TEST_F(RunEndGameTest, SweepingAndAbsorbingThePlayerClearsChapterTwoAndItsBossWithItsRewards) {
  StartGame();
  ASSERT_TRUE(StepUntilRunStarted());
  game::AppManager::LoadMenu();
  ASSERT_TRUE(Until([&] { return engine_->activeScene().name == "Assets/Scenes/Menu.scene"; }, 60 * 5));
  game::StartGameUtility::StartCharpter(2);
  // The test's own hit points for the character of the run: a player who
  // only sweeps takes every hit a person would dodge.
  game::RuntimeData::Instance()->characterData->maxHp(300);
  ASSERT_TRUE(Until([&] { return engine_->activeScene().name == "Assets/Scenes/Level.scene"; }, 60 * 5));
  ASSERT_TRUE(StepUntilRunStarted());
  ASSERT_NE(game::RuntimeData::Instance()->currChapterData, nullptr);
  EXPECT_EQ(game::RuntimeData::Instance()->currChapterData->id(), 2);
  EXPECT_EQ(game::WaveManager::Instance()->totalWaves, 5);
  const int coins = game::SaveData::currencyLeft();
  std::set<std::string> seen;
  bool bossDied = false;
  auto boss = WatchDeathOf("SerpentQueen", bossDied);
  auto enemies = engine_->events().Subscribe<game::EnemyController*>(game::MsgType::EnemyDie, [&](game::EnemyController* e) {
    if (e) seen.insert(e->gameObject().name());
  });

  const Sweep sweep = SweepUntilFinished();
  ASSERT_EQ(sweep.finished, 1) << "the chapter was not cleared; deaths " << sweep.deaths << ", wave "
                               << game::WaveManager::Instance()->WaveCounter;
  EXPECT_TRUE(bossDied);
  EXPECT_LE(sweep.deaths, 1);
  // None of chapter 1's enemies came.
  for (const std::string& name : seen)
    for (const char* old : {"Slime", "Bat", "Turret", "Knight", "Golem", "DragonKing"})
      EXPECT_EQ(name.find(old), std::string::npos) << name;

  ASSERT_TRUE(Until([] { return Shown(game::UIGameOver::Instance()); }, 60 * 3));
  game::UIGameOver& panel = *game::UIGameOver::Instance();
  EXPECT_FALSE(panel.info.isPlayerDied);
  EXPECT_EQ(panel.titleText->text, "Level Clear!");
  // Five waves of chapter 2: 5 x 100 coins, 5 x 15 experience.
  EXPECT_EQ(panel.info.wave, 5);
  EXPECT_EQ(panel.goldText->text, "x 500");
  EXPECT_EQ(panel.expText->text, "x 75");
  EXPECT_EQ(game::SaveData::currencyLeft(), coins + 500);
  EXPECT_GE(game::SaveData::ChapterUnlock(), 3);
  HomeToMenu();
}

}  // namespace
}  // namespace app_test
