/*
 * Checks the encrypted save stores and the plain JSON, text and hash helpers on real files, in a
 * temporary folder of each test's own. SaveJo turns JSON into indented ASCII text, encrypts it,
 * writes it as one Base64 line and keeps the previous good file as a backup. LoadJo goes the other
 * way and only reports a failure, while OpenStore also moves damaged files aside and falls back to
 * the backup. The key and IV are static state of FileUtility, so SetUp configures them and
 * TearDown clears them.
 */
#include "core/file_utility.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/content.h"
#include "engine/crypto.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "support/save_files.h"
#include "support/package_writer.h"

namespace game {
namespace {

namespace fs = std::filesystem;
using engine::LogLevel;

using testing_support::DataFolder;
using testing_support::kIv;
using testing_support::kKey;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

// Two digits for each byte, high half first, so "k" (0x6b) becomes "6b". The loop reads unsigned
// chars because a signed one above 127 would shift to a negative index.
std::string Hex(std::string_view s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Looks beside the file for names such as "UserInfo.json.damaged-" with an ending. The folder is
// listed in no fixed order, so the callers check the count before they use the first entry.
std::vector<fs::path> DamagedCopies(const fs::path& file) {
  std::vector<fs::path> out;
  std::string prefix = file.filename().string() + ".damaged-";
  for (auto& entry : fs::directory_iterator(file.parent_path()))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) out.push_back(entry.path());
  return out;
}

class FileUtilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders.
    dir = fs::temp_directory_path() / ("file_utility_test_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier process with the same id would bring old backups and damaged
    // copies into the counts.
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_TRUE(FileUtility::Configure(kKey, kIv));
  }
  void TearDown() override {
    FileUtility::ClearConfiguration();
    std::error_code ec;
    // The form with an error code does not throw, so a failed clean-up cannot end the test run.
    fs::remove_all(dir, ec);
  }

  // A store file's line for a plain text, made with the tests' pair.
  static std::string StoreLine(std::string_view plain) {
    // Goes around FileUtility, so a test can put text on disk that SaveJo would never write, such
    // as bytes outside ASCII.
    return engine::crypto::Base64Encode(*engine::crypto::AesCbcEncrypt(plain, kKey, kIv)) + "\n";
  }

  fs::path dir;
  engine::LogCapture log;
};

TEST_F(FileUtilityTest, StoreFileIsOneBase64LineOfTheIndentedJson) {
  Json jo = Json::object();
  jo["currencyLeft"] = 120;
  jo["name"] = "Ada";
  jo["volume"] = 0.5;
  jo["nested"] = {{"a", true}};
  fs::path file = dir / "UserInfo.json";
  ASSERT_TRUE(FileUtility::SaveJo(jo, file));

  std::string bytes = ReadBytes(file);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.back(), '\n');
  // The first line break is also the last byte, so the Base64 text is not wrapped, however long
  // the store gets.
  EXPECT_EQ(bytes.find('\n'), bytes.size() - 1);  // one line
  EXPECT_EQ(bytes.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\n"),
            std::string::npos);

  // The keys keep the order in which they were added: sorted by name, "nested" would stand before
  // "volume". The encrypted text itself ends without a line break.
  const std::string expected =
      "{\n  \"currencyLeft\": 120,\n  \"name\": \"Ada\",\n  \"volume\": 0.5,\n  \"nested\": {\n    \"a\": true\n  }\n}";
  std::optional<std::string> plain =
      engine::crypto::AesCbcDecrypt(*engine::crypto::Base64Decode(bytes), kKey, kIv);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, expected);
  EXPECT_EQ(*FileUtility::LoadJo(file), jo);

  // The same with the command-line tools, as someone inspecting a save would.
  if (std::system("command -v openssl >/dev/null 2>&1 && command -v base64 >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "openssl or base64 is not installed";
  fs::path out = dir / "decrypted.txt";
  // The tool takes key and IV as hex digits, 64 for the 32 bytes of the key and 32 for the 16
  // bytes of the IV.
  std::string cmd = "base64 -d '" + file.string() + "' | openssl enc -d -aes-256-cbc -K " + Hex(kKey) + " -iv " +
                    Hex(kIv) + " > '" + out.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  EXPECT_EQ(ReadBytes(out), expected);
}

TEST_F(FileUtilityTest, CharactersOutsideAsciiBecomeOneQuestionMarkEach) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf?"},                 // two-byte letter
      {"\xE4\xB8\xAD\xE6\x96\x87", "??"},      // two three-byte characters
      {"a\xF0\x9F\x98\x80" "b", "a?b"},        // a four-byte character
      {"x\x80y", "x?y"},                       // a stray continuation byte
      {"\xC3", "?"},                           // a cut-off character
  };
  // A lead byte and the bytes that continue it count as one character, so the two bytes of an
  // accented letter give one mark. Bytes that form no character still give one, so malformed text
  // is never dropped silently.
  for (const Case& c : cases) EXPECT_EQ(FileUtility::ToAscii(c.in), c.out) << c.in;

  Json jo = {{"title", "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"}, {"k\xC3\xA9y", 1}};
  fs::path file = dir / "s.json";
  ASSERT_TRUE(FileUtility::SaveJo(jo, file));
  Json back = *FileUtility::LoadJo(file);
  EXPECT_EQ(back["title"], "Cr?me br?l?");
  // Keys are converted like values, so a key with an accent has to be looked up by its converted
  // form.
  EXPECT_TRUE(back.contains("k?y"));
  // Decrypted bytes above 127 read back as "?" too.
  WriteBytes(file, StoreLine("{\"a\": \"\xC3\xA9\"}"));
  // Two marks this time: on the way in each decrypted byte is judged by itself, while ToAscii
  // counts whole characters.
  EXPECT_EQ((*FileUtility::LoadJo(file))["a"], "??");
}

TEST_F(FileUtilityTest, WithoutAPairNothingIsWrittenOrJudged) {
  fs::path file = dir / "UserInfo.json";
  WriteBytes(file, StoreLine("{\"gemLeft\": 3}"));
  const std::string before = ReadBytes(file);
  FileUtility::ClearConfiguration();

  EXPECT_FALSE(FileUtility::IsConfigured());
  EXPECT_FALSE(FileUtility::SaveJo(Json::object(), file));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no save file key and IV are configured"));
  LoadFailure failure;
  EXPECT_FALSE(FileUtility::OpenStore(file, &failure));
  // Unreadable and not Damaged: without a key nobody can tell whether the content is good. That
  // difference keeps OpenStore from moving an intact save aside, as the last two checks confirm.
  EXPECT_EQ(failure.kind, LoadFailure::Kind::Unreadable);
  EXPECT_FALSE(FileUtility::AESEncryption("x"));
  EXPECT_EQ(ReadBytes(file), before);
  EXPECT_TRUE(DamagedCopies(file).empty());
}

TEST_F(FileUtilityTest, APairOfWrongLengthsIsRefusedAndTheOldOneKept) {
  struct Case {
    std::string key, iv;
  } cases[] = {
      {std::string(31, 'k'), std::string(16, 'i')},
      {std::string(33, 'k'), std::string(16, 'i')},
      {std::string(32, 'k'), std::string(15, 'i')},
      {std::string(30, 'k') + "\xC3\xA9", std::string(16, 'i')},  // 32 bytes, not ASCII
      {"", ""},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so a message from the case before cannot satisfy the check.
    log.Clear();
    EXPECT_FALSE(FileUtility::Configure(c.key, c.iv));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "refused"));
    EXPECT_FALSE(log.Contains(LogLevel::Error, std::string(30, 'k')));  // the value is never logged
  }
  // Still the tests' pair.
  EXPECT_EQ(*FileUtility::AESDecryption(StoreLine("hello")), "hello");
}

TEST_F(FileUtilityTest, ThePairComesFromTheSettingAssetOfTheContent) {
  // This engine has a data folder of its own inside the test's folder and mounts the game's real
  // base package.
  engine::Engine e(DataFolder(dir / "data"));
  engine::LogCapture log;  // the engine's own log
  FileUtility::ClearConfiguration();
  e.content().Mount(fs::path(GAME_DATA_DIR) / "base");
  ASSERT_TRUE(FileUtility::ConfigureFromContent(e.content()));
  EXPECT_TRUE(FileUtility::IsConfigured());
  EXPECT_FALSE(e.content().IsLoaded(FileUtility::kSettingAddress));  // read once, not kept
  std::optional<std::string> line = FileUtility::AESEncryption("{}");
  // A round trip is enough here, as it works only if the pair from the asset was accepted.
  ASSERT_TRUE(line);
  EXPECT_EQ(*FileUtility::AESDecryption(*line), "{}");

  // A package without the setting, or with a bad pair, configures nothing.
  FileUtility::ClearConfiguration();
  // A package with one setting asset whose key and IV are five characters each, which Configure
  // refuses for their length.
  testing_support::WritePackage(dir / "bad", "bad", "1",
                                {{"Assets/Bad.asset", R"({"type": "configuration", "class": "SaveFileSetting",
                                   "fields": {"key": "short", "iv": "short"}})"}});
  e.content().Mount(dir / "bad");
  EXPECT_FALSE(FileUtility::ConfigureFromContent(e.content(), "Assets/Missing.asset"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Assets/Missing.asset"));
  EXPECT_FALSE(FileUtility::ConfigureFromContent(e.content(), "Assets/Bad.asset"));
  // This holds only because the pair was cleared before: a refused pair leaves the one already in
  // force.
  EXPECT_FALSE(FileUtility::IsConfigured());
}

TEST_F(FileUtilityTest, EverySaveKeepsThePreviousGoodFileAsBackup) {
  fs::path file = dir / "s.json";
  ASSERT_TRUE(FileUtility::SaveJo({{"v", 1}}, file));
  // The first save has nothing to keep, so a missing backup is normal for a new store.
  EXPECT_FALSE(fs::exists(engine::BackupPath(file)));
  const std::string first = ReadBytes(file);
  ASSERT_TRUE(FileUtility::SaveJo({{"v", 2}}, file));
  // The backup is the earlier file byte for byte, not a newly encrypted copy.
  EXPECT_EQ(ReadBytes(engine::BackupPath(file)), first);
  EXPECT_EQ((*FileUtility::LoadJo(file))["v"], 2);
  // A save goes through a temporary file beside the store, and none may remain after success.
  for (auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << "left over: " << entry.path();
}

TEST_F(FileUtilityTest, AFailedWriteLeavesTheOldFileAsItWas) {
  fs::path file = dir / "s.json";
  ASSERT_TRUE(FileUtility::SaveJo({{"v", 1}}, file));
  const std::string before = ReadBytes(file);
  // The disk takes no more than a few bytes of the new file (a limit that
  // holds for any user, unlike a folder without write permission).
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  // Only the soft limit is lowered, since a process may raise that again itself. The store with
  // its 100 characters of padding is far longer than 16 bytes, so the write must break off.
  small.rlim_cur = 16;
  // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write just returns an error that SaveJo can handle.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = FileUtility::SaveJo({{"v", 2}, {"padding", std::string(100, 'x')}}, file);
  ::setrlimit(RLIMIT_FSIZE, &old);
  // Limit and handler hold for the whole process, so both are put back before the first check,
  // which may itself have to write output.
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(saved);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "the old file is unchanged"));
  EXPECT_EQ(ReadBytes(file), before);
  // The failed save has not touched the backup either: the old file stays in its place and is not
  // moved.
  EXPECT_FALSE(fs::exists(engine::BackupPath(file)));
  for (auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << "left over: " << entry.path();
}

// Files that exist but do not read back as a store.
std::vector<std::pair<std::string, std::string>> DamagedFiles() {
  auto line = [](std::string_view plain) {
    return engine::crypto::Base64Encode(*engine::crypto::AesCbcEncrypt(plain, kKey, kIv)) + "\n";
  };
  // 32 bytes are two whole cipher blocks, so the length is acceptable and the failure has to come
  // from the padding.
  std::string garbage(32, '\x5A');
  // The cases work inwards through the layers of a store: the file's text, the Base64, the cipher
  // blocks, the JSON and finally its shape. An array or a number is valid JSON but no store,
  // because a store is an object. 1e400 is too large for a double, and 300 nested brackets exceed
  // the depth that is accepted.
  return {
      {"empty", ""},
      {"only a line break", "\n"},
      {"not Base64", "this is not base64!\n"},
      {"bad padding", engine::crypto::Base64Encode(garbage) + "\n"},
      {"not a block multiple", engine::crypto::Base64Encode("short") + "\n"},
      {"another key", engine::crypto::Base64Encode(
                          *engine::crypto::AesCbcEncrypt("{\"a\": 1}", std::string(32, 'x'), kIv)) +
                          "\n"},
      {"not JSON", line("{\"a\": ")},
      {"an array", line("[1, 2]")},
      {"a number", line("42")},
      {"number out of range", line("{\"a\": 1e400}")},
      {"nested too deep", line(std::string(300, '[') + std::string(300, ']'))},
  };
}

TEST_F(FileUtilityTest, ADamagedStoreIsKeptAsideAndTheBackupOpens) {
  for (const auto& [what, bytes] : DamagedFiles()) {
    SCOPED_TRACE(what);
    // Each case starts in an empty folder, because the number of damaged copies is checked below.
    fs::remove_all(dir);
    fs::create_directories(dir);
    log.Clear();
    fs::path file = dir / "UserInfo.json";
    ASSERT_TRUE(FileUtility::SaveJo({{"gemLeft", 7}}, file));
    // The second save moves 7 into the backup. The values differ so that the result shows which
    // file was opened.
    ASSERT_TRUE(FileUtility::SaveJo({{"gemLeft", 8}}, file));  // backup: 7
    WriteBytes(file, bytes);

    LoadFailure failure;
    // LoadJo names the file in the log but leaves it where it is; moving it aside is left to
    // OpenStore, which therefore still finds it.
    EXPECT_FALSE(FileUtility::LoadJo(file, &failure));
    EXPECT_EQ(failure.kind, LoadFailure::Kind::Damaged);
    EXPECT_TRUE(log.Contains(LogLevel::Error, file.string()));

    std::optional<Json> opened = FileUtility::OpenStore(file, &failure);
    ASSERT_TRUE(opened);
    EXPECT_EQ((*opened)["gemLeft"], 7);
    std::vector<fs::path> aside = DamagedCopies(file);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadBytes(aside[0]), bytes);  // kept as it was
    EXPECT_TRUE(log.Contains(LogLevel::Error, aside[0].string()));
    // A plain LoadJo works again after this, so the recovery happens once and not at every start.
    EXPECT_EQ((*FileUtility::LoadJo(file))["gemLeft"], 7);  // the backup was put back
  }
}

TEST_F(FileUtilityTest, ADamagedStoreWithoutAGoodBackupOpensAsMissing) {
  fs::path file = dir / "UserInfo.json";
  WriteBytes(file, "garbage\n");
  WriteBytes(engine::BackupPath(file), "more garbage\n");
  LoadFailure failure;
  EXPECT_FALSE(FileUtility::OpenStore(file, &failure));
  // Missing, although two files were there: both have been moved aside, so the caller can treat
  // this as a first start, and the old bytes remain in the copies.
  EXPECT_EQ(failure.kind, LoadFailure::Kind::Missing);
  EXPECT_EQ(DamagedCopies(file).size(), 1u);
  EXPECT_EQ(DamagedCopies(engine::BackupPath(file)).size(), 1u);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(FileUtilityTest, SavingOverADamagedFileKeepsItAside) {
  fs::path file = dir / "UserInfo.json";
  WriteBytes(file, "garbage\n");
  // SaveJo looks at the old file before it replaces it. Making it the backup would push out a good
  // one, so it goes aside under a damaged name.
  ASSERT_TRUE(FileUtility::SaveJo({{"v", 1}}, file));
  std::vector<fs::path> aside = DamagedCopies(file);
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(ReadBytes(aside[0]), "garbage\n");
  EXPECT_FALSE(fs::exists(engine::BackupPath(file)));  // a damaged file is no backup
  EXPECT_EQ((*FileUtility::LoadJo(file))["v"], 1);
}

struct BuildInfo {
  bool isValid = false;
  std::string patchAddress;
};
// Generates the conversions in both directions. This form of the macro has no defaults, so a
// missing field is an error when reading, which one of the bad texts below relies on.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(BuildInfo, isValid, patchAddress)

TEST_F(FileUtilityTest, PlainJsonIsReadAndWrittenAndBadTextIsAnError) {
  fs::path file = dir / "Build_2_1.json";
  ASSERT_TRUE(FileUtility::SaveJson(BuildInfo{true, "p7"}, file));
  // Plain files carry a line break after the last brace and are neither encrypted nor encoded.
  EXPECT_EQ(ReadBytes(file), "{\n  \"isValid\": true,\n  \"patchAddress\": \"p7\"\n}\n");
  std::optional<BuildInfo> info = FileUtility::ReadJson<BuildInfo>(file);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->isValid);
  EXPECT_EQ(info->patchAddress, "p7");

  // Besides broken syntax, this covers a field of the wrong type, a missing field, an array in
  // place of the object and bytes that are not UTF-8. Each must come back as an empty result with
  // the path in the log, not as an exception.
  const char* bad[] = {
      "",
      "{\"isValid\": true",
      "{\"isValid\": 1e400, \"patchAddress\": \"p\"}",  // a range error, not a parse error
      "{\"isValid\": \"yes\", \"patchAddress\": \"p\"}",
      "{\"patchAddress\": \"p\"}",
      "[1, 2]",
      "\xFF\xFE",
  };
  for (const char* text : bad) {
    WriteBytes(file, text);
    log.Clear();
    EXPECT_FALSE(FileUtility::ReadJson<BuildInfo>(file)) << text;
    EXPECT_TRUE(log.Contains(LogLevel::Error, file.string())) << text;
  }
  EXPECT_FALSE(FileUtility::ReadJson<BuildInfo>(dir / "absent.json"));
}

TEST_F(FileUtilityTest, StringsAndHashes) {
  fs::path file = dir / "t.txt";
  ASSERT_TRUE(FileUtility::SaveString("abc", file));
  // SaveString adds a line break, so the hash checks below write their bytes directly; with
  // "abc\n" the MD5 would be another one.
  EXPECT_EQ(ReadBytes(file), "abc\n");
  WriteBytes(file, "abc");
  EXPECT_EQ(*FileUtility::CalculateMD5(file), "900150983cd24fb0d6963f7d28e17f72");
  WriteBytes(file, "");
  // An empty file has a hash like any other; only a file that cannot be read gives no result.
  EXPECT_EQ(*FileUtility::CalculateMD5(file), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_FALSE(FileUtility::CalculateMD5(dir / "absent"));
}

TEST_F(FileUtilityTest, ArraysGoUnderTheKeyArray) {
  EXPECT_EQ(JsonHelper::arrayToJson(std::vector<int>{1, 2, 3}), "{\"array\":[1,2,3]}");
  // The two helpers are not inverses: arrayToJson wraps the list in an object, while getJsonArray
  // expects the bare array and refuses the wrapped form.
  EXPECT_EQ(*JsonHelper::getJsonArray<int>("[4, 5]"), (std::vector<int>{4, 5}));
  EXPECT_EQ(*JsonHelper::getJsonArray<std::string>("[]"), std::vector<std::string>{});
  // One element that does not convert refuses the whole list, so a caller never gets a shortened
  // one. The last text is no JSON by itself and must not pass as part of a larger one.
  for (const char* bad : {"{\"array\": [1]}", "[1, \"x\"]", "[1e400]", "[1,", "], \"extra\": [1"})
    EXPECT_FALSE(JsonHelper::getJsonArray<int>(bad)) << bad;
}

}  // namespace
}  // namespace game
