#include "engine/tween.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <typeinfo>

#include "engine/engine.h"
#include "engine/free_list.h"
#include "engine/log.h"
#include "engine/material.h"
#include "engine/random.h"
#include "engine/scratch_list.h"

namespace engine {

namespace detail {

// Time within this much of a loop end counts as the end, so that frame times
// that do not add up exactly in float still finish a tween on the frame the
// arithmetic says.
constexpr float kTimeEpsilon = 1e-5f;

struct SequenceCore;

// The callbacks of a tween that sets any, in a block of their own (from the
// free lists): most tweens set none or one, so the core stays small, and
// neither the walk nor the teardown reads the five for a tween without them.
struct TweenCallbacks {
  TweenCallback onStart, onUpdate, onStepComplete, onComplete, onKill;
};

// Which of the callbacks are set (TweenCore::callMask).
enum : uint8_t {
  kOnStart = 1 << 0,
  kOnUpdate = 1 << 1,
  kOnStepComplete = 1 << 2,
  kOnComplete = 1 << 3,
  kOnKill = 1 << 4,
};

// Owns a tween's callback block, made at the first callback set.
class CallbackBlock {
 public:
  CallbackBlock() = default;
  CallbackBlock(const CallbackBlock&) = delete;
  CallbackBlock& operator=(const CallbackBlock&) = delete;
  ~CallbackBlock() { Drop(); }

  TweenCallbacks* get() const { return p_; }
  TweenCallbacks& Ensure() {
    if (!p_) p_ = ::new (FreeListAllocate(sizeof(TweenCallbacks))) TweenCallbacks();
    return *p_;
  }
  // Lets the callbacks go, the last one first, then the block.
  void Drop() {
    if (!p_) return;
    TweenCallbacks* p = p_;
    p->onKill = nullptr;
    p->onComplete = nullptr;
    p->onStepComplete = nullptr;
    p->onUpdate = nullptr;
    p->onStart = nullptr;
    p_ = nullptr;
    p->~TweenCallbacks();
    FreeListRelease(p, sizeof(TweenCallbacks));
  }

 private:
  TweenCallbacks* p_ = nullptr;
};

struct TweenCore {
  virtual ~TweenCore() = default;

  // Reads the start values (the first move after the delay).
  virtual void Startup() {}
  // Writes the value for loop `loopIndex` at fraction `frac` of it (1: its
  // end). `silent` moves write values but run no callbacks.
  virtual void Render(int loopIndex, float frac, bool silent) = 0;
  // Drops everything the tween holds on to (getters, setters, children).
  virtual void Release() {
    callMask = 0;
    calls.Drop();
  }
  bool isSequence() const { return sequence; }

  // Tied to an object that was destroyed (for a sequence, also: every
  // tween inside is).
  bool LinkDead() const {
    if (linked && (!life || !life->alive)) return true;
    return sequence && EveryTweenInsideGone();
  }
  inline bool EveryTweenInsideGone() const;
  bool TargetGone() const { return diedQuietly || LinkDead(); }
  bool Endless() const { return loops < 0; }
  float FullDuration() const { return Endless() ? -1 : duration * static_cast<float>(loops); }
  float EasedFraction(float frac) const {
    if (curve) return curve->Evaluate(frac);
    return EaseValue(ease, frac, easeParams);
  }
  // The callback of `bit`, or null when that one is not set.
  const TweenCallback* Callback(uint8_t bit, TweenCallback TweenCallbacks::*which) const {
    return (callMask & bit) ? &(calls.get()->*which) : nullptr;
  }
  void SetCallback(uint8_t bit, TweenCallback TweenCallbacks::*which, TweenCallback&& fn) {
    if (!fn && !calls.get()) {
      callMask &= static_cast<uint8_t>(~bit);
      return;
    }
    TweenCallback& slot = calls.Ensure().*which;
    slot = std::move(fn);
    if (slot)
      callMask |= bit;
    else
      callMask &= static_cast<uint8_t>(~bit);
  }

  // What the manager's walk and a move read come first, together (the head
  // and the state, then the ease); what only the making, the lists and the
  // callbacks use follows.
  LifeHold life;
  SequenceCore* parent = nullptr;
  bool sequence = false;
  bool active = true;
  bool playing = true;
  bool complete = false;
  bool linked = false;
  bool delayComplete = false;
  bool startupDone = false;
  bool startCalled = false;
  bool moved = false;  // has moved at least once: settings are locked for sequences
  bool diedQuietly = false;
  bool unscaled = false;
  bool autoKill = true;
  bool relative = false;
  bool snapping = false;
  uint8_t callMask = 0;  // the callbacks set (kOnStart...)
  LoopType loopType = LoopType::Restart;

  // State.
  float duration = 0;  // one loop
  float elapsedDelay = 0;
  float position = 0;  // over all loops, without the delay
  int completedLoops = 0;
  int renderedLoop = 0;
  float renderedFrac = 0;

  // Settings.
  float delay = 0;
  int loops = 1;
  Ease ease = kDefaultEase;
  EaseParams easeParams;
  std::shared_ptr<const AnimationCurve> curve;
  // What a move reads of the kind's own part (its setter and values), right
  // after the head: the manager's walk asks for it ahead. Null for kinds
  // that read nothing there each frame.
  const void* hot = nullptr;

  TweenManager* manager = nullptr;
  int slot = -1;  // index in the manager's list; -1 while not in it
  UpdateType updateType = UpdateType::Normal;
  const void* target = nullptr;
  CallbackBlock calls;  // see callMask

  // Entries of manager lists (live or gone slots, tweens made during an
  // update) that hold this core: the other holders are handles and
  // sequences.
  int listed = 0;
};

struct SequenceEntry {
  std::shared_ptr<TweenCore> tween;  // null for a callback
  TweenCallback callback;
  float start = 0;
  float end = 0;
};

struct SequenceCore : TweenCore {
  SequenceCore() {
    ease = Ease::Linear;
    sequence = true;
  }
  void Render(int loopIndex, float frac, bool silent) override;
  void Release() override {
    TweenCore::Release();
    entries.clear();
  }
  void RenderRange(float from, float to, bool fromStart, bool silent);

  // From the free lists: a sequence made and let go of each hit reuses the
  // storage of an earlier one.
  std::vector<SequenceEntry, FreeListAllocator<SequenceEntry>> entries;
  float lastInsertTime = 0;
  bool rendered = false;
  int lastLoop = 0;
  float lastT = 0;
};

bool TweenCore::EveryTweenInsideGone() const {
  bool anyTween = false;
  for (auto& e : static_cast<const SequenceCore*>(this)->entries) {
    if (!e.tween) continue;
    anyTween = true;
    if (!e.tween->TargetGone()) return false;
  }
  return anyTween;
}

namespace {

// Calls a callback from a copy, so the callback may replace or drop itself.
void Fire(const TweenCallback& fn) {
  if (fn) {
    auto copy = fn;
    copy();
  }
}

// Calls one of a tween's own callbacks, when set.
void Fire(const TweenCore& c, uint8_t bit, TweenCallback TweenCallbacks::*which) {
  if (const TweenCallback* fn = c.Callback(bit, which)) Fire(*fn);
}

void MarkDirty(TweenCore& c) {
  if (c.manager) c.manager->NoteRemoved(c);
}

// Ends a tween without a word: no setter, no callback (its target is gone,
// or the engine is going away).
void KillQuietly(TweenCore& c) {
  if (!c.active) return;
  c.active = false;
  c.diedQuietly = true;
  c.playing = false;
  if (c.isSequence()) {
    auto& seq = static_cast<SequenceCore&>(c);
    for (auto& e : seq.entries)
      if (e.tween) KillQuietly(*e.tween);
  }
  MarkDirty(c);
  c.Release();
}

// Ends a tween with its OnKill (and those of the tweens inside a sequence).
void KillLoud(TweenCore& c) {
  if (!c.active) return;
  c.active = false;
  c.playing = false;
  MarkDirty(c);
  if (c.isSequence()) {
    // Taken out of the sequence, as the callbacks may release its list; the
    // storage goes back to it for its next life.
    auto& seq = static_cast<SequenceCore&>(c);
    decltype(seq.entries) entries;
    entries.swap(seq.entries);
    for (auto& e : entries)
      if (e.tween) KillLoud(*e.tween);
    entries.clear();
    if (seq.entries.empty()) seq.entries.swap(entries);
  }
  Fire(c, kOnKill, &TweenCallbacks::onKill);
  c.Release();
}

// Where a total position falls: loops completed and time inside the loop.
void Locate(const TweenCore& c, float pos, int& completed, float& local) {
  if (c.duration <= 0) {
    completed = c.Endless() ? c.completedLoops + 1 : c.loops;
    local = 0;
    return;
  }
  float q = pos / c.duration;
  float r = std::round(q);
  if (std::fabs(q - r) * c.duration <= kTimeEpsilon) q = r;
  completed = static_cast<int>(std::floor(q));
  if (completed < 0) completed = 0;
  local = pos - static_cast<float>(completed) * c.duration;
  if (q == r) local = 0;
  if (local < 0) local = 0;
  if (!c.Endless() && completed >= c.loops) {
    completed = c.loops;
    local = c.duration;
  }
}

// Moves a tween to a total position (clamped to its length) and reports what
// happened through its callbacks, unless silent. Returns false when the
// tween died on the way.
bool MoveTo(TweenCore& c, float pos, bool silent) {
  if (!c.active) return false;
  if (c.LinkDead()) {
    KillQuietly(c);
    return false;
  }
  if (pos < 0 || !std::isfinite(pos)) pos = 0;
  float full = c.FullDuration();
  if (full >= 0 && pos > full) pos = full;
  const bool firstMove = !c.moved;
  c.moved = true;
  if (!c.startupDone) {
    c.startupDone = true;
    c.Startup();
    if (!c.active) return false;
  }
  const float oldPos = c.position;
  const int oldCompleted = c.completedLoops;
  int completed;
  float local;
  Locate(c, pos, completed, local);
  c.position = (!c.Endless() && completed >= c.loops) ? full : pos;
  c.completedLoops = completed;
  const bool finished = !c.Endless() && completed >= c.loops;
  c.complete = finished;

  if (!silent && !c.startCalled) {
    c.startCalled = true;
    Fire(c, kOnStart, &TweenCallbacks::onStart);
    if (!c.active) return false;
  }

  int loopIndex = completed;
  float frac;
  if (finished) {
    loopIndex = std::max(0, c.loops - 1);
    frac = 1;
  } else if (c.duration <= 0) {
    loopIndex = std::max(0, completed - 1);
    frac = 1;
  } else {
    frac = local / c.duration;
  }
  if (c.LinkDead()) {
    KillQuietly(c);
    return false;
  }
  c.renderedLoop = loopIndex;
  c.renderedFrac = frac;
  c.Render(loopIndex, frac, silent);
  if (!c.active) return false;
  if (silent) return true;

  if (firstMove || c.position != oldPos || completed != oldCompleted) {
    Fire(c, kOnUpdate, &TweenCallbacks::onUpdate);
    if (!c.active) return false;
  }
  for (int i = oldCompleted; i < completed; ++i) {
    Fire(c, kOnStepComplete, &TweenCallbacks::onStepComplete);
    if (!c.active) return false;
  }
  if (finished && (oldCompleted < completed || firstMove)) {
    Fire(c, kOnComplete, &TweenCallbacks::onComplete);
    if (!c.active) return false;
    if (c.autoKill && !c.parent && c.complete) {
      KillLoud(c);
      return false;
    }
  }
  return true;
}

// Advances a top-level tween by dt seconds of its clock.
void Advance(TweenCore& c, float dt) {
  if (!c.delayComplete) {
    c.elapsedDelay += dt;
    if (c.elapsedDelay < c.delay) return;
    dt = c.elapsedDelay - c.delay;
    c.elapsedDelay = c.delay;
    c.delayComplete = true;
  }
  MoveTo(c, c.position + dt, false);
}

bool IsBackwardLoop(const TweenCore& c, int loopIndex) {
  return c.loopType == LoopType::Yoyo && (loopIndex % 2) == 1;
}

// Back to the start values without callbacks, as before the first loop.
// Returns false when the tween died on the way.
bool Rewind(TweenCore& c) {
  if (!c.active) return false;
  if (c.startupDone) {
    if (c.duration > 0) {
      if (!MoveTo(c, 0, true)) return false;
    } else if (c.LinkDead()) {
      KillQuietly(c);
      return false;
    } else {
      c.renderedLoop = 0;
      c.renderedFrac = 0;
      c.Render(0, 0, true);
      if (!c.active) return false;
    }
  }
  c.position = 0;
  c.completedLoops = 0;
  c.complete = false;
  return true;
}

template <class T>
T Snap(T v);
template <>
float Snap(float v) { return mathf::Round(v); }
template <>
Vector2 Snap(Vector2 v) { return {mathf::Round(v.x), mathf::Round(v.y)}; }
template <>
Vector3 Snap(Vector3 v) { return {mathf::Round(v.x), mathf::Round(v.y), mathf::Round(v.z)}; }
template <>
Vector4 Snap(Vector4 v) { return {mathf::Round(v.x), mathf::Round(v.y), mathf::Round(v.z), mathf::Round(v.w)}; }
template <>
Color Snap(Color v) { return v; }

// A tween of one value from its start to an end value.
template <class T>
struct ValueCore : TweenCore {
  using Calc = std::conditional_t<std::is_same_v<T, int>, float, T>;
  ValueCore() { hot = &setter; }
  void Startup() override {
    start = static_cast<Calc>(getter ? getter() : T{});
    change = relative ? static_cast<Calc>(endValue) : static_cast<Calc>(endValue) - start;
  }
  void Render(int loopIndex, float frac, bool) override {
    if (!setter) return;
    bool backward = IsBackwardLoop(*this, loopIndex);
    float e = EasedFraction(backward ? 1 - frac : frac);
    Calc base = start;
    if (loopType == LoopType::Incremental) base = base + change * static_cast<float>(loopIndex);
    Calc v = base + change * e;
    if constexpr (std::is_same_v<T, int>) {
      setter(mathf::RoundToInt(v));
    } else {
      setter(snapping ? Snap(v) : v);
    }
  }
  void Release() override {
    TweenCore::Release();
    getter = nullptr;
    setter = nullptr;
  }
  // The setter goes before the getter, as it always has.
  ~ValueCore() override { setter = nullptr; }
  // What each move reads first, right after the core; the getter (read once,
  // at the start) last.
  Calc start{};
  Calc change{};
  TweenSetter<T> setter;
  T endValue{};
  TweenGetter<T> getter;
};

// A rotation by Euler angles (degrees).
struct EulerCore : TweenCore {
  void Startup() override {
    start = getter ? getter().eulerAngles() : Vector3::zero();
    if (relative) {
      change = endValue;
      return;
    }
    change = endValue - start;
    if (mode == RotateMode::Fast) {
      auto wrap = [](float d) {
        d = std::fmod(d, 360.0f);
        if (d > 180) d -= 360;
        if (d < -180) d += 360;
        return d;
      };
      change = {wrap(change.x), wrap(change.y), wrap(change.z)};
    }
  }
  void Render(int loopIndex, float frac, bool) override {
    if (!setter) return;
    bool backward = IsBackwardLoop(*this, loopIndex);
    float e = EasedFraction(backward ? 1 - frac : frac);
    Vector3 base = start;
    if (loopType == LoopType::Incremental) base = base + change * static_cast<float>(loopIndex);
    setter(Quaternion::Euler(base + change * e));
  }
  void Release() override {
    TweenCore::Release();
    getter = nullptr;
    setter = nullptr;
  }
  TweenGetter<Quaternion> getter;
  TweenSetter<Quaternion> setter;
  Vector3 endValue, start, change;
  RotateMode mode = RotateMode::Fast;
};

// A rotation between two quaternions, the short way.
struct QuaternionCore : TweenCore {
  void Startup() override {
    start = getter ? getter() : Quaternion::identity();
    end = relative ? start * endValue : endValue;
  }
  void Render(int loopIndex, float frac, bool) override {
    if (!setter) return;
    bool backward = IsBackwardLoop(*this, loopIndex);
    float e = EasedFraction(backward ? 1 - frac : frac);
    setter(Quaternion::Slerp(start, end, e));
  }
  void Release() override {
    TweenCore::Release();
    getter = nullptr;
    setter = nullptr;
  }
  TweenGetter<Quaternion> getter;
  TweenSetter<Quaternion> setter;
  Quaternion endValue, start, end;
};

// A value through legs of offsets from its start (shakes and punches). The
// tween's ease eases each leg.
struct LegsCore : TweenCore {
  void Startup() override { start = getter ? getter() : Vector3::zero(); }
  void Render(int loopIndex, float frac, bool) override {
    if (!setter || offsets.empty()) return;
    bool backward = IsBackwardLoop(*this, loopIndex);
    float t = (backward ? 1 - frac : frac) * total;
    size_t i = 0;
    float legStart = 0;
    while (i + 1 < legs.size() && t > legStart + legs[i]) {
      legStart += legs[i];
      ++i;
    }
    float f = legs[i] > 0 ? (t - legStart) / legs[i] : 1;
    if (f > 1) f = 1;
    float e = EasedFraction(f);
    Vector3 from = i == 0 ? Vector3::zero() : offsets[i - 1];
    Vector3 v = start + Vector3::LerpUnclamped(from, offsets[i], e);
    if (snapping) v = Snap(v);
    setter(v);
  }
  void Release() override {
    TweenCore::Release();
    getter = nullptr;
    setter = nullptr;
  }
  TweenGetter<Vector3> getter;
  TweenSetter<Vector3> setter;
  // In free-list memory, as the core is: a shake or punch started again and
  // again (a bar shaken at every pick-up) reaches the heap only at first.
  std::vector<Vector3, FreeListAllocator<Vector3>> offsets;  // where each leg ends, from the start value
  std::vector<float, FreeListAllocator<float>> legs;           // each leg's length
  float total = 0;
  Vector3 start;
};

// An empty tween: delays and delayed calls.
struct EmptyCore : TweenCore {
  void Render(int, float, bool) override {}
};

}  // namespace

void SequenceCore::Render(int loopIndex, float frac, bool silent) {
  bool backward = IsBackwardLoop(*this, loopIndex);
  float target = duration * EasedFraction(backward ? 1 - frac : frac);
  if (!rendered) {
    rendered = true;
    lastLoop = loopIndex;
    lastT = target;
    RenderRange(0, target, true, silent);
    return;
  }
  const int prevLoop = lastLoop;
  const float prevT = lastT;
  lastLoop = loopIndex;
  lastT = target;
  if (loopIndex == prevLoop) {
    RenderRange(prevT, target, false, silent);
  } else if (loopIndex > prevLoop) {
    float loopEnd = IsBackwardLoop(*this, prevLoop) ? 0 : duration;
    RenderRange(prevT, loopEnd, false, silent);
    if (!active) return;
    if (loopType == LoopType::Yoyo) {
      RenderRange(loopEnd, target, false, silent);
    } else {
      RenderRange(loopEnd, 0, false, true);
      if (!active) return;
      RenderRange(0, target, true, silent);
    }
  } else {
    RenderRange(prevT, 0, false, true);
    if (!active) return;
    RenderRange(0, target, true, silent);
  }
}

void SequenceCore::RenderRange(float from, float to, bool fromStart, bool silent) {
  // The walk copies what it needs: callbacks may kill this sequence and
  // release its entries.
  const size_t n = entries.size();
  if (to >= from) {
    for (size_t i = 0; i < n && active; ++i) {
      SequenceEntry e = entries[i];
      if (!e.tween) {
        if (!silent && e.start <= to && (e.start > from || (fromStart && e.start == from))) Fire(e.callback);
        continue;
      }
      if (e.start > to) continue;
      if (e.end < from || (e.end == from && !fromStart && e.tween->moved)) continue;
      float full = e.end - e.start;
      MoveTo(*e.tween, std::clamp(to - e.start, 0.0f, full), silent);
    }
  } else {
    for (size_t k = n; k-- > 0 && active;) {
      SequenceEntry e = entries[k];
      if (!e.tween) {
        if (!silent && e.start < from && e.start >= to) Fire(e.callback);
        continue;
      }
      if (e.end < to || e.start >= from) continue;
      if (!e.tween->moved) continue;
      float full = e.end - e.start;
      if (full <= 0 || to <= e.start)
        Rewind(*e.tween);
      else
        MoveTo(*e.tween, std::clamp(to - e.start, 0.0f, full), silent);
    }
  }
}

}  // namespace detail

using detail::TweenCore;

// --- Tween handle ---

bool Tween::IsActive() const { return core_ && core_->active; }

bool Tween::IsPlaying() const {
  if (!IsActive() || !core_->playing || core_->complete) return false;
  for (auto* p = core_->parent; p; p = p->parent)
    if (!p->active || !p->playing || p->complete) return false;
  return true;
}

bool Tween::IsComplete() const { return core_ && core_->complete; }

bool Tween::IsBackwards() const {
  return core_ && core_->startupDone && detail::IsBackwardLoop(*core_, core_->renderedLoop);
}

float Tween::Duration(bool includeLoops) const {
  if (!core_) return 0;
  return includeLoops ? core_->FullDuration() : core_->duration;
}

float Tween::Elapsed(bool includeLoops) const {
  if (!core_) return 0;
  if (includeLoops) return core_->position;
  return core_->duration <= 0 ? 0 : core_->renderedFrac * core_->duration;
}

float Tween::ElapsedPercentage(bool includeLoops) const {
  if (!core_) return 0;
  if (!includeLoops) return core_->renderedFrac;
  float full = core_->FullDuration();
  if (full < 0) return core_->renderedFrac;
  return full > 0 ? core_->position / full : (core_->complete ? 1.f : 0.f);
}

int Tween::CompletedLoops() const { return core_ ? core_->completedLoops : 0; }
int Tween::Loops() const { return core_ ? core_->loops : 0; }
float Tween::Delay() const { return core_ ? core_->delay : 0; }
const void* Tween::target() const { return core_ ? core_->target : nullptr; }

Tween& Tween::SetEase(Ease ease) {
  if (core_) {
    core_->ease = ease == Ease::Unset ? kDefaultEase : ease;
    core_->curve.reset();
  }
  return *this;
}

Tween& Tween::SetEase(Ease ease, float overshootOrAmplitude, float period) {
  if (core_) {
    SetEase(ease);
    core_->easeParams.overshoot = overshootOrAmplitude;
    core_->easeParams.amplitude = overshootOrAmplitude;
    core_->easeParams.period = period;
  }
  return *this;
}

Tween& Tween::SetEase(AnimationCurve curve) {
  if (core_) core_->curve = std::make_shared<AnimationCurve>(std::move(curve));
  return *this;
}

Tween& Tween::SetEase(std::shared_ptr<const AnimationCurve> curve) {
  if (!curve) return SetEase(kDefaultEase);
  if (core_) core_->curve = std::move(curve);
  return *this;
}

Tween& Tween::SetDelay(float seconds) {
  if (core_ && !core_->parent && !core_->moved) {
    core_->delay = seconds > 0 && std::isfinite(seconds) ? seconds : 0;
    core_->delayComplete = false;
  }
  return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
  if (core_ && !core_->parent) {
    core_->loops = loops < 0 ? -1 : std::max(1, loops);
    core_->loopType = type;
  }
  return *this;
}

Tween& Tween::SetRelative(bool relative) {
  if (core_ && !core_->startupDone) core_->relative = relative;
  return *this;
}

Tween& Tween::SetUpdate(bool ignoreTimeScale) {
  if (core_) core_->unscaled = ignoreTimeScale;
  return *this;
}

Tween& Tween::SetUpdate(UpdateType type, bool ignoreTimeScale) {
  if (core_) {
    const bool changed = core_->updateType != type;
    core_->updateType = type;
    core_->unscaled = ignoreTimeScale;
    if (changed && core_->manager) core_->manager->NoteKindChanged(*core_);
  }
  return *this;
}

Tween& Tween::SetAutoKill(bool autoKill) {
  if (core_) core_->autoKill = autoKill;
  return *this;
}

Tween& Tween::SetTarget(const void* target) {
  if (core_) core_->target = target;
  return *this;
}

Tween& Tween::SetLink(const Object& owner) { return SetLink(owner.life()); }

Tween& Tween::SetLink(LifeHold life) {
  if (core_) {
    core_->linked = life != nullptr;
    core_->life = std::move(life);
  }
  return *this;
}

Tween& Tween::OnStart(TweenCallback callback) {
  if (IsActive()) core_->SetCallback(detail::kOnStart, &detail::TweenCallbacks::onStart, std::move(callback));
  return *this;
}
Tween& Tween::OnUpdate(TweenCallback callback) {
  if (IsActive()) core_->SetCallback(detail::kOnUpdate, &detail::TweenCallbacks::onUpdate, std::move(callback));
  return *this;
}
Tween& Tween::OnStepComplete(TweenCallback callback) {
  if (IsActive()) core_->SetCallback(detail::kOnStepComplete, &detail::TweenCallbacks::onStepComplete, std::move(callback));
  return *this;
}
Tween& Tween::OnComplete(TweenCallback callback) {
  if (IsActive()) core_->SetCallback(detail::kOnComplete, &detail::TweenCallbacks::onComplete, std::move(callback));
  return *this;
}
Tween& Tween::OnKill(TweenCallback callback) {
  if (IsActive()) core_->SetCallback(detail::kOnKill, &detail::TweenCallbacks::onKill, std::move(callback));
  return *this;
}

void Tween::Kill(bool complete) {
  if (!IsActive() || core_->parent) return;
  auto keep = core_;  // the callbacks may drop the last other handle
  if (keep->LinkDead()) {
    detail::KillQuietly(*keep);
    return;
  }
  if (complete && !keep->Endless() && !keep->complete) {
    keep->delayComplete = true;
    detail::MoveTo(*keep, keep->FullDuration(), false);
  }
  detail::KillLoud(*keep);
}

void Tween::Complete() {
  if (!IsActive() || core_->parent || core_->Endless() || core_->complete) return;
  auto keep = core_;
  keep->delayComplete = true;
  detail::MoveTo(*keep, keep->FullDuration(), false);
}

void Tween::Pause() {
  if (IsActive()) core_->playing = false;
}

void Tween::Play() {
  if (IsActive()) core_->playing = true;
}

void Tween::TogglePause() {
  if (IsActive()) core_->playing = !core_->playing;
}

void Tween::Restart(bool includeDelay) {
  if (!IsActive() || core_->parent) return;
  auto keep = core_;
  if (!detail::Rewind(*keep)) return;
  keep->playing = true;
  if (includeDelay) {
    keep->elapsedDelay = 0;
    keep->delayComplete = keep->delay <= 0;
  }
}

void Tween::Goto(float position, bool andPlay) {
  if (!IsActive() || core_->parent) return;
  auto keep = core_;
  keep->delayComplete = true;
  keep->elapsedDelay = keep->delay;
  if (!detail::MoveTo(*keep, position, false)) return;
  keep->playing = andPlay && !keep->complete;
}

// --- Sequence ---

namespace {

detail::SequenceCore* AsSequence(const std::shared_ptr<TweenCore>& core) {
  return core && core->active && core->isSequence() ? static_cast<detail::SequenceCore*>(core.get()) : nullptr;
}

// Whether t may join a sequence; logs why not.
bool Adoptable(detail::SequenceCore& seq, const Tween& t) {
  auto& c = t.core();
  if (!c || !c->active) return false;
  if (c.get() == &seq) {
    LogWarning("a sequence cannot contain itself");
    return false;
  }
  if (c->parent || c->moved) {
    LogWarning("a tween that is already in a sequence or has started cannot be added to a sequence");
    return false;
  }
  for (auto* p = seq.parent; p; p = p->parent)
    if (p == c.get()) {
      LogWarning("a sequence cannot contain a sequence it is inside");
      return false;
    }
  return true;
}

void Adopt(detail::SequenceCore& seq, const std::shared_ptr<TweenCore>& c, float at) {
  if (c->Endless()) c->loops = 1;
  at += c->delay;
  c->delay = 0;
  c->elapsedDelay = 0;
  c->delayComplete = true;
  c->autoKill = false;
  c->parent = &seq;
  detail::MarkDirty(*c);
  float full = c->FullDuration();
  seq.entries.push_back({c, nullptr, at, at + full});
  seq.lastInsertTime = at;
  seq.duration = std::max(seq.duration, at + full);
}

void Shift(detail::SequenceCore& seq, float by) {
  for (auto& e : seq.entries) {
    e.start += by;
    e.end += by;
  }
  seq.duration += by;
}

bool Editable(detail::SequenceCore* seq) {
  if (!seq) return false;
  if (seq->moved) {
    LogWarning("a sequence cannot be changed once it has started");
    return false;
  }
  return true;
}

}  // namespace

Sequence& Sequence::Append(const Tween& t) {
  auto* seq = AsSequence(core_);
  if (Editable(seq) && Adoptable(*seq, t)) Adopt(*seq, t.core(), seq->duration);
  return *this;
}

Sequence& Sequence::Prepend(const Tween& t) {
  auto* seq = AsSequence(core_);
  if (!Editable(seq) || !Adoptable(*seq, t)) return *this;
  auto& c = t.core();
  if (c->Endless()) c->loops = 1;
  Shift(*seq, c->delay + c->FullDuration());
  Adopt(*seq, c, 0);
  // Keep the new entry first so it runs before the tweens it precedes.
  std::rotate(seq->entries.begin(), seq->entries.end() - 1, seq->entries.end());
  seq->lastInsertTime = 0;
  return *this;
}

Sequence& Sequence::Join(const Tween& t) {
  auto* seq = AsSequence(core_);
  if (Editable(seq) && Adoptable(*seq, t)) Adopt(*seq, t.core(), seq->lastInsertTime);
  return *this;
}

Sequence& Sequence::Insert(float atPosition, const Tween& t) {
  auto* seq = AsSequence(core_);
  if (Editable(seq) && Adoptable(*seq, t)) Adopt(*seq, t.core(), std::max(0.0f, atPosition));
  return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
  auto* seq = AsSequence(core_);
  if (Editable(seq) && seconds > 0) seq->duration += seconds;
  return *this;
}

Sequence& Sequence::PrependInterval(float seconds) {
  auto* seq = AsSequence(core_);
  if (Editable(seq) && seconds > 0) Shift(*seq, seconds);
  return *this;
}

Sequence& Sequence::AppendCallback(TweenCallback callback) {
  auto* seq = AsSequence(core_);
  if (Editable(seq)) seq->entries.push_back({nullptr, std::move(callback), seq->duration, seq->duration});
  return *this;
}

Sequence& Sequence::PrependCallback(TweenCallback callback) {
  auto* seq = AsSequence(core_);
  if (Editable(seq)) seq->entries.insert(seq->entries.begin(), {nullptr, std::move(callback), 0, 0});
  return *this;
}

Sequence& Sequence::InsertCallback(float atPosition, TweenCallback callback) {
  auto* seq = AsSequence(core_);
  if (!Editable(seq)) return *this;
  atPosition = std::max(0.0f, atPosition);
  seq->entries.push_back({nullptr, std::move(callback), atPosition, atPosition});
  seq->duration = std::max(seq->duration, atPosition);
  return *this;
}

// --- Manager ---

TweenManager::TweenManager(Random& random) : random_(random) {}

TweenManager::~TweenManager() {
  auto all = std::move(tweens_);
  for (auto& t : added_) all.push_back(t);
  added_.clear();
  kinds_.clear();
  // A tween nothing but this list holds goes with it at once: nobody is left
  // to see it stop. The others (held by a handle or a sequence) die quietly
  // first, as before. The cores lie far apart in memory and freeing one
  // reads all of it (the kind's setter and getter, its callbacks if any) and the
  // life record it links to: each core's head and counts are asked for some
  // places ahead, then the rest of it and its life record nearer.
  constexpr size_t kHeadAhead = 16, kBodyAhead = 8;
  constexpr size_t kLine = 64;
  constexpr size_t kCoreLines = (sizeof(TweenCore) + kLine - 1) / kLine;
  const size_t n = all.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + kHeadAhead < n) {
      const char* head = reinterpret_cast<const char*>(all[i + kHeadAhead].get());
      __builtin_prefetch(head - 2 * sizeof(void*));  // the shared counts sit just before
      __builtin_prefetch(head);
    }
    if (i + kBodyAhead < n && all[i + kBodyAhead]) {
      const TweenCore* ahead = all[i + kBodyAhead].get();
      const char* body = reinterpret_cast<const char*>(ahead);
      for (size_t line = 1; line < kCoreLines; ++line) __builtin_prefetch(body + line * kLine);
      if (const char* hot = static_cast<const char*>(ahead->hot)) {
        __builtin_prefetch(hot - kLine);
        __builtin_prefetch(hot);
        __builtin_prefetch(hot + kLine);
      }
      if (ahead->life) __builtin_prefetch(ahead->life.get());
      if (const char* calls = reinterpret_cast<const char*>(ahead->calls.get())) {
        for (size_t at = 0; at < sizeof(detail::TweenCallbacks); at += kLine) __builtin_prefetch(calls + at);
      }
    }
    std::shared_ptr<TweenCore>& t = all[i];
    if (t.use_count() == 1 && !t->isSequence()) {
      t.reset();
      continue;
    }
    t->manager = nullptr;
    t->slot = -1;
    t->listed = 0;
    detail::KillQuietly(*t);
  }
}

void TweenManager::Add(const std::shared_ptr<TweenCore>& core) {
  core->manager = this;
  ++core->listed;
  if (updating_ > 0) {
    added_.push_back(core);
    return;
  }
  core->slot = static_cast<int>(tweens_.size());
  tweens_.push_back(core);
  kinds_.push_back(static_cast<uint8_t>(core->updateType));
}

void TweenManager::NoteRemoved(TweenCore& core) {
  if (core.slot < 0) return;
  kinds_[core.slot] = kGone;
  core.slot = -1;
  ++gone_;
}

void TweenManager::NoteKindChanged(TweenCore& core) {
  if (core.slot >= 0) kinds_[core.slot] = static_cast<uint8_t>(core.updateType);
}

void TweenManager::Update(UpdateType type, float scaledDt, float unscaledDt) {
  ++updating_;
  // Tweens made during the walk wait in added_, and slots are only dropped
  // once the outermost update is over, so every slot walked keeps its tween
  // alive until then.
  // The cores and the lives of their objects are scattered in memory:
  // each is asked for a few tweens ahead, the core first and its life once
  // the core has arrived, so the walk waits on few of them.
  // A move reads the core's first lines and the kind's own part (setter and
  // values, the hot pointer), so those are asked for too.
  constexpr size_t kCoreAhead = 8, kLifeAhead = 4;
  const uint8_t kind = static_cast<uint8_t>(type);
  const size_t n = tweens_.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + kCoreAhead < n && kinds_[i + kCoreAhead] == kind) {
      const char* head = reinterpret_cast<const char*>(tweens_[i + kCoreAhead].get());
      __builtin_prefetch(head);
      __builtin_prefetch(head + 64);
      __builtin_prefetch(head + 128);
    }
    if (i + kLifeAhead < n && kinds_[i + kLifeAhead] == kind) {
      const TweenCore* ahead = tweens_[i + kLifeAhead].get();
      if (ObjectLife* life = ahead->life.get()) __builtin_prefetch(life);
      if (const char* hot = static_cast<const char*>(ahead->hot)) {
        __builtin_prefetch(hot);
        __builtin_prefetch(hot + 64);
      }
    }
    if (kinds_[i] != kind) continue;
    TweenCore* c = tweens_[i].get();
    if (!c->active || c->parent) continue;
    if (c->LinkDead()) {
      detail::KillQuietly(*c);
      continue;
    }
    if (!c->playing || c->complete) continue;
    float dt = c->unscaled ? unscaledDt : scaledDt;
    if (!(dt >= 0)) dt = 0;
    detail::Advance(*c, dt);
  }
  --updating_;
  if (updating_ == 0) Sweep();
}

namespace {
struct SweptTweens {};
}  // namespace

void TweenManager::Sweep() {
  if (gone_ > 0 && gone_ * 2 >= tweens_.size()) {
    // The cores let go of are dropped after the list is whole again: what
    // their destructors do may reach the manager.
    ScratchList<std::shared_ptr<TweenCore>, SweptTweens> swept;
    size_t j = 0;
    for (size_t i = 0; i < tweens_.size(); ++i) {
      if (kinds_[i] == kGone) {
        --tweens_[i]->listed;
        swept->push_back(std::move(tweens_[i]));
        continue;
      }
      if (i != j) {
        tweens_[j] = std::move(tweens_[i]);
        kinds_[j] = kinds_[i];
        tweens_[j]->slot = static_cast<int>(j);
      }
      ++j;
    }
    tweens_.resize(j);
    kinds_.resize(j);
    gone_ = 0;
  }
  for (size_t i = 0; i < added_.size(); ++i) {
    auto& t = added_[i];
    if (!t->active || t->parent) {
      --t->listed;
      continue;
    }
    t->slot = static_cast<int>(tweens_.size());
    tweens_.push_back(t);
    kinds_.push_back(static_cast<uint8_t>(t->updateType));
  }
  added_.clear();
}

// Calls f on the tweens of a target that are there when the call begins,
// each checked when its turn comes (an earlier call may have killed it).
// Tweens made meanwhile go after the counts taken, and no slot is dropped
// before the outermost update ends, so walking by index sees the same tweens
// a copy of the lists would.
template <class F>
int TweenManager::ForTarget(const void* target, F&& f) {
  int count = 0;
  auto visit = [&](const std::shared_ptr<TweenCore>& core) {
    if (!core->active || core->parent || (target && core->target != target)) return;
    Tween handle(core);
    f(handle);
    ++count;
  };
  const size_t n = tweens_.size(), m = added_.size();
  for (size_t i = 0; i < n; ++i)
    if (kinds_[i] != kGone) visit(tweens_[i]);
  for (size_t i = 0; i < m; ++i) visit(added_[i]);
  return count;
}

int TweenManager::KillTweensOf(const void* target, bool complete) {
  if (!target) return 0;
  return ForTarget(target, [complete](Tween& t) { t.Kill(complete); });
}

int TweenManager::CompleteTweensOf(const void* target) {
  if (!target) return 0;
  return ForTarget(target, [](Tween& t) { t.Complete(); });
}

int TweenManager::KillAll(bool complete) {
  return ForTarget(nullptr, [complete](Tween& t) { t.Kill(complete); });
}

// Gone slots are passed over: a core made again in its own storage may
// still sit in the slot it left beside the one it has now.
int TweenManager::ActiveCount() const {
  int count = 0;
  for (size_t i = 0; i < tweens_.size(); ++i) count += kinds_[i] != kGone && tweens_[i]->active && !tweens_[i]->parent;
  for (auto& t : added_) count += t->active && !t->parent;
  return count;
}

int TweenManager::PlayingCount() const {
  int count = 0;
  auto playing = [](const std::shared_ptr<TweenCore>& t) {
    return t->active && !t->parent && t->playing && !t->complete;
  };
  for (size_t i = 0; i < tweens_.size(); ++i) count += kinds_[i] != kGone && playing(tweens_[i]);
  for (auto& t : added_) count += playing(t);
  return count;
}

bool TweenManager::IsTweening(const void* target) const {
  if (!target) return false;
  for (size_t i = 0; i < tweens_.size(); ++i) {
    auto& t = tweens_[i];
    if (kinds_[i] != kGone && t->active && !t->parent && t->target == target && t->playing && !t->complete)
      return true;
  }
  for (auto& t : added_)
    if (t->active && !t->parent && t->target == target && t->playing && !t->complete) return true;
  return false;
}

// --- Making tweens ---

namespace tweens {

namespace {

Tween Register(std::shared_ptr<TweenCore> core, float duration) {
  core->duration = duration > 0 && std::isfinite(duration) ? duration : 0;
  Manager().Add(core);
  return Tween(std::move(core));
}

template <class T>
Tween MakeValue(TweenGetter<T> getter, TweenSetter<T> setter, T endValue, float duration) {
  auto core = std::allocate_shared<detail::ValueCore<T>>(detail::FreeListAllocator<detail::ValueCore<T>>());
  core->getter = std::move(getter);
  core->setter = std::move(setter);
  core->endValue = endValue;
  return Register(std::move(core), duration);
}

// The storage of reuse's tween, made a fresh value tween of T, when it is
// dead, exactly a ValueCore<T> (not a fade or material tween built on one)
// and held by nothing but reuse and manager lists; null otherwise.
template <class T>
std::shared_ptr<detail::ValueCore<T>> Reclaim(Tween& reuse) {
  const std::shared_ptr<TweenCore>& old = reuse.core();
  if (!old || old->active || old->parent) return nullptr;
  if (old.use_count() != 1 + old->listed) return nullptr;
  const TweenCore& oldCore = *old;
  if (typeid(oldCore) != typeid(detail::ValueCore<T>)) return nullptr;
  if (Manager().updating()) return nullptr;
  auto core = std::static_pointer_cast<detail::ValueCore<T>>(old);
  // A new core of the same type in the same place: every field starts as in
  // a core just made, and the manager's count of its lists carries over.
  const int listed = core->listed;
  detail::ValueCore<T>* p = core.get();
  p->~ValueCore<T>();
  ::new (static_cast<void*>(p)) detail::ValueCore<T>();
  p->listed = listed;
  return core;
}

template <class T>
Tween MakeValue(Tween& reuse, TweenGetter<T> getter, TweenSetter<T> setter, T endValue, float duration) {
  auto core = Reclaim<T>(reuse);
  if (!core) {
    reuse = MakeValue<T>(std::move(getter), std::move(setter), endValue, duration);
    return reuse;
  }
  core->getter = std::move(getter);
  core->setter = std::move(setter);
  core->endValue = endValue;
  reuse = Register(std::move(core), duration);
  return reuse;
}

Tween OnTransform(Tween t, Transform& tr) {
  t.SetTarget(&tr).SetLink(tr.gameObject());
  return t;
}

Tween OnMaterial(Tween t, Material& m) {
  t.SetTarget(&m).SetLink(m);
  return t;
}

// Shake legs: see the choices in tween.h.
Tween MakeShake(TweenGetter<Vector3> getter, TweenSetter<Vector3> setter, float duration,
                Vector3 strength, bool vectorBased, int vibrato, float randomness, bool snapping, bool fadeOut,
                bool ignoreZ) {
  auto core = std::allocate_shared<detail::LegsCore>(detail::FreeListAllocator<detail::LegsCore>());
  core->getter = std::move(getter);
  core->setter = std::move(setter);
  core->snapping = snapping;
  if (!(duration > 0) || !std::isfinite(duration)) duration = 0;
  randomness = std::clamp(std::isfinite(randomness) ? randomness : 0.0f, 0.0f, 180.0f);
  int count = static_cast<int>(static_cast<float>(std::max(0, vibrato)) * duration);
  if (count < 2) count = 2;
  core->legs.resize(count);
  float sum = 0;
  for (int i = 0; i < count; ++i) {
    core->legs[i] = fadeOut ? static_cast<float>(i + 1) : 1.0f;
    sum += core->legs[i];
  }
  for (auto& l : core->legs) l = l / sum * duration;
  core->total = duration;

  Random& rnd = Manager().random();
  float angle = rnd.Range(0.0f, 360.0f);
  const float magnitude = vectorBased ? 1.0f : strength.x;
  core->offsets.resize(count);
  for (int i = 0; i < count; ++i) {
    if (i == count - 1) {
      core->offsets[i] = Vector3::zero();
      break;
    }
    if (i > 0) angle = angle - 180 + rnd.Range(-randomness, randomness);
    float rad = angle * mathf::Deg2Rad;
    Vector3 dir{std::cos(rad), std::sin(rad), 0};
    if (!ignoreZ) dir = Quaternion::AngleAxis(rnd.Range(-randomness, randomness), Vector3::up()) * dir;
    float fade = fadeOut ? 1.0f - static_cast<float>(i) / static_cast<float>(count - 1) : 1.0f;
    Vector3 offset = vectorBased ? Vector3::Scale(dir, strength) : dir * magnitude;
    core->offsets[i] = offset * fade;
  }
  return Register(std::move(core), duration);
}

}  // namespace

TweenManager& Manager() { return Engine::Get().tweens(); }

Tween To(TweenGetter<float> g, TweenSetter<float> s, float end, float duration) {
  return MakeValue<float>(std::move(g), std::move(s), end, duration);
}
Tween ToInt(TweenGetter<int> g, TweenSetter<int> s, int end, float duration) {
  return MakeValue<int>(std::move(g), std::move(s), end, duration);
}
Tween To(TweenGetter<Vector2> g, TweenSetter<Vector2> s, Vector2 end, float duration) {
  return MakeValue<Vector2>(std::move(g), std::move(s), end, duration);
}
Tween To(TweenGetter<Vector3> g, TweenSetter<Vector3> s, Vector3 end, float duration) {
  return MakeValue<Vector3>(std::move(g), std::move(s), end, duration);
}
Tween To(TweenGetter<Vector4> g, TweenSetter<Vector4> s, Vector4 end, float duration) {
  return MakeValue<Vector4>(std::move(g), std::move(s), end, duration);
}
Tween To(TweenGetter<Color> g, TweenSetter<Color> s, Color end, float duration) {
  return MakeValue<Color>(std::move(g), std::move(s), end, duration);
}

Tween Float(float from, float to, float duration, TweenSetter<float> onValue) {
  return MakeValue<float>([from] { return from; }, std::move(onValue), to, duration);
}

Tween To(Tween& reuse, TweenGetter<float> g, TweenSetter<float> s, float end, float duration) {
  return MakeValue<float>(reuse, std::move(g), std::move(s), end, duration);
}
Tween To(Tween& reuse, TweenGetter<Vector2> g, TweenSetter<Vector2> s, Vector2 end, float duration) {
  return MakeValue<Vector2>(reuse, std::move(g), std::move(s), end, duration);
}
Tween Float(Tween& reuse, float from, float to, float duration, TweenSetter<float> onValue) {
  return MakeValue<float>(reuse, [from] { return from; }, std::move(onValue), to, duration);
}

Tween Fade(TweenGetter<Color> getter, TweenSetter<Color> setter, float endAlpha, float duration) {
  // The alpha's getter and setter read the colour's through the core that
  // holds them, so they capture one pointer.
  struct FadeCore : detail::ValueCore<float> {
    void Release() override {
      ValueCore<float>::Release();
      colorGetter = nullptr;
      colorSetter = nullptr;
    }
    TweenGetter<Color> colorGetter;
    TweenSetter<Color> colorSetter;
  };
  auto core = std::allocate_shared<FadeCore>(detail::FreeListAllocator<FadeCore>());
  FadeCore* f = core.get();
  f->colorGetter = std::move(getter);
  f->colorSetter = std::move(setter);
  f->getter = [f] { return f->colorGetter ? f->colorGetter().a : 0.0f; };
  f->setter = [f](float a) {
    if (!f->colorSetter) return;
    Color c = f->colorGetter ? f->colorGetter() : Color::white();
    c.a = a;
    f->colorSetter(c);
  };
  f->endValue = endAlpha;
  return Register(std::move(core), duration);
}

Tween DelayedCall(float delay, TweenCallback callback, bool ignoreTimeScale) {
  Tween t = Register(std::allocate_shared<detail::EmptyCore>(detail::FreeListAllocator<detail::EmptyCore>()), 0);
  t.SetDelay(delay).SetUpdate(ignoreTimeScale).OnComplete(std::move(callback));
  return t;
}

Sequence NewSequence() {
  auto core = std::allocate_shared<detail::SequenceCore>(detail::FreeListAllocator<detail::SequenceCore>());
  core->manager = nullptr;
  Manager().Add(core);
  return Sequence(std::move(core));
}

Tween Shake(TweenGetter<Vector3> getter, TweenSetter<Vector3> setter, float duration, float strength,
            int vibrato, float randomness, bool snapping, bool fadeOut, bool ignoreZ) {
  return MakeShake(std::move(getter), std::move(setter), duration, {strength, strength, strength}, false, vibrato,
                   randomness, snapping, fadeOut, ignoreZ);
}

Tween Shake(TweenGetter<Vector3> getter, TweenSetter<Vector3> setter, float duration, Vector3 strength,
            int vibrato, float randomness, bool snapping, bool fadeOut, bool ignoreZ) {
  return MakeShake(std::move(getter), std::move(setter), duration, strength, true, vibrato, randomness, snapping,
                   fadeOut, ignoreZ);
}

Tween Punch(TweenGetter<Vector3> getter, TweenSetter<Vector3> setter, Vector3 punch, float duration,
            int vibrato, float elasticity, bool snapping) {
  auto core = std::allocate_shared<detail::LegsCore>(detail::FreeListAllocator<detail::LegsCore>());
  core->getter = std::move(getter);
  core->setter = std::move(setter);
  core->snapping = snapping;
  if (!(duration > 0) || !std::isfinite(duration)) duration = 0;
  elasticity = std::clamp(std::isfinite(elasticity) ? elasticity : 1.0f, 0.0f, 1.0f);
  int count = static_cast<int>(static_cast<float>(std::max(0, vibrato)) * duration);
  if (count < 2) count = 2;
  core->legs.resize(count);
  float sum = 0;
  for (int i = 0; i < count; ++i) {
    core->legs[i] = static_cast<float>(i + 1);
    sum += core->legs[i];
  }
  for (auto& l : core->legs) l = l / sum * duration;
  core->total = duration;
  core->offsets.resize(count);
  for (int i = 0; i < count; ++i) {
    if (i == count - 1) {
      core->offsets[i] = Vector3::zero();
      break;
    }
    float fade = 1.0f - static_cast<float>(i) / static_cast<float>(count - 1);
    core->offsets[i] = (i % 2 == 0 ? punch : -punch * elasticity) * fade;
  }
  return Register(std::move(core), duration);
}

// --- Transform shortcuts ---

Tween Move(Transform& t, Vector3 to, float duration, bool snapping) {
  Tween tw = To([&t] { return t.position(); }, [&t](Vector3 v) { t.SetPosition(v); }, to, duration);
  tw.core()->snapping = snapping;
  return OnTransform(tw, t);
}

namespace {
Tween Axis(Transform& t, int axis, bool local, float to, float duration, bool snapping) {
  auto get = [&t, axis, local] {
    Vector3 p = local ? t.localPosition() : t.position();
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
  };
  auto set = [&t, axis, local](float v) {
    Vector3 p = local ? t.localPosition() : t.position();
    (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = v;
    if (local)
      t.SetLocalPosition(p);
    else
      t.SetPosition(p);
  };
  Tween tw = To(get, set, to, duration);
  tw.core()->snapping = snapping;
  return OnTransform(tw, t);
}

Tween ScaleAxis(Transform& t, int axis, float to, float duration) {
  auto get = [&t, axis] {
    Vector3 s = t.localScale();
    return axis == 0 ? s.x : axis == 1 ? s.y : s.z;
  };
  auto set = [&t, axis](float v) {
    Vector3 s = t.localScale();
    (axis == 0 ? s.x : axis == 1 ? s.y : s.z) = v;
    t.SetLocalScale(s);
  };
  return OnTransform(To(get, set, to, duration), t);
}

Tween Euler(Transform& t, bool local, Vector3 to, float duration, RotateMode mode) {
  auto core = std::allocate_shared<detail::EulerCore>(detail::FreeListAllocator<detail::EulerCore>());
  if (local) {
    core->getter = [&t] { return t.localRotation(); };
    core->setter = [&t](Quaternion q) { t.SetLocalRotation(q); };
  } else {
    core->getter = [&t] { return t.rotation(); };
    core->setter = [&t](Quaternion q) { t.SetRotation(q); };
  }
  core->endValue = to;
  core->mode = mode;
  return OnTransform(Register(std::move(core), duration), t);
}

Tween Quat(Transform& t, bool local, Quaternion to, float duration) {
  auto core = std::allocate_shared<detail::QuaternionCore>(detail::FreeListAllocator<detail::QuaternionCore>());
  if (local) {
    core->getter = [&t] { return t.localRotation(); };
    core->setter = [&t](Quaternion q) { t.SetLocalRotation(q); };
  } else {
    core->getter = [&t] { return t.rotation(); };
    core->setter = [&t](Quaternion q) { t.SetRotation(q); };
  }
  core->endValue = to;
  return OnTransform(Register(std::move(core), duration), t);
}

TweenGetter<Vector3> LocalEulerGetter(Transform& t) {
  return [&t] { return t.localEulerAngles(); };
}
TweenSetter<Vector3> LocalEulerSetter(Transform& t) {
  return [&t](Vector3 e) { t.SetLocalEulerAngles(e); };
}
TweenGetter<Vector3> LocalPosGetter(Transform& t) {
  return [&t] { return t.localPosition(); };
}
TweenSetter<Vector3> LocalPosSetter(Transform& t) {
  return [&t](Vector3 p) { t.SetLocalPosition(p); };
}
TweenGetter<Vector3> LocalScaleGetter(Transform& t) {
  return [&t] { return t.localScale(); };
}
TweenSetter<Vector3> LocalScaleSetter(Transform& t) {
  return [&t](Vector3 s) { t.SetLocalScale(s); };
}
}  // namespace

Tween MoveX(Transform& t, float to, float d, bool snapping) { return Axis(t, 0, false, to, d, snapping); }
Tween MoveY(Transform& t, float to, float d, bool snapping) { return Axis(t, 1, false, to, d, snapping); }
Tween MoveZ(Transform& t, float to, float d, bool snapping) { return Axis(t, 2, false, to, d, snapping); }

Tween LocalMove(Transform& t, Vector3 to, float duration, bool snapping) {
  Tween tw = To(LocalPosGetter(t), LocalPosSetter(t), to, duration);
  tw.core()->snapping = snapping;
  return OnTransform(tw, t);
}
Tween LocalMoveX(Transform& t, float to, float d, bool snapping) { return Axis(t, 0, true, to, d, snapping); }
Tween LocalMoveY(Transform& t, float to, float d, bool snapping) { return Axis(t, 1, true, to, d, snapping); }
Tween LocalMoveZ(Transform& t, float to, float d, bool snapping) { return Axis(t, 2, true, to, d, snapping); }

Tween Rotate(Transform& t, Vector3 to, float d, RotateMode mode) { return Euler(t, false, to, d, mode); }
Tween LocalRotate(Transform& t, Vector3 to, float d, RotateMode mode) { return Euler(t, true, to, d, mode); }
Tween RotateQuaternion(Transform& t, Quaternion to, float d) { return Quat(t, false, to, d); }
Tween LocalRotateQuaternion(Transform& t, Quaternion to, float d) { return Quat(t, true, to, d); }

Tween Scale(Transform& t, Vector3 to, float duration) {
  return OnTransform(To(LocalScaleGetter(t), LocalScaleSetter(t), to, duration), t);
}
Tween Scale(Transform& t, float uniform, float duration) { return Scale(t, Vector3{uniform, uniform, uniform}, duration); }
Tween ScaleX(Transform& t, float to, float d) { return ScaleAxis(t, 0, to, d); }
Tween ScaleY(Transform& t, float to, float d) { return ScaleAxis(t, 1, to, d); }
Tween ScaleZ(Transform& t, float to, float d) { return ScaleAxis(t, 2, to, d); }

Tween ShakePosition(Transform& t, float duration, float strength, int vibrato, float randomness, bool snapping,
                    bool fadeOut, bool ignoreZ) {
  return OnTransform(
      Shake(LocalPosGetter(t), LocalPosSetter(t), duration, strength, vibrato, randomness, snapping, fadeOut, ignoreZ),
      t);
}
Tween ShakePosition(Transform& t, float duration, Vector3 strength, int vibrato, float randomness, bool snapping,
                    bool fadeOut, bool ignoreZ) {
  return OnTransform(
      Shake(LocalPosGetter(t), LocalPosSetter(t), duration, strength, vibrato, randomness, snapping, fadeOut, ignoreZ),
      t);
}
Tween ShakeRotation(Transform& t, float duration, float strength, int vibrato, float randomness, bool fadeOut) {
  return OnTransform(
      Shake(LocalEulerGetter(t), LocalEulerSetter(t), duration, strength, vibrato, randomness, false, fadeOut), t);
}
Tween ShakeRotation(Transform& t, float duration, Vector3 strength, int vibrato, float randomness, bool fadeOut) {
  return OnTransform(
      Shake(LocalEulerGetter(t), LocalEulerSetter(t), duration, strength, vibrato, randomness, false, fadeOut), t);
}
Tween ShakeScale(Transform& t, float duration, float strength, int vibrato, float randomness, bool fadeOut) {
  return OnTransform(
      Shake(LocalScaleGetter(t), LocalScaleSetter(t), duration, strength, vibrato, randomness, false, fadeOut), t);
}
Tween ShakeScale(Transform& t, float duration, Vector3 strength, int vibrato, float randomness, bool fadeOut) {
  return OnTransform(
      Shake(LocalScaleGetter(t), LocalScaleSetter(t), duration, strength, vibrato, randomness, false, fadeOut), t);
}
Tween PunchPosition(Transform& t, Vector3 punch, float duration, int vibrato, float elasticity, bool snapping) {
  return OnTransform(Punch(LocalPosGetter(t), LocalPosSetter(t), punch, duration, vibrato, elasticity, snapping), t);
}
Tween PunchRotation(Transform& t, Vector3 punch, float duration, int vibrato, float elasticity) {
  return OnTransform(Punch(LocalEulerGetter(t), LocalEulerSetter(t), punch, duration, vibrato, elasticity), t);
}
Tween PunchScale(Transform& t, Vector3 punch, float duration, int vibrato, float elasticity) {
  return OnTransform(Punch(LocalScaleGetter(t), LocalScaleSetter(t), punch, duration, vibrato, elasticity), t);
}

// --- Material shortcuts ---

namespace {
// A tween of a named material value; the name is kept once, in the core,
// and the getter and setter reach it through the core.
template <class T, class Get, class Set>
Tween MaterialValue(Material& m, std::string property, T to, float duration, Get get, Set set) {
  struct MaterialCore : detail::ValueCore<T> {
    std::string property;
  };
  auto core = std::allocate_shared<MaterialCore>(detail::FreeListAllocator<MaterialCore>());
  MaterialCore* c = core.get();
  c->property = std::move(property);
  c->getter = [c, &m, get] { return get(m, c->property); };
  c->setter = [c, &m, set](T v) { set(m, c->property, v); };
  c->endValue = to;
  return OnMaterial(Register(std::move(core), duration), m);
}
}  // namespace

Tween MaterialFloat(Material& m, std::string property, float to, float duration) {
  return MaterialValue<float>(
      m, std::move(property), to, duration, [](Material& mat, const std::string& n) { return mat.GetFloat(n); },
      [](Material& mat, const std::string& n, float v) { mat.SetFloat(n, v); });
}

Tween MaterialVector(Material& m, std::string property, Vector4 to, float duration) {
  return MaterialValue<Vector4>(
      m, std::move(property), to, duration, [](Material& mat, const std::string& n) { return mat.GetVector(n); },
      [](Material& mat, const std::string& n, Vector4 v) { mat.SetVector(n, v); });
}

Tween MaterialColor(Material& m, std::string property, Color to, float duration) {
  return MaterialValue<Color>(
      m, std::move(property), to, duration, [](Material& mat, const std::string& n) { return mat.GetColor(n); },
      [](Material& mat, const std::string& n, Color v) { mat.SetColor(n, v); });
}

Tween MaterialFade(Material& m, std::string property, float alpha, float duration) {
  // The name is moved into the first capture and read by both calls.
  struct Name {
    std::string value;
  };
  auto name = std::allocate_shared<Name>(detail::FreeListAllocator<Name>(), Name{std::move(property)});
  return OnMaterial(Fade([&m, name] { return m.GetColor(name->value); },
                         [&m, name](Color c) { m.SetColor(name->value, c); }, alpha, duration),
                    m);
}

int KillTweensOf(const void* target, bool complete) { return Manager().KillTweensOf(target, complete); }
int KillTweensOf(const Transform& t, bool complete) { return Manager().KillTweensOf(&t, complete); }
int CompleteTweensOf(const void* target) { return Manager().CompleteTweensOf(target); }

}  // namespace tweens
}  // namespace engine
