/*
 * Tries candidates in order and returns the first that is a regular, readable file. fc-match runs
 * as a child writing into a pipe; the parent reads to the end, then reaps the child and uses the
 * answer only on exit status 0. Failures on the way become an empty path, which sends FindFontFile
 * on to its next candidate.
 */
#include "engine/font.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace engine {

namespace {

bool Readable(const std::filesystem::path& p) {
  std::error_code ec;
  return !p.empty() && std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), R_OK) == 0;
}

}  // namespace

std::filesystem::path MatchFontWithFontconfig(std::string_view pattern) {
  // Arguments are passed as C strings, so a NUL inside would cut the pattern short.
  if (pattern.empty() || pattern.find('\0') != std::string_view::npos) return {};
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made by dup2 is not close-on-exec, so the child keeps its output while both original
  // pipe ends close.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string format = "--format=%{file}";
  std::string end = "--";  // the pattern is never read as an option
  std::string pat(pattern);
  std::string prog = "fc-match";
  std::vector<char*> argv = {prog.data(), format.data(), end.data(), pat.data(), nullptr};
  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, "fc-match", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  if (rc == 0) {
    char buf[512];
    for (;;) {
      ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n > 0) {
        // Output past the cap is still read, so the child cannot block on a full pipe; out ends at
        // 4095 + 512 = 4607 bytes at most.
        if (out.size() < 4096) out.append(buf, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;
    }
  }
  ::close(fds[0]);
  if (rc != 0) return {};
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  std::filesystem::path p(out);
  return Readable(p) ? p : std::filesystem::path{};
}

std::filesystem::path FindFontFile(std::string_view family, const std::filesystem::path& setting) {
  if (Readable(setting)) return setting;
  std::filesystem::path found = MatchFontWithFontconfig(family.empty() ? kDefaultFontFamily : family);
  if (!found.empty()) return found;
  if (Readable(kDebianDefaultFont)) return kDebianDefaultFont;
  return {};
}

}  // namespace engine
