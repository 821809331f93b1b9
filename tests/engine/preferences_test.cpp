/*
 * Checks a store of typed values against real files: values go in through the setters, reach the
 * disk through Save or when the store ends, and are read back by a second store on the same path.
 * The fixture gives each test an empty folder and a log capture, so a test can damage or remove
 * files between two stores and then look at the bytes, the backup, the files set aside and the
 * logged errors. Where unsaved changes are to be seen, the first store must end before the next
 * opens.
 */
#include "engine/preferences.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/durable_file.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

EngineOptions DataFolder(const fs::path& folder) {
  EngineOptions options;
  options.persistentDataPath = folder;
  return options;
}

// Binary mode keeps line endings as they are, since callers compare exact bytes; a file that
// cannot be opened gives an empty string.
std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// next store opens it.
void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

int CountAside(const fs::path& dir) {
  int n = 0;
  for (auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().find(".damaged-") != std::string::npos) ++n;
  return n;
}

class PreferencesTest : public ::testing::Test {
 protected:
  // The process id and test name keep overlapping runs apart; removing the folder first clears
  // what an earlier run with the same id may have left.
  void SetUp() override {
    dir = fs::temp_directory_path() / ("preferences_test_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = dir / "preferences.json";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  fs::path dir, file;
  LogCapture log;
};

TEST_F(PreferencesTest, ValuesHaveOneTypeAndMissingOnesGiveTheDefault) {
  Preferences prefs(file);
  EXPECT_EQ(prefs.GetInt("TipIndex"), 0);
  EXPECT_EQ(prefs.GetInt("TipIndex", 3), 3);
  EXPECT_FALSE(prefs.HasKey("TipIndex"));  // getters add nothing
  prefs.SetInt("TipIndex", 4);
  prefs.SetFloat("volume", 0.1f);
  prefs.SetString("name", "Ada");
  EXPECT_EQ(prefs.GetInt("TipIndex"), 4);
  EXPECT_EQ(prefs.GetFloat("volume"), 0.1f);
  EXPECT_EQ(prefs.GetString("name"), "Ada");
  // Another type than the stored one reads as the default.
  EXPECT_EQ(prefs.GetFloat("TipIndex", -1.f), -1.f);
  EXPECT_EQ(prefs.GetInt("name", -1), -1);
  EXPECT_EQ(prefs.GetString("volume", "none"), "none");
  prefs.SetString("TipIndex", "x");  // replaces the int
  EXPECT_EQ(prefs.GetInt("TipIndex", -1), -1);
  prefs.DeleteKey("TipIndex");
  EXPECT_FALSE(prefs.HasKey("TipIndex"));
  // A NaN is refused with an error, and the 0.1 stored before stays.
  prefs.SetFloat("volume", std::nanf(""));
  EXPECT_EQ(prefs.GetFloat("volume"), 0.1f);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "NaN"));
}

TEST_F(PreferencesTest, SavedValuesSurviveAndUnsavedOnesAreSavedAtTheEnd) {
  {
    Preferences prefs(file);
    prefs.SetInt("TipIndex", 2);
    ASSERT_TRUE(prefs.Save());
    EXPECT_EQ(ReadBytes(file), "{\n  \"TipIndex\": 2\n}\n");
    prefs.SetInt("TipIndex", 3);
  }  // pending changes are written when the store ends
  Preferences prefs(file);
  EXPECT_EQ(prefs.GetInt("TipIndex"), 3);
  // The write at the store's end left the earlier contents, with 2, in the backup.
  EXPECT_EQ(ReadBytes(BackupPath(file)), "{\n  \"TipIndex\": 2\n}\n");

  // With its folder gone, nothing is written and nothing is created.
  {
    fs::path gone = dir / "gone";
    fs::create_directories(gone);
    Preferences lost(gone / "preferences.json");
    lost.SetInt("TipIndex", 1);
    fs::remove_all(gone);
  }
  EXPECT_FALSE(fs::exists(dir / "gone"));
}

TEST_F(PreferencesTest, TheEnginesPreferencesLiveInTheDataFolder) {
  {
    Engine e(DataFolder(dir));
    Preferences& prefs = e.preferences();
    EXPECT_EQ(prefs.file(), dir / "preferences.json");
    EXPECT_EQ(&e.preferences(), &prefs);
    // Starts at 0 and adds 1; the first engine's end writes it, so the second reads 1.
    if (!prefs.HasKey("TipIndex")) prefs.SetInt("TipIndex", 0);
    prefs.SetInt("TipIndex", prefs.GetInt("TipIndex") + 1);
  }
  Engine e(DataFolder(dir));
  EXPECT_EQ(e.preferences().GetInt("TipIndex"), 1);
}

TEST_F(PreferencesTest, ADamagedFileIsKeptAsideAndTheBackupOrNothingOpens) {
  {
    Preferences prefs(file);
    prefs.SetInt("TipIndex", 5);
    ASSERT_TRUE(prefs.Save());
    prefs.SetInt("TipIndex", 6);
    ASSERT_TRUE(prefs.Save());  // backup: 5
  }
  // Nothing at all, a cut-off object, an array in place of an object, a number beyond a double's
  // range, and a byte that UTF-8 does not allow.
  const char* damaged[] = {"", "{\"TipIndex\": ", "[1]", "{\"TipIndex\": 1e400}", "\xFF"};
  for (const char* bytes : damaged) {
    SCOPED_TRACE(bytes);
    WriteBytes(file, bytes);
    log.Clear();
    Preferences prefs(file);
    EXPECT_EQ(prefs.GetInt("TipIndex"), 5);
    EXPECT_TRUE(log.Contains(LogLevel::Error, file.string()));
  }
  EXPECT_EQ(CountAside(dir), 5);

  WriteBytes(file, "junk");
  WriteBytes(BackupPath(file), "junk too");
  Preferences prefs(file);
  EXPECT_FALSE(prefs.HasKey("TipIndex"));
  prefs.SetInt("TipIndex", 1);
  EXPECT_TRUE(prefs.Save());
  // Five from the loop, plus the file and its backup, which were both junk.
  EXPECT_EQ(CountAside(dir), 7);
}

TEST_F(PreferencesTest, AFileThatCannotBeReadIsNeverWrittenOver) {
  fs::create_directory(file);  // not a regular file
  Preferences prefs(file);
  prefs.SetInt("TipIndex", 1);
  EXPECT_FALSE(prefs.Save());
  EXPECT_TRUE(fs::is_directory(file));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "cannot be read"));
}

}  // namespace
}  // namespace engine
