#pragma once
// Scene objects: a GameObject has a name, tag, layer, active flag, a Transform
// and an ordered list of components. Components get the lifecycle callbacks
// in a fixed order:
//   Awake and OnEnable when they become active for the first time (at once
//   when created on an active object), Start before their first Update,
//   Update / LateUpdate / FixedUpdate while active and enabled, OnDisable when
//   disabled or deactivated, OnDestroy when destroyed (if they ever woke).
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/free_list.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/routine.h"

namespace engine {

class Engine;
class GameObject;
class Component;
class Collider2D;
class Physics2D;
class Pool;
struct Scene;

namespace detail {
// Dynamic types already known not to be a T, so a search by type skips them
// without a dynamic_cast (which compares type names as it climbs the class
// tree). One small table per T and thread; a type it has no room for is
// simply cast every time.
template <class T>
struct KnownNotA {
  static constexpr int kSize = 32;
  const std::type_info* types[kSize] = {};
  int count = 0;
};
template <class T, class C>
T* CastComponent(C* c) {
  thread_local KnownNotA<T> known;
  const std::type_info* type = &typeid(*c);
  // Exactly a T: no climb needed.
  if constexpr (std::is_base_of_v<C, T>)
    if (type == &typeid(T)) return static_cast<T*>(c);
  for (int i = 0; i < known.count; ++i)
    if (known.types[i] == type) return nullptr;
  T* t = dynamic_cast<T*>(c);
  if (!t && known.count < KnownNotA<T>::kSize) known.types[known.count++] = type;
  return t;
}
}  // namespace detail

class Transform {
 public:
  explicit Transform(GameObject& owner) : gameObject_(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& gameObject() const { return *gameObject_; }

  Vector3 localPosition() const { return localPosition_; }
  Quaternion localRotation() const { return localRotation_; }
  Vector3 localScale() const { return localScale_; }
  void SetLocalPosition(Vector3 p) {
    localPosition_ = p;
    ++changes_;
  }
  void SetLocalRotation(Quaternion q) {
    localRotation_ = q;
    ++changes_;
  }
  void SetLocalScale(Vector3 s) {
    localScale_ = s;
    ++changes_;
  }
  Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  void SetLocalEulerAngles(Vector3 e) { SetLocalRotation(Quaternion::Euler(e.x, e.y, e.z)); }
  // Goes up with every change of the local position, rotation, scale or
  // parent (set, even to the same value): with the counters of its parents
  // it tells a reader that the world placement is as it last saw it.
  uint32_t changeCount() const { return changes_; }

  Vector3 position() const;
  Quaternion rotation() const;
  Vector3 lossyScale() const;
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void SetPosition(Vector3 p);
  void SetRotation(Quaternion q);
  void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e.x, e.y, e.z)); }

  Vector3 right() const { return rotation() * Vector3{1, 0, 0}; }
  Vector3 up() const { return rotation() * Vector3{0, 1, 0}; }
  Vector3 forward() const { return rotation() * Vector3{0, 0, 1}; }

  Vector3 TransformPoint(Vector3 local) const;
  Vector3 InverseTransformPoint(Vector3 world) const;
  Vector3 TransformDirection(Vector3 local) const { return rotation() * local; }
  void Translate(Vector3 delta) { SetPosition(position() + delta); }
  // Rotates by Euler angles in degrees, in local space.
  void Rotate(Vector3 euler) { SetLocalRotation(localRotation_ * Quaternion::Euler(euler.x, euler.y, euler.z)); }

  Transform* parent() const { return parent_; }
  // Moves this object under newParent (null: to the root of its scene). With
  // worldPositionStays the world position, rotation and scale are kept.
  void SetParent(Transform* newParent, bool worldPositionStays = true);
  Transform* root();
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int i) const { return children_.at(i); }
  // A list of children in free-list memory: pooled copies made during play
  // take their first child's place without reaching the heap.
  using ChildList = std::vector<Transform*, detail::FreeListAllocator<Transform*>>;
  const ChildList& children() const { return children_; }
  // A descendant by a path of names, "Child/Grandchild"; null when absent.
  Transform* Find(std::string_view path) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  bool IsChildOf(const Transform& other) const;

 private:
  friend class Engine;
  GameObject* gameObject_;
  Transform* parent_ = nullptr;
  ChildList children_;
  Vector3 localPosition_{0, 0, 0};
  Quaternion localRotation_ = Quaternion::identity();
  Vector3 localScale_{1, 1, 1};
  uint32_t changes_ = 0;
};

class Component : public Object {
  ENGINE_CLASS(Component, Object)

  Component() = default;
  ~Component() override;

  GameObject& gameObject() const { return *gameObject_; }
  Transform& transform() const;
  Engine& engine() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const;

  template <class T>
  T* GetComponent() const;

  // Runs the routine's first step at once, then once a frame as it waits.
  // Returns an empty handle when this component's object is inactive.
  RoutineHandle StartCoroutine(Routine routine);
  void StopCoroutine(const RoutineHandle& handle);
  void StopAllCoroutines();

  // Lifecycle callbacks.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void FixedUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationQuit() {}
  // Object pool notices (see pool.h).
  virtual void OnSpawned(Pool* /*pool*/) {}
  virtual void OnDespawned(Pool* /*pool*/) {}
  // 2D trigger contacts of a collider on this object with `other` (never
  // null), at most one of the three per pair and physics step; sent to every
  // component of the object, enabled or not (see physics2d.h).
  virtual void OnTriggerEnter2D(Collider2D* /*other*/) {}
  virtual void OnTriggerStay2D(Collider2D* /*other*/) {}
  virtual void OnTriggerExit2D(Collider2D* /*other*/) {}

  // The per-frame and trigger steps as bits: the engine calls a step only on
  // components whose class replaces the empty default above.
  enum Step : uint32_t {
    kFixedUpdateStep = 1u << 0,
    kUpdateStep = 1u << 1,
    kLateUpdateStep = 1u << 2,
    kTriggerEnterStep = 1u << 3,
    kTriggerStayStep = 1u << 4,
    kTriggerExitStep = 1u << 5,
    kAllSteps = (1u << 6) - 1,
  };
  // The steps class T replaces (read when T is described; see ClassInfo).
  template <class T>
  static uint32_t OverrideMask();
  // The steps this component's class replaces: every step for a class
  // without its own description, which cannot tell.
  uint32_t steps() const { return steps_; }

 private:
  friend class Engine;
  friend class GameObject;
  friend class Physics2D;
  friend class RoutineScheduler;
  void NoteSteps();
  GameObject* gameObject_ = nullptr;
  // The routines this component hosts, in the order they started.
  RoutineState* firstRoutine_ = nullptr;
  RoutineState* lastRoutine_ = nullptr;
  uint8_t steps_ = kAllSteps;
  bool enabled_ = true;
  bool awoken_ = false;
  bool enableCalled_ = false;  // OnEnable ran and OnDisable has not since
  bool started_ = false;
  bool startQueued_ = false;
  bool destroyQueued_ = false;
  bool destroyed_ = false;
};

namespace detail {
// True while T keeps Component's own empty step Name: &T::Name still names
// Component's member. A step T (or a class between) declares again, hides
// or makes inaccessible counts as replaced.
#define ENGINE_INHERITED_STEP(Name) \
  template <class T>                \
  concept Inherits##Name = requires { { &T::Name } -> std::same_as<decltype(&Component::Name)>; };
ENGINE_INHERITED_STEP(FixedUpdate)
ENGINE_INHERITED_STEP(Update)
ENGINE_INHERITED_STEP(LateUpdate)
ENGINE_INHERITED_STEP(OnTriggerEnter2D)
ENGINE_INHERITED_STEP(OnTriggerStay2D)
ENGINE_INHERITED_STEP(OnTriggerExit2D)
#undef ENGINE_INHERITED_STEP
}  // namespace detail

template <class T>
uint32_t Component::OverrideMask() {
  uint32_t m = 0;
  if constexpr (!detail::InheritsFixedUpdate<T>) m |= kFixedUpdateStep;
  if constexpr (!detail::InheritsUpdate<T>) m |= kUpdateStep;
  if constexpr (!detail::InheritsLateUpdate<T>) m |= kLateUpdateStep;
  if constexpr (!detail::InheritsOnTriggerEnter2D<T>) m |= kTriggerEnterStep;
  if constexpr (!detail::InheritsOnTriggerStay2D<T>) m |= kTriggerStayStep;
  if constexpr (!detail::InheritsOnTriggerExit2D<T>) m |= kTriggerExitStep;
  return m;
}

class GameObject : public Object {
  ENGINE_CLASS(GameObject, Object)

  ~GameObject() override;

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  Engine& engine() const { return *engine_; }
  Scene* scene() const { return scene_; }
  bool isTemplate() const { return isTemplate_; }

  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);
  // Every step some component here replaces (or did): a step missing here
  // is taken by none of its components.
  uint32_t steps() const { return steps_; }
  // Destroy was called; the object goes at the end of the frame.
  bool destroyQueued() const { return destroyQueued_; }
  // Objects made earlier have smaller numbers.
  uint64_t creationOrder() const { return order_; }

  // Adds a component; on an active object in a scene it wakes and enables at once.
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }
  // Adds a component of a registered class; null when the class is not a
  // component or cannot be created.
  Component* AddComponent(const ClassInfo& cls);

  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (!c->destroyQueued_)
        if (auto* t = detail::CastComponent<T>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (!c->destroyQueued_)
        if (auto* t = detail::CastComponent<T>(c.get())) out.push_back(t);
    return out;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  // Every component of the tree in the order above, into out (cleared
  // first), with stack as working room: once both have grown, no allocation.
  void CollectComponentsInChildren(std::vector<Component*>& out, std::vector<const GameObject*>& stack,
                                   bool includeInactive) const;
  template <class T>
  T* GetComponentInParent() const;

  // Kept in free-list memory, as the components themselves are.
  using ComponentList = std::vector<std::unique_ptr<Component>, detail::FreeListAllocator<std::unique_ptr<Component>>>;
  const ComponentList& components() const { return components_; }

 private:
  friend class Engine;
  friend class Component;
  friend class Transform;
  GameObject(Engine& engine, std::string name, bool isTemplate);
  void Attach(std::unique_ptr<Component> c);

  Engine* engine_;
  Scene* scene_ = nullptr;
  Transform transform_;
  ComponentList components_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool isTemplate_ = false;
  bool destroyQueued_ = false;
  bool torn_ = false;  // destroyed; memory goes at the next compaction
  uint8_t steps_ = 0;  // every step some component here replaces (or did)
  uint64_t order_ = 0;  // creation order, the order objects run in
};

template <class T>
T* Component::GetComponent() const {
  return gameObject_->GetComponent<T>();
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_ && !isTemplate_) return nullptr;
  if (T* t = GetComponent<T>()) return t;
  for (Transform* child : transform_.children()) {
    if (T* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
  }
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  std::vector<const GameObject*> stack{this};
  // Depth first, in hierarchy order.
  std::vector<const GameObject*> order;
  while (!stack.empty()) {
    const GameObject* g = stack.back();
    stack.pop_back();
    if (!includeInactive && !g->activeInHierarchy_ && !g->isTemplate_) continue;
    order.push_back(g);
    auto& ch = g->transform_.children();
    for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(&(*it)->gameObject());
  }
  for (const GameObject* g : order)
    for (T* t : g->GetComponents<T>()) out.push_back(t);
  return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (const Transform* t = &transform_; t; t = t->parent())
    if (T* c = t->gameObject().GetComponent<T>()) return c;
  return nullptr;
}

}  // namespace engine
