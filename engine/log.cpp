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

int Log::AddSink(Sink sink, LogLevel minLevel) {
  int id = nextId_++;
  sinks_.push_back({id, minLevel, std::make_shared<Sink>(std::move(sink))});
  UpdateDebugWanted();
  return id;
}

void Log::RemoveSink(int id) {
  for (Entry& s : sinks_)
    if (s.id == id) {
      // While lines are being written the entry only goes empty, so the walk
      // in Write keeps its place; it is dropped when the outermost Write ends.
      s.id = 0;
      s.sink.reset();
      removed_ = true;
    }
  if (!writing_ && removed_) {
    sinks_.erase(std::remove_if(sinks_.begin(), sinks_.end(), [](const Entry& s) { return s.id == 0; }), sinks_.end());
    removed_ = false;
  }
  UpdateDebugWanted();
}

void Log::UpdateDebugWanted() {
  bool wanted = consoleEnabled_ && consoleDebug_;
  for (const Entry& s : sinks_)
    if (s.id != 0 && s.minLevel == LogLevel::Debug) wanted = true;
  debugWanted_ = wanted;
}

void Log::Write(LogLevel level, std::string_view text) {
  if (level == LogLevel::Debug && !debugWanted_) return;
  LogLine line{level, std::string(text)};
  if (consoleEnabled_ && (level != LogLevel::Debug || consoleDebug_)) {
    const char* tag = level == LogLevel::Debug ? "" : level == LogLevel::Warning ? "warning: " : "error: ";
    std::fprintf(stderr, "%s%s\n", tag, line.text.c_str());
  }
  // A sink may add or remove sinks: walk by index over the sinks there were
  // when the line began (added ones wait for the next line; removed ones are
  // emptied, not erased, until the outermost write ends).
  ++writing_;
  const size_t count = sinks_.size();
  for (size_t i = 0; i < count; ++i) {
    if (sinks_[i].id == 0 || static_cast<int>(level) < static_cast<int>(sinks_[i].minLevel)) continue;
    std::shared_ptr<Sink> sink = sinks_[i].sink;  // the vector may grow while it runs
    (*sink)(line);
  }
  if (--writing_ == 0 && removed_) {
    sinks_.erase(std::remove_if(sinks_.begin(), sinks_.end(), [](const Entry& s) { return s.id == 0; }), sinks_.end());
    removed_ = false;
  }
}

bool DebugLogOn() { return CurrentLog().DebugWanted(); }

void LogDebug(std::string_view text) { CurrentLog().Write(LogLevel::Debug, text); }
void LogWarning(std::string_view text) { CurrentLog().Write(LogLevel::Warning, text); }
void LogError(std::string_view text) { CurrentLog().Write(LogLevel::Error, text); }

LogCapture::LogCapture(bool silenceConsole, LogLevel minLevel) : lines_(std::make_shared<std::vector<LogLine>>()) {
  auto lines = lines_;
  Log& log = CurrentLog();
  id_ = log.AddSink([lines](const LogLine& l) { lines->push_back(l); }, minLevel);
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
