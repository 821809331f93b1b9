/*
 * Turns calls stored as data into method calls on live objects. Static initialisers fill a table
 * from class and method name to a callable, so a method must be registered before the first Invoke
 * that names it. Invoke resolves a call's target, looks the method up by the target's class and
 * hands it the call itself, from which the callable picks its argument. Listeners added by code
 * run after that.
 */
#include "engine/scene_event.h"

#include <map>
#include <unordered_map>

#include "engine/game_object.h"
#include "engine/log.h"

namespace engine {

ENGINE_DEFINE_CLASS(PersistentCall, "PersistentCall") {
  c.Field("target", &PersistentCall::target);
  c.Field("component", &PersistentCall::component);
  c.Field("method", &PersistentCall::method);
  c.Field("intArgument", &PersistentCall::intArgument);
  c.Field("floatArgument", &PersistentCall::floatArgument);
  c.Field("stringArgument", &PersistentCall::stringArgument);
  c.Field("boolArgument", &PersistentCall::boolArgument);
  c.Field("objectArgument", &PersistentCall::objectArgument);
}

ENGINE_DEFINE_CLASS(SceneEvent, "SceneEvent") { c.Field("calls", &SceneEvent::calls); }

namespace {

using MethodTable = std::unordered_map<const ClassInfo*, std::map<std::string, SceneMethods::Call, std::less<>>>;

// A local static is built at first use, so static initialisers of other source files may register
// in whatever order they run.
MethodTable& Methods() {
  static MethodTable table;
  return table;
}

// What scene objects and components offer to every scene.
[[maybe_unused]] const bool kBuiltIns = SceneMethods::Register("SetActive", &GameObject::SetActive) &&
                                        SceneMethods::Register("SetEnabled", &Component::SetEnabled);

Object* ResolveTarget(const PersistentCall& call) {
  Object* obj = call.target.get();
  if (!obj || call.component.empty()) return obj;
  auto* go = dynamic_cast<GameObject*>(obj);
  const ClassInfo* cls = ClassRegistry::Instance().Find(call.component);
  // A target that is not a scene object fails here just like an unknown class name; both end in
  // the error below.
  if (go && cls) {
    for (auto& c : go->components())
      if (c->IsAlive() && c->GetClassInfo() && c->GetClassInfo()->IsA(*cls)) return c.get();
  }
  LogError("scene call \"" + call.method + "\": no component \"" + call.component + "\" on \"" + obj->name() + "\"");
  return nullptr;
}

}  // namespace

bool SceneMethods::Add(const ClassInfo& cls, std::string name, Call call) {
  // Registering a name again for the same class replaces the earlier method, whatever argument it
  // takes.
  Methods()[&cls][std::move(name)] = std::move(call);
  return true;
}

const SceneMethods::Call* SceneMethods::Find(const ClassInfo& cls, std::string_view name) {
  const MethodTable& table = Methods();
  // Goes from the class up through its bases, so a subclass's method hides one its base registered
  // under the same name.
  for (const ClassInfo* c = &cls; c; c = c->base()) {
    auto it = table.find(c);
    if (it == table.end()) continue;
    auto m = it->second.find(name);
    if (m != it->second.end()) return &m->second;
  }
  return nullptr;
}

void PersistentCall::CloneFrom(const PersistentCall& other, const CloneContext& ctx) {
  *this = other;
  // Must follow the whole assignment, which would otherwise put the template's own references
  // back.
  FieldTraits<Ref<Object>>::Copy(target, other.target, ctx);
  FieldTraits<Ref<Object>>::Copy(objectArgument, other.objectArgument, ctx);
}

void SceneEvent::CloneFrom(const SceneEvent& other, const CloneContext& ctx) {
  FieldTraits<std::vector<PersistentCall>>::Copy(calls, other.calls, ctx);
  listeners_.clear();
}

void SceneEvent::Invoke() const {
  // A call may change the list (or destroy this event's owner): run copies.
  const std::vector<PersistentCall> persistent = calls;
  const std::vector<std::function<void()>> listeners = listeners_;
  for (const PersistentCall& call : persistent) {
    // Resolved just before its call, so it sees what the earlier calls did.
    Object* target = ResolveTarget(call);
    if (!target) continue;
    const ClassInfo* cls = target->GetClassInfo();
    const SceneMethods::Call* method = cls ? SceneMethods::Find(*cls, call.method) : nullptr;
    if (!method) {
      LogError("scene call: \"" + (cls ? cls->name() : std::string("?")) + "\" has no method \"" + call.method +
               "\"");
      continue;
    }
    (*method)(*target, call);
  }
  // An empty std::function would throw when called, so it is passed over.
  for (const auto& listener : listeners)
    if (listener) listener();
}

}  // namespace engine
