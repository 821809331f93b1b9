#pragma once
// The animator stand-in: no clips are played, but everything the game tells
// an animator, and everything it asks of one, behaves as it should.
//
// - Parameters (bool, int, float, trigger) come into being when first set;
//   reading one that was never set gives false or 0. A parameter keeps the
//   kind it was first set as: setting or reading it as another kind is
//   reported and changes nothing.
// - SetFloat with a damp time moves the value toward the target like a
//   critically damped spring over roughly that time (engine SmoothDamp),
//   keeping its speed between calls; the plain SetFloat sets it at once.
// - A trigger stays set until a transition uses it or ResetTrigger clears
//   it. Every SetTrigger is recorded (newest last) for tests and tools.
// - Each layer has a name, a weight and a current state, which starts as the
//   layer's default state. Play puts a layer into a state at once. Once a
//   frame, in its Update, the animator advances each layer's time in state by
//   the scaled frame time × speed and then takes the first transition of the
//   layer, in list order, whose conditions all hold: from the named state
//   (empty: from any other state), its trigger set (then cleared), its bool
//   at the given value, and at least exitTime seconds in the state. The
//   current clip of a layer is its state's name.
// - Clips name events: calls by name at times within the clip. A state plays
//   the clip of its own name; a clip with a length above 0 loops, so its
//   events come again each time round, one without plays once. An event at
//   time t fires in the Update whose advance takes the time in state from at
//   most t to beyond it (an event at 0 fires in the first Update in the
//   state), before that Update's transitions; every component on the
//   animator's object that is an AnimationEventReceiver and is enabled gets
//   it, in component order, with the event's string, float and int
//   parameters.
// - A clip plays once instead of looping when its `loop` is false: its
//   events fire once and its curves hold their values at its length. A
//   transition with exitAtEnd may go once the time in state has reached the
//   length of the state's clip.
// - Curves: a clip may animate values. Each curve names a target (a path of
//   child names from the animator's object, empty for the object itself), a
//   component (a class name, the component's own or a base's, or
//   "Transform") and a property: for the transform "localPosition.x",
//   ".y", ".z", "localEulerAngles.x/y/z" or "localScale.x/y/z"; for a
//   component a described float, int (rounded) or bool (value above 0.5)
//   field, or "enabled". In each Update, after the time advances and
//   before the events, every curve of the state's clip writes its value at
//   the time in state (looped, or held at the end). A curve whose target,
//   component or property does not exist is skipped. Values stay where the
//   clip left them once the state changes.
// - Override controllers: an AnimatorOverrideController replaces clips by
//   name. While one is installed, a state plays the replacement of its
//   clip's name (the replacement's length, loop flag, events and curves)
//   when there is one, else its own clip; replacing a clip takes effect at
//   the next Update.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <memory>
#include <utility>

#include "engine/animation_curve.h"
#include "engine/game_object.h"

namespace engine {

class AnimatorLayer : public Reflectable {
  ENGINE_CLASS(AnimatorLayer, Reflectable)
  std::string name = "Base Layer";
  float weight = 1;
  std::string defaultState;
};

class AnimatorTransition : public Reflectable {
  ENGINE_CLASS(AnimatorTransition, Reflectable)
  int layer = 0;
  std::string from;     // empty: any state but `to`
  std::string to;
  std::string trigger;  // empty: no trigger needed
  std::string boolName;  // empty: no bool needed
  bool boolValue = true;
  float exitTime = -1;  // seconds in `from` before it may go; below 0: no wait
  bool exitAtEnd = false;  // may go only once the state's clip has played to its length
};

class AnimatorClipEvent : public Reflectable {
  ENGINE_CLASS(AnimatorClipEvent, Reflectable)
  float time = 0;  // seconds into the clip
  std::string functionName;
  // Passed to the receiver with the name.
  std::string stringParameter;
  float floatParameter = 0;
  int intParameter = 0;
};

// One animated value of a clip (see the notes at the top).
class AnimatorCurve : public Reflectable {
  ENGINE_CLASS(AnimatorCurve, Reflectable)
  std::string path;       // child path from the animator's object; empty: itself
  std::string component;  // "Transform" or a component class name
  std::string property;
  AnimationCurve curve;
};

class AnimatorClip : public Reflectable {
  ENGINE_CLASS(AnimatorClip, Reflectable)
  std::string name;  // the state that plays it
  float length = 0;  // above 0: loops with this period (unless loop is false)
  bool loop = true;
  std::vector<AnimatorClipEvent> events;
  std::vector<AnimatorCurve> curves;
};

// Clips that replace an animator's clips by name.
class AnimatorOverrideController {
 public:
  // Replaces the clip named `original`; a null clip puts the original back.
  void SetClip(std::string_view original, const AnimatorClip* clip);
  // The replacement of the clip named `original`, or null.
  const AnimatorClip* Find(std::string_view original) const;
  int overrideCount() const { return static_cast<int>(overrides_.size()); }

 private:
  std::vector<std::pair<std::string, AnimatorClip>> overrides_;
};

// What a component implements to hear the clip events of the animator on
// its object.
class AnimationEventReceiver {
 public:
  virtual ~AnimationEventReceiver() = default;
  virtual void OnAnimationEvent(std::string_view functionName) { (void)functionName; }
  // The whole event with its parameters; by default only its name is heard.
  virtual void OnAnimationEventWith(const AnimatorClipEvent& ev) { OnAnimationEvent(ev.functionName); }
};

class Animator : public Component {
  ENGINE_CLASS(Animator, Component)

  static constexpr size_t kMaxTriggerRecords = 256;

  // Set in the template; read when the animator wakes. No layers: one
  // "Base Layer" of weight 1 with no state.
  std::vector<AnimatorLayer> layers;
  std::vector<AnimatorTransition> transitions;
  std::vector<AnimatorClip> clips;
  // Playback speed; 0 freezes the time in state.
  float speed = 1;

  // --- Parameters ---
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;
  void SetInteger(std::string_view name, int value);
  int GetInteger(std::string_view name) const;
  void SetFloat(std::string_view name, float value);
  void SetFloat(std::string_view name, float value, float dampTime, float deltaTime);
  float GetFloat(std::string_view name) const;
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool IsTriggerSet(std::string_view name) const;
  bool HasParameter(std::string_view name) const;

  // --- Layers and states ---
  int layerCount() const { return static_cast<int>(layerStates_.size()); }
  // Empty / -1 / 0 for a layer that does not exist.
  const std::string& GetLayerName(int layer) const;
  int GetLayerIndex(std::string_view name) const;
  float GetLayerWeight(int layer) const;
  // Clamped to [0, 1]; a layer that does not exist is reported.
  void SetLayerWeight(int layer, float weight);
  const std::string& GetCurrentStateName(int layer = 0) const;
  bool IsInState(int layer, std::string_view state) const;
  // Seconds in the current state, counted with speed.
  float GetCurrentStateTime(int layer = 0) const;
  const std::string& GetCurrentClipName(int layer = 0) const { return GetCurrentStateName(layer); }
  void Play(std::string_view state, int layer = 0);

  // --- Override controller ---
  // The installed override controller, or null (the animator's own clips).
  const std::shared_ptr<AnimatorOverrideController>& overrideController() const { return override_; }
  void SetOverrideController(std::shared_ptr<AnimatorOverrideController> controller) {
    override_ = std::move(controller);
  }
  // The clip a state plays: the override's replacement of its name, else
  // the animator's own clip of that name; null when there is neither.
  const AnimatorClip* ClipOf(std::string_view state) const;

  // --- Record ---
  struct TriggerRecord {
    std::string name;
    uint64_t frame = 0;
  };
  using TriggerHistory = std::deque<TriggerRecord, detail::FreeListAllocator<TriggerRecord>>;
  const TriggerHistory& triggerHistory() const { return triggerHistory_; }
  // How many times the trigger was set (within the kept record).
  int TriggerCount(std::string_view name) const;
  void ClearTriggerHistory() { triggerHistory_.clear(); }
  // Clip events fired so far, for tests and tools.
  int firedEventCount() const { return firedEvents_; }

  void Awake() override;
  void Update() override;

 private:
  enum class Kind { Bool, Int, Float, Trigger };
  struct Parameter {
    Kind kind;
    bool b = false;
    int i = 0;
    float f = 0;
    float velocity = 0;  // of a damped float
  };
  struct LayerState {
    std::string name;
    float weight = 1;
    std::string state;
    float time = 0;
  };
  Parameter* Find(std::string_view name, Kind kind, bool create);
  const Parameter* Find(std::string_view name, Kind kind) const;
  void EnsureLayers();
  // The events of a clip whose times fall in [from, to) of time in state.
  void CollectEvents(const AnimatorClip& clip, float from, float to, std::vector<AnimatorClipEvent>& out) const;
  void ApplyCurves(const AnimatorClip& clip, float time);
  void Dispatch(const std::vector<AnimatorClipEvent>& events);

  std::map<std::string, Parameter, std::less<>> params_;
  // In free-list memory: pooled copies made in play reuse the blocks of
  // those gone instead of reaching the heap.
  std::vector<LayerState, detail::FreeListAllocator<LayerState>> layerStates_;
  TriggerHistory triggerHistory_;
  int firedEvents_ = 0;
  std::shared_ptr<AnimatorOverrideController> override_;
};

// Skins of a skeletal animation, chosen by their number in the skin list or
// by name. The stand-in draws nothing: it keeps the choice and counts the
// returns to the setup pose.
class Skeleton : public Component {
  ENGINE_CLASS(Skeleton, Component)

  // The skin list, by number.
  std::vector<std::string> skins;
  // The current skin's name (set in the template: the skin it starts with).
  std::string skin;

  // False, with a warning, for a number or name not in the list; the skin
  // stays as it was.
  bool SetSkin(int number);
  bool SetSkin(std::string_view name);
  // The current skin's number in the list; -1 when it is not in the list.
  int skinNumber() const;
  void SetSlotsToSetupPose() { ++setupPoses_; }
  int setupPoseCount() const { return setupPoses_; }

 private:
  int setupPoses_ = 0;
};

}  // namespace engine
