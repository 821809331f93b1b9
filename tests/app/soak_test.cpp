// Runs in a row in one engine, as a player plays them: into the level, a
// while of play with a scripted finger, an end (the pause panel's Menu
// button, a death, a clear), back to the menu, back in. Whatever
// a run leaves behind must stop growing after the first runs: the live
// objects, the pools' copies and the heap; and no run writes an error line.
// GAME_SOAK_RUNS sets the number of runs (default 20).
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/app_manager.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/pool.h"
#include "engine/ui.h"
#include "combat/health.h"
#include "run/game_manager.h"
#include "run/level_manager.h"
#include "run/wave_manager.h"
#include "tests/app/real_game.h"
#include "ui/ui_game_over.h"
#include "ui/ui_revive.h"

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own count of the bytes the program holds (its
// allocator keeps freed blocks aside, which the C library's figures miss).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace app_test {
namespace {

using engine::Vector2;

constexpr const char* kMenuScene = "Assets/Scenes/Menu.scene";
constexpr int kPlayFrames = 420;
constexpr uint32_t kSeed = 7;
// Runs that may still grow what they leave behind (first loads of assets,
// pools filling to the level's need, caches).
constexpr int kWarmUpRuns = 3;
// How far the heap at the menu may wander above its level after the warm-up
// (allocator and cache settling is a few kilobytes; one run's objects left
// behind would be far more).
constexpr int64_t kHeapSlackBytes = 256 << 10;

int SoakRuns() {
  const char* runs = std::getenv("GAME_SOAK_RUNS");
  const int n = runs ? std::atoi(runs) : 0;
  return n > 0 ? n : 20;
}

// Bytes the program holds on the heap now.
int64_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 m = mallinfo2();
  return static_cast<int64_t>(m.uordblks + m.hblkhd);
#endif
}

// How a run of the soak ends.
enum class RunEnd {
  // The pause panel opens (as when the game goes to the background) and its
  // Menu button is pressed.
  MenuFromPause,
  // The player dies and declines a revive offer if one comes; the game-over
  // panel's Home button leads to the menu once its reveal is done.
  Died,
  // The run is cleared (as after its last wave); the game-over panel's Home
  // button leads to the menu.
  Cleared,
};

const char* Name(RunEnd end) {
  switch (end) {
    case RunEnd::MenuFromPause: return "menu from the pause panel";
    case RunEnd::Died: return "died";
    case RunEnd::Cleared: return "cleared";
  }
  return "?";
}

// What is left while each run plays and after it.
struct Measure {
  size_t objectsInRun = 0;                 // live objects at the end of play
  std::map<std::string, size_t> poolCopies;  // each pool's copies then
  size_t objectsAtMenu = 0;                // live objects back at the menu
  int64_t heapAtMenu = 0;
};

class SoakTest : public RealGameFixture {
 protected:
  bool AtMenu() const {
    game::AppManager* app = game::AppManager::Instance();
    return engine_->activeScene().name == kMenuScene && app && !app->isSceneLoading;
  }

  // The finger's script for one run from frame `start`: drags left and
  // right with releases between them, and taps.
  void ScriptFinger(uint64_t start) {
    engine::ScriptedInput& script = engine_->input().script();
    const Vector2 home{540, 600}, left{380, 620}, right{700, 580};
    bool toLeft = true;
    for (uint64_t t = start + 30; t + 120 < start + kPlayFrames; t += 130, toLeft = !toLeft) {
      script.Press(t, 0, home);
      script.Drag(t + 1, t + 30, 0, home, toLeft ? left : right);
      script.Release(t + 80, 0);
      script.Tap(t + 110, 0, home, 2);
    }
  }

  void EndRun(RunEnd end) {
    switch (end) {
      case RunEnd::MenuFromPause: {
        engine_->SendApplicationPause(true);
        StepFrames(1);
        engine_->SendApplicationPause(false);
        StepFrames(1);
        ASSERT_TRUE(PausedByPanel()) << "the pause panel did not open";
        engine::Button* menu = PausePanel()->menuButton.get();
        ASSERT_NE(menu, nullptr);
        menu->Press();
        break;
      }
      case RunEnd::Died:
      case RunEnd::Cleared: {
        if (end == RunEnd::Died) {
          Game()->Player->GetHealth()->Die(nullptr, nullptr);
          // An offer of a revive, when ads are on, is declined.
          StepUntil([] { return Shown(game::UIRevive::Instance()) || Shown(game::UIGameOver::Instance()); }, 5);
          if (Shown(game::UIRevive::Instance())) game::UIRevive::Instance()->closeReviveButton->Press();
        } else {
          game::LevelManager::Instance()->OnGameFinished();
        }
        ASSERT_TRUE(StepUntil([] { return Shown(game::UIGameOver::Instance()); }, 5)) << "no game-over panel";
        game::UIGameOver& panel = *game::UIGameOver::Instance();
        EXPECT_EQ(panel.info.isPlayerDied, end == RunEnd::Died);
        ASSERT_TRUE(StepUntil([&] { return panel.IsRevealed(); }, 20)) << "the game-over panel's reveal never ended";
        panel.homeButton->Press();
        break;
      }
    }
  }
  static bool Shown(const engine::Component* panel) { return panel && panel->gameObject().activeInHierarchy(); }

  // One run: into the level (the first start goes there itself; later runs
  // from the menu), play, end it, back at the menu.
  void PlayRun(int index, RunEnd end, Measure& m) {
    // Every run starts from the same seed, so runs play much alike and what
    // they leave can be compared closely.
    engine_->random().InitState(kSeed);
    if (index > 0) game::AppManager::LoadLevel();
    ASSERT_TRUE(StepUntilRunStarted()) << "run " << index << " did not start";
    ASSERT_TRUE(TapThroughTheStory()) << "run " << index << ": the story dialog never ended";
    ScriptFinger(engine_->time().frameCount + 1);
    // An ability offer is answered by its first card as soon as it opens.
    for (int i = 0; i < kPlayFrames; ++i) {
      if (game::UIAbilitySelector* offer = game::UIAbilitySelector::Instance(); offer && offer->IsOpen())
        if (!offer->items.empty() && offer->items[0]) offer->items[0]->OnSelect();
      engine_->Step(startup_test::kDt);
    }
    game::WaveManager* waves = game::WaveManager::Instance();
    EXPECT_TRUE(waves && waves->WaveCounter >= 1) << "run " << index << " stood still: its first wave never came";
    m.objectsInRun = engine_->ObjectCount();
    for (const std::string& name : engine_->pools().Names())
      m.poolCopies[name] = engine_->pools().Find(name)->InstanceCount();
    engine_->input().script().Clear();
    EndRun(end);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(StepUntil([&] { return AtMenu(); }, 20)) << "run " << index << " did not get back to the menu";
    StepFrames(2);
    // The analytics stand-ins keep what they were sent (a bounded record for
    // tests); the real services send it away.
    engine_->firstAnalytics().ClearRecords();
    engine_->secondAnalytics().ClearRecords();
    m.objectsAtMenu = engine_->ObjectCount();
    m.heapAtMenu = HeapInUse();
  }
};

std::string Table(const std::vector<Measure>& runs) {
  std::ostringstream out;
  for (size_t i = 0; i < runs.size(); ++i) {
    out << "  run " << i << ": objects in run " << runs[i].objectsInRun << ", at menu " << runs[i].objectsAtMenu
        << ", heap at menu " << runs[i].heapAtMenu << ", pools";
    for (const auto& [name, n] : runs[i].poolCopies) out << " " << name << "=" << n;
    out << "\n";
  }
  return out.str();
}

TEST_F(SoakTest, RunsInARowThroughTheMenuLeaveNothingGrowingAndLogNoError) {
  const int runs = SoakRuns();
  ASSERT_GT(runs, kWarmUpRuns);
  StartGame();
  engine::LogCapture log;
  std::vector<Measure> measures;
  for (int i = 0; i < runs; ++i) {
    // The ways a run ends take turns, so each comes back after the warm-up.
    const RunEnd end = static_cast<RunEnd>(i % 3);
    SCOPED_TRACE(Name(end));
    Measure m;
    PlayRun(i, end, m);
    if (HasFatalFailure()) break;
    for (const std::string& error : log.Texts(engine::LogLevel::Error)) ADD_FAILURE() << "run " << i << ": " << error;
    log.Clear();
    measures.push_back(std::move(m));
  }
  ASSERT_EQ(measures.size(), static_cast<size_t>(runs)) << Table(measures);

  // What the warm-up reached: later runs stay within it.
  Measure most;
  for (int i = 0; i < kWarmUpRuns; ++i) {
    most.objectsInRun = std::max(most.objectsInRun, measures[i].objectsInRun);
    most.objectsAtMenu = std::max(most.objectsAtMenu, measures[i].objectsAtMenu);
    for (const auto& [name, n] : measures[i].poolCopies) most.poolCopies[name] = std::max(most.poolCopies[name], n);
  }
  const int64_t settledHeap = measures[kWarmUpRuns - 1].heapAtMenu;
  int64_t highestHeap = settledHeap;
  for (int i = kWarmUpRuns; i < runs; ++i) {
    const Measure& m = measures[i];
    EXPECT_LE(m.objectsInRun, most.objectsInRun) << "run " << i << " holds more live objects\n" << Table(measures);
    EXPECT_LE(m.objectsAtMenu, most.objectsAtMenu) << "run " << i << " left objects at the menu\n" << Table(measures);
    for (const auto& [name, n] : m.poolCopies) {
      auto before = most.poolCopies.find(name);
      EXPECT_TRUE(before != most.poolCopies.end() && n <= before->second)
          << "run " << i << ": pool \"" << name << "\" grew to " << n << "\n" << Table(measures);
    }
    highestHeap = std::max(highestHeap, m.heapAtMenu);
  }
  EXPECT_LE(highestHeap - settledHeap, kHeapSlackBytes) << "the heap grows from run to run\n" << Table(measures);
}

// The clock belongs to the run: whatever held it when the run was left (a
// slow motion, the counter weapons' hit-stop, a frame pause, a pause) ends
// with the run, so neither the menu nor the next run starts frozen or slow.
TEST_F(SoakTest, WhateverHeldTheClockWhenTheRunWasLeftEndsWithTheRun) {
  const std::pair<const char*, void (*)(game::GameManager&)> holds[] = {
      {"slow motion", [](game::GameManager& gm) { gm.SlowDown(0.1f, 10); }},
      {"hit-stop", [](game::GameManager& gm) { gm.SlowDown(0, 10); }},
      {"frame pause", [](game::GameManager& gm) { gm.FramePause(100000); }},
      {"pause", [](game::GameManager& gm) { gm.Pause(); }},
  };
  StartGame();  // a first start goes into the level by itself
  bool first = true;
  for (const auto& [what, hold] : holds) {
    SCOPED_TRACE(what);
    if (!first) game::AppManager::LoadLevel();
    first = false;
    ASSERT_TRUE(StepUntilRunStarted());
    StepFrames(10);
    hold(*Game());
    ASSERT_LT(engine_->time().timeScale, 1.f);
    game::AppManager::LoadMenu();
    ASSERT_TRUE(StepUntil([&] { return AtMenu(); }, 20));
    EXPECT_EQ(engine_->time().timeScale, 1.f);
    EXPECT_FLOAT_EQ(engine_->time().fixedDeltaTime, 1.f / 60);
  }
  // And the next run plays: the player slides up into the field.
  game::AppManager::LoadLevel();
  ASSERT_TRUE(StepUntilRunStarted());
  const float y = Game()->Player->transform().position().y;
  StepFrames(10);
  EXPECT_GT(Game()->Player->transform().position().y, y);
}

}  // namespace
}  // namespace app_test
