#pragma once
// Designer-set values: a text plus a value type, parsed on demand. The text
// form binds every asset of the game, so it is fixed per type:
//   Float "0.5"   Int "-3"   String any text   Bool "True"/"False"
//   Vector3 "(x,y,z)"   Vector2 "(x,y)"   Color "(r,g,b,a)"
//   ListString "a,b,c"  ListInt "1,2,3"   Data a JSON object
//   AnimCurve the JSON of a SerializableCurve   Object no text (a link)
// Numbers are plain decimal with "." as the point and never depend on the
// process locale.
//
// A parsed value is a VarValue: a shared handle, so the list or curve that
// TypedVariable::Value() caches is one object for everybody who reads it,
// while Load() makes a new one on every call.
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/animation_curve.h"
#include "engine/math.h"
#include "engine/object.h"

namespace engine {
class CloneContext;
}

namespace game {

// Stored in assets as numbers: the values never change.
enum class EVariableType : int {
  Float = 0,
  Int = 1,
  String = 2,
  Bool = 3,
  Vector3 = 4,
  Object = 5,
  Data = 6,
  ListString = 7,
  ListInt = 8,
  AnimCurve = 9,
  Color = 10,
  Vector2 = 11,
};

// "Float", "Int", ...; a value outside the enumeration gives "#<number>".
std::string EVariableTypeName(EVariableType type);

// --- Errors ---------------------------------------------------------------

class VarError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text that does not parse for its type. The message names the value and
// quotes its text.
class VarParseError : public VarError {
 public:
  using VarError::VarError;
};

// A vector or colour text with fewer parts than components.
class VarIndexError : public VarParseError {
 public:
  using VarParseError::VarParseError;
};

// A value read as a kind it does not hold, or saved under the wrong type.
class VarCastError : public VarError {
 public:
  using VarError::VarError;
};

// Reading a name a dictionary does not hold.
class VarKeyNotFoundError : public VarError {
 public:
  using VarError::VarError;
};

// Adding a name a dictionary already holds.
class VarDuplicateKeyError : public VarError {
 public:
  using VarError::VarError;
};

// --- Parsed values --------------------------------------------------------

// The order matches VarValue's storage; do not reorder.
enum class VarKind : int {
  None = 0,
  Float,
  Int,
  String,
  Bool,
  Vector3,
  Object,
  Json,
  ListString,
  ListInt,
  Curve,
  Color,
  Vector2,
};

const char* VarKindName(VarKind kind);

// A parsed value, or none. Copies share one stored value, like references:
// a list read from a copy is the same list. The readers check the kind and
// throw VarCastError naming both kinds; the list, JSON and curve readers give
// the shared object itself.
class VarValue {
 public:
  VarValue() = default;
  VarValue(float v);
  VarValue(int32_t v);
  VarValue(std::string v);
  VarValue(const char* v);
  template <class B, std::enable_if_t<std::is_same_v<B, bool>, int> = 0>
  VarValue(B v) : VarValue(BoolTag{}, v) {}
  VarValue(engine::Vector3 v);
  VarValue(engine::Vector2 v);
  VarValue(engine::Color v);
  // A null object is none.
  VarValue(engine::Object* obj);
  VarValue(nlohmann::json v);
  VarValue(std::vector<std::string> v);
  VarValue(std::vector<int32_t> v);
  VarValue(engine::AnimationCurve v);

  VarKind kind() const;
  bool IsNone() const { return kind() == VarKind::None; }

  float AsFloat() const;
  int32_t AsInt() const;
  bool AsBool() const;
  engine::Vector3 AsVector3() const;
  engine::Vector2 AsVector2() const;
  engine::Color AsColor() const;
  const std::string& AsString() const;
  // The linked object; null for none and for an object destroyed since.
  engine::Object* AsObject() const;
  // As AsObject; an object that is not a T is a cast error.
  template <class T>
  T* AsObject() const {
    engine::Object* obj = AsObject();
    if (!obj) return nullptr;
    if (T* t = dynamic_cast<T*>(obj)) return t;
    ThrowObjectCast();
  }
  nlohmann::json& AsJson() const;
  std::vector<std::string>& AsListString() const;
  std::vector<int32_t>& AsListInt() const;
  engine::AnimationCurve& AsCurve() const;

  // Whether both handles share one stored value (none is never shared).
  bool SameObject(const VarValue& other) const { return data_ && data_ == other.data_; }

 private:
  struct BoolTag {};
  VarValue(BoolTag, bool v);
  [[noreturn]] void ThrowCast(VarKind wanted) const;
  [[noreturn]] void ThrowObjectCast() const;
  template <class T>
  T& Read(VarKind wanted) const;

  using Storage = std::variant<std::monostate, float, int32_t, std::string, bool, engine::Vector3,
                               engine::Ref<engine::Object>, nlohmann::json, std::vector<std::string>,
                               std::vector<int32_t>, engine::AnimationCurve, engine::Color, engine::Vector2>;
  std::shared_ptr<Storage> data_;
};

// Name (exact, case-sensitive) to parsed value, in the order the names were
// added.
class VarDict {
 public:
  VarDict() = default;
  VarDict(const VarDict& other) : entries_(other.entries_), index_(other.index_) {}
  VarDict(VarDict&& other) noexcept : entries_(std::move(other.entries_)), index_(std::move(other.index_)) {
    other.stamp_ = NextStamp();
  }
  VarDict& operator=(const VarDict& other);
  VarDict& operator=(VarDict&& other) noexcept;

  // Adds a new name; a name already held throws VarDuplicateKeyError and
  // leaves the dictionary as it was.
  void Add(std::string name, VarValue value);
  // Adds the name or replaces its value.
  void Set(std::string_view name, VarValue value);
  // The value under name; VarKeyNotFoundError naming the key when absent.
  const VarValue& Get(std::string_view name) const;
  const VarValue& operator[](std::string_view name) const { return Get(name); }
  bool TryGet(std::string_view name, VarValue& out) const;
  bool Contains(std::string_view name) const { return index_.find(name) != index_.end(); }

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  // Unique to these contents: every dictionary made and every change (an
  // added or replaced value, an assignment) takes a stamp no dictionary had
  // before, so a reader may keep what it read while the stamp stays.
  uint64_t stamp() const { return stamp_; }

 private:
  static uint64_t NextStamp();

  std::vector<std::pair<std::string, VarValue>> entries_;
  std::map<std::string, size_t, std::less<>> index_;
  uint64_t stamp_ = NextStamp();
};

// --- Curves as JSON -------------------------------------------------------

struct SerializableKeyframe {
  float inTangent = 0;
  float outTangent = 0;
  int32_t tangentMode = 0;
  float time = 0;
  float value = 0;

  SerializableKeyframe() = default;
  explicit SerializableKeyframe(const engine::Keyframe& key);
};

struct SerializableCurve {
  std::vector<SerializableKeyframe> keys;
  std::string postWrapMode;
  std::string preWrapMode;

  SerializableCurve() = default;
  explicit SerializableCurve(const engine::AnimationCurve& curve);

  // A new curve; a wrap-mode name that does not parse leaves that mode at
  // the curve's default.
  engine::AnimationCurve toCurve() const;

  // Compact JSON, members in record order. Non-finite numbers (the tangents
  // of a stepped curve) are written as "Infinity", "-Infinity" or "NaN" so
  // they read back.
  std::string ToJson() const;
  // Member order does not matter and missing members keep their defaults.
  // Throws VarParseError saying what is wrong.
  static SerializableCurve FromJson(std::string_view text);
};

// --- Typed values ---------------------------------------------------------

class TypedVariable {
 public:
  std::string value;  // the text form; empty for Object
  EVariableType type = EVariableType::Float;
  engine::Ref<engine::Object> linkedObject;  // used by Object only
  // The cached parse, none until the first Value(). Never stored with an
  // asset and never copied: a copy parses its own.
  VarValue oValue;

  TypedVariable() = default;
  TypedVariable(EVariableType type, std::string value) : value(std::move(value)), type(type) {}
  TypedVariable(const TypedVariable& other);
  TypedVariable& operator=(const TypedVariable& other);
  TypedVariable(TypedVariable&&) = default;
  TypedVariable& operator=(TypedVariable&&) = default;
  virtual ~TypedVariable() = default;

  // A fresh parse of the text by type; a new object on every call. Throws
  // VarParseError (VarIndexError for missing components). An unknown type,
  // and Object without a link, give none.
  VarValue Load() const;
  // The first call loads and keeps the result; later calls give the kept
  // object. None is not kept, so it is loaded again next time.
  VarValue Value();
  // Writes obj back as text by type (Object stores the link and empties the
  // text). A value of the wrong kind throws VarCastError and changes
  // nothing. The cached parse stays as it was.
  void Save(const VarValue& obj);

  // The per-type parsers Load uses; each reads `value`.
  int32_t ParseInt() const;
  float ParseFloat() const;
  bool ParseBool() const;
  engine::Vector3 ParseV3() const;
  engine::Vector2 ParseV2() const;
  engine::Color ParseColor() const;
  engine::Object* ParseObject() const;
  std::vector<int32_t> ParseListInt() const;
  std::vector<std::string> ParseListString() const;
  engine::AnimationCurve ParseCurve() const;
  nlohmann::json ParseData() const;

  static std::string ToStringValue(const std::vector<int32_t>& list);
  static std::string ToStringValue(const std::vector<std::string>& list);

  // Copying out of a template: the link follows the copy of the template.
  void CloneFrom(const TypedVariable& src, const engine::CloneContext& ctx);

 protected:
  // How error messages name this value.
  virtual std::string Describe() const;

 private:
  [[noreturn]] void FailParse(std::string_view reason) const;
  // Components 0..count-1 of a bracketed vector text.
  std::vector<float> ParseComponents(size_t count) const;
};

class NamedVariable : public TypedVariable {
 public:
  std::string name;  // the look-up key, exact and case-sensitive

  NamedVariable() = default;
  NamedVariable(std::string name, EVariableType type, std::string value)
      : TypedVariable(type, std::move(value)), name(std::move(name)) {}

  void CloneFrom(const NamedVariable& src, const engine::CloneContext& ctx);

 protected:
  std::string Describe() const override;
};

// Adds every entry to dict in list order, each freshly loaded. The first
// repeated name or unparsable text throws; the entries before it stay.
void AddNamedValues(VarDict& dict, const std::vector<NamedVariable>& list);

// Typed values in designers' data (configurations, templates) keep their
// text form, parsed on first use like any other:
//   {"type": "Float", "value": "0.5"}      (type: a name above, or its number)
//   {"type": "Object", "linkedObject": {"asset": "<address>"}}
// A named value adds "name". A missing "value" is the empty text.
void ReadTypedVariable(TypedVariable& v, NamedVariable* named, const nlohmann::json& j,
                       engine::FieldReadContext& ctx);

}  // namespace game

template <>
struct engine::FieldReader<game::TypedVariable> {
  static void Read(game::TypedVariable& v, const nlohmann::json& j, FieldReadContext& ctx) {
    game::ReadTypedVariable(v, nullptr, j, ctx);
  }
};

template <>
struct engine::FieldReader<game::NamedVariable> {
  static void Read(game::NamedVariable& v, const nlohmann::json& j, FieldReadContext& ctx) {
    game::ReadTypedVariable(v, &v, j, ctx);
  }
};
