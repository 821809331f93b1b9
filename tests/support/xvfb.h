#pragma once
// A virtual X server of a test's own (Xvfb on a free display number), and
// programs found on the PATH.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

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

// A virtual X server of our own for the time of the test.
class Xvfb {
 public:
  static std::optional<Xvfb> Start(const std::filesystem::path& program) {
    for (int n = 90; n < 130; ++n) {
      std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
      if (std::filesystem::exists(lock) || std::filesystem::exists(sock)) continue;
      std::string display = ":" + std::to_string(n);
      std::string prog = program.string(), screen = "-screen", screenNumber = "0", size = "640x960x24",
                  nolisten = "-nolisten", tcp = "tcp";
      char* argv[] = {prog.data(), display.data(), screen.data(), screenNumber.data(), size.data(), nolisten.data(),
                      tcp.data(), nullptr};
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
      pid_t pid = -1;
      int rc = posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv, environ);
      posix_spawn_file_actions_destroy(&actions);
      if (rc != 0) return std::nullopt;
      // The server is up once its socket is there (at most ten seconds).
      for (int i = 0; i < 500; ++i) {
        if (std::filesystem::exists(sock)) return Xvfb(pid, display);
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) break;  // it gave up (display taken)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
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

 private:
  Xvfb(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {}
  pid_t pid_;
  std::string display_;
};

}  // namespace testing_support
