#include "engine/durable_file.h"

#include <gtest/gtest.h>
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
  EXPECT_FALSE(fs::exists(dir / "f.json.tmp"));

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

}  // namespace
}  // namespace engine
