#pragma once
// Files that must survive a crash, a full disk or a damaged sector: the
// player's saves and preferences.
//
// Writing never loses the old file. The new content goes to a temporary
// file of the writer's own ("<file>.tmp-<pid>-<n>", so two writers never
// share one), is flushed to the disk and renamed over the old file (then the
// folder is flushed, so the rename itself is durable). WriteKeepingBackup also keeps
// the old file as "<file>.bak" when it still reads back, so a file that is
// damaged later can be restored; an old file that does not read back is
// moved aside as "<file>.damaged-<UTC time>" instead, never written over.
//
// Failures come in two kinds: a file that is missing or damaged is known to
// be unusable, so the caller may start afresh (after the damaged one was
// kept aside); a file that could not be read at all (an I/O error, or a
// reader that could not judge it) says nothing about its content, so the
// caller must leave it alone.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/json_limits.h"

namespace engine {

struct FileFailure {
  enum class Kind {
    None,
    Missing,     // no such file
    Damaged,     // it exists but its content does not read back
    Unreadable,  // it could not be read or judged: it may well be fine
  };
  Kind kind = Kind::None;
  std::string message;
};

// The whole file. nullopt with Missing, Damaged (larger than maxBytes) or
// Unreadable (not a regular file, an I/O error).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::size_t maxBytes,
                                         FileFailure* failure = nullptr);

// Temporary file, flushed, renamed over `path`; false (logged) when any step
// failed, and then the old file is as it was.
bool WriteAtomically(const std::filesystem::path& path, std::string_view content);

// As WriteAtomically; an old file for which isGood is true is first kept as
// BackupPath(path); one for which it is false is moved aside (SetAside) and
// when that fails nothing is written.
bool WriteKeepingBackup(const std::filesystem::path& path, std::string_view content,
                        const std::function<bool(const std::filesystem::path&)>& isGood);

// Reads a file that WriteKeepingBackup wrote. When `read` finds it damaged,
// it is moved aside (logged with both names); then the backup is read, and
// when it reads back it is copied back as the file. nullopt with Missing
// when nothing usable was found (no file, or damaged ones set aside), or
// with the read's own failure when the file could not be judged.
using JsonFileReader =
    std::function<std::optional<nlohmann::ordered_json>(const std::filesystem::path&, FileFailure*)>;
std::optional<nlohmann::ordered_json> OpenRecovering(const std::filesystem::path& path, const JsonFileReader& read,
                                                     FileFailure* failure = nullptr);

std::filesystem::path BackupPath(const std::filesystem::path& path);
// Moves a damaged file to a fresh "<file>.damaged-<UTC time>[-n]" name and
// returns that name; nullopt (logged) when it cannot be moved.
std::optional<std::filesystem::path> SetAside(const std::filesystem::path& path);

// JSON text from outside. Every error of the reader is caught (syntax, a
// number out of range such as 1e400, invalid UTF-8) and described, and a
// nesting deeper than maxDepth, or a string or array past the limits of
// engine/json_limits.h, is refused before it is built, since deep documents
// would exhaust the stack when copied or written.
std::optional<nlohmann::ordered_json> ParseJsonText(std::string_view text, std::string* error = nullptr,
                                                    int maxDepth = kMaxJsonDepth);
// The same, and the value must be an object.
std::optional<nlohmann::ordered_json> ParseJsonObject(std::string_view text, std::string* error = nullptr,
                                                      int maxDepth = kMaxJsonDepth);

// A plain file name: not empty, no directory part, not "." or "..".
bool IsPlainFileName(std::string_view name);

}  // namespace engine
