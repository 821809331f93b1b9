// Chapter 1 played headless from a first start, a fixed seed and a scripted
// finger (drags, releases that open the absorb field, short presses) gives
// the same state hash in every frame: in two runs on fresh engines, and
// against hashes pinned here, which the plain and the sanitizer builds must
// both reach.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/input.h"
#include "run/dialog_manager.h"
#include "run/game_manager.h"
#include "support/state_hash.h"
#include "tests/app/real_game.h"

namespace app_test {
namespace {

using engine::Vector2;
using testing_support::StateHasher;

constexpr uint32_t kSeed = 20240611;
// Frames of a whole run, counted from the engine's first frame.
constexpr uint64_t kFrames = 3000;
// The start-up into the level takes a few hundred frames; more is a fault.
constexpr uint64_t kMostStartFrames = 1200;

// The run's hash after these frames. When a change to the game's rules or
// content moves them on purpose (and the two-run test still passes), run
// DeterminismTest.ChapterOneMatchesThePinnedHashes and paste the table it
// prints in place of this one.
struct Pinned {
  uint64_t frame;
  uint64_t hash;
};
constexpr Pinned kPinned[] = {
    {500, 0x913d7c854167cd26},  {1000, 0xf9bd87291f3e6d40}, {1500, 0xdb37f02f39156a9e},
    {2000, 0xa2ae4edaaa6833f9}, {2500, 0x5e4f388878822b94}, {3000, 0x8135fac55aa0c63d},
};

// What one run went through.
struct Played {
  uint64_t startedAt = 0;        // the frame whose end saw the run started
  std::vector<uint64_t> hashes;  // after each frame, frame 1 first
  std::vector<StateHasher::Snapshot> snapshots;  // the same, in full, when kept
  StateHasher hasher;
  // Against an earlier run: the first frame that differs (0: none) and how.
  uint64_t firstDifferentFrame = 0;
  std::string difference;
};

// The finger's script from the frame the story ended: the player drags the
// character left, lets go (the absorb field opens), drags it right, lets go
// again, taps, and so on until the end. Screen pixels of the headless
// 1080 x 1920 screen, from the bottom left.
void ScriptFinger(engine::ScriptedInput& script, uint64_t start) {
  const Vector2 left{360, 620}, right{720, 560}, home{540, 600};
  uint64_t t = start + 90;
  bool toLeft = true;
  while (t + 300 < kFrames) {
    script.Press(t, 0, home);
    script.Drag(t + 1, t + 40, 0, home, toLeft ? left : right);
    script.Release(t + 160, 0);
    script.Tap(t + 260, 0, home, 3);
    toLeft = !toLeft;
    t += 320;
  }
}

class DeterminismTest : public RealGameFixture {
 protected:
  void SetUp() override {
    RealGameFixture::SetUp();
    randomSeed_ = kSeed;
  }

  // Plays chapter 1 from a first start for kFrames frames on a fresh engine
  // and data folder. Against `earlier`, stops at the first frame whose hash
  // differs and says what differs; keepSnapshots keeps every frame's
  // snapshot for a later run to be compared with. afterStep, when given,
  // runs after each frame of play, before its hash.
  Played Play(bool keepSnapshots, const Played* earlier = nullptr,
              const std::function<void(engine::Engine&)>& afterStep = {}) {
    Played run;
    DropEngine();
    std::filesystem::remove_all(dir_ / "data");
    StartGame();
    auto record = [&] {
      StateHasher::Snapshot s = run.hasher.Take(*engine_);
      const size_t i = run.hashes.size();
      run.hashes.push_back(s.hash);
      if (earlier && !run.firstDifferentFrame) {
        if (i >= earlier->hashes.size() || earlier->hashes[i] != s.hash) {
          run.firstDifferentFrame = engine_->time().frameCount;
          run.difference = i < earlier->snapshots.size()
                               ? testing_support::DescribeDifference(earlier->hasher, earlier->snapshots[i],
                                                                     run.hasher, s)
                               : "(the earlier run kept no snapshot of it)";
        }
      }
      if (keepSnapshots) run.snapshots.push_back(std::move(s));
    };
    record();  // StartGame ran the first frame
    while (!game::GameManager::IsGameStarted() && engine_->time().frameCount < kMostStartFrames) {
      engine_->Step(startup_test::kDt);
      record();
    }
    run.startedAt = engine_->time().frameCount;
    if (!game::GameManager::IsGameStarted()) return run;
    // The story opens the chapter: tap through it as soon as each line
    // offers, then play.
    bool storyEnded = false;
    auto storySub = engine_->events().Subscribe<int>("DialogEnd", [&](int) { storyEnded = true; });
    while (!storyEnded && engine_->time().frameCount < kFrames / 2 && !run.firstDifferentFrame) {
      game::DialogManager* box = game::DialogManager::Instance();
      if (box && box->nextButton && box->nextButton->isActiveAndEnabled() &&
          engine_->input().script().pending() == 0)
        engine_->input().script().Tap(engine_->time().frameCount + 1, 0,
                                      {engine_->screenWidth() / 2.f, engine_->screenHeight() / 2.f});
      engine_->Step(startup_test::kDt);
      if (afterStep) afterStep(*engine_);
      record();
    }
    ScriptFinger(engine_->input().script(), engine_->time().frameCount + 1);
    while (engine_->time().frameCount < kFrames && !run.firstDifferentFrame) {
      engine_->Step(startup_test::kDt);
      if (afterStep) afterStep(*engine_);
      record();
    }
    return run;
  }
};

TEST_F(DeterminismTest, ChapterOneHashesTheSameInEveryFrameOfTwoRuns) {
  Played first = Play(/*keepSnapshots=*/true);
  ASSERT_TRUE(game::GameManager::IsGameStarted()) << "the run did not start within " << kMostStartFrames << " frames";
  ASSERT_EQ(first.hashes.size(), kFrames);
  Played second = Play(/*keepSnapshots=*/false, &first);
  EXPECT_EQ(second.startedAt, first.startedAt) << "the start-up took a different number of frames";
  EXPECT_EQ(second.firstDifferentFrame, 0u)
      << "the runs part at frame " << second.firstDifferentFrame << " (the run started in frame " << first.startedAt
      << "): " << second.difference;
  EXPECT_EQ(second.hashes.size(), kFrames);
}

// The comparison itself: the player moved by the least float step in one
// frame of the second run is found in that frame, by name and field.
TEST_F(DeterminismTest, AOneBitChangeIsReportedAtItsFrameWithTheEntityAndField) {
  Played first = Play(/*keepSnapshots=*/true);
  ASSERT_EQ(first.hashes.size(), kFrames);
  const uint64_t at = first.startedAt + 700;
  Played second = Play(/*keepSnapshots=*/false, &first, [at](engine::Engine& e) {
    if (e.time().frameCount != at) return;
    engine::Transform& player = game::GameManager::Instance()->Player->transform();
    engine::Vector3 p = player.position();
    p.x = std::nextafter(p.x, 100.f);
    player.SetPosition(p);
  });
  EXPECT_EQ(second.firstDifferentFrame, at);
  EXPECT_THAT(second.difference, testing::HasSubstr("\"Player(Clone)\".x = ")) << second.difference;
}

TEST_F(DeterminismTest, ChapterOneMatchesThePinnedHashes) {
  Played run = Play(/*keepSnapshots=*/false);
  ASSERT_EQ(run.hashes.size(), kFrames) << "the run did not start within " << kMostStartFrames << " frames";
  std::string table;
  uint64_t firstOff = 0;
  for (const Pinned& p : kPinned) {
    const uint64_t got = run.hashes[p.frame - 1];
    char row[64];
    std::snprintf(row, sizeof row, "{%" PRIu64 ", 0x%016" PRIx64 "}, ", p.frame, got);
    table += row;
    if (got != p.hash && !firstOff) firstOff = p.frame;
  }
  EXPECT_EQ(firstOff, 0u) << "the run's hash after frame " << firstOff << " is not the pinned one. If a change to the game's rules or content moved "
                       "them on purpose and ChapterOneHashesTheSameInEveryFrameOfTwoRuns passes in both the plain and "
                       "the sanitizer build, replace kPinned in tests/app/determinism_test.cpp with:\n    "
                    << table;
}

}  // namespace
}  // namespace app_test
