// The end of a run, played through the level's own start-up: the player's
// death with and without a revive offer, the revive by gem and by ad, the
// last wave's clear, and the rewards the save keeps.
#include <algorithm>
#include <functional>
#include <string>

#include "core/app_manager.h"
#include "core/app_setting.h"
#include "core/ad_service.h"
#include "stats/buff_controller.h"
#include "tests/run/chapter_run_fixture.h"
#include "ui/ui_game_over.h"
#include "ui/ui_revive.h"

namespace run_test {
namespace {

struct EndOfRunTest : ChapterRunFixture {
  // Slimes live long enough that no wave ends by itself during a case.
  EndOfRunTest() : ChapterRunFixture("endrun", 1000.f, false) {}

  game::AppSetting setting;

  // Starts the run with ads on or off.
  void Start(bool useAds) {
    setting.useAds = useAds;
    auto* app = run->e.CreateGameObject("AppManager")->AddComponent<game::AppManager>();
    app->setting = &setting;
    game::RuntimeData::Instance()->expCal = "{0} * 100";
    run->e.ads().Init("test", {"rewardedVideo"});
    for (int i = 0; i < 600 && !run->gm->isGameStarted; ++i) run->Step();
    ASSERT_TRUE(run->gm->isGameStarted);
    ASSERT_NE(game::UIRevive::Instance(), nullptr);
    ASSERT_NE(game::UIGameOver::Instance(), nullptr);
  }
  game::PlayerController* Player() const { return run->gm->Player.get(); }
  void KillPlayer() { Player()->GetHealth()->Die(nullptr, nullptr); }
  void Seconds(float s) {
    for (int i = 0, n = static_cast<int>(s * 60 + 0.5f); i < n; ++i) run->Step();
  }
  // Frames stepped until pred held (limit + 1 if it never did).
  int FramesUntil(const std::function<bool()>& pred, int limit) {
    for (int i = 0; i <= limit; ++i) {
      if (pred()) return i;
      run->Step();
    }
    return limit + 1;
  }
  static bool ReviveShown() { return game::UIRevive::Instance()->gameObject().activeSelf(); }
  static bool GameOverShown() { return game::UIGameOver::Instance()->gameObject().activeSelf(); }
  static void Press(engine::Ref<engine::Button>& button) { button->onClick.Invoke(); }
  static game::UIRevive& Revive() { return *game::UIRevive::Instance(); }
  bool HasReviveBuff() const {
    game::BuffController* buffs = Player()->buffController;
    game::EventBuff* revive = game::GameRes::Instance()->reviveBuff.get();
    for (auto& [name, event] : buffs->allEvents)
      for (auto& [buff, logic] : event->buffs)
        if (buff == revive) return true;
    return false;
  }
  int ItemChanges() const {
    int n = 0;
    for (const engine::AnalyticsRecord& r : run->e.firstAnalytics().records())
      if (r.call == "track" && r.name == "game_item_change") ++n;
    return n;
  }
};

TEST_F(EndOfRunTest, RewardsFollowTheChapterMultiplierAndHalveInChapterOne) {
  const int percent[] = {100, 100, 110, 120, 130, 150, 160, 180, 190, 210};
  for (int c = 1; c <= 10; ++c) EXPECT_EQ(game::ChapterRewardPercent(c), percent[c - 1]) << "chapter " << c;
  EXPECT_EQ(game::RunRewards(3, 20, 100, 15), std::make_pair(2200, 330));
  EXPECT_EQ(game::RunRewards(1, 6, 100, 15), std::make_pair(300, 90));
  EXPECT_EQ(game::RunRewards(1, 0, 100, 15), std::make_pair(0, 0));
}

// Each death case from the player's death on: what the player does, when
// the game-over panel opens (seconds after the death; negative: it does
// not open within the case) and what the run ends with.
struct DeathCase {
  const char* name;
  bool useAds;
  std::function<void(EndOfRunTest&)> play;  // after the offer opened (ads on)
  float gameOverAfter;                      // seconds after the player's action
  bool revived;
};

TEST_F(EndOfRunTest, EveryWayADeathEnds) {
  const DeathCase cases[] = {
      {"no ads: no offer, game over after 1.5 s", false, nullptr, 1.5f, false},
      {"close at once: no delay", true, [](EndOfRunTest&) { Press(Revive().closeReviveButton); }, 0, false},
      {"the countdown runs out: about a second after it reads 0", true, nullptr, 6.0f, false},
      {"gem revive", true, [](EndOfRunTest&) { Press(Revive().useGemButton); }, -1, true},
      {"ad rewarded", true,
       [](EndOfRunTest& t) {
         t.run->e.ads().SetOutcome(engine::RewardedAdOutcome::Rewarded);
         Press(Revive().watchAdButton);
       },
       -1, true},
      {"ad fails to show", true,
       [](EndOfRunTest& t) {
         t.run->e.ads().SetOutcome(engine::RewardedAdOutcome::ShowFailed);
         Press(Revive().watchAdButton);
       },
       0.02f, false},
      {"ad never answers: failed after the time-out", true,
       [](EndOfRunTest& t) {
         t.run->e.ads().SetOutcome(engine::RewardedAdOutcome::ClosedEarly);
         Press(Revive().watchAdButton);
       },
       60.f, false},
  };
  int index = 0;
  for (const DeathCase& c : cases) {
    SCOPED_TRACE(c.name);
    run.reset();
    run = std::make_unique<ChapterRun>(dir / std::to_string(index++), 1000.f, false);
    Start(c.useAds);
    if (HasFatalFailure()) return;
    game::LevelManager& level = *run->level;
    const int coinsBefore = game::SaveData::currencyLeft();
    KillPlayer();
    EXPECT_FALSE(Player()->gameObject().activeSelf());
    if (c.useAds) {
      // The offer opens 1.5 s after the death.
      EXPECT_NEAR(FramesUntil(ReviveShown, 200), 90, 2);
      ASSERT_TRUE(ReviveShown());
      EXPECT_EQ(Revive().countDownText->text, "5");
      EXPECT_FALSE(run->gm->Paused) << "the offer does not pause the game";
    }
    if (c.play) c.play(*this);
    if (c.gameOverAfter >= 0) {
      const int frames = static_cast<int>(c.gameOverAfter * 60 + 0.5f);
      EXPECT_NEAR(FramesUntil(GameOverShown, frames + 200), frames, 2);
      ASSERT_TRUE(GameOverShown());
      EXPECT_FALSE(ReviveShown());
      EXPECT_TRUE(run->gm->Paused);
      ASSERT_TRUE(level.gameOverInfo);
      EXPECT_TRUE(level.gameOverInfo->isPlayerDied);
      EXPECT_TRUE(level.isGameOver);
    } else {
      Seconds(0.2f);
      EXPECT_FALSE(ReviveShown());
      EXPECT_FALSE(GameOverShown());
      EXPECT_FALSE(run->gm->Paused);
      EXPECT_FALSE(level.isGameOver);
    }
    if (c.revived) {
      game::Health* health = Player()->GetHealth();
      EXPECT_TRUE(Player()->gameObject().activeSelf());
      EXPECT_FALSE(health->IsDead());
      EXPECT_EQ(health->CurrHp(), health->maxHp.Value());
      EXPECT_TRUE(HasReviveBuff());
      EXPECT_EQ(game::SaveData::currencyLeft(), coinsBefore) << "a revive costs nothing";
      // The second death ends the run after 1.5 s, without an offer.
      KillPlayer();
      EXPECT_NEAR(FramesUntil(GameOverShown, 300), 90, 2);
      EXPECT_FALSE(ReviveShown());
      EXPECT_TRUE(run->level->gameOverInfo->isPlayerDied);
    }
    EXPECT_EQ(ItemChanges(), 1) << "the run ends once";
    std::vector<int> results;
    for (const engine::AnalyticsRecord& r : run->e.firstAnalytics().records())
      if (r.call == "track" && r.name == "game_battlemap") results.push_back(r.properties.value("battleresult", -1));
    EXPECT_EQ(std::count(results.begin(), results.end(), 4), c.revived ? 2 : 1);
    EXPECT_EQ(std::count(results.begin(), results.end(), 5), c.revived ? 1 : 0);
    EXPECT_EQ(std::count(results.begin(), results.end(), 6), 1);
  }
}

TEST_F(EndOfRunTest, TheReviveCountdownReadsTheTruncatedTimeThenTheTimeLeftRoundedUp) {
  Start(true);
  run->level->reviveTime = 2.5f;
  KillPlayer();
  FramesUntil(ReviveShown, 200);
  ASSERT_TRUE(ReviveShown());
  EXPECT_EQ(Revive().countDownText->text, "2");
  // Sent to the background meanwhile: the offer keeps the screen, no pause
  // panel opens over it.
  run->e.SendApplicationPause(true);
  run->e.SendApplicationPause(false);
  EXPECT_FALSE(game::UIManager::Instance()->pauseUI->gameObject().activeSelf());
  EXPECT_FALSE(run->gm->Paused);
  run->Step();
  EXPECT_EQ(Revive().countDownText->text, "3");
  Seconds(1.0f);
  EXPECT_EQ(Revive().countDownText->text, "2");
  Seconds(1.6f);
  EXPECT_EQ(Revive().countDownText->text, "0");
  EXPECT_TRUE(ReviveShown()) << "up for about one second after it reads 0";
  Seconds(0.95f);
  EXPECT_FALSE(ReviveShown());
  EXPECT_TRUE(GameOverShown());
  // Nor over the game-over panel, whose resume would let the run go on.
  run->e.SendApplicationPause(true);
  run->e.SendApplicationPause(false);
  EXPECT_FALSE(game::UIManager::Instance()->pauseUI->gameObject().activeSelf());
}

TEST_F(EndOfRunTest, ADeathInWaveSevenOfChapterOneRewardsTheSixWavesBeforeIt) {
  Start(false);
  run->waves->WaveCounter = 7;
  const int coins = game::SaveData::currencyLeft();
  const int exp = game::SaveData::exp();
  KillPlayer();
  // Stored and saved before the panel opens.
  ASSERT_TRUE(run->level->gameOverInfo);
  const game::GameOverInfo& info = *run->level->gameOverInfo;
  EXPECT_EQ(info.wave, 6);
  EXPECT_EQ(info.coinReward, 300);
  EXPECT_EQ(info.expReward, 90);
  EXPECT_EQ(game::SaveData::currencyLeft(), coins + 300);
  EXPECT_EQ(info.expBefore, exp);
  EXPECT_EQ(game::SaveData::ChapterUnlock(), 1) << "a death unlocks nothing";
  const game::GameOverInfo kept = info;
  Seconds(0.5f);
  EXPECT_FALSE(GameOverShown());

  // The application is killed during the delay: the next start finds the
  // reward in the save.
  run.reset();
  game::SaveData::ClearStores();
  run = std::make_unique<ChapterRun>(dir, 1000.f, false);
  EXPECT_EQ(game::SaveData::currencyLeft(), coins + 300);
  EXPECT_EQ(game::SaveData::exp(), kept.expAfter);
  EXPECT_EQ(game::SaveData::level(), kept.lvlAfter);
  EXPECT_EQ(kept.expAfter, 90) << "90 of the 100 that level 1 needs";
}

TEST_F(EndOfRunTest, TheLastWaveClearedEndsTheRunOnceWithTheClearsRewards) {
  Start(false);
  game::RuntimeData::Instance()->currChapterId(3);
  run->waves->WaveCounter = 20;
  const int coins = game::SaveData::currencyLeft();
  run->e.events().Broadcast(game::MsgType::LevelFinished);
  run->e.events().Broadcast(game::MsgType::LevelFinished);
  ASSERT_TRUE(run->level->gameOverInfo);
  const game::GameOverInfo& info = *run->level->gameOverInfo;
  EXPECT_FALSE(info.isPlayerDied);
  EXPECT_EQ(info.wave, 20);
  EXPECT_EQ(info.coinReward, 2200);
  EXPECT_EQ(info.expReward, 330);
  EXPECT_EQ(game::SaveData::currencyLeft(), coins + 2200);
  EXPECT_GE(game::SaveData::ChapterUnlock(), 4);
  EXPECT_TRUE(game::SaveData::hasPassTutorial());
  // 330 experience from level 1, which needs 100, and level 2, 200: two
  // levels up, 30 left.
  EXPECT_EQ(info.lvlAfter, info.lvlBefore + 2);
  EXPECT_EQ(info.expAfter, 30);
  EXPECT_FLOAT_EQ(info.expMaxAfter, 300);
  EXPECT_NEAR(FramesUntil(GameOverShown, 300), 90, 2);
  EXPECT_GT(Player()->transform().position().y, 20.f) << "the player flew off the top";
  // A late death or a third LevelFinished changes nothing.
  run->e.events().Broadcast(game::MsgType::LevelFinished);
  KillPlayer();
  Seconds(2.f);
  EXPECT_EQ(game::SaveData::currencyLeft(), coins + 2200);
  EXPECT_EQ(ItemChanges(), 1);
  EXPECT_FALSE(ReviveShown());
}

}  // namespace
}  // namespace run_test
