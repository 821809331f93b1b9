#pragma once
// How a horizontal swipe over a strip of pages ends, shared by the menu's
// page strip and the paged image strip.
#include <cmath>
#include <cstdint>

namespace game {

// The page a swipe lands on. dragPages is the whole drag from the press to
// the release, flickPages the last step before the release, both in pages
// (positive towards the next page). A drag of more than pageChangePercent
// of a page turns the page; a shorter one turns it when its last step moved
// more than deltaChangePercent of a page.
inline int32_t SwipeTargetPage(int32_t current, float dragPages, float flickPages, float pageChangePercent,
                               float deltaChangePercent) {
  if (std::fabs(dragPages) > pageChangePercent) return dragPages > 0 ? current + 1 : current - 1;
  if (std::fabs(flickPages) > deltaChangePercent) return flickPages > 0 ? current + 1 : current - 1;
  return current;
}

}  // namespace game
