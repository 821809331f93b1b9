#pragma once
// The drag of pointer 0 that `--drag` scripts: pressed at `from` in frame
// `press`, moved in a straight line to `to` by frame `last` (one move in each
// frame after the press), released in frame `release` (0: held on).
//
// The events of a frame are made when that frame comes, never ahead, so a
// drag over a hundred million frames costs no more than a short one.
//
// `--input FILE` gives many drags: a file of lines in the form of `--drag`
// (a tap is a drag that lets go in the frame after its press, such as
// "120,120,121,270,480,270,480"); blank lines and lines that start with '#'
// are left out.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input.h"
#include "engine/math.h"
#include "engine/number_text.h"

namespace app {

struct ScriptedDrag {
  int press = 0, last = 0, release = 0;
  engine::Vector2 from, to;
};

// "F1,F2,F3,X1,Y1,X2,Y2": frames in order (a release of 0 holds on), the
// points whole or decimal numbers; nullopt when it is not that.
inline std::optional<ScriptedDrag> ParseDrag(std::string_view text) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (parts.size() != 7) return std::nullopt;
  int32_t frames[3] = {};
  float points[4] = {};
  for (int i = 0; i < 3; ++i)
    if (!engine::ParseInt(parts[i], frames[i]) || frames[i] < 0) return std::nullopt;
  for (int i = 0; i < 4; ++i)
    if (!engine::ParseFloat(parts[3 + i], points[i])) return std::nullopt;
  ScriptedDrag d{frames[0], frames[1], frames[2], {points[0], points[1]}, {points[2], points[3]}};
  if (d.press < 1 || d.last < d.press || (d.release != 0 && d.release <= d.last)) return std::nullopt;
  return d;
}

// Where the move of `frame` takes the pointer, or nullopt when the frame has
// no move. The moves run from frame press + 1 (at `from`) to `last` (at
// `to`), the straight line in between.
inline std::optional<engine::Vector2> DragMove(const ScriptedDrag& d, uint64_t frame) {
  const uint64_t first = static_cast<uint64_t>(d.press) + 1, last = static_cast<uint64_t>(d.last);
  if (frame < first || frame > last) return std::nullopt;
  const float t = last == first ? 1.0f : static_cast<float>(frame - first) / static_cast<float>(last - first);
  return engine::Vector2::LerpUnclamped(d.from, d.to, t);
}

// Gives the script the drag's events of `frame` (the frame about to run).
inline void FeedDragFrame(const ScriptedDrag& d, engine::ScriptedInput& script, uint64_t frame) {
  if (frame == static_cast<uint64_t>(d.press)) script.Press(frame, 0, d.from);
  if (std::optional<engine::Vector2> at = DragMove(d, frame)) script.Move(frame, 0, *at);
  if (d.release > 0 && frame == static_cast<uint64_t>(d.release)) script.Release(frame, 0);
}

// Limits of an input file: it comes from outside the game.
constexpr size_t kMaxDragScriptBytes = 4 << 20;
constexpr size_t kMaxDragScriptDrags = 100000;

// The drags of an input file's text, in the file's order; nullopt
// with `error` naming the line when a line is not a drag or the text passes
// the limits.
inline std::optional<std::vector<ScriptedDrag>> ParseDragScript(std::string_view text, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<std::vector<ScriptedDrag>> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (text.size() > kMaxDragScriptBytes)
    return fail("the file is longer than " + std::to_string(kMaxDragScriptBytes) + " bytes");
  std::vector<ScriptedDrag> drags;
  size_t lineNumber = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    std::optional<ScriptedDrag> d = ParseDrag(line);
    if (!d) return fail("line " + std::to_string(lineNumber) + " is not F1,F2,F3,X1,Y1,X2,Y2 with 1 <= F1 <= F2 < F3 (or F3 0)");
    if (drags.size() == kMaxDragScriptDrags)
      return fail("the file holds more than " + std::to_string(kMaxDragScriptDrags) + " drags");
    drags.push_back(*d);
  }
  return drags;
}

// Feeds a list of drags frame by frame, each as FeedDragFrame does; a drag
// is looked at only from its press to its last event.
class DragScript {
 public:
  explicit DragScript(std::vector<ScriptedDrag> drags) : drags_(std::move(drags)) {
    std::stable_sort(drags_.begin(), drags_.end(), [](const ScriptedDrag& a, const ScriptedDrag& b) { return a.press < b.press; });
  }
  // Gives the script the events of `frame` (the frame about to run); frames
  // come in order.
  void Feed(engine::ScriptedInput& script, uint64_t frame) {
    while (next_ < drags_.size() && static_cast<uint64_t>(drags_[next_].press) <= frame) active_.push_back(next_++);
    for (size_t i : active_) FeedDragFrame(drags_[i], script, frame);
    std::erase_if(active_, [&](size_t i) {
      const ScriptedDrag& d = drags_[i];
      return d.release > 0 ? static_cast<uint64_t>(d.release) <= frame : static_cast<uint64_t>(d.last) <= frame;
    });
  }
  size_t size() const { return drags_.size(); }

 private:
  std::vector<ScriptedDrag> drags_;
  size_t next_ = 0;
  std::vector<size_t> active_;
};

}  // namespace app
