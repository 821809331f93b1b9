#pragma once
// Debug lines: code adds lines in world space during a frame (paths, normals,
// reach), the window backend draws them over the world, and they are cleared
// when the frame ends. Headless runs keep them only until then, so a test
// reads them right after the call that drew them.
#include <vector>

#include "engine/math.h"

namespace engine {

struct DebugLine {
  Vector3 from;
  Vector3 to;
  Color color;
};

class DebugLines {
 public:
  void Add(Vector3 from, Vector3 to, Color color) { lines_.push_back({from, to, color}); }
  const std::vector<DebugLine>& lines() const { return lines_; }
  void Clear() { lines_.clear(); }

 private:
  std::vector<DebugLine> lines_;
};

}  // namespace engine
