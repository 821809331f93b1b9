#include "run/level_timeline.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using game::GameSequence;

// A timeline and a record of which callbacks ran, in order.
struct LevelTimelineTest : ::testing::Test {
  GameSequence seq;
  std::string ran;

  GameSequence::DelayCallback Mark(char c) {
    return [this, c] { ran += c; };
  }
};

TEST_F(LevelTimelineTest, EqualTimesRunInInsertionOrder) {
  seq.Insert(1, Mark('a'));
  seq.Insert(1, Mark('b'));
  seq.Insert(1, Mark('c'));
  seq.Update(0.5f);
  EXPECT_EQ(ran, "");
  seq.Update(0.5f);
  EXPECT_EQ(ran, "abc");
  EXPECT_EQ(seq.NodeCount(), 0);
}

TEST_F(LevelTimelineTest, NodesRunInTimeOrderWhateverTheOrderOfInsertion) {
  seq.Insert(2, Mark('a'));
  seq.Insert(1, Mark('b'));
  seq.Insert(1.5f, Mark('c'));
  seq.Update(3);
  EXPECT_EQ(ran, "bca");
}

TEST_F(LevelTimelineTest, InsertZeroRunsAtTheNextAdvanceNotAtOnce) {
  seq.Insert(0, Mark('a'));
  EXPECT_EQ(ran, "");
  seq.Update(0);  // an advance of no time still runs what is due
  EXPECT_EQ(ran, "a");

  seq.Insert(0, Mark('b'));
  seq.SkipTime(0);
  EXPECT_EQ(ran, "ab");
}

TEST_F(LevelTimelineTest, AppendOnAnEmptyTimelineIsAtTheCurrentClock) {
  seq.Update(4);
  auto node = seq.Append(Mark('a'));
  EXPECT_FLOAT_EQ(node->beginAt, 4);
  EXPECT_FLOAT_EQ(seq.GetLength(), 4);
  EXPECT_EQ(ran, "");
  seq.Update(0.01f);
  EXPECT_EQ(ran, "a");
  EXPECT_FLOAT_EQ(seq.GetLength(), seq.ElapsedTime());  // no nodes: the clock
}

TEST_F(LevelTimelineTest, AppendIntervalLeavesAGapBeforeTheNextAppend) {
  seq.Insert(1, Mark('a'));
  seq.AppendInterval(2);
  auto c = seq.Append(Mark('c'));
  EXPECT_FLOAT_EQ(c->beginAt, 3);
  seq.Update(2.9f);
  EXPECT_EQ(ran, "a");
  seq.Update(0.1f);
  EXPECT_EQ(ran, "ac");
}

TEST_F(LevelTimelineTest, AtSpeedZeroUpdateChangesNothingButSkipTimeStillRuns) {
  seq.Insert(3, Mark('a'));
  seq.Insert(7, Mark('b'));
  seq.Pause();
  EXPECT_TRUE(seq.isPaused());
  seq.Update(5);
  EXPECT_FLOAT_EQ(seq.ElapsedTime(), 0);
  EXPECT_EQ(ran, "");
  seq.SkipTime(5);
  EXPECT_FLOAT_EQ(seq.ElapsedTime(), 5);
  EXPECT_EQ(ran, "a");
  EXPECT_TRUE(seq.isPaused());
}

TEST_F(LevelTimelineTest, SpeedScalesTheAdvanceAndUnpauseReturnsToOne) {
  seq.speed = 2;
  seq.Insert(2, Mark('a'));
  seq.Update(1);
  EXPECT_EQ(ran, "a");
  seq.Pause();
  seq.UnPause();
  EXPECT_FLOAT_EQ(seq.speed, 1);  // the earlier speed is not restored
  seq.speed = -1;                 // any speed below the smallest positive one is paused
  EXPECT_TRUE(seq.isPaused());
  seq.Update(1);
  EXPECT_FLOAT_EQ(seq.ElapsedTime(), 2);
}

TEST_F(LevelTimelineTest, GetNodeDataOutsideTheListIsNone) {
  auto a = seq.Insert(1, nullptr);
  EXPECT_EQ(seq.GetNodeData(0), a);
  EXPECT_EQ(seq.GetNodeData(1), nullptr);
  EXPECT_EQ(seq.GetNodeData(-1), nullptr);
  seq.Update(1);  // a node without callback is simply done
  EXPECT_TRUE(a->isDone);
  EXPECT_EQ(seq.GetNodeData(0), nullptr);
}

TEST_F(LevelTimelineTest, ADueNodeInsertedLaterInTheListRunsInTheSameWalk) {
  seq.Insert(1, [&] {
    ran += 'a';
    seq.Insert(0, Mark('b'));   // behind itself: reached by this walk
    seq.Prepend(Mark('p'));     // at index 0, already walked past: next advance
  });
  seq.Insert(5, Mark('z'));
  seq.Update(1);
  EXPECT_EQ(ran, "ab");
  seq.Update(0);
  EXPECT_EQ(ran, "abp");
}

TEST_F(LevelTimelineTest, CallbacksMayRemoveOrClearDuringTheWalk) {
  GameSequence::Node later;
  seq.Insert(1, [&] {
    ran += 'a';
    seq.Remove(later);
  });
  later = seq.Insert(1, Mark('b'));
  seq.Insert(1, Mark('c'));
  seq.Update(1);
  EXPECT_EQ(ran, "ac");

  ran.clear();
  seq.Insert(1, [&] {
    ran += 'x';
    seq.Clear();
  });
  seq.Insert(1, Mark('y'));
  seq.Insert(2, Mark('z'));
  seq.Update(5);
  EXPECT_EQ(ran, "x");
  EXPECT_EQ(seq.NodeCount(), 0);
}

// A wave start whose boss wave moves every node on (PrependInterval) can set
// off the spawner's downtime skip inside its own callback; were the node
// marked only after its callback, the skip would start the wave again.
TEST_F(LevelTimelineTest, ACallbackThatSkipsTimeDoesNotRunItselfTwice) {
  seq.Insert(1, [&] {
    ran += 'a';
    seq.PrependInterval(1);  // a at 2, b at 3
    seq.SkipTime(1);         // clock 2: a is due again by its time
  });
  seq.Insert(2, Mark('b'));
  seq.Update(1);
  EXPECT_EQ(ran, "a");
  EXPECT_EQ(seq.NodeCount(), 1);
  seq.Update(1);
  EXPECT_EQ(ran, "ab");
  EXPECT_EQ(seq.NodeCount(), 0);
}

TEST_F(LevelTimelineTest, IntervalsMovePendingNodes) {
  auto a = seq.Insert(1, Mark('a'));
  auto b = seq.Insert(3, Mark('b'));
  seq.InsertInterval(2, 10);  // only nodes after the clock + 2
  EXPECT_FLOAT_EQ(a->beginAt, 1);
  EXPECT_FLOAT_EQ(b->beginAt, 13);
  seq.PrependInterval(2.2f);
  EXPECT_FLOAT_EQ(a->beginAt, 3.2f);
  EXPECT_FLOAT_EQ(b->beginAt, 15.2f);
  seq.SkipTime(20);  // fast-forwards over both, in list order
  EXPECT_EQ(ran, "ab");
}

TEST_F(LevelTimelineTest, PrependFromACallbackBreaksTheSortAndTheListOrderHolds) {
  seq.Update(1);
  auto a = seq.Insert(1, [&] {
    ran += 'a';
    seq.Prepend(Mark('p'));  // at the clock (5), ahead of nodes due earlier
  });
  seq.Insert(2, Mark('b'));
  seq.Insert(10, Mark('z'));
  seq.Update(4);  // clock 5: a, then b (moved up one index, still reached)
  EXPECT_EQ(ran, "ab");
  ASSERT_EQ(seq.NodeCount(), 2);
  EXPECT_FLOAT_EQ(seq.GetNodeData(0)->beginAt, 5);
  seq.Update(0);
  EXPECT_EQ(ran, "abp");
  EXPECT_TRUE(a->isDone);
}

TEST_F(LevelTimelineTest, ACopyHasItsOwnNodes) {
  seq.speed = 0.5f;
  seq.updateType = game::EUpdateType::FixedUpdate;
  auto original = seq.Insert(1, Mark('a'));
  GameSequence copy;
  copy.CloneFrom(seq, engine::CloneContext{});
  EXPECT_EQ(copy.updateType, game::EUpdateType::FixedUpdate);
  EXPECT_FLOAT_EQ(copy.speed, 0.5f);
  ASSERT_EQ(copy.NodeCount(), 1);
  EXPECT_NE(copy.GetNodeData(0), original);
  copy.Update(2);
  EXPECT_EQ(ran, "a");
  EXPECT_FALSE(original->isDone);
}

}  // namespace
