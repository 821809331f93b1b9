#pragma once
// Stored preferences: small named ints, floats and strings of the player's
// device, kept in one plain JSON object file ("preferences.json" in the
// data folder for the engine's own store), read on first use.
//
// Changes stay in memory until Save(); pending changes are also saved when
// the store is destroyed (the engine's at its end), as long as its folder
// still exists.
//
// A key holds one type at a time: Set of another type replaces it, and a
// getter of another type than the stored one returns its default (so does a
// missing key). Files are written the durable way (engine/durable_file.h):
// a file that does not read back is kept aside, the backup is used when it
// reads, else the preferences start empty; one that cannot be read at all
// is never written over.
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

class Preferences {
 public:
  static constexpr const char* kFileName = "preferences.json";

  explicit Preferences(std::filesystem::path file);
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  int GetInt(std::string_view key, int defaultValue = 0);
  void SetInt(std::string_view key, int value);
  float GetFloat(std::string_view key, float defaultValue = 0.f);
  // A NaN or infinity cannot be written as JSON: it is refused with an error.
  void SetFloat(std::string_view key, float value);
  std::string GetString(std::string_view key, std::string_view defaultValue = {});
  void SetString(std::string_view key, std::string_view value);
  bool HasKey(std::string_view key);
  void DeleteKey(std::string_view key);
  // Writes the file when something changed since the last load or save;
  // false (logged) when it could not be written.
  bool Save();

  const std::filesystem::path& file() const { return file_; }

 private:
  nlohmann::ordered_json& Values();

  std::filesystem::path file_;
  nlohmann::ordered_json values_ = nlohmann::ordered_json::object();
  bool loaded_ = false;
  bool dirty_ = false;
  // The file could not be read: never write over it.
  bool unreadable_ = false;
};

}  // namespace engine
