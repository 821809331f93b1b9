#pragma once
// Events whose calls are set in the scene. A persistent call names a target
// (an object, or the first component of a named class on a target scene
// object) and a method that the target's class made callable by name, with
// the fixed argument the method takes. Code may add listeners too.
//
// Invoke runs the persistent calls in list order, then the listeners in the
// order they were added. A call whose target is gone is skipped; one whose
// component or method cannot be found is skipped with an error.
//
// In data:
//   {"calls": [{"target": {"ref": "Panel"}, "component": "ChoicePanel",
//               "method": "Show", "intArgument": 2}]}
// Copying a template points the calls' references into the copy; listeners
// added by code are not copied.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"
#include "engine/reflection.h"

namespace engine {

struct PersistentCall : Reflectable {
  ENGINE_CLASS(PersistentCall, Reflectable)

  Ref<Object> target;
  // Class name of the component on a target scene object; empty: the target.
  std::string component;
  std::string method;
  // The argument the method takes, by its kind.
  int intArgument = 0;
  float floatArgument = 0;
  std::string stringArgument;
  bool boolArgument = false;
  Ref<Object> objectArgument;

  void CloneFrom(const PersistentCall& other, const CloneContext& ctx);
};

class SceneEvent : public Reflectable {
  ENGINE_CLASS(SceneEvent, Reflectable)

  std::vector<PersistentCall> calls;

  void Invoke() const;
  void AddListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
  void RemoveAllListeners() { listeners_.clear(); }
  size_t ListenerCount() const { return listeners_.size(); }

  void CloneFrom(const SceneEvent& other, const CloneContext& ctx);

 private:
  std::vector<std::function<void()>> listeners_;
};

// The methods persistent calls may name, per class; a class's methods are
// found from its subclasses too. Register from a static initialiser:
//   static const bool registered = SceneMethods::Register("Show", &Panel::Show);
class SceneMethods {
 public:
  using Call = std::function<void(Object& target, const PersistentCall& call)>;

  template <class T>
  static bool Register(std::string name, void (T::*m)()) {
    return Add(T::StaticClass(), std::move(name), [m](Object& o, const PersistentCall&) { (static_cast<T&>(o).*m)(); });
  }
  template <class T>
  static bool Register(std::string name, void (T::*m)(int)) {
    return Add(T::StaticClass(), std::move(name),
               [m](Object& o, const PersistentCall& c) { (static_cast<T&>(o).*m)(c.intArgument); });
  }
  template <class T>
  static bool Register(std::string name, void (T::*m)(float)) {
    return Add(T::StaticClass(), std::move(name),
               [m](Object& o, const PersistentCall& c) { (static_cast<T&>(o).*m)(c.floatArgument); });
  }
  template <class T>
  static bool Register(std::string name, void (T::*m)(bool)) {
    return Add(T::StaticClass(), std::move(name),
               [m](Object& o, const PersistentCall& c) { (static_cast<T&>(o).*m)(c.boolArgument); });
  }
  template <class T>
  static bool Register(std::string name, void (T::*m)(const std::string&)) {
    return Add(T::StaticClass(), std::move(name),
               [m](Object& o, const PersistentCall& c) { (static_cast<T&>(o).*m)(c.stringArgument); });
  }
  template <class T>
  static bool Register(std::string name, void (T::*m)(Object*)) {
    return Add(T::StaticClass(), std::move(name),
               [m](Object& o, const PersistentCall& c) { (static_cast<T&>(o).*m)(c.objectArgument.get()); });
  }

  // The method of that name of cls or its nearest base class; null if none.
  static const Call* Find(const ClassInfo& cls, std::string_view name);

 private:
  static bool Add(const ClassInfo& cls, std::string name, Call call);
};

}  // namespace engine
