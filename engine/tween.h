#pragma once
// Tweens: a value animated over a duration with an ease, and sequences of
// tweens on one timeline. The engine's TweenManager runs them; the functions
// in engine::tweens make them.
//
//   Tween t = tweens::LocalMove(transform, {0, 2, 0}, 0.5f).SetEase(Ease::OutBack).OnComplete([] { ... });
//   Sequence s = tweens::NewSequence();
//   s.Append(tweens::Scale(root, 1.2f, 0.05f)).Append(tweens::Scale(root, 1.f, 0.05f)).SetLoops(2);
//
// Semantics
// - A tween is made playing and does nothing until the manager's next update
//   of its kind. The update that follows (normal: after the components'
//   Update; late: after LateUpdate; fixed: in each fixed step, before
//   physics) advances it by that frame's time, so a tween made in Update is
//   advanced in the same frame. A tween made while the manager is updating
//   (in a callback or a setter) first moves in the next update of its kind.
// - Settings (ease, delay, loops, relative, update kind, target, callbacks)
//   may be changed until the tween first moves. A tween put into a sequence
//   belongs to the sequence from then on: only the sequence is controlled.
// - Start values are read from the getter when the delay is over, at the
//   tween's first move (for a tween in a sequence: when the sequence first
//   reaches it). Relative tweens take the end value as a change from there.
// - Delay happens once, before the first loop; it is not repeated by loops.
//   Restart(true) waits for it again.
// - Loops: 1 plays once, n plays n times, -1 forever. Restart starts each loop
//   from the start value; Yoyo plays every second loop backwards (the same
//   eased path traced back); Incremental starts
//   each loop where the last one ended. An update that passes several loop
//   ends reports OnStepComplete once for each.
// - Scaled tweens run on the game's frame time (so they stop while the time
//   scale is 0 or the game is paused); unscaled ones (SetUpdate(true)) on the
//   real frame time. Fixed tweens move by the fixed step (divided by the time
//   scale when unscaled).
// - Callbacks: OnStart the first time the tween moves, after its delay;
//   OnUpdate after each move that changed the value; OnStepComplete at the
//   end of each loop; OnComplete when the last loop ends (never for endless
//   loops); OnKill when the tween dies for any reason except a destroyed
//   target. A finished tween is killed right after OnComplete unless
//   SetAutoKill(false) keeps it (then Restart or Goto may replay it).
// - Kill() stops a tween where it is (OnKill, no OnComplete);
//   Kill(true) first jumps to the end and reports OnComplete. Complete() jumps
//   to the end (OnStepComplete, OnComplete) and, with auto-kill, kills. A
//   tween with endless loops cannot be completed: Complete() does nothing
//   there, Kill(true) only kills.
// - A tween tied to an engine object (every transform and material shortcut
//   ties to its object; SetLink for others) dies quietly once that object is
//   destroyed: no setter call and no callback, not even OnKill. A sequence
//   dies the same way once every tween inside it has (so its callbacks do not
//   touch what is gone).
// - Making, killing or completing tweens from inside callbacks and setters is
//   safe, also for the tween whose callback runs.
//
// Choices where tween libraries differ; this is what ours does:
// - The default ease is OutQuad (kDefaultEase); Unset also means OutQuad.
// - Elastic: amplitude 1, period 0.3 (0.45 for InOut); Back: overshoot
//   1.70158. SetEase(ease, overshootOrAmplitude, period) changes them.
// - An animation-curve ease reads the curve at the elapsed fraction (0..1);
//   the curve's value is the fraction of the change, not clamped.
// - A tween with duration 0 reaches its end at its first move (after any
//   delay).
// - Shakes: the duration is cut into max(2, int(vibrato × duration)) legs.
//   Each leg moves from where the last one ended to a new offset from the
//   start value and the last leg returns to the start value, so a finished
//   shake leaves the value where it began. Leg i's direction is the previous
//   direction turned by 180° plus a random angle in ±randomness degrees (the
//   first direction is random), in the xy plane; for a 3D shake (ignoreZ
//   false) it is also turned about the y axis by a random angle in
//   ±randomness. With a float strength every offset has that length; with a
//   vector strength each axis of the unit direction is scaled by the
//   strength's axis. With fade-out the offsets shrink linearly to 0 over the
//   legs and the legs get longer toward the end (leg i lasts in proportion to
//   i + 1); without it all legs are equally long and keep the full strength.
//   Every leg is eased by the tween's ease (OutQuad by default). Snapping
//   rounds each written component to a whole number. Random draws come from
//   the engine's seeded generator, so headless runs repeat.
// - Punches: max(2, int(vibrato × duration)) legs, lengths growing as with
//   a fading shake: the first leg goes to the punch offset, then the offsets
//   alternate between -punch × elasticity and +punch, shrinking linearly to
//   0, and the last leg returns to the start value.
// - Transform position shakes with a float strength are 3D (they may move in
//   z when randomness is not 0); pass ignoreZ to keep them in the plane.
// - Rotation tweens by Euler angles with RotateMode::Fast turn each axis the
//   short way (changes wrapped into [-180, 180]); FastBeyond360 turns by the
//   angles as given, and so does every relative rotation. Quaternion rotation tweens slerp, with the eased
//   fraction clamped to [0, 1].
// - Infinite loops inside a sequence count as one loop.
// - A sequence's own ease (which maps its timeline) is Linear unless set.
// - A frame that lands on a loop's end (within 10 µs) shows the next loop's
//   start; the last loop's end shows the end value. So a restarting tween of
//   0.5 s seen every 0.25 s reads start, middle, start, middle, ..., end.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation_curve.h"
#include "engine/ease.h"
#include "engine/inline_function.h"
#include "engine/math.h"
#include "engine/object.h"

namespace engine {

class Transform;
class Material;
class Random;
class TweenManager;

enum class LoopType : int { Restart = 0, Yoyo = 1, Incremental = 2 };
enum class UpdateType : int { Normal = 0, Late = 1, Fixed = 2 };
enum class RotateMode : int { Fast = 0, FastBeyond360 = 1 };

namespace detail {
struct TweenCore;
}

// What tweens read and write their values through, and their callbacks:
// kept in place (see inline_function.h), so a tween made with small captures
// allocates nothing.
template <class T>
using TweenGetter = InlineFunction<T()>;
template <class T>
using TweenSetter = InlineFunction<void(T)>;
using TweenCallback = InlineFunction<void()>;

// A handle to a tween or a sequence. Copies name the same tween. An empty
// handle, or one whose tween was killed, reads as inactive and ignores every
// call.
class Tween {
 public:
  Tween() = default;
  explicit Tween(std::shared_ptr<detail::TweenCore> core) : core_(std::move(core)) {}

  // Not killed (a finished tween kept by SetAutoKill(false) stays active).
  bool IsActive() const;
  // Active, not paused and not finished.
  bool IsPlaying() const;
  bool IsComplete() const;
  bool IsBackwards() const;  // in a backward (yoyo) loop
  explicit operator bool() const { return IsActive(); }
  bool operator==(const Tween& other) const { return core_ == other.core_; }

  // Length of one loop, or of all loops (-1 for endless loops); no delay.
  float Duration(bool includeLoops = true) const;
  // Time played inside the current loop, or since the start over all loops.
  float Elapsed(bool includeLoops = true) const;
  float ElapsedPercentage(bool includeLoops = true) const;
  int CompletedLoops() const;
  int Loops() const;
  float Delay() const;
  const void* target() const;

  // --- Settings (chainable) ---
  Tween& SetEase(Ease ease);
  Tween& SetEase(Ease ease, float overshootOrAmplitude, float period = 0);
  Tween& SetEase(AnimationCurve curve);
  // A curve the caller keeps; shared, not copied.
  Tween& SetEase(std::shared_ptr<const AnimationCurve> curve);
  Tween& SetDelay(float seconds);
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
  Tween& SetRelative(bool relative = true);
  // true: unscaled time (goes on while the time scale is 0).
  Tween& SetUpdate(bool ignoreTimeScale);
  Tween& SetUpdate(UpdateType type, bool ignoreTimeScale = false);
  Tween& SetAutoKill(bool autoKill = true);
  // What KillTweensOf finds this tween by.
  Tween& SetTarget(const void* target);
  // Ties the tween to an object: it dies quietly once the object is
  // destroyed. A null life unties it.
  Tween& SetLink(const Object& owner);
  Tween& SetLink(LifeHold life);

  Tween& OnStart(TweenCallback callback);
  Tween& OnUpdate(TweenCallback callback);
  Tween& OnStepComplete(TweenCallback callback);
  Tween& OnComplete(TweenCallback callback);
  Tween& OnKill(TweenCallback callback);

  // --- Control ---
  void Kill(bool complete = false);
  void Complete();
  void Pause();
  void Play();
  void TogglePause();
  // Back to the start values and playing again (waiting for the delay again
  // when includeDelay).
  void Restart(bool includeDelay = true);
  // To a time since the start (over all loops, no delay), playing or paused.
  void Goto(float position, bool andPlay = false);

  const std::shared_ptr<detail::TweenCore>& core() const { return core_; }

 protected:
  std::shared_ptr<detail::TweenCore> core_;
};

// Tweens and callbacks on one timeline. A tween added is taken out of the
// manager's own list and plays as part of the sequence; its delay moves its
// place on the timeline, its loops stay its own.
class Sequence : public Tween {
 public:
  Sequence() = default;
  explicit Sequence(std::shared_ptr<detail::TweenCore> core) : Tween(std::move(core)) {}

  // At the end of the timeline.
  Sequence& Append(const Tween& t);
  // At the start; everything else moves later by its length.
  Sequence& Prepend(const Tween& t);
  // At the same place as the last tween appended, prepended or inserted.
  Sequence& Join(const Tween& t);
  Sequence& Insert(float atPosition, const Tween& t);
  Sequence& AppendInterval(float seconds);
  Sequence& PrependInterval(float seconds);
  Sequence& AppendCallback(TweenCallback callback);
  Sequence& PrependCallback(TweenCallback callback);
  Sequence& InsertCallback(float atPosition, TweenCallback callback);
};

// Runs every tween of the engine. Owned by the Engine (Engine::tweens()).
class TweenManager {
 public:
  explicit TweenManager(Random& random);
  ~TweenManager();
  TweenManager(const TweenManager&) = delete;
  TweenManager& operator=(const TweenManager&) = delete;

  // Advances the tweens of one update kind: scaled ones by scaledDt,
  // unscaled ones by unscaledDt.
  void Update(UpdateType type, float scaledDt, float unscaledDt);

  // Kills every tween with this target (sequences are not searched inside);
  // returns how many were killed.
  int KillTweensOf(const void* target, bool complete = false);
  int CompleteTweensOf(const void* target);
  int KillAll(bool complete = false);
  // Tweens this manager runs (not counting those inside sequences).
  int ActiveCount() const;
  int PlayingCount() const;
  bool IsTweening(const void* target) const;

  // Adds a new tween; used by the functions in engine::tweens.
  void Add(const std::shared_ptr<detail::TweenCore>& core);
  // A tween died or went into a sequence: the update walks past it from now
  // on, and it is swept out later.
  void NoteRemoved(detail::TweenCore& core);
  // A tween of this manager changed its update kind.
  void NoteKindChanged(detail::TweenCore& core);
  Random& random() { return random_; }
  bool updating() const { return updating_ > 0; }

 private:
  static constexpr uint8_t kGone = 0xff;  // a slot whose tween died or went into a sequence

  // Drops the slots of gone tweens once they are at least half of the list
  // (so a sweep costs at most as much as the walks that passed them), then
  // appends the tweens made during the update.
  void Sweep();
  template <class F>
  int ForTarget(const void* target, F&& f);

  Random& random_;
  // The tweens in the order they were made, and beside them each one's
  // update kind (kGone once it left), so a walk skips the tweens of other
  // kinds and the dead without reading them. A tween's `slot` is its index.
  std::vector<std::shared_ptr<detail::TweenCore>> tweens_;
  std::vector<uint8_t> kinds_;
  size_t gone_ = 0;  // slots marked kGone
  std::vector<std::shared_ptr<detail::TweenCore>> added_;  // made during an update
  int updating_ = 0;
};

namespace tweens {

// The current engine's manager.
TweenManager& Manager();

// A tween of any value through a getter and a setter: float, Vector2,
// Vector3, Vector4 or Color.
Tween To(TweenGetter<float> getter, TweenSetter<float> setter, float endValue, float duration);
Tween To(TweenGetter<Vector2> getter, TweenSetter<Vector2> setter, Vector2 endValue, float duration);
Tween To(TweenGetter<Vector3> getter, TweenSetter<Vector3> setter, Vector3 endValue, float duration);
Tween To(TweenGetter<Vector4> getter, TweenSetter<Vector4> setter, Vector4 endValue, float duration);
Tween To(TweenGetter<Color> getter, TweenSetter<Color> setter, Color endValue, float duration);
// A whole number, rounded to the nearest at each write (halves to even).
Tween ToInt(TweenGetter<int> getter, TweenSetter<int> setter, int endValue, float duration);
// A float from one value to another, handed to onValue at each move.
Tween Float(float from, float to, float duration, TweenSetter<float> onValue);
// The same as To and Float, made in the storage of `reuse`'s tween when that
// tween is dead (killed or finished), is a plain value tween of the same
// type and nothing else holds it (no other handle, no sequence), and the
// manager is not updating; otherwise a new tween. Either way the tween made
// behaves exactly as To's or Float's would (fresh settings, last in the
// update order) and `reuse` names it afterwards. An owner that makes the
// same kind of tween again and again (a bar's trail at every hit, a
// floating text at every spawn) keeps its handle and asks nothing new of
// memory.
Tween To(Tween& reuse, TweenGetter<float> getter, TweenSetter<float> setter, float endValue, float duration);
Tween To(Tween& reuse, TweenGetter<Vector2> getter, TweenSetter<Vector2> setter, Vector2 endValue, float duration);
Tween Float(Tween& reuse, float from, float to, float duration, TweenSetter<float> onValue);
// Only the alpha of a colour (the other channels are read again at each
// write, so a colour tween may run beside it).
Tween Fade(TweenGetter<Color> getter, TweenSetter<Color> setter, float endAlpha, float duration);
// Calls callback after delay seconds (an empty tween of that delay).
Tween DelayedCall(float delay, TweenCallback callback, bool ignoreTimeScale = false);
Sequence NewSequence();

// Shakes and punches of a 3D value through a getter and a setter (see the
// choices above). The UI shakes anchored positions with these.
Tween Shake(TweenGetter<Vector3> getter, TweenSetter<Vector3> setter, float duration, float strength,
            int vibrato = 10, float randomness = 90, bool snapping = false, bool fadeOut = true, bool ignoreZ = false);
Tween Shake(TweenGetter<Vector3> getter, TweenSetter<Vector3> setter, float duration, Vector3 strength,
            int vibrato = 10, float randomness = 90, bool snapping = false, bool fadeOut = true, bool ignoreZ = false);
Tween Punch(TweenGetter<Vector3> getter, TweenSetter<Vector3> setter, Vector3 punch, float duration,
            int vibrato = 10, float elasticity = 1, bool snapping = false);

// --- Transform shortcuts (target: the transform; tied to its object) ---
Tween Move(Transform& t, Vector3 to, float duration, bool snapping = false);
Tween MoveX(Transform& t, float to, float duration, bool snapping = false);
Tween MoveY(Transform& t, float to, float duration, bool snapping = false);
Tween MoveZ(Transform& t, float to, float duration, bool snapping = false);
Tween LocalMove(Transform& t, Vector3 to, float duration, bool snapping = false);
Tween LocalMoveX(Transform& t, float to, float duration, bool snapping = false);
Tween LocalMoveY(Transform& t, float to, float duration, bool snapping = false);
Tween LocalMoveZ(Transform& t, float to, float duration, bool snapping = false);
// Euler angles in degrees.
Tween Rotate(Transform& t, Vector3 to, float duration, RotateMode mode = RotateMode::Fast);
Tween LocalRotate(Transform& t, Vector3 to, float duration, RotateMode mode = RotateMode::Fast);
Tween RotateQuaternion(Transform& t, Quaternion to, float duration);
Tween LocalRotateQuaternion(Transform& t, Quaternion to, float duration);
// Local scale.
Tween Scale(Transform& t, Vector3 to, float duration);
Tween Scale(Transform& t, float uniform, float duration);
Tween ScaleX(Transform& t, float to, float duration);
Tween ScaleY(Transform& t, float to, float duration);
Tween ScaleZ(Transform& t, float to, float duration);
// Local position, local Euler angles, local scale.
Tween ShakePosition(Transform& t, float duration, float strength = 1, int vibrato = 10, float randomness = 90,
                    bool snapping = false, bool fadeOut = true, bool ignoreZ = false);
Tween ShakePosition(Transform& t, float duration, Vector3 strength, int vibrato = 10, float randomness = 90,
                    bool snapping = false, bool fadeOut = true, bool ignoreZ = false);
Tween ShakeRotation(Transform& t, float duration, float strength = 90, int vibrato = 10, float randomness = 90,
                    bool fadeOut = true);
Tween ShakeRotation(Transform& t, float duration, Vector3 strength, int vibrato = 10, float randomness = 90,
                    bool fadeOut = true);
Tween ShakeScale(Transform& t, float duration, float strength = 1, int vibrato = 10, float randomness = 90,
                 bool fadeOut = true);
Tween ShakeScale(Transform& t, float duration, Vector3 strength, int vibrato = 10, float randomness = 90,
                 bool fadeOut = true);
Tween PunchPosition(Transform& t, Vector3 punch, float duration, int vibrato = 10, float elasticity = 1,
                    bool snapping = false);
Tween PunchRotation(Transform& t, Vector3 punch, float duration, int vibrato = 10, float elasticity = 1);
Tween PunchScale(Transform& t, Vector3 punch, float duration, int vibrato = 10, float elasticity = 1);

// --- Material shortcuts (target: the material; tied to it) ---
Tween MaterialFloat(Material& m, std::string property, float to, float duration);
Tween MaterialVector(Material& m, std::string property, Vector4 to, float duration);
Tween MaterialColor(Material& m, std::string property, Color to, float duration);
Tween MaterialFade(Material& m, std::string property, float alpha, float duration);

// Kill or complete every tween of a target in the current engine.
int KillTweensOf(const void* target, bool complete = false);
int KillTweensOf(const Transform& t, bool complete = false);
int CompleteTweensOf(const void* target);

}  // namespace tweens
}  // namespace engine

ENGINE_ENUM_NAMES(engine::LoopType, {"Restart", 0}, {"Yoyo", 1}, {"Incremental", 2})
ENGINE_ENUM_NAMES(engine::UpdateType, {"Normal", 0}, {"Late", 1}, {"Fixed", 2})
ENGINE_ENUM_NAMES(engine::RotateMode, {"Fast", 0}, {"FastBeyond360", 1})
