#include "engine/log.h"

#include <algorithm>
#include <cstdio>

#include "engine/engine.h"

namespace engine {

namespace {
// Used when no engine exists, so plain data code can still log.
Log& FallbackLog() {
  static Log log;
  return log;
}

Log& CurrentLog() {
  Engine* e = Engine::Current();
  return e ? e->log() : FallbackLog();
}
}  // namespace

int Log::AddSink(Sink sink) {
  int id = nextId_++;
  sinks_.emplace_back(id, std::move(sink));
  return id;
}

void Log::RemoveSink(int id) {
  sinks_.erase(std::remove_if(sinks_.begin(), sinks_.end(), [id](auto& s) { return s.first == id; }),
               sinks_.end());
}

void Log::Write(LogLevel level, std::string_view text) {
  LogLine line{level, std::string(text)};
  if (consoleEnabled_ && (level != LogLevel::Debug || consoleDebug_)) {
    const char* tag = level == LogLevel::Debug ? "" : level == LogLevel::Warning ? "warning: " : "error: ";
    std::fprintf(stderr, "%s%s\n", tag, line.text.c_str());
  }
  // A sink may add or remove sinks; walk a copy.
  auto sinks = sinks_;
  for (auto& [id, sink] : sinks) sink(line);
}

void LogDebug(std::string_view text) { CurrentLog().Write(LogLevel::Debug, text); }
void LogWarning(std::string_view text) { CurrentLog().Write(LogLevel::Warning, text); }
void LogError(std::string_view text) { CurrentLog().Write(LogLevel::Error, text); }

LogCapture::LogCapture(bool silenceConsole) : lines_(std::make_shared<std::vector<LogLine>>()) {
  auto lines = lines_;
  Log& log = CurrentLog();
  id_ = log.AddSink([lines](const LogLine& l) { lines->push_back(l); });
  silenced_ = silenceConsole;
  if (silenced_) log.SetConsoleEnabled(false);
}

LogCapture::~LogCapture() {
  Log& log = CurrentLog();
  log.RemoveSink(id_);
  if (silenced_) log.SetConsoleEnabled(true);
}

std::vector<std::string> LogCapture::Texts(LogLevel level) const {
  std::vector<std::string> out;
  for (auto& l : *lines_)
    if (l.level == level) out.push_back(l.text);
  return out;
}

bool LogCapture::Contains(LogLevel level, std::string_view part) const {
  for (auto& l : *lines_)
    if (l.level == level && l.text.find(part) != std::string::npos) return true;
  return false;
}

size_t LogCapture::Count(LogLevel level) const {
  return std::count_if(lines_->begin(), lines_->end(), [level](auto& l) { return l.level == level; });
}

}  // namespace engine
