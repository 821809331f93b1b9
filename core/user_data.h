#pragma once
// One save store: a name and a JSON object held in memory. Getters and
// setters only touch the object in memory; Save writes the whole document
// to "<data folder>/<name>.json" (see file_utility.h for the format).
//   - A getter with a default adds the key with that default when it is
//     missing (in memory); a _ReadOnly getter, GetTime and GetObject_ReadOnly
//     never add anything.
//   - A value set and not saved is lost when the process ends.
//   - A stored value of another type is converted (a float rounds to the
//     nearest int, halves to even; "12" reads as 12); one that cannot be
//     converted logs an error and reads as the default, and stays as it is.
//   - Stores hold ASCII only: any other character of a key or string value
//     is written as "?".
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/date_time.h"
#include "core/file_utility.h"

namespace game {

class UserData {
 public:
  std::string dataName;
  Json jo = Json::object();

  // Opens the store: its file when there is one, else an empty store that is
  // written at once. A file that does not read back is kept aside under
  // another name and the store opens from its backup, or empty. When the
  // file cannot be judged at all (no key configured, an I/O error), the
  // store opens empty and detached: Save refuses, so the file is never
  // replaced by an empty document.
  static UserData Load(std::string_view name);

  // An empty document, saved at once.
  void New();
  // Writes the store file; false (logged) when it could not be written.
  bool Save();
  // Deletes "<deleteName>.json" and its backup if they exist, then New() on
  // this store (emptied and saved under its own name).
  void Delete(std::string_view deleteName);

  bool HasProp(std::string_view name) const;

  int GetInt(std::string_view name, int defaultValue);
  bool GetBool(std::string_view name, bool defaultValue);
  float GetFloat(std::string_view name, float defaultValue);
  std::string GetString(std::string_view name, std::string_view defaultValue);

  int GetInt_ReadOnly(std::string_view name) const;
  bool GetBool_ReadOnly(std::string_view name) const;
  float GetFloat_ReadOnly(std::string_view name) const;
  std::string GetString_ReadOnly(std::string_view name) const;

  // The stored date-time, or MinValue() when missing or not a date-time.
  DateTime GetTime(std::string_view name) const;
  // A copy of the nested object; a missing one is first added empty.
  // Changes to the copy reach the store only through SetObject.
  Json GetObject(std::string_view name);
  // A copy, or an empty object when missing (nothing added).
  Json GetObject_ReadOnly(std::string_view name) const;

  void SetInt(std::string_view name, int value);
  void SetBool(std::string_view name, bool value);
  // A NaN or infinity cannot be written as JSON: it is refused with an error.
  void SetFloat(std::string_view name, float value);
  void SetString(std::string_view name, std::string_view value);
  void SetTime(std::string_view name, const DateTime& value);
  // value must be a JSON object.
  void SetObject(std::string_view name, const Json& value);

  // False for a store opened detached (see Load).
  bool CanSave() const { return attached_; }
  // Detached because no key and IV were configured yet: opening it again
  // once they are reads the file.
  bool WaitsForKey() const { return waitsForKey_; }
  const std::filesystem::path& filePath() const { return path_; }

  // Runs after every store that reached the disk. The application manager
  // sets it while it exists, for its analytics pushes and play-time counter.
  static inline std::function<void(const UserData&)> afterSave;

 private:
  const Json* Find(std::string_view name) const;

  std::filesystem::path path_;
  bool attached_ = true;
  bool waitsForKey_ = false;
};

}  // namespace game
