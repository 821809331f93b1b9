/*
 * Runs coroutines as routines that a scheduler resumes step by step. Awaiting something lands in
 * an await_transform, which records the wait in the RoutineState; ResumeFrame and ResumeEndOfFrame
 * later test that wait and call Resume. The scheduler shares ownership of the states in routines_,
 * while a host component's list links them by plain pointers. A routine that ends is only marked
 * done and leaves routines_ in Compact, at the end of a step, so indexes hold while routines start
 * and stop others.
 */
#include "engine/routine.h"

#include <algorithm>
#include <string>

#include "engine/free_list.h"
#include "engine/game_object.h"
#include "engine/log.h"

namespace engine {

void AsyncOperation::Complete() {
  if (done_) return;
  done_ = true;
  progress_ = 1;
  // The callbacks are moved out first, with done_ already set: one that registers another callback
  // gets it run at once instead of changing the list being walked.
  auto callbacks = std::move(completed_);
  completed_.clear();
  for (auto& cb : callbacks) cb(*this);
}

void AsyncOperation::OnCompleted(std::function<void(AsyncOperation&)> cb) {
  if (done_)
    cb(*this);
  else
    completed_.push_back(std::move(cb));
}

Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (handle_) handle_.destroy();
    handle_ = o.handle_;
    o.handle_ = nullptr;
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

bool RoutineHandle::IsRunning() const {
  auto s = state_.lock();
  return s && !s->done;
}

// Rethrows to learn the type and swallows the exception after logging. The routine then counts as
// finished, not stopped, so a parent that awaited it goes on.
void Routine::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    LogError(std::string("routine ended by an exception: ") + e.what());
  } catch (...) {
    LogError("routine ended by an unknown exception");
  }
}

void* Routine::promise_type::operator new(std::size_t size) { return detail::FreeListAllocate(size); }

void Routine::promise_type::operator delete(void* p, std::size_t size) noexcept {
  detail::FreeListRelease(p, size);
}

namespace {
// suspendFrame keeps ResumeFrame from resuming the routine within the frame in which it suspended.
Routine::promise_type::WaitAwaiter Suspend(RoutineState* s, WaitKind kind) {
  s->wait = kind;
  s->suspendFrame = s->scheduler->frame();
  return {s, false};
}
}  // namespace

Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(NextFrame) {
  return Suspend(state, WaitKind::NextFrame);
}
Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(EndOfFrame) {
  return Suspend(state, WaitKind::EndOfFrame);
}
Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(WaitSeconds w) {
  state->remaining = w.seconds;
  return Suspend(state, WaitKind::Seconds);
}
Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(WaitRealSeconds w) {
  state->remaining = w.seconds;
  return Suspend(state, WaitKind::RealSeconds);
}
Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(WaitUntil w) {
  state->until = std::move(w.condition);
  return Suspend(state, WaitKind::Until);
}
Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(Routine child) {
  // The child runs inside Start up to its first wait, under the same host. If it has already ended
  // by then, there is nothing to wait for.
  auto c = state->scheduler->Start(std::move(child), state->host);
  if (!c || c->done) return {state, true};
  state->child = c;
  state->ownsChild = true;
  // The parent holds the child strongly and the child refers back weakly; two strong links would
  // keep both states alive for good.
  c->parent = state->weak_from_this();
  return Suspend(state, WaitKind::Child);
}
Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(const RoutineHandle& other) {
  auto c = other.lock();
  if (!c || c->done || c.get() == state) return {state, true};
  state->child = c;
  state->ownsChild = false;
  return Suspend(state, WaitKind::Child);
}
Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(std::shared_ptr<AsyncOperation> op) {
  if (!op || op->isDone()) return {state, true};
  state->op = std::move(op);
  return Suspend(state, WaitKind::Async);
}

RoutineScheduler::~RoutineScheduler() {
  for (auto& s : routines_) Destroy(*s);
}

// The promise needs its state before the first resume, because each await writes to it. The state
// is listed and linked before it runs, so the routine can already be stopped from its own first
// stretch. The returned state may be done.
std::shared_ptr<RoutineState> RoutineScheduler::Start(Routine routine, Component* host) {
  if (!routine.valid()) return nullptr;
  auto state = std::allocate_shared<RoutineState>(detail::FreeListAllocator<RoutineState>());
  state->handle = routine.Release();
  state->handle.promise().state = state.get();
  state->scheduler = this;
  state->host = host;
  routines_.push_back(state);
  Link(*state);
  Resume(state);
  return state;
}

void RoutineScheduler::Resume(const std::shared_ptr<RoutineState>& state) {
  if (state->done || state->running) return;
  // The old wait is cleared before resuming, since the routine records its next one during
  // resume(); clearing afterwards would wipe that out.
  state->wait = WaitKind::None;
  state->child.reset();
  state->op.reset();
  state->until = nullptr;
  state->running = true;
  state->handle.resume();
  state->running = false;
  // A stop asked for while the routine was running is carried out here, once it has suspended.
  if (state->stopRequested || state->handle.done()) Finish(state);
}

void RoutineScheduler::Finish(const std::shared_ptr<RoutineState>& state) {
  bool completed = !state->stopRequested;
  Destroy(*state);
  compactPending_ = true;
  // A stopped routine does not resume its parent from here; ResumeFrame notices the stop and
  // releases it.
  if (!completed) return;
  // A parent that awaited this routine goes on at once.
  if (auto parent = state->parent.lock(); parent && !parent->done && parent->wait == WaitKind::Child &&
                                           parent->child == state)
    Resume(parent);
}

// Appends at the tail, so the host's list stays in start order, which StopAll relies on.
void RoutineScheduler::Link(RoutineState& state) {
  Component* host = state.host;
  if (!host || state.linked) return;
  state.linked = true;
  state.hostPrev = host->lastRoutine_;
  state.hostNext = nullptr;
  if (host->lastRoutine_)
    host->lastRoutine_->hostNext = &state;
  else
    host->firstRoutine_ = &state;
  host->lastRoutine_ = &state;
}

// The state keeps its own hostNext, so a walk standing on it can go on.
void RoutineScheduler::Unlink(RoutineState& state) {
  // Also covers a state whose host was forgotten: its host pointer is null by then and must not be
  // followed.
  if (!state.linked) return;
  state.linked = false;
  Component* host = state.host;
  if (state.hostPrev)
    state.hostPrev->hostNext = state.hostNext;
  else
    host->firstRoutine_ = state.hostNext;
  if (state.hostNext)
    state.hostNext->hostPrev = state.hostPrev;
  else
    host->lastRoutine_ = state.hostPrev;
}

// Cuts the ties without stopping anything: the routines run on with no host, and their later end
// no longer touches the component.
void RoutineScheduler::ForgetHost(Component& host) {
  for (RoutineState* s = host.firstRoutine_; s;) {
    RoutineState* next = s->hostNext;
    s->linked = false;
    s->host = nullptr;
    s = next;
  }
  host.firstRoutine_ = host.lastRoutine_ = nullptr;
}

void RoutineScheduler::Destroy(RoutineState& state) {
  if (state.done) return;
  // Set before the frame is destroyed, because destructors of the routine's locals may call back
  // into the scheduler; a second Destroy or Stop then returns at once.
  state.done = true;
  Unlink(state);
  if (state.handle) {
    state.handle.destroy();
    state.handle = nullptr;
  }
  state.until = nullptr;
  state.op.reset();
  // Only a child this routine started is stopped with it; a routine awaited through a handle keeps
  // running.
  if (state.child && state.ownsChild) {
    auto child = std::move(state.child);
    Stop(child);
  }
  state.child.reset();
}

void RoutineScheduler::Stop(const std::shared_ptr<RoutineState>& state) {
  if (!state || state->done) return;
  state->stopRequested = true;
  // A routine that stops itself (or is stopped from code it called) is torn
  // down once it suspends, never while its frame is executing.
  if (state->running) return;
  Destroy(*state);
  compactPending_ = true;
}

void RoutineScheduler::StopAll(const Component* host) {
  // The host's own routines in start order, up to the last one running now:
  // routines that stopping starts are left alone. A stopped routine leaves
  // the list but keeps its way on, and states live until the next
  // compaction, which never runs in here.
  if (!host || !host->firstRoutine_) return;
  RoutineState* last = host->lastRoutine_;
  for (RoutineState* s = host->firstRoutine_; s;) {
    RoutineState* next = s == last ? nullptr : s->hostNext;
    if (!s->done) Stop(s->shared_from_this());
    s = next;
  }
}

void RoutineScheduler::ResumeFrame(uint64_t frame, float deltaTime, float unscaledDeltaTime) {
  // Set before any routine runs, so that new waits are stamped with this frame.
  frame_ = frame;
  // Routines started during the step wait for the next one; nothing is
  // removed from the list before the compaction at the end.
  const size_t count = routines_.size();
  for (size_t i = 0; i < count; ++i) {
    // A copy, not a reference: a resumed routine may start others, and the growing vector would
    // move its elements.
    std::shared_ptr<RoutineState> s = routines_[i];
    if (s->done || s->running || s->suspendFrame >= frame) continue;
    bool go = false;
    switch (s->wait) {
      case WaitKind::NextFrame:
        go = true;
        break;
      case WaitKind::Seconds:
        // Counting begins in the frame after the wait was made: 0.5 seconds at 0.2 a frame leaves
        // 0.3, 0.1 and then less than 0, so the routine resumes on the third step.
        s->remaining -= deltaTime;
        go = s->remaining <= 0;
        break;
      case WaitKind::RealSeconds:
        s->remaining -= unscaledDeltaTime;
        go = s->remaining <= 0;
        break;
      case WaitKind::Until:
        go = !s->until || s->until();
        break;
      case WaitKind::Async:
        go = !s->op || s->op->isDone();
        break;
      case WaitKind::Child:
        // Resumed by the child's end; a child that was stopped releases us.
        go = !s->child || (s->child->done && s->child->stopRequested);
        break;
      // Left for ResumeEndOfFrame.
      case WaitKind::EndOfFrame:
      case WaitKind::None:
        break;
    }
    if (go && !s->done) Resume(s);
  }
  if (compactPending_) Compact();
}

// Does not look at suspendFrame, so a wait made earlier in this frame ends in this frame. A
// routine that waits for the end of the frame again is not run twice, as each index is visited
// once.
void RoutineScheduler::ResumeEndOfFrame() {
  const size_t count = routines_.size();
  for (size_t i = 0; i < count; ++i) {
    std::shared_ptr<RoutineState> s = routines_[i];
    if (!s->done && s->wait == WaitKind::EndOfFrame) Resume(s);
  }
  if (compactPending_) Compact();
}

// Ended routines stay listed until the next compaction, so the size of the list would count too
// many.
size_t RoutineScheduler::RunningCount() const {
  return std::count_if(routines_.begin(), routines_.end(), [](auto& s) { return !s->done; });
}

// Keeps the order of the remaining routines, so they go on being resumed in the order they were
// started.
void RoutineScheduler::Compact() {
  compactPending_ = false;
  routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](auto& s) { return s->done; }),
                  routines_.end());
}

}  // namespace engine
