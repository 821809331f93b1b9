#pragma once
// Engine objects (scene objects, components, data assets) and weak
// references to them. A reference held across frames reads as empty once its
// object is destroyed, instead of dangling.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "engine/free_list.h"
#include "engine/reflection.h"

namespace engine {

// Shared between an object and every weak reference to it; outlives both.
// An engine and its objects belong to one thread, so the holders are counted
// plainly; the record is one small free-list block, no control block.
struct ObjectLife {
  uint32_t holders = 1;
  bool alive = true;
};

namespace detail {
// A name, held by every object that bears it and never changed once made:
// naming one object after another shares the text instead of copying it.
struct SharedName {
  std::string text;
  // The name a copy of a bearer takes (text + "(Clone)"), made the first
  // time one is asked for; this holds one count of it.
  SharedName* copyName = nullptr;
  uint32_t holders = 1;
};
}  // namespace detail

// A counted hold on a life record; the record goes with its last holder.
class LifeHold {
 public:
  LifeHold() = default;
  LifeHold(std::nullptr_t) {}
  LifeHold(const LifeHold& o) noexcept : p_(o.p_) {
    if (p_) ++p_->holders;
  }
  LifeHold(LifeHold&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  LifeHold& operator=(const LifeHold& o) noexcept {
    if (o.p_) ++o.p_->holders;
    Drop(std::exchange(p_, o.p_));
    return *this;
  }
  LifeHold& operator=(LifeHold&& o) noexcept {
    ObjectLife* taken = std::exchange(o.p_, nullptr);
    Drop(std::exchange(p_, taken));
    return *this;
  }
  ~LifeHold() { Drop(p_); }

  // A new record, alive, held by this one.
  static LifeHold Make();

  ObjectLife* get() const noexcept { return p_; }
  ObjectLife* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  bool operator==(std::nullptr_t) const noexcept { return p_ == nullptr; }
  void reset() noexcept { Drop(std::exchange(p_, nullptr)); }

 private:
  static void Drop(ObjectLife* p) noexcept {
    if (p && --p->holders == 0) Free(p);
  }
  static void Free(ObjectLife* p) noexcept;
  ObjectLife* p_ = nullptr;
};

class Object : public Reflectable {
  ENGINE_CLASS(Object, Reflectable)

  Object();
  ~Object() override;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // Objects (scene objects, components, assets) come from the free lists:
  // a level made and torn down again, or a pool growing in play, reuses the
  // memory of the objects that went before instead of reaching the heap
  // once per object. Under AddressSanitizer they come from the heap, so
  // that a use after destruction is still caught.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

  const std::string& name() const { return name_ ? name_->text : kNoName; }
  void SetName(std::string name);
  // Takes `other`'s name; the two share its text.
  void ShareName(const Object& other);
  // Takes the name a copy of `original` bears: the original's name with
  // "(Clone)" after it. Every copy of objects of one name shares that text,
  // made once.
  void NameAsCopyOf(const Object& original);
  uint64_t instanceId() const { return id_; }
  bool IsAlive() const { return life_->alive; }
  const LifeHold& life() const { return life_; }

 protected:
  // Called when the object is torn down, before its memory goes.
  void MarkDestroyed() { life_->alive = false; }

 private:
  static const std::string kNoName;
  static detail::SharedName* MakeName(std::string text);
  static void ReleaseName(detail::SharedName* name) noexcept;

  detail::SharedName* name_ = nullptr;  // null: the empty name
  uint64_t id_;
  LifeHold life_;
};

// A reference to an engine object that knows when it is stale. Empty when
// never set or when the object was destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* obj) { Set(obj); }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) { Set(other.get()); }

  T* get() const { return ptr_ && life_->alive ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* o) const { return get() == o; }
  void Reset() {
    ptr_ = nullptr;
    life_.reset();
  }
  // The object this reference named, alive or not (for remapping only).
  T* raw() const { return ptr_; }

 private:
  void Set(T* obj) {
    ptr_ = obj;
    life_ = obj ? static_cast<const Object*>(obj)->life() : nullptr;
  }
  T* ptr_ = nullptr;
  LifeHold life_;
};

// Copying a template points references inside it at their copies.
template <class T>
struct FieldTraits<Ref<T>> {
  static void Copy(Ref<T>& dst, const Ref<T>& src, const CloneContext& ctx) {
    T* obj = src.get();
    dst = obj ? const_cast<T*>(static_cast<const T*>(ctx.Map(obj))) : nullptr;
  }
};

// In data a reference is null, {"asset": "<address>"} for another asset, or
// {"ref": "Child/Path"} for an object (or its component of the field's type)
// inside the template being read; {"ref": ""} is the template's root.
template <class T>
struct FieldReader<Ref<T>> {
  static void Read(Ref<T>& v, const nlohmann::json& j, FieldReadContext& ctx) {
    if (j.is_null()) {
      v = nullptr;
      return;
    }
    if (j.is_object() && j.size() == 1 && j.contains("asset") && j["asset"].is_string()) {
      Object* obj = ctx.LoadAsset(j["asset"].get<std::string>());
      T* t = dynamic_cast<T*>(obj);
      if (!t) ctx.Fail("asset \"" + j["asset"].get<std::string>() + "\" is not of the field's type");
      v = t;
      return;
    }
    if (j.is_object() && j.size() == 1 && j.contains("ref") && j["ref"].is_string()) {
      Ref<T>* slot = &v;
      ctx.ResolveLater(j["ref"].get<std::string>(), [slot](Object* o) {
        T* t = dynamic_cast<T*>(o);
        if (t) *slot = t;
        return t != nullptr;
      });
      return;
    }
    ctx.Fail("expected null, {\"asset\": address} or {\"ref\": path}, got " + JsonKind(j));
  }
};

}  // namespace engine
