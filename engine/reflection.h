#pragma once
// Reflection, once: each component or data class describes its fields in one
// place (name, type, member). The description serves cloning templates,
// loading assets, finding stats and events by field name, and tree tasks.
// One class registry creates registered classes by name.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace engine {

class ClassInfo;
class Object;
class CloneContext;

// Root of every class that the registry can create or that has fields.
class Reflectable {
 public:
  virtual ~Reflectable() = default;
  virtual const ClassInfo* GetClassInfo() const { return nullptr; }
};

// What a field's type can do, independent of which class holds it.
struct FieldType {
  std::type_index type;
  std::string typeName;
  // Copies a field value as instantiating a template does (references to
  // objects inside the template are remapped by the context).
  void (*copy)(void* dst, const void* src, const CloneContext& ctx);
  // The field seen as a reflectable value (a stat, an event), or null.
  Reflectable* (*asReflectable)(void* field);
};

// Per-type behaviour of a field. Specialised for references and lists; a type
// with `void CloneFrom(const T&, const CloneContext&)` uses it instead of copy
// assignment.
template <class T, class = void>
struct FieldTraits {
  static void Copy(T& dst, const T& src, const CloneContext&) { dst = src; }
};

template <class T>
struct FieldTraits<T, std::void_t<decltype(std::declval<T&>().CloneFrom(std::declval<const T&>(),
                                                                         std::declval<const CloneContext&>()))>> {
  static void Copy(T& dst, const T& src, const CloneContext& ctx) { dst.CloneFrom(src, ctx); }
};

template <class T>
struct FieldTraits<std::vector<T>> {
  static void Copy(std::vector<T>& dst, const std::vector<T>& src, const CloneContext& ctx) {
    dst.clear();
    dst.resize(src.size());
    for (size_t i = 0; i < src.size(); ++i) FieldTraits<T>::Copy(dst[i], src[i], ctx);
  }
};

template <class T>
const FieldType& FieldTypeOf() {
  static const FieldType type{
      std::type_index(typeid(T)), typeid(T).name(),
      [](void* d, const void* s, const CloneContext& ctx) {
        FieldTraits<T>::Copy(*static_cast<T*>(d), *static_cast<const T*>(s), ctx);
      },
      [](void* f) -> Reflectable* {
        if constexpr (std::is_base_of_v<Reflectable, T>)
          return static_cast<Reflectable*>(static_cast<T*>(f));
        else
          return nullptr;
      }};
  return type;
}

struct FieldInfo {
  std::string name;
  const FieldType* type;
  const ClassInfo* owner;
  // The field's storage inside an object of the owning class.
  void* (*address)(Reflectable* obj, const FieldInfo& self);
  // Holds the member pointer, type-erased.
  std::shared_ptr<void> member;

  template <class T>
  bool Is() const { return type->type == std::type_index(typeid(T)); }
  template <class T>
  T* Get(Reflectable* obj) const { return Is<T>() ? static_cast<T*>(address(obj, *this)) : nullptr; }
  void* Address(Reflectable* obj) const { return address(obj, *this); }
  Reflectable* AsReflectable(Reflectable* obj) const { return type->asReflectable(address(obj, *this)); }
};

class ClassInfo {
 public:
  using Factory = std::unique_ptr<Reflectable> (*)();

  const std::string& name() const { return name_; }
  const ClassInfo* base() const { return base_; }
  bool IsAbstract() const { return factory_ == nullptr; }
  std::type_index type() const { return type_; }

  // This class's own fields, in declaration order.
  const std::vector<FieldInfo>& ownFields() const { return fields_; }
  // Base class fields first, then this class's own.
  std::vector<const FieldInfo*> AllFields() const;
  const FieldInfo* FindField(std::string_view name) const;

  bool IsA(const ClassInfo& other) const;
  std::unique_ptr<Reflectable> Create() const { return factory_ ? factory_() : nullptr; }

 private:
  template <class T>
  friend class ClassBuilder;
  friend class ClassRegistry;
  ClassInfo(std::string name, const ClassInfo* base, std::type_index type, Factory f)
      : name_(std::move(name)), base_(base), type_(type), factory_(f) {}

  std::string name_;
  const ClassInfo* base_;
  std::type_index type_;
  Factory factory_;
  std::vector<FieldInfo> fields_;
};

template <class C>
class ClassBuilder {
 public:
  explicit ClassBuilder(ClassInfo& info) : info_(info) {}

  template <class T>
  ClassBuilder& Field(std::string name, T C::*member) {
    using MemberPtr = T C::*;
    FieldInfo f{std::move(name), &FieldTypeOf<T>(), &info_,
                [](Reflectable* obj, const FieldInfo& self) -> void* {
                  auto mp = *static_cast<MemberPtr*>(self.member.get());
                  return &(static_cast<C*>(obj)->*mp);
                },
                std::make_shared<MemberPtr>(member)};
    info_.fields_.push_back(std::move(f));
    return *this;
  }

 private:
  ClassInfo& info_;
};

// Every class known by name. Class metadata is static, like the type system
// itself; classes register from static initialisers.
class ClassRegistry {
 public:
  static ClassRegistry& Instance();

  const ClassInfo* Find(std::string_view name) const;
  const ClassInfo* Find(std::type_index type) const;

  // A new object of the named class, or null when no such class exists or it
  // is abstract.
  std::unique_ptr<Reflectable> Create(std::string_view name) const;

  // A new object of the named class seen as interface I; null when the class
  // does not exist or does not implement I.
  template <class I>
  std::unique_ptr<I> CreateAs(std::string_view name) const {
    return Cast<I>(Create(name));
  }

  template <class I>
  static std::unique_ptr<I> Cast(std::unique_ptr<Reflectable> obj) {
    if (!obj) return nullptr;
    if (I* i = dynamic_cast<I*>(obj.get())) {
      obj.release();
      return std::unique_ptr<I>(i);
    }
    return nullptr;
  }

  template <class T>
  const ClassInfo& Define(std::string name, void (*reflect)(ClassBuilder<T>&));

  std::vector<const ClassInfo*> All() const;

 private:
  ClassInfo& Add(std::unique_ptr<ClassInfo> info);
  std::map<std::string, std::unique_ptr<ClassInfo>, std::less<>> byName_;
  std::unordered_map<std::type_index, ClassInfo*> byType_;
};

template <class T>
const ClassInfo& ClassRegistry::Define(std::string name, void (*reflect)(ClassBuilder<T>&)) {
  const ClassInfo* base = nullptr;
  if constexpr (!std::is_same_v<typename T::Super, Reflectable>) base = &T::Super::StaticClass();
  ClassInfo::Factory factory = nullptr;
  if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
    factory = []() -> std::unique_ptr<Reflectable> { return std::make_unique<T>(); };
  auto info = std::unique_ptr<ClassInfo>(new ClassInfo(std::move(name), base, std::type_index(typeid(T)), factory));
  ClassInfo& added = Add(std::move(info));
  if (reflect) {
    ClassBuilder<T> builder(added);
    reflect(builder);
  }
  return added;
}

}  // namespace engine

#define ENGINE_CONCAT_INNER(a, b) a##b
#define ENGINE_CONCAT(a, b) ENGINE_CONCAT_INNER(a, b)

// In a class body: declares the class's reflection. Base is its direct base
// class (engine::Reflectable for a root).
#define ENGINE_CLASS(Type, Base)                                                        \
 public:                                                                                \
  using Super = Base;                                                                   \
  static const ::engine::ClassInfo& StaticClass();                                      \
  const ::engine::ClassInfo* GetClassInfo() const override { return &StaticClass(); }

// In one source file, in the class's namespace: registers the class under
// Name and describes its fields in the block that follows, through `c`:
//   ENGINE_DEFINE_CLASS(Bullet, "Bullet") { c.Field("speed", &Bullet::speed); }
#define ENGINE_DEFINE_CLASS(Type, Name)                                                               \
  static void ENGINE_CONCAT(engine_reflect_, __LINE__)(::engine::ClassBuilder<Type> & c);            \
  const ::engine::ClassInfo& Type::StaticClass() {                                                    \
    static const ::engine::ClassInfo& info =                                                          \
        ::engine::ClassRegistry::Instance().Define<Type>(Name, &ENGINE_CONCAT(engine_reflect_, __LINE__)); \
    return info;                                                                                      \
  }                                                                                                   \
  [[maybe_unused]] static const ::engine::ClassInfo& ENGINE_CONCAT(engine_registered_, __LINE__) =   \
      Type::StaticClass();                                                                            \
  static void ENGINE_CONCAT(engine_reflect_, __LINE__)([[maybe_unused]] ::engine::ClassBuilder<Type> & c)
