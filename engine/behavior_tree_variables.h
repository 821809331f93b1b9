#pragma once
// Shared variables of behaviour trees: named values of one kind each, which
// the tasks of a tree read and write, and which code addresses by name.
//
// A kind is a value type with a name used in data. The runtime knows:
//   "Bool" bool, "Int" int32_t, "Float" float, "String" std::string,
//   "Vector2", "Vector3", "Vector4", "Color", "Rect", "Quaternion",
//   "GameObject" (a scene object or a template), "Transform" (a scene
//   object's transform), "Object" (any engine object, an asset for example),
//   "AnimationCurve", and the lists "ListInt", "ListFloat", "ListString",
//   "ListVector3", "ListGameObject".
// The game adds kinds of its own with VariableKinds::Register<T>("Name").
//
// In data a variable's value has its field form (reflection.h): numbers,
// texts, arrays for vectors and colours, [x, y, width, height] for a rect,
// null or {"asset": address} for objects, {"ref": path} for objects inside a
// template. A list of variables is an object of names:
//   {"MoveSpeed": {"kind": "Float", "value": 2}, "Target": {"kind": "GameObject"}}
// A missing "value" leaves the kind's default (zero, empty, no object).
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/animation_curve.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/reflection.h"

namespace engine {

class GameObject;
class Transform;
class SharedVariable;

// A transform held weakly, through the scene object that owns it: empty when
// never set or once that object is destroyed.
struct TransformRef {
  Ref<GameObject> gameObject;

  TransformRef() = default;
  TransformRef(std::nullptr_t) {}
  TransformRef(Transform* t);
  Transform* get() const;
  Transform* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const TransformRef& o) const { return get() == o.get(); }
};

template <>
struct FieldTraits<TransformRef> {
  static void Copy(TransformRef& dst, const TransformRef& src, const CloneContext& ctx) {
    FieldTraits<Ref<GameObject>>::Copy(dst.gameObject, src.gameObject, ctx);
  }
};

// In data: the form of a scene-object reference; the transform of that object.
template <>
struct FieldReader<TransformRef> {
  static void Read(TransformRef& v, const nlohmann::json& j, FieldReadContext& ctx) {
    FieldReader<Ref<GameObject>>::Read(v.gameObject, j, ctx);
  }
};

// A value kind of the variables: its data name and how to make a variable.
struct VariableKind {
  std::string name;
  std::type_index type;
  std::unique_ptr<SharedVariable> (*create)(std::string variableName);
};

template <class T>
class SharedVariableT;

// Every kind, by data name and by value type.
class VariableKinds {
 public:
  // Registers T under name (from a static initialiser, like classes). A
  // second kind under one name, or a second name for one type, is refused
  // with an error.
  template <class T>
  static const VariableKind& Register(std::string name);
  static const VariableKind* Find(std::string_view name);
  static const VariableKind* Find(std::type_index type);
  // The kind of T; stops the program when T was never registered (a
  // programming error, not a data error).
  template <class T>
  static const VariableKind& Of();

 private:
  static const VariableKind& Add(VariableKind kind);
  static const VariableKind& Missing(const char* typeName);
};

// Reads a value of a kind from data; the rect form is [x, y, width, height].
template <class T>
void ReadVariableValue(T& value, const nlohmann::json& j, FieldReadContext& ctx) {
  if constexpr (std::is_same_v<T, Rect>) {
    Vector4 v;
    FieldReader<Vector4>::Read(v, j, ctx);
    value = Rect{v.x, v.y, v.z, v.w};
  } else {
    FieldReader<T>::Read(value, j, ctx);
  }
}

// One named value of one kind.
class SharedVariable {
 public:
  virtual ~SharedVariable() = default;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  virtual const VariableKind& kind() const = 0;

  // The value as an untyped value (std::any holding the kind's type).
  virtual std::any GetValue() const = 0;
  // Sets the value from an untyped value: false, and no change, when it does
  // not hold the kind's type. An empty std::any clears the value.
  virtual bool SetValue(const std::any& value) = 0;
  // Back to the kind's default value (zero, empty text, no object).
  virtual void Clear() = 0;
  // Whether it holds no object (object kinds only; other kinds never are).
  virtual bool IsEmpty() const { return false; }
  // Takes the value of a variable of the same kind; false for another kind.
  virtual bool CopyValueFrom(const SharedVariable& other) = 0;
  // A new variable of the same kind, name and value; references inside a
  // template being copied are remapped by ctx.
  virtual std::unique_ptr<SharedVariable> Clone(const CloneContext& ctx) const = 0;
  std::unique_ptr<SharedVariable> Clone() const { return Clone(CloneContext{}); }
  // Reads the value from data.
  virtual void ReadValue(const nlohmann::json& j, FieldReadContext& ctx) = 0;

  template <class T>
  SharedVariableT<T>* As() {
    return kind().type == std::type_index(typeid(T)) ? static_cast<SharedVariableT<T>*>(this) : nullptr;
  }
  template <class T>
  const SharedVariableT<T>* As() const {
    return kind().type == std::type_index(typeid(T)) ? static_cast<const SharedVariableT<T>*>(this) : nullptr;
  }

 private:
  std::string name_;
};

template <class T>
class SharedVariableT final : public SharedVariable {
 public:
  SharedVariableT() = default;
  explicit SharedVariableT(std::string name, T value = T{}) : value_(std::move(value)) { SetName(std::move(name)); }

  const VariableKind& kind() const override { return VariableKinds::Of<T>(); }
  const T& Value() const { return value_; }
  T& MutableValue() { return value_; }
  void SetValue(T value) { value_ = std::move(value); }

  std::any GetValue() const override { return value_; }
  bool SetValue(const std::any& value) override {
    if (!value.has_value()) {
      Clear();
      return true;
    }
    if (const T* v = std::any_cast<T>(&value)) {
      value_ = *v;
      return true;
    }
    return false;
  }
  void Clear() override { value_ = T{}; }
  bool IsEmpty() const override {
    if constexpr (std::is_same_v<T, TransformRef> || std::is_same_v<T, Ref<GameObject>> ||
                  std::is_same_v<T, Ref<Object>>)
      return !value_;
    else
      return false;
  }
  bool CopyValueFrom(const SharedVariable& other) override {
    const auto* o = other.As<T>();
    if (!o) return false;
    value_ = o->value_;
    return true;
  }
  std::unique_ptr<SharedVariable> Clone(const CloneContext& ctx) const override {
    auto copy = std::make_unique<SharedVariableT<T>>();
    copy->SetName(name());
    FieldTraits<T>::Copy(copy->value_, value_, ctx);
    return copy;
  }
  void ReadValue(const nlohmann::json& j, FieldReadContext& ctx) override { ReadVariableValue(value_, j, ctx); }

 private:
  T value_{};
};

template <class T>
const VariableKind& VariableKinds::Register(std::string name) {
  return Add(VariableKind{std::move(name), std::type_index(typeid(T)),
                          [](std::string variableName) -> std::unique_ptr<SharedVariable> {
                            return std::make_unique<SharedVariableT<T>>(std::move(variableName));
                          }});
}

template <class T>
const VariableKind& VariableKinds::Of() {
  static const VariableKind* kind = Find(std::type_index(typeid(T)));
  if (!kind) return Missing(typeid(T).name());
  return *kind;
}

// Variables in name order, owned: the designer values of a tree asset or of
// a tree component. Copies are deep.
class VariableList {
 public:
  VariableList() = default;
  VariableList(VariableList&&) = default;
  VariableList& operator=(VariableList&&) = default;

  const std::vector<std::unique_ptr<SharedVariable>>& items() const { return items_; }
  SharedVariable* Find(std::string_view name) const;
  // Adds a variable; one of the same name is replaced.
  SharedVariable* Add(std::unique_ptr<SharedVariable> variable);
  bool empty() const { return items_.empty(); }
  size_t size() const { return items_.size(); }

  void CloneFrom(const VariableList& other, const CloneContext& ctx);
  // Reads {"Name": {"kind": "Float", "value": 1}, ...}.
  void Read(const nlohmann::json& j, FieldReadContext& ctx);

 private:
  std::vector<std::unique_ptr<SharedVariable>> items_;
};

template <>
struct FieldReader<VariableList> {
  static void Read(VariableList& v, const nlohmann::json& j, FieldReadContext& ctx) { v.Read(j, ctx); }
};

// Reads one variable {"kind": "Float", "value": 1} named name.
std::unique_ptr<SharedVariable> ReadVariable(const std::string& name, const nlohmann::json& j,
                                             FieldReadContext& ctx);

}  // namespace engine
