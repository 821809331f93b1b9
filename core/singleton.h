#pragma once
// Managers that exist once and are reached through a static accessor. They
// are never created by code: they come with a scene or with a template.
//   Singleton<T>: one scene's manager; the latest created instance wins and
//     it dies with its scene.
//   PersistentSingleton<T>: lives for the whole application; the first
//     instance wins and later duplicates destroy their own object.
//   PersistentHumbleSingleton<T>: persistent, the newest instance wins.
// The recorded instance is a weak reference, so a destroyed manager is found
// anew (or not at all) by the next lookup.
#include "core/hotfix_behaviour.h"
#include "engine/engine.h"

namespace game {

namespace detail {
// The recorded instance while its object lives, else the first live object of
// type T in the loaded scenes (recorded, possibly none). Never creates one.
template <class T>
T* RecordedOrFound(engine::Ref<T>& recorded) {
  if (T* t = recorded.get()) return t;
  engine::Engine* e = engine::Engine::Current();
  T* found = e ? e->FindObjectOfType<T>() : nullptr;
  recorded = found;
  return found;
}
}  // namespace detail

template <class T>
class Singleton : public HotfixBehaviour {
 public:
  static T* _Instance() { return detail::RecordedOrFound(instance_); }

  void Awake() override { instance_ = static_cast<T*>(this); }

 private:
  inline static engine::Ref<T> instance_;
};

template <class T>
class PersistentSingleton : public HotfixBehaviour {
 public:
  static T* _Instance() { return detail::RecordedOrFound(instance_); }

  void Awake() override {
    T* recorded = instance_.get();
    if (!recorded) {
      instance_ = static_cast<T*>(this);
      engine().DontDestroyOnLoad(transform().root() ? &transform().root()->gameObject() : &gameObject());
    } else if (recorded != this) {
      engine().Destroy(&gameObject());
    }
  }

 private:
  inline static engine::Ref<T> instance_;
};

template <class T>
class PersistentHumbleSingleton : public engine::Component {
 public:
  float InitializationTime = 0;

  static T* Instance() {
    if (T* t = instance_.get()) return t;
    engine::Engine& e = engine::Engine::Get();
    T* found = e.FindObjectOfType<T>();
    if (!found) {
      engine::GameObject* go = e.CreateGameObject(std::string("(singleton) ") + typeid(T).name());
      found = go->AddComponent<T>();
    }
    instance_ = found;
    return found;
  }

  void Awake() override {
    InitializationTime = engine().time().timeF();
    engine().DontDestroyOnLoad(&gameObject());
    for (T* other : engine().template FindObjectsOfType<T>(true)) {
      if (other == this) continue;
      if (other->InitializationTime < InitializationTime) engine().Destroy(&other->gameObject());
    }
    if (!instance_) instance_ = static_cast<T*>(this);
  }

 private:
  inline static engine::Ref<T> instance_;
};

// Keeps its object across scene loads.
class DontDestroy : public HotfixBehaviour {
  ENGINE_CLASS(DontDestroy, HotfixBehaviour)
  void Start() override;
};

// Scene objects (buttons) call it to change scene.
class ChangeScene : public engine::Component {
  ENGINE_CLASS(ChangeScene, engine::Component)
  void GoToScene(const std::string& name);
};

class QuickSceneManager : public HotfixBehaviour {
  ENGINE_CLASS(QuickSceneManager, HotfixBehaviour)
};

}  // namespace game
