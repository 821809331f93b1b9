#pragma once
// Log sinks: debug, warning and error lines. The engine owns one Log; the
// free functions write to the current engine's log, or to stderr when no
// engine exists (plain unit tests of data code).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Debug, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  using Sink = std::function<void(const LogLine&)>;

  // Adds a sink that receives the lines of minLevel and above; the returned
  // id removes it again.
  int AddSink(Sink sink, LogLevel minLevel = LogLevel::Debug);
  void RemoveSink(int id);
  // Whether the default console sink prints debug lines (warnings and errors
  // always reach it).
  void SetConsoleDebug(bool on) {
    consoleDebug_ = on;
    UpdateDebugWanted();
  }
  void SetConsoleEnabled(bool on) {
    consoleEnabled_ = on;
    UpdateDebugWanted();
  }
  // Whether a debug line reaches anyone: when not, callers skip building it.
  bool DebugWanted() const { return debugWanted_; }

  void Write(LogLevel level, std::string_view text);

 private:
  struct Entry {
    int id;
    LogLevel minLevel;
    std::shared_ptr<Sink> sink;  // shared, so a running sink outlives its removal
  };
  void UpdateDebugWanted();

  std::vector<Entry> sinks_;
  int nextId_ = 1;
  int writing_ = 0;         // nesting depth of Write
  bool removed_ = false;    // a sink was removed while writing; compact afterwards
  bool consoleDebug_ = false;
  bool consoleEnabled_ = true;
  bool debugWanted_ = false;
};

// Whether a debug line written now reaches a sink or the console. Guard a
// debug line that costs something to build with it.
bool DebugLogOn();

void LogDebug(std::string_view text);
void LogWarning(std::string_view text);
void LogError(std::string_view text);

// Collects every line written while it lives (tests read them back).
class LogCapture {
 public:
  // minLevel: the lowest level collected (Warning leaves debug lines unbuilt).
  explicit LogCapture(bool silenceConsole = true, LogLevel minLevel = LogLevel::Debug);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& lines() const { return *lines_; }
  std::vector<std::string> Texts(LogLevel level) const;
  bool Contains(LogLevel level, std::string_view part) const;
  size_t Count(LogLevel level) const;
  void Clear() { lines_->clear(); }

 private:
  std::shared_ptr<std::vector<LogLine>> lines_;
  int id_ = 0;
  bool silenced_ = false;
  bool wasConsoleEnabled_ = true;
};

}  // namespace engine
