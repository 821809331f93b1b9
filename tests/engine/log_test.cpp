#include "engine/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::Log;
using engine::LogLevel;
using engine::LogLine;

// Debug lines are built only while someone reads them: a sink of debug level
// or the console with debug on. Sinks of a higher level get no debug lines.
TEST(LogTest, DebugLinesOnlyWhileSomeoneWantsThem) {
  Log log;
  log.SetConsoleEnabled(false);
  EXPECT_FALSE(log.DebugWanted());
  std::vector<std::string> warnings, all;
  const int w = log.AddSink([&](const LogLine& l) { warnings.push_back(l.text); }, LogLevel::Warning);
  EXPECT_FALSE(log.DebugWanted());
  log.Write(LogLevel::Debug, "quiet");
  log.Write(LogLevel::Warning, "loud");
  log.Write(LogLevel::Error, "louder");
  EXPECT_EQ(warnings, (std::vector<std::string>{"loud", "louder"}));

  const int a = log.AddSink([&](const LogLine& l) { all.push_back(l.text); });
  EXPECT_TRUE(log.DebugWanted());
  log.Write(LogLevel::Debug, "seen");
  EXPECT_EQ(all, (std::vector<std::string>{"seen"}));
  EXPECT_EQ(warnings.size(), 2u);
  log.RemoveSink(a);
  EXPECT_FALSE(log.DebugWanted());

  log.SetConsoleDebug(true);
  log.SetConsoleEnabled(true);
  EXPECT_TRUE(log.DebugWanted());
  log.SetConsoleEnabled(false);
  EXPECT_FALSE(log.DebugWanted());
  log.RemoveSink(w);

  // A capture of warnings leaves debug lines unbuilt; one of debug lines reads them.
  {
    engine::LogCapture warningsOnly(true, LogLevel::Warning);
    EXPECT_FALSE(engine::DebugLogOn());
    engine::LogDebug("unseen");
    engine::LogWarning("kept");
    EXPECT_EQ(warningsOnly.lines().size(), 1u);
    engine::LogCapture everything;
    EXPECT_TRUE(engine::DebugLogOn());
    engine::LogDebug("read");
    EXPECT_TRUE(everything.Contains(LogLevel::Debug, "read"));
    EXPECT_FALSE(warningsOnly.Contains(LogLevel::Debug, "read"));
  }
}

// Sinks may add and remove sinks (themselves included) while a line is being
// written: removed ones get nothing more, added ones start with the next line.
TEST(LogTest, SinksChangingTheSinksWhileALineIsWritten) {
  Log log;
  log.SetConsoleEnabled(false);
  std::vector<std::string> got;
  int first = 0, second = 0, added = 0;
  first = log.AddSink([&](const LogLine& l) {
    got.push_back("first:" + l.text);
    if (l.text == "one") {
      log.RemoveSink(first);
      log.RemoveSink(second);
      added = log.AddSink([&](const LogLine& m) { got.push_back("added:" + m.text); });
      log.Write(LogLevel::Warning, "nested");
    }
  });
  second = log.AddSink([&](const LogLine& l) { got.push_back("second:" + l.text); });
  log.Write(LogLevel::Warning, "one");
  log.Write(LogLevel::Warning, "two");
  EXPECT_EQ(got, (std::vector<std::string>{"first:one", "added:nested", "added:two"}));
  log.RemoveSink(added);
  log.Write(LogLevel::Warning, "three");
  EXPECT_EQ(got.size(), 3u);
}

}  // namespace
