/*
 * Holds a named save store as one JSON object and carries it between memory and its file. Load
 * decides whether the store is attached to its file or detached, and Save obeys that flag. Reads
 * go through Find and ReadAs, which hands the stored value to a converter and falls back with a
 * logged error when the conversion fails. Getters that take a default store it before they read,
 * so they change jo too, and such a change reaches the file only with a later Save.
 */
#include "core/user_data.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>

#include "engine/engine.h"
#include "engine/number_text.h"

namespace fs = std::filesystem;

namespace game {
namespace {

// --- Stored values ---

const char* TypeText(const Json& v) {
  // The float test stands first because is_number is also true for a float.
  if (v.is_number_float()) return "a float";
  if (v.is_number()) return "an int";
  if (v.is_boolean()) return "a bool";
  if (v.is_string()) return "a string";
  if (v.is_object()) return "an object";
  if (v.is_array()) return "an array";
  return "null";
}

// Unsigned values are tested first because is_number_integer holds for them too. Read as int64_t,
// 18446744073709551615 would become -1 and pass the range check; read as uint64_t it exceeds
// INT_MAX and gives no value.
std::optional<int> AsInt(const Json& v) {
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT_MAX)) return std::nullopt;
    return static_cast<int>(u);
  }
  if (v.is_number_integer()) {
    int64_t i = v.get<int64_t>();
    if (i < INT_MIN || i > INT_MAX) return std::nullopt;
    return static_cast<int>(i);
  }
  if (v.is_number_float()) {
    double r = std::nearbyint(v.get<double>());  // halves to even
    // Negated so that a NaN, which fails both comparisons, is refused as well; casting a NaN or an
    // out-of-range double to int is undefined. By now 2.5 has become 2 and 3.5 has become 4.
    if (!(r >= static_cast<double>(INT_MIN) && r <= static_cast<double>(INT_MAX))) return std::nullopt;
    return static_cast<int>(r);
  }
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_string()) {
    int32_t out = 0;
    if (engine::ParseInt(v.get_ref<const std::string&>(), out)) return out;
  }
  return std::nullopt;
}

std::optional<float> AsFloat(const Json& v) {
  if (v.is_number()) {
    double d = v.get<double>();
    // Refuses a NaN too, since no comparison with it holds. A stored 1e39 is a valid double but
    // exceeds FLT_MAX, so it gives no value.
    if (!(std::fabs(d) <= static_cast<double>(FLT_MAX))) return std::nullopt;
    return static_cast<float>(d);
  }
  if (v.is_boolean()) return v.get<bool>() ? 1.f : 0.f;
  if (v.is_string()) {
    float out = 0;
    if (engine::ParseFloat(v.get_ref<const std::string&>(), out)) return out;
  }
  return std::nullopt;
}

// Only a is lowered, so b must already be lower case: "TRUE" matches "true", but a capital A to Z
// in b can never match.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// A non-zero number is true. Among strings only the two words count, so "1" gives no value and the
// caller's fallback applies.
std::optional<bool> AsBool(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  if (v.is_string()) {
    std::string_view s = v.get_ref<const std::string&>();
    if (EqualsNoCase(s, "true")) return true;
    if (EqualsNoCase(s, "false")) return false;
  }
  return std::nullopt;
}

std::optional<std::string> AsString(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return std::string(v.get<bool>() ? "True" : "False");
  if (v.is_number_unsigned()) return std::to_string(v.get<uint64_t>());
  if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (std::fabs(d) <= static_cast<double>(FLT_MAX)) return engine::FormatFloat(static_cast<float>(d));
    return v.dump();  // beyond a float: the number as stored
  }
  return std::nullopt;
}

// The float as the double of its shortest decimal text, so the file says
// 0.1 and not 0.10000000149011612, and reading it back gives the same float.
Json FloatJson(float value) {
  char buf[32];
  auto written = std::to_chars(buf, buf + sizeof buf, value);
  double d = value;
  std::from_chars(buf, written.ptr, d);
  return Json(d);
}

}  // namespace

// --- UserData ---

UserData UserData::Load(std::string_view name) {
  UserData store;
  store.dataName = std::string(name);
  // The name becomes part of a path, so it is checked before path_ is built. A store refused here
  // keeps path_ empty, which Delete has to allow for.
  if (!engine::IsPlainFileName(store.dataName)) {
    engine::LogError("the store name \"" + store.dataName + "\" is not a plain file name; it is not saved");
    store.attached_ = false;
    return store;
  }
  store.path_ = engine::Engine::Get().persistentDataPath() / (store.dataName + ".json");
  LoadFailure failure;
  if (std::optional<Json> jo = FileUtility::OpenStore(store.path_, &failure)) {
    store.jo = std::move(*jo);
    return store;
  }
  if (failure.kind == LoadFailure::Kind::Missing) {
    store.New();
    return store;
  }
  engine::LogError("the store \"" + store.dataName + "\" could not be opened (" + failure.message +
                   "); it starts empty and will not be saved over " + store.path_.string());
  store.attached_ = false;
  // True only if FileUtility has no configuration at this moment; a store detached for its name,
  // or for a read error with the key in place, keeps false.
  store.waitsForKey_ = !FileUtility::IsConfigured();
  return store;
}

void UserData::New() {
  jo = Json::object();
  Save();
}

bool UserData::Save() {
  if (!attached_) {
    engine::LogError("the store \"" + dataName + "\" was not opened from its file and is not saved");
    return false;
  }
  // The hook runs only after a successful write, so it never hears of a save that failed. It is
  // static, one function for all stores, and may be empty.
  if (!FileUtility::SaveJo(jo, path_)) return false;
  if (afterSave) afterSave(*this);
  return true;
}

void UserData::Delete(std::string_view deleteName) {
  std::string file(deleteName);
  if (engine::IsPlainFileName(file)) {
    // A store detached for its name has no path_, so the data folder stands in for the store's own
    // folder.
    fs::path dir = path_.empty() ? engine::Engine::Get().persistentDataPath() : path_.parent_path();
    fs::path target = dir / (file + ".json");
    std::error_code ec;
    fs::remove(target, ec);
    fs::remove(engine::BackupPath(target), ec);  // else a deleted save could come back
  } else {
    engine::LogError("the store name \"" + file + "\" is not a plain file name; nothing is deleted");
  }
  New();
}

// The pointer leads into jo, so it must not be kept across a change to the store. A key holding a
// JSON null is found like any other and counts as present.
const Json* UserData::Find(std::string_view name) const {
  auto it = jo.find(std::string(name));
  return it == jo.end() ? nullptr : &*it;
}

bool UserData::HasProp(std::string_view name) const { return Find(name) != nullptr; }

namespace {

// A missing value gives neutral silently, while a present one that conv rejects is logged first.
// neutral is the caller's default or, for the read-only getters, a fixed zero, false or empty
// value.
template <class T, class Conv>
T ReadAs(const std::string& store, std::string_view name, const Json* value, T neutral, Conv conv,
         const char* typeName) {
  if (!value) return neutral;
  if (std::optional<T> v = conv(*value)) return *v;
  engine::LogError("store \"" + store + "\": \"" + std::string(name) + "\" holds " + TypeText(*value) +
                   " that is not " + typeName + "; it reads as the default");
  return neutral;
}

}  // namespace

int UserData::GetInt(std::string_view name, int defaultValue) {
  if (!HasProp(name)) SetInt(name, defaultValue);
  return ReadAs(dataName, name, Find(name), defaultValue, AsInt, "an int");
}

bool UserData::GetBool(std::string_view name, bool defaultValue) {
  if (!HasProp(name)) SetBool(name, defaultValue);
  return ReadAs(dataName, name, Find(name), defaultValue, AsBool, "a bool");
}

// SetFloat refuses a NaN or infinite default, so the key stays missing; Find then gives null and
// ReadAs returns that default all the same.
float UserData::GetFloat(std::string_view name, float defaultValue) {
  if (!HasProp(name)) SetFloat(name, defaultValue);
  return ReadAs(dataName, name, Find(name), defaultValue, AsFloat, "a float");
}

std::string UserData::GetString(std::string_view name, std::string_view defaultValue) {
  if (!HasProp(name)) SetString(name, defaultValue);
  return ReadAs(dataName, name, Find(name), std::string(defaultValue), AsString, "a string");
}

int UserData::GetInt_ReadOnly(std::string_view name) const {
  return ReadAs(dataName, name, Find(name), 0, AsInt, "an int");
}

bool UserData::GetBool_ReadOnly(std::string_view name) const {
  return ReadAs(dataName, name, Find(name), false, AsBool, "a bool");
}

float UserData::GetFloat_ReadOnly(std::string_view name) const {
  return ReadAs(dataName, name, Find(name), 0.f, AsFloat, "a float");
}

std::string UserData::GetString_ReadOnly(std::string_view name) const {
  return ReadAs(dataName, name, Find(name), std::string(), AsString, "a string");
}

DateTime UserData::GetTime(std::string_view name) const {
  // Only strings are tried. Unlike AsInt or AsString, this converts no number or bool, so a stored
  // 5 is logged and reads as MinValue().
  auto asTime = [](const Json& v) -> std::optional<DateTime> {
    if (!v.is_string()) return std::nullopt;
    return DateTime::ParseIso(v.get_ref<const std::string&>());
  };
  return ReadAs(dataName, name, Find(name), DateTime::MinValue(), asTime, "a date-time");
}

Json UserData::GetObject(std::string_view name) {
  // A key that holds another type is not replaced: the caller gets an empty object while the store
  // keeps the old value.
  if (!HasProp(name)) jo[std::string(name)] = Json::object();
  return GetObject_ReadOnly(name);
}

Json UserData::GetObject_ReadOnly(std::string_view name) const {
  auto asObject = [](const Json& v) -> std::optional<Json> {
    if (!v.is_object()) return std::nullopt;
    return v;
  };
  return ReadAs(dataName, name, Find(name), Json::object(), asObject, "an object");
}

void UserData::SetInt(std::string_view name, int value) { jo[std::string(name)] = value; }

void UserData::SetBool(std::string_view name, bool value) { jo[std::string(name)] = value; }

void UserData::SetFloat(std::string_view name, float value) {
  // A refused value leaves the key as it was, present or absent.
  if (!std::isfinite(value)) {
    engine::LogError("store \"" + dataName + "\": \"" + std::string(name) +
                     "\" cannot hold a NaN or infinity; the value is not stored");
    return;
  }
  jo[std::string(name)] = FloatJson(value);
}

void UserData::SetString(std::string_view name, std::string_view value) {
  jo[std::string(name)] = std::string(value);
}

void UserData::SetTime(std::string_view name, const DateTime& value) {
  jo[std::string(name)] = value.ToIsoString();
}

void UserData::SetObject(std::string_view name, const Json& value) {
  // GetObject_ReadOnly accepts nothing but objects, so another type stored here would only read
  // back as an empty one.
  if (!value.is_object()) {
    engine::LogError("store \"" + dataName + "\": \"" + std::string(name) + "\" takes only a JSON object, not " +
                     TypeText(value));
    return;
  }
  jo[std::string(name)] = value;
}

}  // namespace game
