/*
 * Turns JSON into encrypted text files and back with one process-wide key and IV, which must be
 * configured before a store is read or written. Saving runs Dump, ToAscii, AES and Base64 in that
 * order and hands the line to the engine's durable writer; ReadStore undoes the steps and reports
 * which one failed. LoadJo, OpenStore and the backup check in SaveJo all judge a file through
 * ReadStore, so they agree on what is readable. Plain strings and hashes need no key.
 */
#include "core/file_utility.h"

#include <limits>

#include "engine/content.h"
#include "engine/crypto.h"

namespace fs = std::filesystem;

namespace game {

ENGINE_DEFINE_CLASS(SaveFileSetting, "SaveFileSetting") {
  c.Field("key", &SaveFileSetting::key);
  c.Field("iv", &SaveFileSetting::iv);
}

namespace {

struct SaveCipher {
  std::string key;
  std::string iv;
  bool configured = false;
};

SaveCipher& Cipher() {
  // Built on first use, so it exists even when another static's initialiser asks for it.
  static SaveCipher cipher;
  return cipher;
}

bool IsAsciiText(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Returns nullopt so that a caller can record the reason and leave in one statement; a null
// failure just drops the reason.
std::optional<Json> Fail(LoadFailure* failure, LoadFailure::Kind kind, std::string message) {
  if (failure) {
    failure->kind = kind;
    failure->message = std::move(message);
  }
  return std::nullopt;
}

// Decrypted bytes back to text: a byte above 127 is "?".
std::string BytesToAscii(std::string bytes) {
  for (char& c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  return bytes;
}

constexpr const char* kNotConfigured =
    "no save file key and IV are configured (FileUtility::Configure at start-up)";

}  // namespace

// --- Configuration ---

bool FileUtility::Configure(std::string_view key, std::string_view iv) {
  // Sizes count bytes, so the ASCII test matters: sixteen two-byte letters would also measure 32.
  // Both values are checked before either is stored, which keeps the old pair whole on refusal.
  if (key.size() != 32 || iv.size() != 16 || !IsAsciiText(key) || !IsAsciiText(iv)) {
    engine::LogError("save file key and IV refused: the key must be 32 ASCII characters and the IV 16 (got " +
                     std::to_string(key.size()) + " and " + std::to_string(iv.size()) + " bytes)");
    return false;
  }
  SaveCipher& c = Cipher();
  c.key = std::string(key);
  c.iv = std::string(iv);
  c.configured = true;
  return true;
}

bool FileUtility::Configure(const SaveFileSetting& setting) { return Configure(setting.key, setting.iv); }

bool FileUtility::ConfigureFromContent(engine::ContentManager& content, std::string_view address) {
  SaveFileSetting* setting = nullptr;
  try {
    setting = content.Load<SaveFileSetting>(address);
  } catch (const std::exception& e) {
    engine::LogError(std::string("the save file setting cannot be loaded: ") + e.what());
    return false;
  }
  bool ok = Configure(*setting);
  // Released only after Configure has copied both strings, because setting belongs to the content
  // manager. A refused pair is released too.
  content.Release(address);
  return ok;
}

bool FileUtility::IsConfigured() { return Cipher().configured; }

void FileUtility::ClearConfiguration() { Cipher() = SaveCipher{}; }

// --- Store files ---

std::optional<std::string> FileUtility::AESEncryption(std::string_view inputData) {
  const SaveCipher& c = Cipher();
  if (!c.configured) {
    engine::LogError(std::string(kNotConfigured) + ": nothing can be encrypted");
    return std::nullopt;
  }
  // ToAscii comes before the cipher, so a character lost here cannot be recovered by decrypting:
  // "é" is stored as "?".
  std::optional<std::string> cipher = engine::crypto::AesCbcEncrypt(ToAscii(inputData), c.key, c.iv);
  if (!cipher) return std::nullopt;
  return engine::crypto::Base64Encode(*cipher);
}

std::optional<std::string> FileUtility::AESDecryption(std::string_view inputData) {
  const SaveCipher& c = Cipher();
  if (!c.configured) {
    engine::LogError(std::string(kNotConfigured) + ": nothing can be decrypted");
    return std::nullopt;
  }
  std::optional<std::string> cipher = engine::crypto::Base64Decode(inputData);
  if (!cipher) return std::nullopt;
  std::optional<std::string> plain = engine::crypto::AesCbcDecrypt(*cipher, c.key, c.iv);
  if (!plain) return std::nullopt;
  return BytesToAscii(std::move(*plain));
}

bool FileUtility::SaveJo(const Json& jo, const fs::path& savePath) {
  if (!IsConfigured()) {
    engine::LogError("cannot write " + savePath.string() + ": " + kNotConfigured);
    return false;
  }
  std::optional<std::string> line = AESEncryption(Dump(jo));
  if (!line) {
    engine::LogError("cannot write " + savePath.string() + ": it cannot be encrypted");
    return false;
  }
  line->push_back('\n');
  // The callback tells the writer whether the file already there still reads back. It passes no
  // failure, as only the yes or no counts.
  return engine::WriteKeepingBackup(savePath, *line,
                                    [](const fs::path& old) { return ReadStore(old, nullptr).has_value(); });
}

std::optional<Json> FileUtility::LoadJo(const fs::path& filePath, LoadFailure* failure) {
  LoadFailure local;
  // The log decision below needs the kind even when the caller passes null, so a local one stands
  // in.
  LoadFailure& f = failure ? *failure : local;
  std::optional<Json> jo = ReadStore(filePath, &f);
  if (!jo && f.kind != LoadFailure::Kind::Missing) engine::LogError(filePath.string() + ": " + f.message);
  return jo;
}

std::optional<Json> FileUtility::OpenStore(const fs::path& filePath, LoadFailure* failure) {
  // The recovery logs what it finds and does; a file that cannot be judged
  // is left to the caller, which knows what it will do instead.
  return engine::OpenRecovering(filePath, &ReadStore, failure);
}

std::optional<Json> FileUtility::ReadStore(const fs::path& filePath, LoadFailure* failure) {
  using Kind = LoadFailure::Kind;
  const SaveCipher& c = Cipher();
  // Unreadable rather than Damaged: without a key nothing is known about the file, and Damaged
  // would let OpenStore move it aside.
  if (!c.configured) return Fail(failure, Kind::Unreadable, std::string(kNotConfigured) + "; the file is left alone");
  // ReadWholeFile fills in failure itself, so the kind it chose, such as Missing, is passed on
  // unchanged.
  std::optional<std::string> text = engine::ReadWholeFile(filePath, kMaxFileBytes, failure);
  if (!text) return std::nullopt;
  if (text->find_first_not_of(" \t\r\n") == std::string::npos) return Fail(failure, Kind::Damaged, "the file is empty");
  std::optional<std::string> cipher = engine::crypto::Base64Decode(*text);
  if (!cipher) return Fail(failure, Kind::Damaged, "the file is not Base64 text");
  std::optional<std::string> plain = engine::crypto::AesCbcDecrypt(*cipher, c.key, c.iv);
  // A wrong key usually shows up here as bad padding; if the padding happens to fit, the JSON
  // check below still has to pass.
  if (!plain) return Fail(failure, Kind::Damaged, "the file does not decrypt (damaged, or written with another key)");
  std::string error;
  std::optional<Json> jo = ParseObject(BytesToAscii(std::move(*plain)), &error);
  if (!jo) return Fail(failure, Kind::Damaged, "the decrypted text is not a JSON object: " + error);
  return jo;
}

// --- Plain files ---

bool FileUtility::SaveString(std::string_view content, const fs::path& savePath) {
  std::string text(content);
  // Added even when content already ends with a line break.
  text.push_back('\n');
  return engine::WriteAtomically(savePath, text);
}

std::optional<std::string> FileUtility::CalculateMD5(const fs::path& filename) {
  LoadFailure failure;
  std::optional<std::string> bytes =
      engine::ReadWholeFile(filename, std::numeric_limits<std::size_t>::max(), &failure);
  if (!bytes) {
    engine::LogError("cannot hash " + filename.string() + ": " + failure.message);
    return std::nullopt;
  }
  return engine::crypto::Md5Hex(*bytes);
}

// --- Text helpers ---

std::string FileUtility::ToAscii(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  int continuation = 0;  // continuation bytes still expected after a lead byte
  // One "?" stands for a whole character: for the bytes E2 82 AC the lead byte writes it and sets
  // continuation to 2, and the next two bytes only count down.
  for (unsigned char b : utf8) {
    if (b < 0x80) {
      // An ASCII byte ends a cut-off sequence, so E2 82 41 gives "?A" and a later stray byte is
      // not swallowed.
      continuation = 0;
      out.push_back(static_cast<char>(b));
    } else if (b < 0xC0 && continuation > 0) {
      --continuation;
    } else {
      // A lead byte, or a stray continuation byte: one character either way.
      out.push_back('?');
      continuation = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    }
  }
  return out;
}

std::string FileUtility::Dump(const Json& json, int indent) {
  return json.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace game
