/*
 * Turns chains of local transforms into world placement and back, edits the object tree, and
 * attaches components so the engine learns of them in the right order. World values are not
 * stored: each read climbs the parent links and combines the local values, and each world setter
 * converts to local space and goes through the local setters, which raise the change counter.
 * Changes of parent, active flag or component state update the fields here first and then call the
 * engine, which does the waking and disabling. Template objects take part in the tree but are kept
 * from those engine calls.
 */
#include "engine/game_object.h"

#include <algorithm>
#include <cstring>
#include <typeindex>

#include "engine/engine.h"

namespace engine {

ENGINE_DEFINE_CLASS(Component, "Component") {}
ENGINE_DEFINE_CLASS(GameObject, "GameObject") {}

namespace {
// Scale 1 and the identity rotation are passed over: most parents (pool and
// group roots) have them, and for finite values the result is the same.
// (Compared as bits: -0 takes the general route, with the same result.)
bool IsOne(Vector3 s) {
  static constexpr Vector3 kOne{1, 1, 1};
  return std::memcmp(&s, &kOne, sizeof s) == 0;
}
bool IsIdentity(Quaternion q) {
  static constexpr Quaternion kIdentity{0, 0, 0, 1};
  return std::memcmp(&q, &kIdentity, sizeof q) == 0;
}
// The shortcut tests the left operand alone, so callers pass the scale most likely to be one
// first.
Vector3 Mul(Vector3 a, Vector3 b) { return IsOne(a) ? b : Vector3{a.x * b.x, a.y * b.y, a.z * b.z}; }
Vector3 Turn(Quaternion q, Vector3 v) { return IsIdentity(q) ? v : q * v; }
// A scale of zero cannot be undone; 0 is given for that axis in place of an infinity or NaN that
// would spread into the stored local values.
float SafeDiv(float a, float b) { return b == 0 ? 0.f : a / b; }
Vector3 Div(Vector3 a, Vector3 b) {
  return IsOne(b) ? a : Vector3{SafeDiv(a.x, b.x), SafeDiv(a.y, b.y), SafeDiv(a.z, b.z)};
}
}  // namespace

// --- Transform ---

Vector3 Transform::TransformPoint(Vector3 local) const {
  // Scale, then rotation, then offset. Without rotation, a local x of 1 under scale 2 and position
  // 10 gives 1 * 2 + 10 = 12 in the parent's space.
  Vector3 inParent = localPosition_ + Turn(localRotation_, Mul(localScale_, local));
  return parent_ ? parent_->TransformPoint(inParent) : inParent;
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
  // The recursion reaches the root first, so the outermost transform is undone first; each level
  // then reverses TransformPoint: 12 - 10 = 2, and 2 / 2 = 1.
  Vector3 inParent = parent_ ? parent_->InverseTransformPoint(world) : world;
  const Vector3 offset = inParent - localPosition_;
  return Div(IsIdentity(localRotation_) ? offset : Quaternion::Inverse(localRotation_) * offset, localScale_);
}

Vector3 Transform::position() const { return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_; }

Quaternion Transform::rotation() const {
  if (!parent_) return localRotation_;
  const Quaternion p = parent_->rotation();
  return IsIdentity(p) ? localRotation_ : p * localRotation_;
}

// A product per axis that leaves rotation out, so under a rotated parent with uneven scale it is
// an approximation.
Vector3 Transform::lossyScale() const { return parent_ ? Mul(parent_->lossyScale(), localScale_) : localScale_; }

void Transform::SetPosition(Vector3 p) { SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p); }

void Transform::SetRotation(Quaternion q) {
  if (!parent_) {
    SetLocalRotation(q);
    return;
  }
  const Quaternion p = parent_->rotation();
  // World rotation is parent * local, so the local one is the parent's inverse on the left; the
  // order of the factors matters.
  SetLocalRotation(IsIdentity(p) ? q : Quaternion::Inverse(p) * q);
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

bool Transform::IsChildOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &other) return true;
  return false;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  // IsChildOf starts at the object itself, so this also refuses making an object its own parent. A
  // cycle would keep the walks up the tree from ending.
  if (newParent && newParent->IsChildOf(*this)) {
    LogError("cannot parent \"" + gameObject_->name() + "\" under its own child");
    return;
  }
  if (newParent && newParent->gameObject().isTemplate() != gameObject_->isTemplate()) {
    LogError("cannot mix template and scene objects in one tree: \"" + gameObject_->name() + "\"");
    return;
  }
  // The world placement is read while the old parent is still linked; after the relinking below
  // the same calls would answer for the new one.
  Vector3 pos = position();
  Quaternion rot = rotation();
  Vector3 scale = lossyScale();
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  parent_ = newParent;
  ++changes_;
  if (parent_) parent_->children_.push_back(this);
  if (worldPositionStays) {
    // These convert through parent_, which has to be the new parent by now.
    SetPosition(pos);
    SetRotation(rot);
    SetLocalScale(parent_ ? Div(scale, parent_->lossyScale()) : scale);
  }
  gameObject_->engine().OnHierarchyChanged(*gameObject_);
}

Transform* Transform::Find(std::string_view path) const {
  const Transform* t = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : t->children_)
      if (c->gameObject().name() == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    t = next;
    // For "A/B" the first pass looks for "A" and leaves "B"; the last name leaves an empty path
    // and ends the loop. An empty path at the start returns this transform.
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return const_cast<Transform*>(t);
}

int Transform::GetSiblingIndex() const {
  if (!parent_) return 0;
  auto& s = parent_->children_;
  return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& s = parent_->children_;
  s.erase(std::remove(s.begin(), s.end(), this), s.end());
  // The limit is taken after removal: among three siblings two remain, so index 2 or more puts
  // this one last.
  index = std::clamp(index, 0, static_cast<int>(s.size()));
  s.insert(s.begin() + index, this);
}

// --- Component ---

Component::~Component() {
  if (firstRoutine_) RoutineScheduler::ForgetHost(*this);
}

Transform& Component::transform() const { return gameObject_->transform(); }

Engine& Component::engine() const { return gameObject_->engine(); }

bool Component::isActiveAndEnabled() const { return enabled_ && gameObject_->activeInHierarchy(); }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  GameObject& go = *gameObject_;
  // The flag is stored even when no callback is due now.
  if (go.isTemplate() || !go.activeInHierarchy() || destroyQueued_) return;
  if (enabled) {
    go.engine().WakeComponent(*this);
  } else {
    go.engine().DisableComponent(*this);
  }
}

RoutineHandle Component::StartCoroutine(Routine routine) {
  if (!gameObject_->activeInHierarchy() || gameObject_->isTemplate()) {
    LogWarning("routine not started: \"" + gameObject_->name() + "\" is inactive");
    return {};
  }
  return RoutineHandle(engine().routines().Start(std::move(routine), this));
}

void Component::StopCoroutine(const RoutineHandle& handle) {
  auto s = handle.lock();
  // A routine hosted by another component is left running, as is an expired handle.
  if (s && s->host == this) engine().routines().Stop(s);
}

void Component::StopAllCoroutines() { engine().routines().StopAll(this); }

// --- GameObject ---

void GameObject::CollectComponentsInChildren(std::vector<Component*>& out, std::vector<const GameObject*>& stack,
                                             bool includeInactive) const {
  out.clear();
  stack.clear();
  stack.push_back(this);
  // Depth first, in hierarchy order: an object's components come when it is
  // taken off the stack, its children go on in reverse.
  while (!stack.empty()) {
    const GameObject* g = stack.back();
    stack.pop_back();
    // An inactive object is skipped together with everything below it. Templates are let through
    // whatever their active flag says.
    if (!includeInactive && !g->activeInHierarchy_ && !g->isTemplate_) continue;
    for (auto& c : g->components_)
      if (!c->destroyQueued_) out.push_back(c.get());
    auto& ch = g->transform_.children();
    for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(&(*it)->gameObject());
  }
}

GameObject::GameObject(Engine& engine, std::string name, bool isTemplate)
    : engine_(&engine), transform_(*this), isTemplate_(isTemplate) {
  SetName(std::move(name));
}

GameObject::~GameObject() = default;

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  if (!isTemplate_) engine_->OnHierarchyChanged(*this);
}

void Component::NoteSteps() {
  const ClassInfo* info = GetClassInfo();
  // The class description is trusted for the overrides only when it describes exactly this dynamic
  // type; a subclass without its own would otherwise pass for its base and could miss steps.
  const bool described = info && info->type() == std::type_index(typeid(*this));
  steps_ = static_cast<uint8_t>(described ? info->overrides() & kAllSteps : kAllSteps);
  // The engine hears only of steps that are new to this object.
  const uint8_t added = static_cast<uint8_t>(steps_ & ~gameObject_->steps_);
  gameObject_->steps_ |= steps_;
  if (added && !gameObject_->isTemplate_) gameObject_->engine_->NoteSteps(*gameObject_, added);
}

// Takes ownership. The back pointer comes first because NoteSteps reads it, and waking comes last,
// when the component is already in the list and can be found by its own callbacks.
void GameObject::Attach(std::unique_ptr<Component> c) {
  c->gameObject_ = this;
  c->NoteSteps();
  Component* raw = c.get();
  if (!isTemplate_) engine_->NoteFindable(*raw);
  components_.push_back(std::move(c));
  if (!isTemplate_ && activeInHierarchy_) engine_->WakeComponent(*raw);
}

Component* GameObject::AddComponent(const ClassInfo& cls) {
  auto obj = ClassRegistry::Cast<Component>(cls.Create());
  if (!obj) return nullptr;
  Component* raw = obj.get();
  Attach(std::move(obj));
  return raw;
}

}  // namespace engine
