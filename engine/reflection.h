#pragma once
// Reflection, once: each component or data class describes its fields in one
// place (name, type, member). The description serves cloning templates,
// loading assets, finding stats and events by field name, and tree tasks.
// One class registry creates registered classes by name.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/animation_curve.h"
#include "engine/math.h"

namespace engine {

class ClassInfo;
class Object;

// Maps the objects of a template to their copies while instantiating, so
// references inside the template point into the copy. An open-addressed
// table: Clear keeps its room, so a context reused for the next copy does
// not allocate once it has grown.
class CloneContext {
 public:
  const Object* Map(const Object* original) const {
    if (count_ == 0 || !original) return original;
    for (size_t i = Home(original);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].first == original) return slots_[i].second;
      if (!slots_[i].first) return original;
    }
  }
  void Add(const Object* original, const Object* copy) {
    if (!original) return;
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    size_t i = Home(original);
    while (slots_[i].first && slots_[i].first != original) i = (i + 1) & (slots_.size() - 1);
    if (!slots_[i].first) {
      ++count_;
      used_.push_back(i);
    }
    slots_[i] = {original, copy};
  }
  void Clear() {
    for (size_t i : used_) slots_[i] = {};
    used_.clear();
    count_ = 0;
  }

 private:
  size_t Home(const Object* p) const {
    uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h ^ (h >> 29)) & (slots_.size() - 1);
  }
  void Grow() {
    std::vector<std::pair<const Object*, const Object*>> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 32 : old.size() * 2, {});
    used_.clear();
    count_ = 0;
    for (auto& [k, v] : old)
      if (k) Add(k, v);
  }

  std::vector<std::pair<const Object*, const Object*>> slots_;  // a power of two long
  std::vector<size_t> used_;  // the slots taken, for Clear
  size_t count_ = 0;
};

// Where field values read from data come from; the content reader implements
// it. Fail throws the loader's error with the place being read.
class FieldReadContext {
 public:
  virtual ~FieldReadContext() = default;
  [[noreturn]] virtual void Fail(const std::string& message) = 0;
  // An asset referenced by address, loaded now; never null (fails instead).
  virtual Object* LoadAsset(std::string_view address) = 0;
  // A reference to an object inside the template being read, resolved once
  // the whole tree exists: accept is offered the object at path, then each of
  // its components, until it takes one.
  virtual void ResolveLater(std::string path, std::function<bool(Object*)> accept) = 0;
  // What is being read (an asset's address), for messages given later.
  virtual std::string Source() const { return {}; }

  void Push(std::string segment) { path_.push_back(std::move(segment)); }
  void Pop() { path_.pop_back(); }
  // "fields.speed[2].x"-style location of what is being read.
  std::string Where() const;

  class Scope {
   public:
    Scope(FieldReadContext& ctx, std::string segment) : ctx_(ctx) { ctx_.Push(std::move(segment)); }
    ~Scope() { ctx_.Pop(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    FieldReadContext& ctx_;
  };

 private:
  std::vector<std::string> path_;
};

// Names of an enumeration's values, for reading them from data by name.
// Declared next to the enumeration with ENGINE_ENUM_NAMES.
template <class E>
struct EnumNames {
  static constexpr bool defined = false;
};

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
  // Reads a field value from designers' data.
  void (*read)(void* field, const nlohmann::json& j, FieldReadContext& ctx);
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

void ReadFields(Reflectable* obj, const ClassInfo& cls, const nlohmann::json& j, FieldReadContext& ctx);
std::string JsonKind(const nlohmann::json& j);
bool ReadCurve(AnimationCurve& curve, const nlohmann::json& j, FieldReadContext& ctx);

template <class T, class = void>
struct HasStaticClass : std::false_type {};
template <class T>
struct HasStaticClass<T, std::void_t<decltype(T::StaticClass())>> : std::true_type {};

// Reads a field's value from its JSON form in designers' data. Numbers are
// numbers, vectors and colours arrays ([x, y, z]; colours [r, g, b, a]),
// rotations Euler angles in degrees, enumerations their value's name (or
// number), records objects of their fields. Anything else fails with the
// place it was found.
template <class T, class = void>
struct FieldReader {
  static void Read(T& v, const nlohmann::json& j, FieldReadContext& ctx) {
    if constexpr (std::is_same_v<T, bool>) {
      if (!j.is_boolean()) ctx.Fail("expected true or false, got " + JsonKind(j));
      v = j.get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
      if (!j.is_number_integer()) ctx.Fail("expected a whole number, got " + JsonKind(j));
      if (j.is_number_unsigned()) {
        auto u = j.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) ctx.Fail("number out of range: " + j.dump());
        v = static_cast<T>(u);
      } else {
        auto i = j.get<int64_t>();
        if (i < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
            (i > 0 && static_cast<uint64_t>(i) > static_cast<uint64_t>(std::numeric_limits<T>::max())))
          ctx.Fail("number out of range: " + j.dump());
        v = static_cast<T>(i);
      }
    } else if constexpr (std::is_floating_point_v<T>) {
      if (!j.is_number()) ctx.Fail("expected a number, got " + JsonKind(j));
      double d = j.get<double>();
      if (!(d >= -static_cast<double>(std::numeric_limits<T>::max()) &&
            d <= static_cast<double>(std::numeric_limits<T>::max())))
        ctx.Fail("number out of range: " + j.dump());
      v = static_cast<T>(d);
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (!j.is_string()) ctx.Fail("expected a text, got " + JsonKind(j));
      v = j.get<std::string>();
    } else if constexpr (std::is_enum_v<T>) {
      if (j.is_string()) {
        if constexpr (EnumNames<T>::defined) {
          auto name = j.get<std::string>();
          for (auto& [n, value] : EnumNames<T>::Get())
            if (n == name) {
              v = static_cast<T>(value);
              return;
            }
          ctx.Fail("\"" + name + "\" is not a value of this enumeration");
        } else {
          ctx.Fail("expected the number of an enumeration value, got " + JsonKind(j));
        }
      }
      if (!j.is_number_integer()) ctx.Fail("expected an enumeration value, got " + JsonKind(j));
      v = static_cast<T>(j.get<int64_t>());
    } else if constexpr (std::is_same_v<T, Vector2> || std::is_same_v<T, Vector3> || std::is_same_v<T, Vector4> ||
                         std::is_same_v<T, Color> || std::is_same_v<T, Quaternion>) {
      constexpr size_t n = std::is_same_v<T, Vector2> ? 2 : std::is_same_v<T, Vector3> || std::is_same_v<T, Quaternion> ? 3 : 4;
      float f[4] = {0, 0, 0, 1};
      bool isColor = std::is_same_v<T, Color>;
      if (!j.is_array() || !(j.size() == n || (isColor && j.size() == 3)))
        ctx.Fail("expected an array of " + std::to_string(n) + " numbers, got " + JsonKind(j));
      for (size_t i = 0; i < j.size(); ++i) {
        FieldReadContext::Scope at(ctx, "[" + std::to_string(i) + "]");
        FieldReader<float>::Read(f[i], j[i], ctx);
      }
      if constexpr (std::is_same_v<T, Vector2>) v = {f[0], f[1]};
      if constexpr (std::is_same_v<T, Vector3>) v = {f[0], f[1], f[2]};
      if constexpr (std::is_same_v<T, Vector4>) v = {f[0], f[1], f[2], f[3]};
      if constexpr (std::is_same_v<T, Color>) v = {f[0], f[1], f[2], f[3]};
      if constexpr (std::is_same_v<T, Quaternion>) v = Quaternion::Euler(f[0], f[1], f[2]);
    } else if constexpr (std::is_same_v<T, AnimationCurve>) {
      ReadCurve(v, j, ctx);
    } else if constexpr (std::is_base_of_v<Reflectable, T> && HasStaticClass<T>::value) {
      ReadFields(&v, T::StaticClass(), j, ctx);
    } else {
      (void)v;
      (void)j;
      ctx.Fail("this field cannot be set from data");
    }
  }
};

template <class T>
struct FieldReader<std::vector<T>> {
  static void Read(std::vector<T>& v, const nlohmann::json& j, FieldReadContext& ctx) {
    if (!j.is_array()) ctx.Fail("expected an array, got " + JsonKind(j));
    v.clear();
    v.resize(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
      FieldReadContext::Scope at(ctx, "[" + std::to_string(i) + "]");
      FieldReader<T>::Read(v[i], j[i], ctx);
    }
  }
};

template <class T>
const FieldType& FieldTypeOf() {
  static const FieldType type{
      std::type_index(typeid(T)), typeid(T).name(),
      [](void* d, const void* s, const CloneContext& ctx) {
        FieldTraits<T>::Copy(*static_cast<T*>(d), *static_cast<const T*>(s), ctx);
      },
      [](void* f, const nlohmann::json& j, FieldReadContext& ctx) {
        FieldReader<T>::Read(*static_cast<T*>(f), j, ctx);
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
  // The field's value seen as a T (a class its declared type derives from),
  // or null: how stats and events are found among an object's fields.
  template <class T>
  T* As(Reflectable* obj) const { return dynamic_cast<T*>(AsReflectable(obj)); }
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
  // Base class fields first, then this class's own. Built once and kept
  // (rebuilt should a class of the chain gain a field).
  const std::vector<const FieldInfo*>& AllFields() const;
  const FieldInfo* FindField(std::string_view name) const;

  bool IsA(const ClassInfo& other) const;
  std::unique_ptr<Reflectable> Create() const { return factory_ ? factory_() : nullptr; }
  // Which of its base's overridable steps the class replaces, as the class
  // family defines the bits (a static `OverrideMask<T>()` on the root; all
  // bits set when the family has none).
  uint32_t overrides() const { return overrides_; }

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
  mutable std::vector<const FieldInfo*> allFields_;
  mutable size_t allFieldsOf_ = static_cast<size_t>(-1);  // the chain's field count allFields_ was built for
  uint32_t overrides_ = ~0u;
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

  // Loading code at run time (the code patch): while recording, the names of
  // newly registered classes are kept, and a class under a name that exists
  // already is refused (logged and kept aside, unreachable by name) instead of
  // stopping the program.
  struct Recording {
    std::vector<std::string> added;
    std::vector<std::string> refused;
  };
  void StartRecording();
  Recording StopRecording();
  // Makes classes unreachable by name again (a refused patch); their
  // descriptions stay alive.
  void Withdraw(const std::vector<std::string>& names);

 private:
  ClassInfo& Add(std::unique_ptr<ClassInfo> info);
  std::map<std::string, std::unique_ptr<ClassInfo>, std::less<>> byName_;
  std::unordered_map<std::type_index, ClassInfo*> byType_;
  bool recording_ = false;
  Recording recorded_;
  std::vector<std::unique_ptr<ClassInfo>> refused_;
};

template <class T>
const ClassInfo& ClassRegistry::Define(std::string name, void (*reflect)(ClassBuilder<T>&)) {
  const ClassInfo* base = nullptr;
  if constexpr (!std::is_same_v<typename T::Super, Reflectable>) base = &T::Super::StaticClass();
  ClassInfo::Factory factory = nullptr;
  if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
    factory = []() -> std::unique_ptr<Reflectable> { return std::make_unique<T>(); };
  auto info = std::unique_ptr<ClassInfo>(new ClassInfo(std::move(name), base, std::type_index(typeid(T)), factory));
  if constexpr (requires { T::template OverrideMask<T>(); }) info->overrides_ = T::template OverrideMask<T>();
  ClassInfo& added = Add(std::move(info));
  if (reflect) {
    ClassBuilder<T> builder(added);
    reflect(builder);
  }
  return added;
}

// A record that may be none: a std::shared_ptr<T> field, T a record with
// fields. In data it is null (none) or an object of T's fields, read into a
// new T. Copying an asset or a template copies the record field by field
// (as an embedded record is copied), so the copy never shares it.
template <class T>
struct FieldTraits<std::shared_ptr<T>> {
  static void Copy(std::shared_ptr<T>& dst, const std::shared_ptr<T>& src, const CloneContext& ctx) {
    if (!src) {
      dst.reset();
      return;
    }
    auto copy = std::make_shared<T>();
    if constexpr (HasStaticClass<T>::value) {
      for (const FieldInfo* f : T::StaticClass().AllFields())
        f->type->copy(f->Address(copy.get()), f->Address(const_cast<T*>(src.get())), ctx);
    } else {
      FieldTraits<T>::Copy(*copy, *src, ctx);
    }
    dst = std::move(copy);
  }
};

template <class T>
struct FieldReader<std::shared_ptr<T>> {
  static void Read(std::shared_ptr<T>& v, const nlohmann::json& j, FieldReadContext& ctx) {
    if (j.is_null()) {
      v.reset();
      return;
    }
    auto made = std::make_shared<T>();
    FieldReader<T>::Read(*made, j, ctx);
    v = std::move(made);
  }
};

}  // namespace engine

// At global scope, next to an enumeration: its values' names for data.
//   ENGINE_ENUM_NAMES(game::EParentDespawnAction, {"None", 0}, {"DespawnSelf", 1})
#define ENGINE_ENUM_NAMES(E, ...)                                                     \
  template <>                                                                         \
  struct engine::EnumNames<E> {                                                       \
    static constexpr bool defined = true;                                             \
    static std::span<const std::pair<std::string_view, int>> Get() {                  \
      static constexpr std::pair<std::string_view, int> names[] = {__VA_ARGS__};      \
      return names;                                                                   \
    }                                                                                 \
  };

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
