#pragma once
// Files of the player's data folder: the encrypted save stores, plain JSON
// files (the build record) and their hashes.
//
// A store file is one line of Base64 (standard alphabet, "=" padding) and a
// line break. Decoded, it is AES-256-CBC with PKCS7 padding over the store's
// JSON indented by two spaces, as 7-bit ASCII: any other character is "?".
// Every file is written and read with the one key and IV of the
// application's configuration (the SaveFileSetting asset), which start-up
// hands over through Configure. There is no built-in pair: until one is
// set, every store read and write fails with an error naming the cause and
// leaves the files alone.
//
// Store files are written the durable way (engine/durable_file.h): a
// temporary file renamed over the old one, the last good file kept as
// "<file>.bak", a damaged file moved aside and never written over. OpenStore
// falls back on the backup when the file does not read back.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/data_asset.h"
#include "engine/durable_file.h"
#include "engine/log.h"
#include "engine/ordered_json_reader.h"

namespace engine {
class ContentManager;
}

namespace game {

// Keeps properties in the order they were added, as they are written.
using Json = nlohmann::ordered_json;
using LoadFailure = engine::FileFailure;

// The key and IV of the save stores, a configuration asset of the
// application (FileUtility::kSettingAddress in the built-in package).
class SaveFileSetting : public engine::DataAsset {
  ENGINE_CLASS(SaveFileSetting, engine::DataAsset)

  // 32 ASCII characters: the 32 bytes of the AES-256 key.
  std::string key;
  // 16 ASCII characters: the 16 bytes of the initialisation vector.
  std::string iv;
};

class FileUtility {
 public:
  static constexpr std::string_view kSettingAddress = "Assets/Settings/SaveFileSetting.asset";
  // Store files above this size are taken as damaged rather than read.
  static constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;
  // Deeper nesting is refused as damage.
  static constexpr int kMaxJsonDepth = 256;

  // --- Configuration ---
  // Sets the pair for every store file. A key that is not 32 ASCII
  // characters or an IV that is not 16 is refused with an error (the values
  // are never logged) and the old pair is kept.
  static bool Configure(std::string_view key, std::string_view iv);
  static bool Configure(const SaveFileSetting& setting);
  // Loads the setting asset from the mounted content and configures with
  // it; false, logged, when the asset is missing or its pair is refused.
  static bool ConfigureFromContent(engine::ContentManager& content, std::string_view address = kSettingAddress);
  static bool IsConfigured();
  // Forgets the pair (tests).
  static void ClearConfiguration();

  // --- Store files ---
  // Writes the store file: AESEncryption of jo's indented text and a line
  // break; false (logged) when nothing was written.
  static bool SaveJo(const Json& jo, const std::filesystem::path& savePath);
  // Reads a store file back into a JSON object; nullopt with the reason in
  // `failure`, logged with the file name unless the file is just missing.
  // A file that is missing or damaged gives Missing or Damaged; no pair
  // configured or an I/O error gives Unreadable.
  static std::optional<Json> LoadJo(const std::filesystem::path& filePath, LoadFailure* failure = nullptr);
  // LoadJo with recovery: a damaged file is moved aside and the backup is
  // used (and put back) when it reads; Missing when nothing usable is left.
  // Damage and recovery are logged; an Unreadable failure is not.
  static std::optional<Json> OpenStore(const std::filesystem::path& filePath, LoadFailure* failure = nullptr);

  // Text to ASCII bytes, AES, Base64; nullopt without a configured pair.
  static std::optional<std::string> AESEncryption(std::string_view inputData);
  // Base64 (white space ignored), AES, ASCII text; nullopt when the text does
  // not decode or decrypt, or without a configured pair.
  static std::optional<std::string> AESDecryption(std::string_view inputData);

  // --- Plain files ---
  // Reads plain JSON into T (through nlohmann's from_json); nullopt, logged,
  // when the file is missing, is not JSON or does not fit T.
  template <class T>
  static std::optional<T> ReadJson(const std::filesystem::path& filePath);
  // Writes the indented JSON of saveObj and a line break, unencrypted.
  template <class T>
  static bool SaveJson(const T& saveObj, const std::filesystem::path& savePath);
  // Writes content and a line break.
  static bool SaveString(std::string_view content, const std::filesystem::path& savePath);
  // MD5 of the file's bytes, 32 lower-case hex digits; nullopt when unreadable.
  static std::optional<std::string> CalculateMD5(const std::filesystem::path& filename);

  // --- Text helpers ---
  // Each character outside 7-bit ASCII of UTF-8 text becomes one "?" (a
  // stray byte that starts no character counts as one).
  static std::string ToAscii(std::string_view utf8);
  // Indented by two spaces; invalid UTF-8 becomes U+FFFD instead of throwing.
  static std::string Dump(const Json& json, int indent = 2);
  // Text that must hold one JSON object; every reader error is caught. The
  // time is linear in the keys, however many a store holds.
  static std::optional<Json> ParseObject(std::string_view text, std::string* error = nullptr) {
    return engine::ReadOrderedJsonObject(text, error, kMaxJsonDepth);
  }

 private:
  // LoadJo without the log.
  static std::optional<Json> ReadStore(const std::filesystem::path& filePath, LoadFailure* failure);
};

// Arrays as the value of the key "array", the shape a serializer needs at
// the top level.
struct JsonHelper {
  // The elements of a JSON array text; nullopt, logged, when it is not an
  // array of T.
  template <class T>
  static std::optional<std::vector<T>> getJsonArray(std::string_view json);
  // {"array":[...]}.
  template <class T>
  static std::string arrayToJson(const std::vector<T>& array);
};

// --- Templates ---

template <class T>
std::optional<T> FileUtility::ReadJson(const std::filesystem::path& filePath) {
  LoadFailure failure;
  std::optional<std::string> text = engine::ReadWholeFile(filePath, kMaxFileBytes, &failure);
  if (!text) {
    engine::LogError("cannot read " + filePath.string() + ": " + failure.message);
    return std::nullopt;
  }
  std::string error;
  std::optional<Json> parsed = engine::ParseJsonText(*text, &error, kMaxJsonDepth);
  if (!parsed) {
    engine::LogError("cannot read " + filePath.string() + ": " + error);
    return std::nullopt;
  }
  try {
    // Types describe themselves to nlohmann::json (NLOHMANN_DEFINE_TYPE_*).
    return nlohmann::json(*parsed).template get<T>();
  } catch (const std::exception& e) {  // the reader's own errors and those of T's from_json
    engine::LogError("cannot read " + filePath.string() + ": " + e.what());
    return std::nullopt;
  }
}

template <class T>
bool FileUtility::SaveJson(const T& saveObj, const std::filesystem::path& savePath) {
  std::string text;
  try {
    text = nlohmann::json(saveObj).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const std::exception& e) {
    engine::LogError("cannot write " + savePath.string() + ": " + e.what());
    return false;
  }
  return engine::WriteAtomically(savePath, text + "\n");
}

template <class T>
std::optional<std::vector<T>> JsonHelper::getJsonArray(std::string_view json) {
  // Parsed on its own rather than pasted into an object's text: the same
  // result for every array, and a text cannot add keys of its own.
  std::string error;
  std::optional<Json> parsed = engine::ParseJsonText(json, &error, FileUtility::kMaxJsonDepth);
  if (!parsed) {
    engine::LogError("JsonHelper: " + error);
    return std::nullopt;
  }
  if (!parsed->is_array()) {
    engine::LogError(std::string("JsonHelper: the text is not a JSON array but ") + parsed->type_name());
    return std::nullopt;
  }
  try {
    return nlohmann::json(*parsed).template get<std::vector<T>>();
  } catch (const std::exception& e) {
    engine::LogError(std::string("JsonHelper: ") + e.what());
    return std::nullopt;
  }
}

template <class T>
std::string JsonHelper::arrayToJson(const std::vector<T>& array) {
  nlohmann::json wrapper = nlohmann::json::object();
  wrapper["array"] = array;
  return wrapper.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace game
