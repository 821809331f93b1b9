#pragma once
// Delayed calls: a routine on a host component counts frame times until the
// delay is reached, then calls back. The host owns the routine: destroying it
// or deactivating its object drops the call. Calls without a host run on the
// run's game manager and end with the run scene.
#include <functional>

#include "engine/game_object.h"
#include "engine/routine.h"

namespace game {

class MyUtils {
 public:
  using DelayCallback = std::function<void()>;

  // A delay of 0 or less calls back at once and returns an empty handle.
  // Otherwise the call runs on target, or on the game manager without one;
  // with neither (outside a run) the call is dropped with an error.
  static engine::RoutineHandle Invoke(float delay, DelayCallback callback, engine::Component* target = nullptr,
                                      bool ignoreTimeScale = false);
  static engine::RoutineHandle DelayInvoke(engine::Component* target, float delay, DelayCallback callback,
                                           bool ignoreTimeScale = false);
  static engine::Routine InvokeCoroutine(float delay, DelayCallback callback, bool ignoreTimeScale);
  static engine::RoutineHandle InvokeWithCondition(engine::Component* target, float delay, DelayCallback callback,
                                                   std::function<bool()> waitUntil, bool ignoreTimeScale = false);
  static engine::Routine InvokeCoroutineWithCondition(float delay, DelayCallback callback,
                                                      std::function<bool()> waitUntil, bool ignoreTimeScale);
};

}  // namespace game
