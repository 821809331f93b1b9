#include "app/scripted_drag.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/input.h"

namespace app_test {
namespace {

// What the pointer does in each frame: pressed, where it is.
struct Seen {
  bool down = false;
  engine::Vector2 at;
  bool operator==(const Seen& o) const { return down == o.down && at.x == o.at.x && at.y == o.at.y; }
};

std::vector<Seen> Watch(engine::Input& input, int frames, const app::ScriptedDrag* feed) {
  std::vector<Seen> seen;
  for (uint64_t f = 1; f <= static_cast<uint64_t>(frames); ++f) {
    if (feed) app::FeedDragFrame(*feed, input.script(), f);
    input.Poll(f);
    seen.push_back({input.GetMouseButton(0), input.mousePosition()});
  }
  return seen;
}

// Events made frame by frame give the pointer the same path as the whole
// drag written down ahead.
TEST(ScriptedDragTest, FrameByFrameMatchesTheDragWrittenAhead) {
  for (const char* text : {"3,10,14,270,200,110,200", "2,2,5,10,20,30,40", "1,3,0,0,0,9,9", "4,5,6,1.5,2.5,3,4"}) {
    SCOPED_TRACE(text);
    std::optional<app::ScriptedDrag> d = app::ParseDrag(text);
    ASSERT_TRUE(d);
    engine::Input ahead;
    ahead.script().Press(static_cast<uint64_t>(d->press), 0, d->from);
    if (d->last > d->press)
      ahead.script().Drag(static_cast<uint64_t>(d->press + 1), static_cast<uint64_t>(d->last), 0, d->from, d->to);
    if (d->release > 0) ahead.script().Release(static_cast<uint64_t>(d->release), 0);
    engine::Input perFrame;
    EXPECT_EQ(Watch(perFrame, 20, &*d), Watch(ahead, 20, nullptr));
    EXPECT_EQ(perFrame.script().pending(), 0u);
  }
}

// The move of any frame of a very long drag is computed on its own.
TEST(ScriptedDragTest, ALongDragIsAFunctionOfTheFrame) {
  std::optional<app::ScriptedDrag> d = app::ParseDrag("1,100000001,0,0,0,1000,500");
  ASSERT_TRUE(d);
  EXPECT_FALSE(app::DragMove(*d, 1));  // the press
  EXPECT_EQ(app::DragMove(*d, 2)->x, 0.f);
  EXPECT_FLOAT_EQ(app::DragMove(*d, 50000002)->x, 500.f);
  EXPECT_FLOAT_EQ(app::DragMove(*d, 50000002)->y, 250.f);
  EXPECT_EQ(app::DragMove(*d, 100000001)->x, 1000.f);
  EXPECT_FALSE(app::DragMove(*d, 100000002));
  EXPECT_FALSE(app::DragMove(*d, std::numeric_limits<uint64_t>::max()));
}

// An input file: its drags, whatever their order in it, play as each would
// alone; its comment and blank lines are left out.
TEST(ScriptedDragTest, AnInputFilePlaysItsDragsInTurn) {
  std::string error;
  std::optional<std::vector<app::ScriptedDrag>> drags =
      app::ParseDragScript("# a drag, then a tap\r\n\n  12,12,13,5,6,5,6\n2,4,6,10,20,30,40\n", &error);
  ASSERT_TRUE(drags) << error;
  ASSERT_EQ(drags->size(), 2u);
  app::DragScript script(*drags);
  engine::Input fed, ahead;
  ahead.script().Press(2, 0, {10, 20}).Drag(3, 4, 0, {10, 20}, {30, 40}).Release(6, 0).Tap(12, 0, {5, 6});
  std::vector<Seen> seen, expected = Watch(ahead, 20, nullptr);
  for (uint64_t f = 1; f <= 20; ++f) {
    script.Feed(fed.script(), f);
    fed.Poll(f);
    seen.push_back({fed.GetMouseButton(0), fed.mousePosition()});
  }
  EXPECT_EQ(seen, expected);
}

TEST(ScriptedDragTest, AnInputFileWithABadLineOrTooManyDragsIsRefusedNamingWhy) {
  std::string many;
  for (size_t i = 0; i <= app::kMaxDragScriptDrags; ++i) many += "1,1,2,0,0,0,0\n";
  const struct {
    std::string text;
    const char* why;
  } cases[] = {
      {"1,2,3,0,0,0,0\n1,2,3\n", "line 2 "},
      {"# fine\n\n5,4,0,1,1,2,2", "line 3 "},
      {"1,2,3,0,0,0,x", "line 1 "},
      {many, "more than 100000 drags"},
      {std::string(app::kMaxDragScriptBytes + 1, '#'), "longer than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::string error;
    EXPECT_FALSE(app::ParseDragScript(c.text, &error));
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
  std::string error;
  EXPECT_TRUE(app::ParseDragScript("", &error));
}

}  // namespace
}  // namespace app_test
