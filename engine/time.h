#pragma once
// The virtual clock. Every value is advanced by Engine::Step from the frame
// time it is given, so headless runs are deterministic.
#include <cstdint>

namespace engine {

struct Time {
  float deltaTime = 0;          // scaled time of this frame
  float unscaledDeltaTime = 0;  // real time of this frame
  float fixedDeltaTime = 1.f / 50.f;
  float timeScale = 1;
  float maximumDeltaTime = 1.f / 3.f;  // longest scaled step one frame may take
  double time = 0;                     // scaled seconds since start
  double unscaledTime = 0;             // real seconds since start
  double fixedTime = 0;                // scaled time reached by fixed steps
  double realtimeSinceStartup = 0;
  uint64_t frameCount = 0;
  int targetFrameRate = -1;
  bool inFixedStep = false;

  float timeF() const { return static_cast<float>(time); }
  float unscaledTimeF() const { return static_cast<float>(unscaledTime); }
};

}  // namespace engine
