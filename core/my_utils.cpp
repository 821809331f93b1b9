/*
 * Delayed calls run as coroutines that add up frame times and fire a callback once the sum reaches
 * the delay. The two plain forms call back on the spot for a delay of zero or less; otherwise the
 * routine goes to StartOn, which starts it on its host or logs an error and drops it. The
 * conditional form starts a routine even for a zero delay, because its condition may still have to
 * come true.
 */
#include "core/my_utils.h"

#include <limits>

#include "engine/engine.h"
#include "run/game_manager.h"

namespace game {

namespace {
// No positive float is smaller, so a test against it catches zero and negative delays alone.
constexpr float kSmallestPositive = std::numeric_limits<float>::denorm_min();

float FrameTime(bool ignoreTimeScale) {
  const engine::Time& t = engine::Engine::Get().time();
  return ignoreTimeScale ? t.unscaledDeltaTime : t.deltaTime;
}

engine::RoutineHandle StartOn(engine::Component* host, engine::Routine routine) {
  if (!host) {
    engine::LogError("delayed call dropped: no host and no game manager");
    return {};
  }
  return host->StartCoroutine(std::move(routine));
}
}  // namespace

engine::RoutineHandle MyUtils::Invoke(float delay, DelayCallback callback, engine::Component* target,
                                      bool ignoreTimeScale) {
  if (delay < kSmallestPositive) {
    if (callback) callback();
    return {};
  }
  engine::Component* host = target ? target : GameManager::Instance();
  return StartOn(host, InvokeCoroutine(delay, std::move(callback), ignoreTimeScale));
}

engine::RoutineHandle MyUtils::DelayInvoke(engine::Component* target, float delay, DelayCallback callback,
                                           bool ignoreTimeScale) {
  if (delay < kSmallestPositive) {
    if (callback) callback();
    return {};
  }
  return StartOn(target, InvokeCoroutine(delay, std::move(callback), ignoreTimeScale));
}

engine::Routine MyUtils::InvokeCoroutine(float delay, DelayCallback callback, bool ignoreTimeScale) {
  float timer = 0;
  if (delay <= 0) {
    if (callback) callback();
    co_return;
  }
  // Waiting before the first addition keeps the frame in which the routine begins out of the sum.
  // With frames of 0.02 s, a delay of 0.05 is reached on the third addition, at 0.06.
  co_await engine::NextFrame();
  for (;;) {
    timer += FrameTime(ignoreTimeScale);
    if (timer >= delay) {
      if (callback) callback();
      co_return;
    }
    co_await engine::NextFrame();
  }
}

engine::RoutineHandle MyUtils::InvokeWithCondition(engine::Component* target, float delay, DelayCallback callback,
                                                   std::function<bool()> waitUntil, bool ignoreTimeScale) {
  return StartOn(target,
                 InvokeCoroutineWithCondition(delay, std::move(callback), std::move(waitUntil), ignoreTimeScale));
}

engine::Routine MyUtils::InvokeCoroutineWithCondition(float delay, DelayCallback callback,
                                                      std::function<bool()> waitUntil, bool ignoreTimeScale) {
  // A named local, see WaitUntil.
  engine::WaitUntil wait{waitUntil};
  if (delay < kSmallestPositive) {
    if (waitUntil) co_await wait;
    if (callback) callback();
    co_return;
  }
  float timer = 0;
  for (;;) {
    // The condition is awaited again in each round, so the timer gains nothing while it stays
    // false.
    if (waitUntil)
      co_await wait;
    else
      co_await engine::NextFrame();
    timer += FrameTime(ignoreTimeScale);
    if (timer >= delay) {
      if (callback) callback();
      co_return;
    }
  }
}

}  // namespace game
