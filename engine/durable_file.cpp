#include "engine/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "engine/json_limits.h"
#include "engine/log.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

std::optional<std::string> Fail(FileFailure* failure, FileFailure::Kind kind, std::string message) {
  if (failure) {
    failure->kind = kind;
    failure->message = std::move(message);
  }
  return std::nullopt;
}

bool WriteAll(int fd, std::string_view content) {
  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// A temporary file of this process alone, "<file>.tmp-<pid>-<n>", made
// afresh (O_EXCL), so two writers of one file never write into each other's
// temporary file or rename it away under the other. Returns the open file,
// or -1 with the error.
int CreateTemp(const fs::path& path, fs::path& tmp, std::string& error) {
  static std::atomic<uint64_t> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmp = path;
    tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;  // a leftover of an earlier process of the same id: take the next name
  }
  error = std::strerror(errno);
  return -1;
}

// The new content in a temporary file of its own, on the disk before
// anything is renamed; `tmp` names it (empty when none was made).
bool WriteTemp(const fs::path& path, fs::path& tmp, std::string_view content, std::string& error) {
  int fd = CreateTemp(path, tmp, error);
  if (fd < 0) {
    tmp.clear();
    return false;
  }
  bool ok = WriteAll(fd, content) && ::fsync(fd) == 0;
  if (!ok) error = std::strerror(errno);
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = std::strerror(errno);
  }
  return ok;
}

// A rename is only durable once its folder is.
void SyncFolder(const fs::path& file) {
  fs::path dir = file.parent_path();
  if (dir.empty()) dir = ".";
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool RenameOver(const fs::path& from, const fs::path& to, std::string& error) {
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

void RemoveQuietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// The backup becomes a second name of the current file (a copy where links
// are not supported), swapped in by a rename so that an old backup is only
// ever replaced by a complete one.
bool KeepAsBackup(const fs::path& path) {
  fs::path bak = BackupPath(path);
  // The name is taken by a file of its own and then given to the link, so
  // it is unique to this writer as the temporary file is.
  fs::path bakTmp;
  std::string tmpError;
  int fd = CreateTemp(bak, bakTmp, tmpError);
  if (fd < 0) {
    LogWarning("cannot keep a backup of " + path.string() + ": " + tmpError);
    return false;
  }
  ::close(fd);
  RemoveQuietly(bakTmp);
  std::error_code ec;
  fs::create_hard_link(path, bakTmp, ec);
  if (ec) {
    ec.clear();
    fs::copy_file(path, bakTmp, fs::copy_options::overwrite_existing, ec);
  }
  std::string error;
  if (ec || !RenameOver(bakTmp, bak, error)) {
    RemoveQuietly(bakTmp);
    LogWarning("cannot keep a backup of " + path.string() + ": " + (ec ? ec.message() : error));
    return false;
  }
  // When the backup already was this very file (another writer kept it a
  // moment ago), the rename leaves both names: the spare one goes.
  RemoveQuietly(bakTmp);
  return true;
}

std::string UtcStamp() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const fs::path& path, std::size_t maxBytes, FileFailure* failure) {
  using Kind = FileFailure::Kind;
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  if (st.type() == fs::file_type::not_found) return Fail(failure, Kind::Missing, "no such file");
  if (ec) return Fail(failure, Kind::Unreadable, ec.message());
  if (!fs::is_regular_file(st)) return Fail(failure, Kind::Unreadable, "not a regular file");
  std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return Fail(failure, Kind::Unreadable, ec.message());
  if (size > maxBytes)
    return Fail(failure, Kind::Damaged, "the file is too large (" + std::to_string(size) + " bytes)");
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return Fail(failure, Kind::Unreadable, std::strerror(errno));
  std::string content;
  content.reserve(static_cast<size_t>(size));
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
    if (content.size() + n > maxBytes) return Fail(failure, Kind::Damaged, "the file is too large");
    content.append(buf, n);
  }
  if (std::ferror(f.get())) return Fail(failure, Kind::Unreadable, "read error");
  return content;
}

bool WriteAtomically(const fs::path& path, std::string_view content) {
  return WriteKeepingBackup(path, content, nullptr);
}

bool WriteKeepingBackup(const fs::path& path, std::string_view content,
                        const std::function<bool(const fs::path&)>& isGood) {
  fs::path tmp;
  std::string error;
  if (!WriteTemp(path, tmp, content, error)) {
    if (!tmp.empty()) RemoveQuietly(tmp);
    LogError("cannot write " + path.string() + ": " + error + "; the old file is unchanged");
    return false;
  }
  if (isGood) {
    std::error_code ec;
    if (fs::exists(path, ec)) {
      if (isGood(path)) {
        KeepAsBackup(path);
      } else if (std::optional<fs::path> aside = SetAside(path)) {
        LogError(path.string() + " did not read back; it is kept as " + aside->string() + " and written anew");
      } else {
        RemoveQuietly(tmp);
        LogError("cannot write " + path.string() +
                 ": the old file does not read back and cannot be moved aside, so it is left as it is");
        return false;
      }
    }
  }
  if (!RenameOver(tmp, path, error)) {
    RemoveQuietly(tmp);
    LogError("cannot write " + path.string() + ": " + error + "; the old file is unchanged");
    return false;
  }
  SyncFolder(path);
  return true;
}

std::optional<nlohmann::ordered_json> OpenRecovering(const fs::path& path, const JsonFileReader& read,
                                                     FileFailure* failure) {
  using Kind = FileFailure::Kind;
  FileFailure first;
  if (std::optional<nlohmann::ordered_json> jo = read(path, &first)) return jo;
  if (first.kind != Kind::Damaged) {
    if (failure) *failure = first;
    return std::nullopt;
  }
  std::optional<fs::path> aside = SetAside(path);
  if (!aside) {
    LogError(path.string() + " is damaged (" + first.message + ") and cannot be moved aside; it is left as it is");
    Fail(failure, Kind::Unreadable, "damaged, and it cannot be moved aside");
    return std::nullopt;
  }
  LogError(path.string() + " is damaged (" + first.message + "); it is kept as " + aside->string());

  fs::path bak = BackupPath(path);
  FileFailure second;
  if (std::optional<nlohmann::ordered_json> restored = read(bak, &second)) {
    std::optional<std::string> bytes = ReadWholeFile(bak, static_cast<size_t>(-1));
    if (bytes && WriteAtomically(path, *bytes))
      LogWarning(path.string() + " was restored from its backup " + bak.string());
    return restored;
  }
  if (second.kind == Kind::Damaged) {
    if (std::optional<fs::path> bakAside = SetAside(bak))
      LogError(bak.string() + " is damaged too (" + second.message + "); it is kept as " + bakAside->string());
  }
  Fail(failure, Kind::Missing, "damaged, and no backup reads back");
  return std::nullopt;
}

fs::path BackupPath(const fs::path& path) {
  fs::path bak = path;
  bak += ".bak";
  return bak;
}

std::optional<fs::path> SetAside(const fs::path& path) {
  fs::path base = path;
  base += ".damaged-" + UtcStamp();
  fs::path target = base;
  std::error_code ec;
  for (int n = 2; fs::exists(target, ec) && n < 10000; ++n) {
    target = base;
    target += "-" + std::to_string(n);
  }
  if (fs::exists(target, ec)) {
    LogError("cannot move " + path.string() + " aside: no free name");
    return std::nullopt;
  }
  std::string error;
  if (!RenameOver(path, target, error)) {
    LogError("cannot move " + path.string() + " aside: " + error);
    return std::nullopt;
  }
  return target;
}

std::optional<nlohmann::ordered_json> ParseJsonText(std::string_view text, std::string* error, int maxDepth) {
  JsonLimits limits;
  limits.maxDepth = maxDepth;
  try {
    return ReadOrderedJson(text, limits);
  } catch (const JsonReadError& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

std::optional<nlohmann::ordered_json> ParseJsonObject(std::string_view text, std::string* error, int maxDepth) {
  std::optional<nlohmann::ordered_json> parsed = ParseJsonText(text, error, maxDepth);
  if (parsed && !parsed->is_object()) {
    if (error) *error = std::string("the JSON is not an object but ") + parsed->type_name();
    return std::nullopt;
  }
  return parsed;
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

}  // namespace engine
