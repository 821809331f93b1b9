// Chapter 1 as a first start plays it, headless: the intro dialog holds the
// run's timeline while its lines are told and tapped on, then the tutorial
// waits for the player to drag the character and to absorb, counts three
// kills, and the run goes on into the next wave.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "combat/health.h"
#include "combat/player_controller.h"
#include "core/msg_type.h"
#include "engine/input.h"
#include "engine/ui.h"
#include "run/dialog_manager.h"
#include "run/enemy_spawner.h"
#include "run/level_manager.h"
#include "run/level_timeline.h"
#include "run/mini_task_manager.h"
#include "tests/app/real_game.h"

namespace app_test {
namespace {

struct Chapter1StoryTest : RealGameFixture {
  std::vector<std::pair<std::string, int>> dialog;  // state name, line index
  std::vector<std::string> named;                   // story events without arguments
  std::vector<engine::Subscription> subs;

  void Listen() {
    for (const char* state : {"DialogStart", "BeforeDialog", "AfterDialog", "DialogEnd"})
      subs.push_back(engine_->events().Subscribe<int>(state, [this, state](int line) {
        dialog.emplace_back(state, line);
      }));
    for (const char* name : {"Chapter1IntroEnd", "TutorialEnd"})
      subs.push_back(engine_->events().Subscribe<>(name, [this, name] { named.emplace_back(name); }));
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) engine_->Step(startup_test::kDt);
  }
  // An ability offer on the way is answered by its first card.
  bool Until(const std::function<bool()>& pred, int frames) {
    for (int i = 0; i < frames; ++i) {
      if (pred()) return true;
      TapAnOfferedCard();
      engine_->Step(startup_test::kDt);
    }
    return pred();
  }
  static int ShownTask() {
    game::MiniTaskManager* panel = game::MiniTaskManager::Instance();
    return panel && panel->gameObject().activeInHierarchy() ? panel->currId : 0;
  }
  // A tap on the middle of the screen, as a finger going on with a dialog.
  void TapScreen() {
    engine_->input().script().Tap(engine_->time().frameCount + 1, 0,
                                  {engine_->screenWidth() / 2.f, engine_->screenHeight() / 2.f});
    Steps(3);
  }
  static bool TapOffered() {
    game::DialogManager* box = game::DialogManager::Instance();
    return box && box->nextButton && box->nextButton->isActiveAndEnabled();
  }
};

TEST_F(Chapter1StoryTest, TheIntroTellsItsLinesTheTutorialWaitsForTheDragAndTheAbsorbAndTheRunGoesOn) {
  StartGame();
  ASSERT_TRUE(StepUntilRunStarted());
  Listen();
  game::EnemySpawner* spawner = game::EnemySpawner::Instance();
  ASSERT_NE(spawner, nullptr);
  ASSERT_TRUE(Until([] { return TapOffered(); }, 60 * 10)) << "the intro never offered a tap";
  EXPECT_EQ(game::EnemySpawner::WaveCounter(), 1) << "the story comes with the first wave";

  // Untapped, the first line stays, the run's timeline holds and the
  // wave's enemies stand still.
  auto places = [&] {
    std::vector<engine::Vector3> at;
    for (const engine::Ref<game::Health>& h : spawner->CurrWaveAliveList())
      if (h) at.push_back(h->transform().position());
    return at;
  };
  const std::vector<engine::Vector3> before = places();
  EXPECT_FALSE(before.empty());
  Steps(60 * 5);
  EXPECT_EQ(places(), before) << "the enemies wait for the story";
  EXPECT_EQ(dialog, (std::vector<std::pair<std::string, int>>{{"BeforeDialog", 0}, {"AfterDialog", 0}}));
  ASSERT_NE(game::LevelManager::Sequence(), nullptr);
  EXPECT_TRUE(game::LevelManager::Sequence()->isPaused()) << "the waves wait while the story is told";

  // Tapped through: every line in order, then the end.
  for (int taps = 0; taps < 20 && named.empty(); ++taps) {
    ASSERT_TRUE(Until([&] { return TapOffered() || !named.empty(); }, 60 * 10));
    if (named.empty()) TapScreen();
  }
  std::vector<std::pair<std::string, int>> told;
  for (int line = 0; line < 4; ++line) {
    told.emplace_back("BeforeDialog", line);
    told.emplace_back("AfterDialog", line);
  }
  told.emplace_back("DialogEnd", -1);
  EXPECT_EQ(dialog, told);
  EXPECT_EQ(named, std::vector<std::string>{"Chapter1IntroEnd"});
  Steps(2);
  EXPECT_FALSE(game::LevelManager::Sequence()->isPaused()) << "told, the waves go on";

  // The drag step waits for a drag.
  ASSERT_TRUE(Until([] { return ShownTask() == 101; }, 60 * 2));
  Steps(60 * 3);
  EXPECT_EQ(ShownTask(), 101) << "no drag, no next step";
  engine::ScriptedInput& script = engine_->input().script();
  const float w = static_cast<float>(engine_->screenWidth()), y = engine_->screenHeight() * 0.12f;
  uint64_t f = engine_->time().frameCount + 1;
  script.Press(f, 0, {w * 0.2f, y});
  script.Drag(f + 1, f + 40, 0, {w * 0.2f, y}, {w * 0.8f, y});
  ASSERT_TRUE(Until([] { return ShownTask() == 102; }, 60)) << "the drag was not seen";
  // Still held: the absorb step waits for the finger to lift.
  Steps(60 * 2);
  EXPECT_EQ(ShownTask(), 102) << "no absorb while the finger is down";
  script.Release(engine_->time().frameCount + 1, 0);
  // Lifted: the field opens and swallows the slimes' bullets.
  EXPECT_TRUE(Until([] { return ShownTask() == 103; }, 60 * 30)) << "the absorb was not seen";

  // Three kills later the tutorial ends and the waves go on. The player
  // plays on: a sweep across the bottom of the field every two seconds, the
  // finger lifted between them (which also picks the level-up cards).
  for (int cycle = 0; cycle < 60 && named.size() < 2; ++cycle) {
    f = engine_->time().frameCount + 1;
    const float from = w * (cycle % 2 ? 0.2f : 0.8f), to = w * (cycle % 2 ? 0.8f : 0.2f);
    script.Press(f, 0, {from, y});
    script.Drag(f + 1, f + 30, 0, {from, y}, {to, y});
    script.Release(f + 30, 0);
    for (int i = 0; i < 120 && named.size() < 2; ++i) engine_->Step(startup_test::kDt);
  }
  ASSERT_EQ(named.size(), 2u) << "the tutorial never ended";
  EXPECT_EQ(named.back(), "TutorialEnd");
  EXPECT_TRUE(Until([] { return game::EnemySpawner::WaveCounter() >= 2; }, 60 * 60)) << "no second wave";
}

}  // namespace
}  // namespace app_test
