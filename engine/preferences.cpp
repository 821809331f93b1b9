/*
 * Holds named values in one in-memory JSON object and moves them to and from a file. Getters and
 * setters reach that object through Values(), which loads the file on first use, so a change lands
 * on top of the stored keys. Setters and deletion raise dirty_, and Save() or the destructor then
 * writes the whole object back.
 */
#include "engine/preferences.h"

#include <charconv>
#include <climits>
#include <cmath>

#include "engine/durable_file.h"
#include "engine/log.h"
#include "engine/ordered_json_reader.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace engine {
namespace {

// A preferences file is a handful of keys; anything this large is not one.
constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;
constexpr int kMaxDepth = 64;

// Text that was read but does not parse as an object is reported as Damaged, which Values() treats
// differently from Unreadable. A null failure is allowed here for callers that need only a yes or
// no.
std::optional<Json> ReadPreferences(const fs::path& file, FileFailure* failure) {
  std::optional<std::string> text = ReadWholeFile(file, kMaxFileBytes, failure);
  if (!text) return std::nullopt;
  std::string error;
  std::optional<Json> values = ReadOrderedJsonObject(*text, &error, kMaxDepth);
  if (!values && failure) *failure = {FileFailure::Kind::Damaged, error};
  return values;
}

}  // namespace

Preferences::Preferences(fs::path file) : file_(std::move(file)) {}

Preferences::~Preferences() {
  if (!dirty_ || unreadable_) return;
  std::error_code ec;
  // A bare file name has an empty parent path, which is_directory would reject, so the current
  // folder stands in for it.
  fs::path dir = file_.parent_path().empty() ? fs::path(".") : file_.parent_path();
  if (fs::is_directory(dir, ec)) Save();
}

Json& Preferences::Values() {
  if (loaded_) return values_;
  // Set before reading, so a failed load is not tried again on each access.
  loaded_ = true;
  FileFailure failure;
  if (std::optional<Json> values = OpenRecovering(file_, &ReadPreferences, &failure)) {
    values_ = std::move(*values);
  } else if (failure.kind == FileFailure::Kind::Unreadable) {
    LogError("preferences " + file_.string() + " cannot be read (" + failure.message +
             "); they start empty and are not saved over it");
    unreadable_ = true;
  }
  return values_;
}

int Preferences::GetInt(std::string_view key, int defaultValue) {
  Json& v = Values();
  auto it = v.find(std::string(key));
  if (it == v.end() || !it->is_number_integer()) return defaultValue;
  // Parsed non-negative numbers are held as unsigned. Checking them as such makes 4294967295 give
  // the default; a plain cast would turn it into -1.
  if (it->is_number_unsigned()) {
    uint64_t u = it->get<uint64_t>();
    return u > static_cast<uint64_t>(INT_MAX) ? defaultValue : static_cast<int>(u);
  }
  int64_t i = it->get<int64_t>();
  return i < INT_MIN || i > INT_MAX ? defaultValue : static_cast<int>(i);
}

void Preferences::SetInt(std::string_view key, int value) {
  Values()[std::string(key)] = value;
  dirty_ = true;
}

float Preferences::GetFloat(std::string_view key, float defaultValue) {
  Json& v = Values();
  auto it = v.find(std::string(key));
  // A whole number such as 3 in the file counts as an integer and gives the default. SetFloat(3)
  // is written as 3.0, so it reads back.
  if (it == v.end() || !it->is_number_float()) return defaultValue;
  float f = static_cast<float>(it->get<double>());
  return std::isfinite(f) ? f : defaultValue;
}

void Preferences::SetFloat(std::string_view key, float value) {
  if (!std::isfinite(value)) {
    LogError("preferences: \"" + std::string(key) + "\" cannot hold a NaN or infinity; not stored");
    return;
  }
  // The double of the float's shortest text: the file says 0.1, and reading
  // it back gives the same float.
  char buf[32];
  auto written = std::to_chars(buf, buf + sizeof buf, value);
  // Widening 0.1f directly would store about 0.10000000149; parsing its shortest text gives 0.1.
  double d = value;
  std::from_chars(buf, written.ptr, d);
  Values()[std::string(key)] = d;
  dirty_ = true;
}

std::string Preferences::GetString(std::string_view key, std::string_view defaultValue) {
  Json& v = Values();
  auto it = v.find(std::string(key));
  if (it == v.end() || !it->is_string()) return std::string(defaultValue);
  return it->get<std::string>();
}

void Preferences::SetString(std::string_view key, std::string_view value) {
  Values()[std::string(key)] = std::string(value);
  dirty_ = true;
}

bool Preferences::HasKey(std::string_view key) {
  Json& v = Values();
  return v.find(std::string(key)) != v.end();
}

void Preferences::DeleteKey(std::string_view key) {
  Json& v = Values();
  auto it = v.find(std::string(key));
  // Deleting a missing key leaves dirty_ alone, so it causes no write.
  if (it == v.end()) return;
  v.erase(it);
  dirty_ = true;
}

bool Preferences::Save() {
  Values();
  if (!dirty_) return true;
  if (unreadable_) {
    LogError("preferences " + file_.string() + " were not read from their file and are not saved over it");
    return false;
  }
  // Invalid UTF-8 in a string is replaced instead of making dump throw, which matters because the
  // destructor also comes through here.
  std::string text = values_.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  if (!WriteKeepingBackup(file_, text, [](const fs::path& old) { return ReadPreferences(old, nullptr).has_value(); }))
    return false;
  // Cleared only after a successful write, so a failed save is tried again by the next Save() or
  // the destructor.
  dirty_ = false;
  return true;
}

}  // namespace engine
