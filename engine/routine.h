#pragma once
// Resumable routines on C++20 coroutines.
//
// A routine is a coroutine returning `Routine`. It is started on a host
// component (Component::StartCoroutine) and:
// - runs its first step at once, inside StartCoroutine, up to its first wait;
// - is then resumed once a frame, in the engine's routine step, when its wait
//   is over; a routine that suspends is never resumed again in the same
//   routine step (EndOfFrame resumes it at the end of the same frame);
// - ends silently, without running further, when it is stopped, when its host
//   is destroyed, or when the host's object is deactivated (disabling only
//   the component does not stop it);
// - awaiting another routine (`co_await Other()`) starts that routine on the
//   same host at once and continues the moment it ends; the awaited routine
//   ends with its parent when the parent is stopped;
// - an exception escaping a routine is logged as an error and ends it.
// Waits:
//   co_await NextFrame();        resumed in the next frame's routine step
//   co_await EndOfFrame();       resumed at the end of this frame
//   co_await WaitSeconds(s);     scaled time, counted from the next frame
//   co_await WaitRealSeconds(s); unscaled time, counted from the next frame
//   co_await WaitUntil(pred);    pred checked in each later routine step
//   co_await op;                 an AsyncOperation, until it is done
#include <coroutine>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

class Component;
class RoutineScheduler;
struct RoutineState;

// An operation that completes on a later frame (asset and scene loads).
class AsyncOperation {
 public:
  virtual ~AsyncOperation() = default;
  bool isDone() const { return done_; }
  float progress() const { return done_ ? 1.f : progress_; }
  void SetProgress(float p) { progress_ = p; }
  // Marks the operation done and runs its completion callbacks once.
  void Complete();
  void OnCompleted(std::function<void(AsyncOperation&)> cb);

 private:
  bool done_ = false;
  float progress_ = 0;
  std::vector<std::function<void(AsyncOperation&)>> completed_;
};

struct NextFrame {};
struct EndOfFrame {};
struct WaitSeconds {
  float seconds;
};
struct WaitRealSeconds {
  float seconds;
};
// Await it from a named local (`WaitUntil wait{cond}; co_await wait;`): g++ 12
// frees a brace-made temporary holding a std::function too early inside
// co_await.
struct WaitUntil {
  std::function<bool()> condition;
};

enum class WaitKind { None, NextFrame, EndOfFrame, Seconds, RealSeconds, Until, Child, Async };

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

  bool valid() const { return static_cast<bool>(handle_); }
  // Hands the coroutine over to whoever runs it.
  Handle Release() {
    Handle h = handle_;
    handle_ = nullptr;
    return h;
  }

 private:
  Handle handle_;
};

// Handle of a started routine; empty once it ended.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::weak_ptr<RoutineState> s) : state_(std::move(s)) {}
  bool IsRunning() const;
  explicit operator bool() const { return IsRunning(); }
  std::shared_ptr<RoutineState> lock() const { return state_.lock(); }

 private:
  std::weak_ptr<RoutineState> state_;
};

struct RoutineState : std::enable_shared_from_this<RoutineState> {
  Routine::Handle handle;
  RoutineScheduler* scheduler = nullptr;
  Component* host = nullptr;
  WaitKind wait = WaitKind::None;
  float remaining = 0;
  std::function<bool()> until;
  std::shared_ptr<RoutineState> child;
  bool ownsChild = false;  // the child was started by awaiting it and ends with us
  std::shared_ptr<AsyncOperation> op;
  std::weak_ptr<RoutineState> parent;  // a routine waiting for this one
  uint64_t suspendFrame = 0;
  // Neighbours among the routines of the same host, in start order.
  RoutineState* hostPrev = nullptr;
  RoutineState* hostNext = nullptr;
  bool linked = false;
  bool running = false;
  bool done = false;
  bool stopRequested = false;
};

struct Routine::promise_type {
  RoutineState* state = nullptr;

  Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
  std::suspend_always initial_suspend() noexcept { return {}; }
  std::suspend_always final_suspend() noexcept { return {}; }
  void return_void() {}
  void unhandled_exception();
  // Coroutine frames come from free lists kept by size, so starting a
  // routine in the steady state does not reach the heap.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

  struct WaitAwaiter {
    RoutineState* state;
    bool ready = false;
    bool await_ready() const noexcept { return ready; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
  };

  WaitAwaiter await_transform(NextFrame);
  WaitAwaiter await_transform(EndOfFrame);
  WaitAwaiter await_transform(WaitSeconds w);
  WaitAwaiter await_transform(WaitRealSeconds w);
  WaitAwaiter await_transform(WaitUntil w);
  WaitAwaiter await_transform(Routine child);
  WaitAwaiter await_transform(const RoutineHandle& other);
  WaitAwaiter await_transform(std::shared_ptr<AsyncOperation> op);
  template <class Op, class = std::enable_if_t<std::is_base_of_v<AsyncOperation, Op>>>
  WaitAwaiter await_transform(const std::shared_ptr<Op>& op) {
    return await_transform(std::static_pointer_cast<AsyncOperation>(op));
  }
};

// Runs every started routine; owned by the engine.
class RoutineScheduler {
 public:
  RoutineScheduler() = default;
  ~RoutineScheduler();
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  // Starts routine on host and runs its first step.
  std::shared_ptr<RoutineState> Start(Routine routine, Component* host);
  void Stop(const std::shared_ptr<RoutineState>& state);
  void StopAll(const Component* host);

  // The routine step of a frame.
  void ResumeFrame(uint64_t frame, float deltaTime, float unscaledDeltaTime);
  void ResumeEndOfFrame();
  size_t RunningCount() const;
  // A host going away without StopAll: its routines forget it.
  static void ForgetHost(Component& host);
  uint64_t frame() const { return frame_; }
  void SetFrame(uint64_t frame) { frame_ = frame; }

 private:
  friend struct Routine::promise_type;
  void Resume(const std::shared_ptr<RoutineState>& state);
  void Finish(const std::shared_ptr<RoutineState>& state);
  void Destroy(RoutineState& state);
  void Compact();
  static void Link(RoutineState& state);
  static void Unlink(RoutineState& state);

  std::vector<std::shared_ptr<RoutineState>> routines_;
  uint64_t frame_ = 0;
  bool compactPending_ = false;
};

}  // namespace engine
