#include "app/scripted_drag.h"

#include <gtest/gtest.h>

#include <limits>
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

}  // namespace
}  // namespace app_test
