/*
 * Runs animators as state machines driven by time: game code sets parameters or calls Play, and
 * Update moves each layer's clock, writes the clip's curves, takes at most one transition per
 * layer and finally sends out the clip events it gathered. Layer states are built from the
 * described layers on first need, and the layer methods work on those from then on. A clip is
 * found by the state's name, with an installed override asked first. Curves reach their targets
 * through child paths, class names and described fields. Skeleton stands apart and keeps the
 * chosen skin by name.
 */
#include "engine/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/smooth_damp.h"

namespace engine {

ENGINE_DEFINE_CLASS(AnimatorLayer, "AnimatorLayer") {
  c.Field("name", &AnimatorLayer::name);
  c.Field("weight", &AnimatorLayer::weight);
  c.Field("defaultState", &AnimatorLayer::defaultState);
}

ENGINE_DEFINE_CLASS(AnimatorTransition, "AnimatorTransition") {
  c.Field("layer", &AnimatorTransition::layer);
  c.Field("from", &AnimatorTransition::from);
  c.Field("to", &AnimatorTransition::to);
  c.Field("trigger", &AnimatorTransition::trigger);
  c.Field("boolName", &AnimatorTransition::boolName);
  c.Field("boolValue", &AnimatorTransition::boolValue);
  c.Field("exitTime", &AnimatorTransition::exitTime);
  c.Field("exitAtEnd", &AnimatorTransition::exitAtEnd);
}

ENGINE_DEFINE_CLASS(AnimatorClipEvent, "AnimatorClipEvent") {
  c.Field("time", &AnimatorClipEvent::time);
  c.Field("functionName", &AnimatorClipEvent::functionName);
  c.Field("stringParameter", &AnimatorClipEvent::stringParameter);
  c.Field("floatParameter", &AnimatorClipEvent::floatParameter);
  c.Field("intParameter", &AnimatorClipEvent::intParameter);
}

ENGINE_DEFINE_CLASS(AnimatorCurve, "AnimatorCurve") {
  c.Field("path", &AnimatorCurve::path);
  c.Field("component", &AnimatorCurve::component);
  c.Field("property", &AnimatorCurve::property);
  c.Field("curve", &AnimatorCurve::curve);
}

ENGINE_DEFINE_CLASS(AnimatorClip, "AnimatorClip") {
  c.Field("name", &AnimatorClip::name);
  c.Field("length", &AnimatorClip::length);
  c.Field("loop", &AnimatorClip::loop);
  c.Field("events", &AnimatorClip::events);
  c.Field("curves", &AnimatorClip::curves);
}

// Only the setup is described, not the parameters, layer states or trigger record. Of these fields
// only speed has a type that WriteField can set, so a curve can animate it.
ENGINE_DEFINE_CLASS(Animator, "Animator") {
  c.Field("layers", &Animator::layers);
  c.Field("transitions", &Animator::transitions);
  c.Field("clips", &Animator::clips);
  c.Field("speed", &Animator::speed);
}

ENGINE_DEFINE_CLASS(Skeleton, "Skeleton") {
  c.Field("skins", &Skeleton::skins);
  c.Field("skin", &Skeleton::skin);
}

namespace {

const std::string kEmpty;

const char* KindName(int kind) {
  // Indexed by the integer value of Animator::Kind, so the order must follow Bool, Int, Float,
  // Trigger, and a new kind needs its name at the same position.
  static const char* const names[] = {"bool", "int", "float", "trigger"};
  return names[kind];
}

}  // namespace

// --- Parameters ---

Animator::Parameter* Animator::Find(std::string_view name, Kind kind, bool create) {
  auto it = params_.find(name);
  if (it == params_.end()) {
    if (!create) return nullptr;
    it = params_.emplace(std::string(name), Parameter{kind}).first;
  }
  // A parameter just created passes this check. On a mismatch the setters get null and leave the
  // value alone, and the getters answer false or 0.
  if (it->second.kind != kind) {
    LogWarning("animator parameter \"" + std::string(name) + "\" on \"" + gameObject().name() + "\" is a " +
               KindName(static_cast<int>(it->second.kind)) + ", not a " + KindName(static_cast<int>(kind)));
    return nullptr;
  }
  return &it->second;
}

const Animator::Parameter* Animator::Find(std::string_view name, Kind kind) const {
  return const_cast<Animator*>(this)->Find(name, kind, false);
}

void Animator::SetBool(std::string_view name, bool value) {
  if (Parameter* p = Find(name, Kind::Bool, true)) p->b = value;
}

bool Animator::GetBool(std::string_view name) const {
  const Parameter* p = Find(name, Kind::Bool);
  return p && p->b;
}

void Animator::SetInteger(std::string_view name, int value) {
  if (Parameter* p = Find(name, Kind::Int, true)) p->i = value;
}

int Animator::GetInteger(std::string_view name) const {
  const Parameter* p = Find(name, Kind::Int);
  return p ? p->i : 0;
}

void Animator::SetFloat(std::string_view name, float value) {
  if (Parameter* p = Find(name, Kind::Float, true)) {
    p->f = value;
    // Drops the speed left by damped calls, so a later damped one starts from rest at the new
    // value.
    p->velocity = 0;
  }
}

void Animator::SetFloat(std::string_view name, float value, float dampTime, float deltaTime) {
  Parameter* p = Find(name, Kind::Float, true);
  if (!p) return;
  if (!(dampTime > 0)) {
    p->f = value;
    p->velocity = 0;
    return;
  }
  p->f = SmoothDamp(p->f, value, p->velocity, dampTime, mathf::Infinity, deltaTime);
}

float Animator::GetFloat(std::string_view name) const {
  const Parameter* p = Find(name, Kind::Float);
  return p ? p->f : 0;
}

void Animator::SetTrigger(std::string_view name) {
  if (Parameter* p = Find(name, Kind::Trigger, true)) p->b = true;
  // Without a current engine the record carries frame 0. It is added even when the name belongs to
  // another kind, so TriggerCount counts calls, not triggers that took effect.
  Engine* e = Engine::Current();
  triggerHistory_.push_back({std::string(name), e ? e->time().frameCount : 0});
  while (triggerHistory_.size() > kMaxTriggerRecords) triggerHistory_.pop_front();
}

void Animator::ResetTrigger(std::string_view name) {
  if (Parameter* p = Find(name, Kind::Trigger, true)) p->b = false;
}

bool Animator::IsTriggerSet(std::string_view name) const {
  const Parameter* p = Find(name, Kind::Trigger);
  return p && p->b;
}

bool Animator::HasParameter(std::string_view name) const { return params_.find(name) != params_.end(); }

int Animator::TriggerCount(std::string_view name) const {
  return static_cast<int>(
      std::count_if(triggerHistory_.begin(), triggerHistory_.end(), [&](const TriggerRecord& r) { return r.name == name; }));
}

// --- Layers and states ---

void Animator::EnsureLayers() {
  // Both branches below leave at least one layer, so the states are built once and later edits to
  // `layers` do not reach them. Play, SetLayerWeight and Update also call this, so they work
  // before Awake.
  if (!layerStates_.empty()) return;
  if (layers.empty()) {
    layerStates_.push_back({"Base Layer", 1, "", 0});
    return;
  }
  for (const AnimatorLayer& l : layers)
    layerStates_.push_back({l.name, mathf::Clamp01(l.weight), l.defaultState, 0});
}

void Animator::Awake() { EnsureLayers(); }

const std::string& Animator::GetLayerName(int layer) const {
  return layer >= 0 && layer < layerCount() ? layerStates_[static_cast<size_t>(layer)].name : kEmpty;
}

int Animator::GetLayerIndex(std::string_view name) const {
  for (int i = 0; i < layerCount(); ++i)
    if (layerStates_[static_cast<size_t>(i)].name == name) return i;
  return -1;
}

float Animator::GetLayerWeight(int layer) const {
  return layer >= 0 && layer < layerCount() ? layerStates_[static_cast<size_t>(layer)].weight : 0;
}

void Animator::SetLayerWeight(int layer, float weight) {
  EnsureLayers();
  if (layer < 0 || layer >= layerCount()) {
    LogWarning("animator on \"" + gameObject().name() + "\" has no layer " + std::to_string(layer));
    return;
  }
  layerStates_[static_cast<size_t>(layer)].weight = std::isnan(weight) ? 0 : mathf::Clamp01(weight);
}

const std::string& Animator::GetCurrentStateName(int layer) const {
  return layer >= 0 && layer < layerCount() ? layerStates_[static_cast<size_t>(layer)].state : kEmpty;
}

bool Animator::IsInState(int layer, std::string_view state) const { return GetCurrentStateName(layer) == state; }

float Animator::GetCurrentStateTime(int layer) const {
  return layer >= 0 && layer < layerCount() ? layerStates_[static_cast<size_t>(layer)].time : 0;
}

void Animator::Play(std::string_view state, int layer) {
  EnsureLayers();
  if (layer < 0 || layer >= layerCount()) {
    LogWarning("animator on \"" + gameObject().name() + "\" has no layer " + std::to_string(layer));
    return;
  }
  LayerState& l = layerStates_[static_cast<size_t>(layer)];
  l.state = std::string(state);
  l.time = 0;
}

void Animator::Update() {
  EnsureLayers();
  const float dt = engine().time().deltaTime * speed;
  // Copies, held back until every layer is done: receivers run game code that may call Play or
  // change clips, which would disturb the loop.
  std::vector<AnimatorClipEvent> fired;
  for (int li = 0; li < layerCount(); ++li) {
    LayerState& l = layerStates_[static_cast<size_t>(li)];
    const AnimatorClip* clip = ClipOf(l.state);
    // A step of zero or less leaves the clock alone, but curves are still written and transitions
    // still tested below.
    if (dt > 0) {
      // Must run before the clock moves. The interval is half open, so an event at exactly l.time
      // + dt waits for the next step and is not sent twice.
      if (clip) CollectEvents(*clip, l.time, l.time + dt, fired);
      l.time += dt;
    }
    if (clip && !clip->curves.empty()) ApplyCurves(*clip, l.time);
    for (const AnimatorTransition& t : transitions) {
      if (t.layer != li) continue;
      // An empty `from` skips a layer already in `to`, which would otherwise restart again and
      // again; with a trigger named, the state may be re-entered and begins again at 0.
      if (!t.from.empty() ? t.from != l.state : (t.to == l.state && t.trigger.empty())) continue;
      // Remembered but not cleared yet: a transition that fails a later condition must leave the
      // trigger set for others.
      Parameter* trigger = nullptr;
      if (!t.trigger.empty()) {
        auto it = params_.find(t.trigger);
        if (it == params_.end() || it->second.kind != Kind::Trigger || !it->second.b) continue;
        trigger = &it->second;
      }
      if (!t.boolName.empty()) {
        // Quietly: a misnamed bool would otherwise be reported every frame.
        auto it = params_.find(t.boolName);
        bool value = it != params_.end() && it->second.kind == Kind::Bool && it->second.b;
        if (value != t.boolValue) continue;
      }
      if (t.exitTime >= 0 && l.time < t.exitTime) continue;
      // A state without a clip counts as length 0 and passes at once. `clip` still matches l.state
      // here, because taking a transition ends the loop.
      if (t.exitAtEnd && l.time < (clip ? clip->length : 0)) continue;
      // Consumed here, so a later layer waiting for the same trigger no longer finds it set in
      // this Update.
      if (trigger) trigger->b = false;
      l.state = t.to;
      l.time = 0;
      break;
    }
  }
  if (!fired.empty()) Dispatch(fired);
}

const AnimatorClip* Animator::ClipOf(std::string_view state) const {
  if (override_)
    if (const AnimatorClip* replaced = override_->Find(state)) return replaced;
  for (const AnimatorClip& clip : clips)
    if (clip.name == state) return &clip;
  return nullptr;
}

void Animator::CollectEvents(const AnimatorClip& clip, float from, float to,
                             std::vector<AnimatorClipEvent>& out) const {
  for (const AnimatorClipEvent& ev : clip.events) {
    if (!(clip.length > 0) || !clip.loop) {
      if (from <= ev.time && ev.time < to) out.push_back(ev);
      continue;
    }
    if (ev.time < 0 || ev.time >= clip.length) continue;
    // Every round of the loop that the step covers.
    for (float round = std::floor(from / clip.length); round * clip.length <= to; round += 1) {
      // Rounds start with the one that holds `from`. With length 2, an event at 0.5 and a step
      // from 1.9 to 4.6, rounds 0, 1 and 2 give 0.5, 2.5 and 4.5, of which the last two fire.
      // Round 3 would begin at 6, so the loop ends.
      const float at = round * clip.length + ev.time;
      if (from <= at && at < to) out.push_back(ev);
    }
  }
}

namespace {

Component* FindComponentByClass(GameObject& go, std::string_view className) {
  for (const std::unique_ptr<Component>& c : go.components())
    for (const ClassInfo* info = c->GetClassInfo(); info; info = info->base())
      if (info->name() == className) return c.get();
  return nullptr;
}

// Writes one animated value; false when the property does not exist.
bool WriteTransform(Transform& t, std::string_view property, float value) {
  const size_t dot = property.rfind('.');
  // Exactly one character must follow the last dot: in "localPosition.x" the dot is at 13 and the
  // size is 15.
  if (dot == std::string_view::npos || dot + 2 != property.size()) return false;
  const std::string_view what = property.substr(0, dot);
  const char axis = property.back();
  // Replaces one axis of the current vector, so the other two keep their values. The z branch
  // catches everything else, which is why the axis is checked before the lambda is used.
  auto set = [&](Vector3 v) {
    if (axis == 'x') v.x = value;
    else if (axis == 'y') v.y = value;
    else v.z = value;
    return v;
  };
  if (axis != 'x' && axis != 'y' && axis != 'z') return false;
  if (what == "localPosition") t.SetLocalPosition(set(t.localPosition()));
  else if (what == "localEulerAngles") t.SetLocalEulerAngles(set(t.localEulerAngles()));
  else if (what == "localScale") t.SetLocalScale(set(t.localScale()));
  else return false;
  return true;
}

bool WriteField(Component& c, std::string_view property, float value) {
  if (property == "enabled") {
    c.SetEnabled(value > 0.5f);
    return true;
  }
  const FieldInfo* field = c.GetClassInfo() ? c.GetClassInfo()->FindField(property) : nullptr;
  if (!field) return false;
  // The types are tried in turn until one yields a pointer. lround takes halves away from zero, so
  // 2.5 is stored as 3.
  if (float* f = field->Get<float>(&c)) *f = value;
  else if (int* i = field->Get<int>(&c)) *i = static_cast<int>(std::lround(value));
  else if (bool* b = field->Get<bool>(&c)) *b = value > 0.5f;
  else return false;
  return true;
}

}  // namespace

void Animator::ApplyCurves(const AnimatorClip& clip, float time) {
  float at = time;
  // With length 2, time 5 samples at 1 when looping and at 2 when not. Without a length the raw
  // time is used, and the curve's own wrap modes decide beyond its keys.
  if (clip.length > 0) at = clip.loop ? std::fmod(time, clip.length) : std::min(time, clip.length);
  for (const AnimatorCurve& curve : clip.curves) {
    Transform* t = curve.path.empty() ? &transform() : transform().Find(curve.path);
    if (!t) continue;
    const float value = curve.curve.Evaluate(at);
    if (curve.component == "Transform") {
      WriteTransform(*t, curve.property, value);
    } else if (Component* c = FindComponentByClass(t->gameObject(), curve.component)) {
      WriteField(*c, curve.property, value);
    }
  }
}

void Animator::Dispatch(const std::vector<AnimatorClipEvent>& events) {
  for (const AnimatorClipEvent& ev : events) {
    ++firedEvents_;
    // Looked up afresh for each event: a receiver may change the object.
    for (AnimationEventReceiver* r : gameObject().GetComponents<AnimationEventReceiver>()) {
      // AnimationEventReceiver does not derive from Component, so the cast crosses to the
      // component side to pass over disabled or inactive ones.
      auto* c = dynamic_cast<Component*>(r);
      if (c && c->isActiveAndEnabled()) r->OnAnimationEventWith(ev);
    }
  }
}

// --- Override controller ---

void AnimatorOverrideController::SetClip(std::string_view original, const AnimatorClip* clip) {
  // The clip is copied, so later changes to the caller's clip do not reach the override. Erasing
  // invalidates the iterator, so the loop must return right after it. A null clip for a name
  // without an override changes nothing.
  for (auto it = overrides_.begin(); it != overrides_.end(); ++it)
    if (it->first == original) {
      if (clip) it->second = *clip;
      else overrides_.erase(it);
      return;
    }
  if (clip) overrides_.emplace_back(std::string(original), *clip);
}

const AnimatorClip* AnimatorOverrideController::Find(std::string_view original) const {
  for (const auto& [name, clip] : overrides_)
    if (name == original) return &clip;
  return nullptr;
}

// --- Skeleton ---

bool Skeleton::SetSkin(int number) {
  if (number < 0 || number >= static_cast<int>(skins.size())) {
    LogWarning("skeleton on \"" + gameObject().name() + "\" has no skin number " + std::to_string(number));
    return false;
  }
  skin = skins[static_cast<size_t>(number)];
  return true;
}

bool Skeleton::SetSkin(std::string_view name) {
  if (std::find(skins.begin(), skins.end(), name) == skins.end()) {
    LogWarning("skeleton on \"" + gameObject().name() + "\" has no skin \"" + std::string(name) + "\"");
    return false;
  }
  skin = std::string(name);
  return true;
}

int Skeleton::skinNumber() const {
  // The choice is stored as a name, so a name listed twice gives its first number: with skins a,
  // b, a, choosing number 2 reads back as 0.
  auto it = std::find(skins.begin(), skins.end(), skin);
  return it == skins.end() ? -1 : static_cast<int>(it - skins.begin());
}

}  // namespace engine
