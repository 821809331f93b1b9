#pragma once
// A virtual X server of a test's own (Xvfb on a display it picks), and
// programs found on the PATH.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

extern char** environ;

namespace testing_support {

// The program's path on the PATH; empty when it is not there.
inline std::filesystem::path FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::filesystem::path p = std::filesystem::path(all.substr(start, end - start)) / name;
    if (!p.parent_path().empty() && ::access(p.c_str(), X_OK) == 0) return p;
    start = end + 1;
  }
  return {};
}

// Why real-window tests skip in this build, or null when they run. Under the
// address sanitizer they skip: the system's X, GL and bus libraries keep
// allocations to the end of the process, which the leak checker reports as
// leaks of ours. The plain build runs them.
inline const char* RealWindowSkipReason() {
#if defined(__SANITIZE_ADDRESS__)
  return "the system's X and GL libraries keep allocations the leak checker reports: skipped under the sanitizer";
#else
  return nullptr;
#endif
}

// A virtual X server of our own for the time of the test. The server picks
// its own free display number and writes it to a pipe once it listens
// (-displayfd), so two tests starting at once never share a display.
class Xvfb {
 public:
  // `size` is the screen's "WIDTHxHEIGHTxDEPTH".
  static std::optional<Xvfb> Start(const std::filesystem::path& program, const std::string& screenSize = "640x960x24") {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    const int readEnd = fds[0], writeEnd = fds[1];
    std::string prog = program.string(), displayfd = "-displayfd", fdText = std::to_string(writeEnd),
                screen = "-screen", screenNumber = "0", size = screenSize, nolisten = "-nolisten", tcp = "tcp";
    char* argv[] = {prog.data(), displayfd.data(), fdText.data(), screen.data(), screenNumber.data(),
                    size.data(), nolisten.data(),  tcp.data(),    nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // A dup onto itself keeps the descriptor open across exec in the child
    // only; every other process started meanwhile never sees it.
    posix_spawn_file_actions_adddup2(&actions, writeEnd, writeEnd);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(writeEnd);
    if (rc != 0) {
      ::close(readEnd);
      return std::nullopt;
    }
    // The number arrives as a line once the server listens (at most ten
    // seconds); an end of file means the server gave up.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool done = false;
    while (!done && std::chrono::steady_clock::now() < deadline) {
      pollfd p{readEnd, POLLIN, 0};
      int ready = ::poll(&p, 1, 100);
      if (ready < 0 && errno != EINTR) break;
      if (ready <= 0) continue;
      char buf[32];
      ssize_t n = ::read(readEnd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      for (ssize_t i = 0; i < n && !done; ++i) {
        if (buf[i] == '\n') done = true;
        else number += buf[i];
      }
    }
    ::close(readEnd);
    if (done && !number.empty() && number.find_first_not_of("0123456789") == std::string::npos)
      return Xvfb(pid, ":" + number);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return std::nullopt;
  }
  Xvfb(Xvfb&& o) noexcept : pid_(o.pid_), display_(std::move(o.display_)) { o.pid_ = -1; }
  ~Xvfb() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }
  // Whether the server is still up.
  bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  Xvfb(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {}
  pid_t pid_;
  std::string display_;
};

// Points DISPLAY at `display` for the life of the object and puts the old
// value (or its absence) back after.
class ScopedDisplay {
 public:
  explicit ScopedDisplay(const std::string& display) {
    if (const char* old = std::getenv("DISPLAY")) saved_ = old;
    ::setenv("DISPLAY", display.c_str(), 1);
  }
  ~ScopedDisplay() {
    if (saved_) ::setenv("DISPLAY", saved_->c_str(), 1);
    else ::unsetenv("DISPLAY");
  }
  ScopedDisplay(const ScopedDisplay&) = delete;
  ScopedDisplay& operator=(const ScopedDisplay&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace testing_support
