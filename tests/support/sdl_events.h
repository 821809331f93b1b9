#pragma once
// Mouse events pushed into SDL's queue as a window would send them
// (positions in SDL's rows from the top), and reading a drawn picture at a
// screen point.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math.h"
#include "engine/picture.h"

namespace testing_support {

inline void PushButton(Uint32 type, int x, int y, Uint32 window = 0) {
  SDL_Event ev{};
  ev.type = type;
  ev.button.windowID = window;
  ev.button.button = SDL_BUTTON_LEFT;
  ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  ev.button.clicks = 1;
  ev.button.x = x;
  ev.button.y = y;
  SDL_PushEvent(&ev);
}

inline void PushMotion(int x, int y, Uint32 window = 0) {
  SDL_Event ev{};
  ev.type = SDL_MOUSEMOTION;
  ev.motion.windowID = window;
  ev.motion.state = SDL_BUTTON_LMASK;
  ev.motion.x = x;
  ev.motion.y = y;
  SDL_PushEvent(&ev);
}

// The same at a screen point (pixels from the bottom left of a screen of
// the given height).
inline void PushButtonAt(Uint32 type, engine::Vector2 at, int height, Uint32 window = 0) {
  PushButton(type, static_cast<int>(at.x), height - 1 - static_cast<int>(at.y), window);
}
inline void PushMotionAt(engine::Vector2 at, int height, Uint32 window = 0) {
  PushMotion(static_cast<int>(at.x), height - 1 - static_cast<int>(at.y), window);
}

// The colour of the pixel under a screen point (pixels from the bottom left);
// all -1 outside the picture.
inline engine::Color ColorAt(const engine::RgbaImage& img, engine::Vector2 screen) {
  const uint8_t* p =
      img.At(static_cast<int>(std::floor(screen.x)), static_cast<int>(std::floor(img.height - screen.y)));
  if (!p) return {-1, -1, -1, -1};
  return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f};
}

// How many pixels differ between two pictures of the same size inside a
// screen rect (pixels from the bottom left).
inline int Differences(const engine::RgbaImage& a, const engine::RgbaImage& b, engine::Rect r) {
  int n = 0;
  for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
    for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x) {
      const uint8_t* p = a.At(x, a.height - 1 - y);
      const uint8_t* q = b.At(x, b.height - 1 - y);
      if (p && q && (p[0] != q[0] || p[1] != q[1] || p[2] != q[2])) ++n;
    }
  return n;
}

// The colours match in red, green and blue within tol.
inline ::testing::AssertionResult Looks(engine::Color actual, engine::Color expected, float tol = 0.04f) {
  if (std::fabs(actual.r - expected.r) <= tol && std::fabs(actual.g - expected.g) <= tol &&
      std::fabs(actual.b - expected.b) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << actual.r << ", " << actual.g << ", " << actual.b
                                       << "), expected (" << expected.r << ", " << expected.g << ", " << expected.b
                                       << ")";
}

}  // namespace testing_support
