#include "engine/durable_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

TEST(DurableFileTest, EveryErrorOfTheJsonReaderIsCaughtAndDescribed) {
  struct Case {
    std::string text;
    const char* expected;  // part of the error
  } cases[] = {
      {"", "parse_error"},
      {"{\"a\": 1e400}", "out_of_range"},  // a range error, not a parse error
      {"{\"a\": -1e400}", "out_of_range"},
      {"{\"a\": \"\xFF\"}", "parse_error"},  // not UTF-8
      {"{\"a\": 1,}", "parse_error"},
      {"{\"a\": 1} trailing", "parse_error"},
      {std::string(1000, '[') + std::string(1000, ']'), "deeper than 128"},
      {std::string(100000, '['), ""},  // cut off deep inside
      {"[1, 2]", "not an object but array"},
      {"\"text\"", "not an object but string"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseJsonObject(c.text, &error)) << c.text.substr(0, 40);
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
  EXPECT_TRUE(ParseJsonObject("{\"a\": [[[1]]], \"b\": 1e300}"));
  EXPECT_TRUE(ParseJsonText("[1, 2]"));
  EXPECT_TRUE(ParseJsonText(std::string(128, '[') + std::string(128, ']')));
  EXPECT_FALSE(ParseJsonText(std::string(130, '[') + std::string(130, ']')));
  EXPECT_TRUE(ParseJsonText(std::string(256, '[') + std::string(256, ']'), nullptr, 256));
}

TEST(DurableFileTest, FileNamesMustStayInTheirFolder) {
  for (const char* bad : {"", ".", "..", "../x", "a/b", "/abs", "a\\b"}) EXPECT_FALSE(IsPlainFileName(bad)) << bad;
  for (const char* good : {"file.txt", "UserInfo.json", "..x", "a b"}) EXPECT_TRUE(IsPlainFileName(good)) << good;
}

TEST(DurableFileTest, WritesReplaceWholeFilesAndKeepTheLastGoodOne) {
  fs::path dir = fs::temp_directory_path() / ("durable_file_test_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  LogCapture log;
  fs::path file = dir / "f.json";
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  };
  auto good = [&read](const fs::path& p) { return read(p).rfind("ok", 0) == 0; };

  ASSERT_TRUE(WriteKeepingBackup(file, "ok 1", good));
  ASSERT_TRUE(WriteKeepingBackup(file, "ok 2", good));
  EXPECT_EQ(read(file), "ok 2");
  EXPECT_EQ(read(BackupPath(file)), "ok 1");
  // A bad old file is no backup: it goes aside and the good backup stays.
  std::ofstream(file, std::ios::trunc) << "bad";
  ASSERT_TRUE(WriteKeepingBackup(file, "ok 3", good));
  EXPECT_EQ(read(BackupPath(file)), "ok 1");
  int aside = 0;
  for (auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().rfind("f.json.damaged-", 0) == 0) {
      ++aside;
      EXPECT_EQ(read(entry.path()), "bad");
    }
  }
  EXPECT_EQ(aside, 1);
  for (auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << "left over: " << entry.path();

  // Missing and unreadable files are told apart.
  FileFailure failure;
  EXPECT_FALSE(ReadWholeFile(dir / "absent", 100, &failure));
  EXPECT_EQ(failure.kind, FileFailure::Kind::Missing);
  EXPECT_FALSE(ReadWholeFile(dir, 100, &failure));
  EXPECT_EQ(failure.kind, FileFailure::Kind::Unreadable);
  EXPECT_FALSE(ReadWholeFile(file, 2, &failure));
  EXPECT_EQ(failure.kind, FileFailure::Kind::Damaged);
  fs::remove_all(dir);
}

// Two programs writing one file at once (two copies of the game on one data
// folder): each write is whole, none fails for the other's temporary file,
// and the file is always one of the complete contents.
TEST(DurableFileTest, TwoProcessesWritingOneFileNeverShareATemporaryFile) {
  fs::path dir = fs::temp_directory_path() / ("durable_file_two_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "s.json";
  // Large enough that the writes overlap in time.
  const std::string contents[2] = {std::string(200000, 'a'), std::string(200000, 'b')};
  auto good = [&contents](const fs::path& p) {
    std::optional<std::string> bytes = ReadWholeFile(p, 1 << 20);
    return bytes && (*bytes == contents[0] || *bytes == contents[1]);
  };
  ASSERT_TRUE(WriteAtomically(file, contents[0]));
  constexpr int kWrites = 150;
  // The child writes one content, this process the other; the child's exit
  // code counts its failed writes.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int failed = 0;
    for (int i = 0; i < kWrites; ++i) failed += WriteKeepingBackup(file, contents[1], good) ? 0 : 1;
    ::_exit(failed > 100 ? 100 : failed);
  }
  int failed = 0, torn = 0;
  for (int i = 0; i < kWrites; ++i) {
    failed += WriteKeepingBackup(file, contents[0], good) ? 0 : 1;
    torn += good(file) ? 0 : 1;
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "writes of the other process failed";
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(torn, 0);
  EXPECT_TRUE(good(file));
  EXPECT_TRUE(good(BackupPath(file)));
  for (auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << "left over: " << entry.path();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace engine
