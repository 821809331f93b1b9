/*
 * Converts the text of a designer-set value to a parsed value and back, and keeps parsed values in
 * a name-ordered dictionary. Load picks a parser by type and wraps its result in a VarValue; Value
 * keeps that result in oValue, and Save formats a VarValue into the text again. A parser that
 * meets bad text goes through FailParse, which adds the virtual Describe, so the message can name
 * the entry. Curves take a detour through SerializableCurve, whose JSON form is the stored text.
 * ReadTypedVariable fills a value from configuration JSON, and AddNamedValues loads a whole list
 * into a VarDict.
 */
#include "core/typed_variable.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/game_object.h"
#include "engine/json_limits.h"
#include "engine/number_text.h"

namespace game {

namespace {

// Spelled out instead of calling std::isspace, whose answer depends on the locale and which is
// undefined for negative char values such as the bytes of UTF-8 text.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The result is a view into the caller's text, so that text must outlive it. A text of blanks
// alone ends up empty.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Equal lengths are settled first, so the loop can index both texts with one counter. Folding
  // covers A to Z alone; other bytes must match exactly.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Every part, empty ones included: "" is one empty part, "a," two.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    if (at == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, at - start));
    // May equal s.size() when the text ends in a separator. For "a," the comma is at 1 and start
    // becomes 2; find then reports npos and substr(2) is still legal and gives the empty last
    // part.
    start = at + 1;
  }
}

// Long texts (curves, JSON) are cut in messages; the start names them well
// enough.
std::string Excerpt(std::string_view text) {
  constexpr size_t kMax = 160;
  if (text.size() <= kMax) return std::string(text);
  return std::string(text.substr(0, kMax)) + "...";
}

// Floats go into JSON through their shortest text, so 0.1f is written "0.1"
// rather than the digits of the nearest double.
nlohmann::ordered_json JsonFloat(float f) {
  // JSON has no literal for these, and the library would dump them as null. The three spellings
  // are the ones ReadJsonFloat turns back into non-finite floats.
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f < 0 ? "-Infinity" : "Infinity";
  char buf[32];
  // to_chars without a precision gives the shortest digits that read back as the same float. 0.1f
  // gives "0.1", which is then read as the double 0.1; widening the float directly would give
  // 0.10000000149011612.
  auto res = std::to_chars(buf, buf + sizeof buf, f);
  double d = 0;
  std::from_chars(buf, res.ptr, d);
  return d;
}

// Takes a JSON number, one of the three non-finite spellings JsonFloat writes, or a string that
// parses as a number. Anything else, null included, throws with the member's name.
float ReadJsonFloat(const nlohmann::json& j, std::string_view member) {
  if (j.is_number()) return static_cast<float>(j.get<double>());
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    if (s == "Infinity") return std::numeric_limits<float>::infinity();
    if (s == "-Infinity") return -std::numeric_limits<float>::infinity();
    if (s == "NaN") return std::numeric_limits<float>::quiet_NaN();
    float f = 0;
    if (engine::ParseFloat(s, f)) return f;
  }
  throw VarParseError("key member \"" + std::string(member) + "\" is not a number");
}

int32_t ReadJsonInt(const nlohmann::json& j, std::string_view member) {
  if (j.is_number_integer()) {
    // The library keeps integers above the int64 range as unsigned. Read as int64,
    // 18446744073709551615 would turn into -1 and pass the range check, so unsigned values are
    // compared in their own type.
    if (j.is_number_unsigned()) {
      uint64_t u = j.get<uint64_t>();
      if (u <= static_cast<uint64_t>(INT32_MAX)) return static_cast<int32_t>(u);
    } else {
      int64_t i = j.get<int64_t>();
      if (i >= INT32_MIN && i <= INT32_MAX) return static_cast<int32_t>(i);
    }
  } else if (j.is_string()) {
    // A number written as a string is accepted too. A JSON number with a fraction or exponent,
    // such as 3.0, counts as floating point, matches neither branch and ends in the error below.
    int32_t i = 0;
    if (engine::ParseInt(j.get_ref<const std::string&>(), i)) return i;
  }
  throw VarParseError("key member \"" + std::string(member) + "\" is not a 32-bit integer");
}

}  // namespace

// The names are also input: ReadTypedVariable compares the "type" member of a configuration with
// them, so changing one here changes which configurations can be read.
std::string EVariableTypeName(EVariableType type) {
  switch (type) {
    case EVariableType::Float: return "Float";
    case EVariableType::Int: return "Int";
    case EVariableType::String: return "String";
    case EVariableType::Bool: return "Bool";
    case EVariableType::Vector3: return "Vector3";
    case EVariableType::Object: return "Object";
    case EVariableType::Data: return "Data";
    case EVariableType::ListString: return "ListString";
    case EVariableType::ListInt: return "ListInt";
    case EVariableType::AnimCurve: return "AnimCurve";
    case EVariableType::Color: return "Color";
    case EVariableType::Vector2: return "Vector2";
  }
  return "#" + std::to_string(static_cast<int>(type));
}

const char* VarKindName(VarKind kind) {
  switch (kind) {
    case VarKind::None: return "none";
    case VarKind::Float: return "float";
    case VarKind::Int: return "int";
    case VarKind::String: return "string";
    case VarKind::Bool: return "bool";
    case VarKind::Vector3: return "Vector3";
    case VarKind::Object: return "object";
    case VarKind::Json: return "JSON object";
    case VarKind::ListString: return "string list";
    case VarKind::ListInt: return "int list";
    case VarKind::Curve: return "curve";
    case VarKind::Color: return "colour";
    case VarKind::Vector2: return "Vector2";
  }
  return "unknown";
}

// --- VarValue -------------------------------------------------------------

VarValue::VarValue(float v) : data_(std::make_shared<Storage>(std::in_place_type<float>, v)) {}
// in_place_type names the alternative to build. Several alternatives convert into one another, so
// leaving the choice to the variant could store a kind other than the one the overload stands for.
VarValue::VarValue(int32_t v) : data_(std::make_shared<Storage>(std::in_place_type<int32_t>, v)) {}
VarValue::VarValue(std::string v)
    : data_(std::make_shared<Storage>(std::in_place_type<std::string>, std::move(v))) {}
// A null pointer becomes the empty string, because building a std::string from null is undefined.
VarValue::VarValue(const char* v) : VarValue(std::string(v ? v : "")) {}
VarValue::VarValue(BoolTag, bool v) : data_(std::make_shared<Storage>(std::in_place_type<bool>, v)) {}
VarValue::VarValue(engine::Vector3 v) : data_(std::make_shared<Storage>(std::in_place_type<engine::Vector3>, v)) {}
VarValue::VarValue(engine::Vector2 v) : data_(std::make_shared<Storage>(std::in_place_type<engine::Vector2>, v)) {}
VarValue::VarValue(engine::Color v) : data_(std::make_shared<Storage>(std::in_place_type<engine::Color>, v)) {}
// With a null pointer data_ stays empty, so the kind is None and not Object. AsObject accepts
// both, and TypedVariable::Value relies on it to load again while there is no link.
VarValue::VarValue(engine::Object* obj) {
  if (obj) data_ = std::make_shared<Storage>(std::in_place_type<engine::Ref<engine::Object>>, obj);
}
VarValue::VarValue(nlohmann::json v)
    : data_(std::make_shared<Storage>(std::in_place_type<nlohmann::json>, std::move(v))) {}
VarValue::VarValue(std::vector<std::string> v)
    : data_(std::make_shared<Storage>(std::in_place_type<std::vector<std::string>>, std::move(v))) {}
VarValue::VarValue(std::vector<int32_t> v)
    : data_(std::make_shared<Storage>(std::in_place_type<std::vector<int32_t>>, std::move(v))) {}
VarValue::VarValue(engine::AnimationCurve v)
    : data_(std::make_shared<Storage>(std::in_place_type<engine::AnimationCurve>, std::move(v))) {}

// The variant index is used directly as the VarKind: monostate is 0 (None), float 1, int32_t 2 and
// so on. A change to the list of alternatives needs the same change in VarKind, or values report
// the wrong kind.
VarKind VarValue::kind() const { return data_ ? static_cast<VarKind>(data_->index()) : VarKind::None; }

void VarValue::ThrowCast(VarKind wanted) const {
  throw VarCastError(std::string("cannot read a ") + VarKindName(kind()) + " value as a " + VarKindName(wanted));
}

// Reached from AsObject<T>() after a failed dynamic_cast. The class information is tested for null
// as well, so an object without it is still described in the message.
void VarValue::ThrowObjectCast() const {
  engine::Object* obj = AsObject();
  const engine::ClassInfo* cls = obj ? obj->GetClassInfo() : nullptr;
  throw VarCastError("the linked object \"" + (obj ? obj->name() : std::string()) + "\" (" +
                     (cls ? cls->name() : std::string("unregistered class")) + ") is not of the wanted class");
}

template <class T>
T& VarValue::Read(VarKind wanted) const {
  // Kinds must match exactly and nothing is converted: an Int read with AsFloat throws. The kind
  // check comes first so that the error names both kinds; std::get would throw its own exception
  // type without them.
  if (kind() != wanted) ThrowCast(wanted);
  // A const handle still gives a mutable reference, since constness does not pass through the
  // shared_ptr. Changing a list obtained here changes it for every copy of the handle.
  return std::get<T>(*data_);
}

float VarValue::AsFloat() const { return Read<float>(VarKind::Float); }
int32_t VarValue::AsInt() const { return Read<int32_t>(VarKind::Int); }
bool VarValue::AsBool() const { return Read<bool>(VarKind::Bool); }
engine::Vector3 VarValue::AsVector3() const { return Read<engine::Vector3>(VarKind::Vector3); }
engine::Vector2 VarValue::AsVector2() const { return Read<engine::Vector2>(VarKind::Vector2); }
engine::Color VarValue::AsColor() const { return Read<engine::Color>(VarKind::Color); }
const std::string& VarValue::AsString() const { return Read<std::string>(VarKind::String); }
engine::Object* VarValue::AsObject() const {
  // None has to be answered before Read, which would throw because None is not Object. An unset
  // link therefore reads as null.
  if (IsNone()) return nullptr;
  return Read<engine::Ref<engine::Object>>(VarKind::Object).get();
}
nlohmann::json& VarValue::AsJson() const { return Read<nlohmann::json>(VarKind::Json); }
std::vector<std::string>& VarValue::AsListString() const {
  return Read<std::vector<std::string>>(VarKind::ListString);
}
std::vector<int32_t>& VarValue::AsListInt() const { return Read<std::vector<int32_t>>(VarKind::ListInt); }
engine::AnimationCurve& VarValue::AsCurve() const { return Read<engine::AnimationCurve>(VarKind::Curve); }

// --- VarDict --------------------------------------------------------------

uint64_t VarDict::NextStamp() {
  static std::atomic<uint64_t> next{0};
  // fetch_add returns the number before the addition, so the first stamp is 1. Relaxed order is
  // enough because the stamps need to be unique and order no other memory.
  return next.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The entries are copied as handles, so both dictionaries share the stored lists, curves and JSON.
// Self-assignment leaves early and keeps the stamp, since nothing changes.
VarDict& VarDict::operator=(const VarDict& other) {
  if (this == &other) return *this;
  entries_ = other.entries_;
  index_ = other.index_;
  stamp_ = NextStamp();
  return *this;
}

VarDict& VarDict::operator=(VarDict&& other) noexcept {
  if (this == &other) return *this;
  entries_ = std::move(other.entries_);
  index_ = std::move(other.index_);
  stamp_ = NextStamp();
  // The source has lost its contents, so it needs a new stamp as well; a reader that kept values
  // under the old one would otherwise take them for current.
  other.stamp_ = NextStamp();
  return *this;
}

void VarDict::Add(std::string name, VarValue value) {
  // Tested before anything is touched, which is what leaves the dictionary unchanged on a repeated
  // name.
  if (Contains(name)) throw VarDuplicateKeyError("the value name \"" + name + "\" is given twice");
  // The index must be taken before the entry is appended: with two entries present the new name
  // maps to 2, the place emplace_back fills next. The name is copied here and moved afterwards, so
  // swapping the two lines would break both the position and the key.
  index_.emplace(name, entries_.size());
  entries_.emplace_back(std::move(name), std::move(value));
  stamp_ = NextStamp();
}

void VarDict::Set(std::string_view name, VarValue value) {
  auto it = index_.find(name);
  if (it != index_.end()) {
    // Replacing keeps the entry's position, so iteration order is unaffected. The stamp follows
    // the replacement of a handle; editing a shared list in place through AsListInt or
    // AsListString does not change it.
    entries_[it->second].second = std::move(value);
    stamp_ = NextStamp();
    return;
  }
  Add(std::string(name), std::move(value));
}

// The reference points into the entry vector. A later Add, or a Set with a new name, may move the
// entries and leave it dangling, so copy the VarValue to keep it across changes.
const VarValue& VarDict::Get(std::string_view name) const {
  auto it = index_.find(name);
  if (it == index_.end()) throw VarKeyNotFoundError("no value named \"" + std::string(name) + "\"");
  return entries_[it->second].second;
}

// On a missing name out keeps what it held. On success it becomes another handle to the same
// stored value, not a deep copy.
bool VarDict::TryGet(std::string_view name, VarValue& out) const {
  auto it = index_.find(name);
  if (it == index_.end()) return false;
  out = entries_[it->second].second;
  return true;
}

// --- Curves ---------------------------------------------------------------

SerializableKeyframe::SerializableKeyframe(const engine::Keyframe& key)
    : inTangent(key.inTangent), outTangent(key.outTangent), tangentMode(key.tangentMode), time(key.time),
      value(key.value) {}

SerializableCurve::SerializableCurve(const engine::AnimationCurve& curve)
    : postWrapMode(engine::WrapModeName(curve.postWrapMode)), preWrapMode(engine::WrapModeName(curve.preWrapMode)) {
  keys.reserve(curve.keys().size());
  for (const engine::Keyframe& k : curve.keys()) keys.emplace_back(k);
}

// Works on a fresh curve whose constructor has already set the default wrap modes, so the results
// of ParseWrapMode can be ignored. The keys are collected first and handed over in one call.
engine::AnimationCurve SerializableCurve::toCurve() const {
  engine::AnimationCurve curve;
  engine::ParseWrapMode(postWrapMode, curve.postWrapMode);
  engine::ParseWrapMode(preWrapMode, curve.preWrapMode);
  std::vector<engine::Keyframe> built;
  built.reserve(keys.size());
  for (const SerializableKeyframe& k : keys) {
    engine::Keyframe key;
    key.inTangent = k.inTangent;
    key.outTangent = k.outTangent;
    key.tangentMode = k.tangentMode;
    key.time = k.time;
    key.value = k.value;
    built.push_back(key);
  }
  curve.SetKeys(std::move(built));
  return curve;
}

std::string SerializableCurve::ToJson() const {
  // ordered_json writes members in the order they are assigned, so the order of the statements
  // below is the order in the text.
  nlohmann::ordered_json keyArray = nlohmann::ordered_json::array();
  for (const SerializableKeyframe& k : keys) {
    nlohmann::ordered_json key;
    key["inTangent"] = JsonFloat(k.inTangent);
    key["outTangent"] = JsonFloat(k.outTangent);
    key["tangentMode"] = k.tangentMode;
    key["time"] = JsonFloat(k.time);
    key["value"] = JsonFloat(k.value);
    keyArray.push_back(std::move(key));
  }
  nlohmann::ordered_json j;
  j["keys"] = std::move(keyArray);
  j["postWrapMode"] = postWrapMode;
  j["preWrapMode"] = preWrapMode;
  // An indent of -1 gives one line without extra blanks. With the replace handler, invalid UTF-8
  // in a wrap-mode name becomes the replacement character instead of making dump throw.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

SerializableCurve SerializableCurve::FromJson(std::string_view text) {
  nlohmann::json j;
  try {
    j = engine::ReadJson(text);
  } catch (const engine::JsonReadError& e) {
    // Callers expect the errors of this module, so the JSON reader's exception is translated.
    // ParseCurve catches VarParseError and would miss the original type.
    throw VarParseError(e.what());
  }
  if (!j.is_object()) throw VarParseError("not a JSON object");
  SerializableCurve curve;
  // A wrap mode that is not a name is left empty, which no name parses as.
  auto wrap = [&](const char* member, std::string& out) {
    auto it = j.find(member);
    if (it != j.end() && it->is_string()) out = it->get<std::string>();
  };
  wrap("postWrapMode", curve.postWrapMode);
  wrap("preWrapMode", curve.preWrapMode);
  auto keysIt = j.find("keys");
  // A missing or null "keys" gives a curve without keys; any other value that is not an array is
  // an error.
  if (keysIt != j.end() && !keysIt->is_null()) {
    if (!keysIt->is_array()) throw VarParseError("\"keys\" is not an array");
    for (const nlohmann::json& k : *keysIt) {
      if (!k.is_object()) throw VarParseError("a key is not a JSON object");
      SerializableKeyframe key;
      auto f = [&](const char* member, float& out) {
        auto it = k.find(member);
        // A missing member keeps the default of 0, but one that is present must be readable: an
        // explicit null throws.
        if (it != k.end()) out = ReadJsonFloat(*it, member);
      };
      f("inTangent", key.inTangent);
      f("outTangent", key.outTangent);
      if (auto it = k.find("tangentMode"); it != k.end()) key.tangentMode = ReadJsonInt(*it, "tangentMode");
      f("time", key.time);
      f("value", key.value);
      curve.keys.push_back(key);
    }
  }
  return curve;
}

// --- TypedVariable --------------------------------------------------------

TypedVariable::TypedVariable(const TypedVariable& other)
    : value(other.value), type(other.type), linkedObject(other.linkedObject) {}

// The cached parse is dropped because it belongs to the old text, and the source's cache is not
// taken, since both would then share one mutable list. Self-assignment keeps the cache.
TypedVariable& TypedVariable::operator=(const TypedVariable& other) {
  if (this != &other) {
    value = other.value;
    type = other.type;
    linkedObject = other.linkedObject;
    oValue = VarValue();
  }
  return *this;
}

std::string TypedVariable::Describe() const { return "typed value of type " + EVariableTypeName(type); }

void TypedVariable::FailParse(std::string_view reason) const {
  throw VarParseError(Describe() + " does not parse (" + std::string(reason) + "): \"" + Excerpt(value) + "\"");
}

// The parsers return plain types, and the matching VarValue constructor turns the result into a
// handle of the right kind. ParseObject may return null, which becomes none.
VarValue TypedVariable::Load() const {
  switch (type) {
    case EVariableType::Float: return ParseFloat();
    case EVariableType::Int: return ParseInt();
    case EVariableType::String: return value;
    case EVariableType::Bool: return ParseBool();
    case EVariableType::Vector3: return ParseV3();
    case EVariableType::Object: return ParseObject();
    case EVariableType::Data: return ParseData();
    case EVariableType::ListString: return ParseListString();
    case EVariableType::ListInt: return ParseListInt();
    case EVariableType::AnimCurve: return ParseCurve();
    case EVariableType::Color: return ParseColor();
    case EVariableType::Vector2: return ParseV2();
  }
  return VarValue();
}

VarValue TypedVariable::Value() {
  // Once something is kept, the text is not looked at again. After value or type has been changed
  // directly or through Save, Load gives the new content while this still gives the old object.
  if (oValue.IsNone()) oValue = Load();
  return oValue;
}

void TypedVariable::Save(const VarValue& obj) {
  // The text is made first, so a cast error leaves everything as it was.
  auto want = [&](VarKind kind) {
    if (obj.kind() != kind)
      throw VarCastError("cannot save a " + std::string(VarKindName(obj.kind())) + " value as " +
                         EVariableTypeName(type));
  };
  std::string text;
  switch (type) {
    case EVariableType::Float:
      want(VarKind::Float);
      text = engine::FormatFloat(obj.AsFloat());
      break;
    case EVariableType::Int:
      want(VarKind::Int);
      text = engine::FormatInt(obj.AsInt());
      break;
    case EVariableType::String:
      want(VarKind::String);
      text = obj.AsString();
      break;
    case EVariableType::Bool:
      want(VarKind::Bool);
      // Written with a capital letter; ParseBool ignores case, so "true" typed by hand reads the
      // same.
      text = obj.AsBool() ? "True" : "False";
      break;
    case EVariableType::Vector3: {
      want(VarKind::Vector3);
      engine::Vector3 v = obj.AsVector3();
      text = "(" + engine::FormatFloat(v.x) + "," + engine::FormatFloat(v.y) + "," + engine::FormatFloat(v.z) + ")";
      break;
    }
    case EVariableType::Object:
      // None is a valid way to clear the link, so the kind is checked just for other values. This
      // case returns early because it stores a link and no text; the check still comes before the
      // first change.
      if (!obj.IsNone()) want(VarKind::Object);
      value.clear();
      linkedObject = obj.AsObject();
      return;
    case EVariableType::Data:
      want(VarKind::Json);
      text = obj.AsJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      break;
    case EVariableType::ListString:
      want(VarKind::ListString);
      text = ToStringValue(obj.AsListString());
      break;
    case EVariableType::ListInt:
      // A ready-made text such as "1,2,3" is also accepted for an integer list and is stored
      // unchecked; its parts are first examined by ParseListInt.
      if (obj.kind() == VarKind::String) {
        text = obj.AsString();
      } else {
        want(VarKind::ListInt);
        text = ToStringValue(obj.AsListInt());
      }
      break;
    case EVariableType::AnimCurve:
      want(VarKind::Curve);
      text = SerializableCurve(obj.AsCurve()).ToJson();
      break;
    case EVariableType::Color: {
      want(VarKind::Color);
      engine::Color c = obj.AsColor();
      // Components are separated by commas without blanks, in the order ParseColor reads them:
      // red, green, blue, alpha. Opaque red is (1,0,0,1).
      text = "(" + engine::FormatFloat(c.r) + "," + engine::FormatFloat(c.g) + "," + engine::FormatFloat(c.b) + "," +
             engine::FormatFloat(c.a) + ")";
      break;
    }
    case EVariableType::Vector2: {
      want(VarKind::Vector2);
      engine::Vector2 v = obj.AsVector2();
      text = "(" + engine::FormatFloat(v.x) + "," + engine::FormatFloat(v.y) + ")";
      break;
    }
    default:
      // A type outside the enumeration has no text form, so value is left alone.
      return;
  }
  // For the types stored as text this is the single change to the object, made after the checks
  // and the formatting have succeeded. The link is not touched.
  value = std::move(text);
}

int32_t TypedVariable::ParseInt() const {
  int32_t out = 0;
  if (!engine::ParseInt(value, out)) FailParse("not a 32-bit integer");
  return out;
}

float TypedVariable::ParseFloat() const {
  float out = 0;
  if (!engine::ParseFloat(value, out)) FailParse("not a number");
  return out;
}

bool TypedVariable::ParseBool() const {
  std::string_view s = Trim(value);
  if (EqualsIgnoreCase(s, "true")) return true;
  if (EqualsIgnoreCase(s, "false")) return false;
  // FailParse does not return, so no value is needed after it. Apart from the two words, in any
  // case and with blanks around them, nothing is accepted: "1" throws.
  FailParse("not True or False");
}

// Reads the first count parts and returns exactly that many, or throws. Brackets are dropped
// wherever they stand, so "1,2,3" reads like "(1,2,3)". Surplus parts are ignored: "(1,2,3)" read
// as a Vector2 gives 1 and 2.
std::vector<float> TypedVariable::ParseComponents(size_t count) const {
  std::string stripped;
  stripped.reserve(value.size());
  for (char c : value)
    if (c != '(' && c != ')') stripped += c;
  // The parts are views into stripped, which therefore has to stay alive and unchanged until the
  // loop ends.
  std::vector<std::string_view> parts = Split(stripped, ',');
  std::vector<float> out;
  out.reserve(count);
  // In order, so the first bad part is the one reported.
  for (size_t i = 0; i < count; ++i) {
    // Checked inside the loop, so a bad part is reported ahead of a missing one. "(1,2)" read as a
    // Vector3 takes 1 and 2, then fails at i = 2 with "2 of its 3 components".
    if (i >= parts.size())
      throw VarIndexError(Describe() + " has " + std::to_string(parts.size()) + " of its " + std::to_string(count) +
                          " components: \"" + Excerpt(value) + "\"");
    float f = 0;
    if (!engine::ParseFloat(parts[i], f)) FailParse("component " + std::to_string(i) + " is not a number");
    out.push_back(f);
  }
  return out;
}

engine::Vector3 TypedVariable::ParseV3() const {
  // Indexing needs no size check, because ParseComponents returns three values or throws.
  auto c = ParseComponents(3);
  return {c[0], c[1], c[2]};
}

engine::Vector2 TypedVariable::ParseV2() const {
  auto c = ParseComponents(2);
  return {c[0], c[1]};
}

engine::Color TypedVariable::ParseColor() const {
  auto c = ParseComponents(4);
  return {c[0], c[1], c[2], c[3]};
}

// The text plays no part here; the result is whatever the link currently gives, possibly null.
engine::Object* TypedVariable::ParseObject() const { return linkedObject.get(); }

std::vector<int32_t> TypedVariable::ParseListInt() const {
  std::vector<int32_t> out;
  for (std::string_view part : Split(value, ',')) {
    int32_t i = 0;
    // A part that is not a 32-bit integer is skipped without an error, unlike in the other numeric
    // parsers: "1,x,3" gives the list 1, 3. Positions in the list may therefore differ from
    // positions in the text.
    if (engine::ParseInt(part, i)) out.push_back(i);
  }
  return out;
}

std::vector<std::string> TypedVariable::ParseListString() const {
  std::vector<std::string> out;
  // Parts are kept as they are, blanks and empty ones included: "a, b" gives "a" and " b", and an
  // empty text gives one empty string.
  for (std::string_view part : Split(value, ',')) out.emplace_back(part);
  return out;
}

engine::AnimationCurve TypedVariable::ParseCurve() const {
  try {
    return SerializableCurve::FromJson(value).toCurve();
  } catch (const VarParseError& e) {
    // FromJson knows neither the value's name nor its type. Throwing again through FailParse adds
    // both, with an excerpt of the text, and keeps the reason.
    FailParse(e.what());
  }
}

nlohmann::json TypedVariable::ParseData() const {
  nlohmann::json j;
  try {
    j = engine::ReadJson(value);
  } catch (const engine::JsonReadError& e) {
    FailParse(e.what());
  }
  // Valid JSON is not enough: an array, a number or a string at the top level is refused, so
  // AsJson on a loaded value gives an object.
  if (!j.is_object()) FailParse("not a JSON object");
  return j;
}

std::string TypedVariable::ToStringValue(const std::vector<int32_t>& list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    // The separator goes before every element but the first, so there is no trailing comma, which
    // ParseListString would read as an extra empty element.
    if (i) out += ',';
    out += engine::FormatInt(list[i]);
  }
  return out;
}

std::string TypedVariable::ToStringValue(const std::vector<std::string>& list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += ',';
    out += list[i];
  }
  return out;
}

void TypedVariable::CloneFrom(const TypedVariable& src, const engine::CloneContext& ctx) {
  *this = src;
  // The assignment above copied the link to the template's own object, so it is replaced by what
  // the context maps that object to. A null link is not passed to Map. The const_cast is needed
  // because Ref takes a mutable pointer.
  engine::Object* linked = src.linkedObject.get();
  linkedObject = linked ? const_cast<engine::Object*>(ctx.Map(linked)) : nullptr;
}

// --- NamedVariable --------------------------------------------------------

std::string NamedVariable::Describe() const {
  // Overrides the base text, so parse errors raised in the shared parsers name the entry a
  // designer has to correct.
  return "typed value \"" + name + "\" of type " + EVariableTypeName(type);
}

// Hides the base method instead of overriding it. Called through a TypedVariable reference, the
// base version runs and the name is not copied.
void NamedVariable::CloneFrom(const NamedVariable& src, const engine::CloneContext& ctx) {
  TypedVariable::CloneFrom(src, ctx);
  name = src.name;
}

void AddNamedValues(VarDict& dict, const std::vector<NamedVariable>& list) {
  for (const NamedVariable& v : list) {
    // Load and not Value: the dictionary gets objects of its own, so editing a list in it does not
    // reach the configuration entry. Parsing comes before Add, so an entry that is both unparsable
    // and repeated reports the parse error.
    VarValue parsed = v.Load();
    dict.Add(v.name, std::move(parsed));
  }
}

// For a named value, v and named are the same object; for a plain one named is null, and a "name"
// member is then rejected like any unknown member.
void ReadTypedVariable(TypedVariable& v, NamedVariable* named, const nlohmann::json& j,
                       engine::FieldReadContext& ctx) {
  if (!j.is_object()) ctx.Fail("expected a typed value {\"type\", \"value\"}, got " + engine::JsonKind(j));
  // Type and text are gathered in a local and moved into v after the loop, so the order of the
  // members does not matter. A missing "type" leaves the default, Float.
  TypedVariable out;
  std::string name;
  for (auto& [key, value] : j.items()) {
    engine::FieldReadContext::Scope at(ctx, key);
    if (key == "type") {
      bool found = false;
      if (value.is_string()) {
        // This loop and the number check below both take Vector2 as the last type. A type added
        // after it would be refused in either spelling until both bounds are raised.
        for (int t = 0; t <= static_cast<int>(EVariableType::Vector2) && !found; ++t)
          if (EVariableTypeName(static_cast<EVariableType>(t)) == value.get<std::string>()) {
            out.type = static_cast<EVariableType>(t);
            found = true;
          }
      } else if (value.is_number_integer()) {
        int64_t t = value.get<int64_t>();
        if (t >= 0 && t <= static_cast<int>(EVariableType::Vector2)) {
          out.type = static_cast<EVariableType>(t);
          found = true;
        }
      }
      if (!found) ctx.Fail("expected a value type (Float, Int, String, ...), got " + engine::JsonKind(value));
    } else if (key == "value") {
      engine::FieldReader<std::string>::Read(out.value, value, ctx);
    } else if (key == "linkedObject") {
      engine::FieldReader<engine::Ref<engine::Object>>::Read(v.linkedObject, value, ctx);
    } else if (key == "name" && named) {
      engine::FieldReader<std::string>::Read(name, value, ctx);
    } else {
      ctx.Fail("a typed value has no member \"" + key + "\"");
    }
  }
  // The link may be resolved later, into v itself: keep it there.
  v.type = out.type;
  v.value = std::move(out.value);
  // Drops a parse of the previous text; without this, Value would go on returning the old object.
  v.oValue = VarValue();
  if (named) named->name = std::move(name);
}

}  // namespace game
