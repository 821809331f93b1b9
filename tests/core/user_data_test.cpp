/*
 * Runs the key/value save store against real encrypted files in a temporary folder. The fixture
 * configures the key and IV, starts an engine on that folder and captures its log. A typical test
 * loads a store by name, changes it in memory, saves, calls Restart and loads again, so that only
 * what reached the disk can pass the checks. Some tests skip the store and write the file bytes
 * themselves to see how a load copes with them. The key configuration and the afterSave hook are
 * static and outlive a test, so TearDown puts both back.
 */
#include "core/user_data.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "engine/crypto.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "support/save_files.h"

namespace game {
namespace {

namespace fs = std::filesystem;
using engine::LogLevel;

using testing_support::DataFolder;
using testing_support::kIv;
using testing_support::kKey;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

// Undoes the two layers of a store file, Base64 outside and AES-CBC inside, without going through
// the code under test. The file has to hold valid Base64, because that result is dereferenced at
// once. A failed decryption gives an empty string, which then fails the comparison in the caller.
std::string Decrypt(const fs::path& p) {
  return engine::crypto::AesCbcDecrypt(*engine::crypto::Base64Decode(ReadBytes(p)), kKey, kIv).value_or("");
}

// Gives each test its own folder, engine and log capture, and lets it restart the engine midway
// while the folder stays.
class UserDataTest : public ::testing::Test {
 protected:
  // The pair must be configured before any store is loaded, since a load without one opens
  // detached and cannot save.
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time in separate processes
    // out of each other's folder.
    dir = fs::temp_directory_path() / ("user_data_test_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier run with the same process id would make an absent store look
    // present.
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_TRUE(FileUtility::Configure(kKey, kIv));
    Restart();
  }
  // Ends the log capture before the engine, then clears the static state that the next test would
  // otherwise inherit.
  void TearDown() override {
    log.reset();
    engine_.reset();
    FileUtility::ClearConfiguration();
    UserData::afterSave = nullptr;
    // With an error code the removal reports a failure instead of throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // A new process run on the same data folder: nothing in memory survives.
  void Restart() {
    // Both are reset before the new engine is made. Assigning alone would build the second engine
    // while the first still lived, as the old object is destroyed only after the new one exists.
    // The capture is new too, so counts taken after a restart leave out what was logged before it.
    log.reset();
    engine_.reset();
    engine_ = std::make_unique<engine::Engine>(DataFolder(dir));
    log = std::make_unique<engine::LogCapture>();
  }

  fs::path dir;
  std::unique_ptr<engine::Engine> engine_;
  // Made after the engine it listens to, ended before it.
  std::unique_ptr<engine::LogCapture> log;
};

// No Save is called here: the load itself has to create the file. The second load then shows that
// the written text is a store that opens without an error.
TEST_F(UserDataTest, LoadingAnAbsentStoreWritesAnEmptyOne) {
  UserData store = UserData::Load("UserInfo");
  EXPECT_EQ(store.dataName, "UserInfo");
  EXPECT_EQ(store.filePath(), dir / "UserInfo.json");
  ASSERT_TRUE(fs::exists(dir / "UserInfo.json"));
  EXPECT_EQ(Decrypt(dir / "UserInfo.json"), "{}");
  Restart();
  UserData again = UserData::Load("UserInfo");
  EXPECT_TRUE(again.jo.is_object());
  EXPECT_TRUE(again.jo.empty());
  EXPECT_EQ(log->Count(LogLevel::Error), 0u);
}

// A store of 200,000 keys opens whole, in the order of its file, and saves
// and opens again. Opening (and judging the old file at a save) was
// quadratic in the keys: this store took minutes where it now takes well
// under a second (bench/store_load_bench.cpp has the figures).
TEST_F(UserDataTest, AStoreOfManyKeysOpensWholeAndInOrder) {
  // Even keys hold numbers and odd keys hold strings, so the text starts with "k0": 0 and "k1":
  // "v1". The last key, k199999, is odd and takes no comma after it.
  constexpr int kKeys = 200000;
  std::string text = "{\n";
  for (int i = 0; i < kKeys; ++i) {
    text += "  \"k" + std::to_string(i) + "\": ";
    text += i % 2 ? "\"v" + std::to_string(i) + "\"" : std::to_string(i);
    text += i + 1 < kKeys ? ",\n" : "\n";
  }
  text += "}";
  // Encrypted and written directly, so the first load meets a file that no store has saved.
  WriteBytes(dir / "Big.json", *FileUtility::AESEncryption(text) + "\n");

  UserData store = UserData::Load("Big");
  ASSERT_EQ(store.jo.size(), static_cast<size_t>(kKeys));
  EXPECT_EQ(store.jo.begin().key(), "k0");
  // The last key tells file order from sorted order: sorted as text, k99999 would come after
  // k199999 and stand at the end.
  EXPECT_EQ((--store.jo.end()).key(), "k" + std::to_string(kKeys - 1));
  EXPECT_EQ(store.GetInt_ReadOnly("k123456"), 123456);
  EXPECT_EQ(store.GetString_ReadOnly("k199999"), "v199999");
  // One changed value shows that the file was really rewritten, while the comparison of both
  // objects below covers the other keys.
  store.SetInt("k0", -1);
  ASSERT_TRUE(store.Save());
  Restart();
  UserData again = UserData::Load("Big");
  ASSERT_EQ(again.jo.size(), static_cast<size_t>(kKeys));
  EXPECT_EQ(again.GetInt_ReadOnly("k0"), -1);
  EXPECT_EQ(again.jo, store.jo);
  EXPECT_EQ(log->Count(LogLevel::Error), 0u);
}

// A getter with a default stores that default under a missing key, and later calls read it back.
// The ReadOnly getters and GetTime return an empty value and leave the key missing.
TEST_F(UserDataTest, GettersWithADefaultAddItAndReadOnlyOnesNever) {
  UserData store = UserData::Load("UserInfo");
  EXPECT_EQ(store.GetInt("x", 5), 5);
  EXPECT_TRUE(store.HasProp("x"));
  EXPECT_EQ(store.GetInt("x", 9), 5);  // the stored value wins now
  EXPECT_EQ(store.GetBool("b", true), true);
  // 0.25 is exact in binary, so plain equality holds whatever float type the value passes through.
  EXPECT_EQ(store.GetFloat("f", 0.25f), 0.25f);
  EXPECT_EQ(store.GetString("s", "hi"), "hi");
  for (const char* key : {"b", "f", "s"}) EXPECT_TRUE(store.HasProp(key)) << key;

  EXPECT_EQ(store.GetInt_ReadOnly("y"), 0);
  EXPECT_EQ(store.GetBool_ReadOnly("y"), false);
  EXPECT_EQ(store.GetFloat_ReadOnly("y"), 0.f);
  EXPECT_EQ(store.GetString_ReadOnly("y"), "");
  EXPECT_EQ(store.GetTime("y"), DateTime::MinValue());
  EXPECT_TRUE(store.GetObject_ReadOnly("y").empty());
  // Checked after all the reads of y, so a single one of them adding the key would fail here.
  EXPECT_FALSE(store.HasProp("y"));

  Json obj = store.GetObject("o");
  EXPECT_TRUE(obj.is_object());
  EXPECT_TRUE(store.HasProp("o"));

  // Added in memory only.
  Restart();
  UserData reloaded = UserData::Load("UserInfo");
  EXPECT_TRUE(reloaded.jo.empty());
}

// The inner scope destroys the store before the restart. Its later changes, kept = 99 and lost =
// 4, must not be written by that either, so the file still says 3.
TEST_F(UserDataTest, ASetValueIsLostAtARestartUnlessSaved) {
  {
    UserData store = UserData::Load("UserInfo");
    store.SetInt("kept", 3);
    ASSERT_TRUE(store.Save());
    store.SetInt("lost", 4);
    store.SetInt("kept", 99);
  }
  Restart();
  UserData store = UserData::Load("UserInfo");
  EXPECT_EQ(store.GetInt_ReadOnly("kept"), 3);
  EXPECT_FALSE(store.HasProp("lost"));
}

TEST_F(UserDataTest, EveryTypeSurvivesASaveAndLoad) {
  {
    UserData store = UserData::Load("GameSetting");
    store.SetInt("i", -42);
    store.SetBool("b", true);
    // 0.1f is not exact: widened to a double it would be written as 0.10000000149. The text has to
    // be the short form, and that must still read back as the same float.
    store.SetFloat("f", 0.1f);
    store.SetString("s", "text with \"quotes\"\n");
    // The nested braces make an object whose items member is an array holding one object, which is
    // why the check below indexes with [0].
    store.SetObject("o", {{"items", {{{"id", 1}, {"lvl", 2}, {"equippedSlot", -1}}}}});
    ASSERT_TRUE(store.Save());
  }
  Restart();
  UserData store = UserData::Load("GameSetting");
  EXPECT_EQ(store.GetInt_ReadOnly("i"), -42);
  EXPECT_TRUE(store.GetBool_ReadOnly("b"));
  EXPECT_EQ(store.GetFloat_ReadOnly("f"), 0.1f);
  EXPECT_EQ(store.GetString_ReadOnly("s"), "text with \"quotes\"\n");
  EXPECT_EQ(store.GetObject_ReadOnly("o")["items"][0]["equippedSlot"], -1);
  // The comma is part of the searched text, so a longer number that merely begins with 0.1 does
  // not match. It is there because s follows f in the file.
  EXPECT_NE(Decrypt(dir / "GameSetting.json").find("\"f\": 0.1,"), std::string::npos);  // not 0.10000000149
}

TEST_F(UserDataTest, AnAccentedLetterComesBackAsAQuestionMark) {
  {
    UserData store = UserData::Load("UserInfo");
    // C3 A9 is one letter in two UTF-8 bytes. It comes back as one question mark, so the
    // replacement goes by character and not by byte.
    store.SetString("name", "Jos\xC3\xA9");
    ASSERT_TRUE(store.Save());
  }
  Restart();
  EXPECT_EQ(UserData::Load("UserInfo").GetString_ReadOnly("name"), "Jos?");
}

// The zone variable belongs to the whole process, so the test saves it, sets its own and restores
// it at the end. POSIX zone texts count westward, so IST-5:30 lies east of Greenwich and its
// offset is written +05:30.
TEST_F(UserDataTest, DateTimesRoundTripAsIsoTextWithTheirKind) {
  // A zone with a half-hour offset and no daylight saving, so the text is fixed.
  const char* oldTz = std::getenv("TZ");
  // Copied because setenv may invalidate the text getenv returned. Afterwards the old pointer only
  // tells whether the variable was set at all.
  std::string savedTz = oldTz ? oldTz : "";
  ::setenv("TZ", "IST-5:30", 1);
  ::tzset();

  // The fraction counts units of 100 nanoseconds, seven decimals in all. Here 1'234'500 is
  // .1234500, written .12345 since trailing zeros are dropped; 2'500'000 becomes .25, and 0 leaves
  // out the point as well. The value 1 in the last of the four is the smallest step, .0000001.
  DateTime utc = *DateTime::FromParts(2024, 2, 29, 23, 59, 58, 1'234'500, DateTimeKind::Utc);
  DateTime local = *DateTime::FromParts(2024, 5, 1, 8, 30, 0, 2'500'000, DateTimeKind::Local);
  DateTime plain = *DateTime::FromParts(1999, 12, 31, 0, 0, 1, 0, DateTimeKind::Unspecified);
  DateTime fine = *DateTime::FromParts(2030, 1, 2, 3, 4, 5, 1, DateTimeKind::Utc);
  {
    UserData store = UserData::Load("UserInfo");
    store.SetTime("utc", utc);
    store.SetTime("local", local);
    store.SetTime("plain", plain);
    store.SetTime("fine", fine);
    store.SetTime("min", DateTime::MinValue());
    ASSERT_TRUE(store.Save());
  }
  // The kind decides the ending: Z for Utc, the zone's offset for Local and nothing for
  // Unspecified. That ending is how a load can give back the same kind.
  std::string text = Decrypt(dir / "UserInfo.json");
  EXPECT_NE(text.find("\"utc\": \"2024-02-29T23:59:58.12345Z\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"local\": \"2024-05-01T08:30:00.25+05:30\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"plain\": \"1999-12-31T00:00:01\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"fine\": \"2030-01-02T03:04:05.0000001Z\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"min\": \"0001-01-01T00:00:00\""), std::string::npos) << text;

  Restart();
  UserData store = UserData::Load("UserInfo");
  EXPECT_EQ(store.GetTime("utc"), utc);
  EXPECT_EQ(store.GetTime("local"), local);
  EXPECT_EQ(store.GetTime("plain"), plain);
  EXPECT_EQ(store.GetTime("fine"), fine);
  EXPECT_EQ(store.GetTime("min"), DateTime::MinValue());

  // Another zone reads the same instant, in its own local time.
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  // The store still holds the text with +05:30, so 08:30 there is 03:00 in UTC. The conversion
  // happens at the read, in the zone that is set at that moment.
  DateTime moved = store.GetTime("local");
  EXPECT_EQ(moved.kind, DateTimeKind::Local);
  EXPECT_EQ(moved.ToIsoString(), "2024-05-01T03:00:00.25+00:00");

  // An unset variable must be removed again and not set to an empty text, because the two can
  // select different zones.
  if (oldTz)
    ::setenv("TZ", savedTz.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

TEST_F(UserDataTest, IsoTextsThatAreNoDateTimeReadAsTheMinimum) {
  UserData store = UserData::Load("UserInfo");
  // Each text breaks one rule: no content, a day or month that does not exist, a space in place of
  // the T, hour 24, eight decimals where seven fit, an offset that is too large, text after the Z,
  // year 0, and a plain word.
  const char* texts[] = {"", "2024-02-30T00:00:00", "2024-13-01T00:00:00", "2024-01-01 00:00:00",
                         "2024-01-01T24:00:00", "2024-01-01T00:00:00.12345678", "2024-01-01T00:00:00+15:00",
                         "2024-01-01T00:00:00Zjunk", "0000-01-01T00:00:00", "yesterday"};
  for (const char* t : texts) {
    store.SetString("t", t);
    EXPECT_EQ(store.GetTime("t"), DateTime::MinValue()) << t;
  }
  // A value that is no string at all gets the same answer.
  store.SetInt("t", 5);
  EXPECT_EQ(store.GetTime("t"), DateTime::MinValue());
}

// GetObject hands out a copy, so an edit takes three steps: get, change, set.
TEST_F(UserDataTest, ChangingTheCopyOfANestedObjectChangesNothingUntilSet) {
  UserData store = UserData::Load("Inventory");
  store.SetObject("Inventory", {{"items", Json::array()}});
  Json copy = store.GetObject("Inventory");
  copy["items"].push_back({{"id", 4}, {"lvl", 1}, {"equippedSlot", 0}});
  EXPECT_TRUE(store.GetObject_ReadOnly("Inventory")["items"].empty());
  store.SetObject("Inventory", copy);
  EXPECT_EQ(store.GetObject_ReadOnly("Inventory")["items"].size(), 1u);
  // The refused call logs an error and leaves the old object in place, still with its one item.
  store.SetObject("Inventory", Json::array());  // only objects
  EXPECT_TRUE(log->Contains(LogLevel::Error, "takes only a JSON object"));
  EXPECT_EQ(store.GetObject_ReadOnly("Inventory")["items"].size(), 1u);
}

TEST_F(UserDataTest, StoredValuesOfAnotherTypeAreConverted) {
  UserData store = UserData::Load("UserInfo");
  // Assigned directly to jo, because the typed setters would not leave such mismatched values
  // under these keys.
  store.jo = Json::parse(R"({"half": 2.5, "halfUp": 3.5, "neg": -7.5, "text": "12", "yes": "True",
                             "one": 1, "flag": true, "huge": 1e12, "word": "abc", "obj": {}})");
  // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -7.5 gives -8. Text is parsed
  // as a number, and true counts as 1.
  struct Case {
    const char* key;
    int asInt;
  } ints[] = {{"half", 2}, {"halfUp", 4}, {"neg", -8}, {"text", 12}, {"flag", 1}, {"one", 1}};
  for (const Case& c : ints) EXPECT_EQ(store.GetInt_ReadOnly(c.key), c.asInt) << c.key;
  EXPECT_TRUE(store.GetBool_ReadOnly("yes"));
  EXPECT_TRUE(store.GetBool_ReadOnly("one"));
  EXPECT_EQ(store.GetFloat_ReadOnly("text"), 12.f);
  EXPECT_EQ(store.GetString_ReadOnly("one"), "1");
  EXPECT_EQ(store.GetString_ReadOnly("flag"), "True");

  // What cannot be converted reads as the default, logs, and stays.
  log->Clear();
  // 1e12 is beyond the range of an int, so it is refused and not cut down.
  EXPECT_EQ(store.GetInt("huge", 3), 3);
  EXPECT_EQ(store.GetInt("word", 4), 4);
  EXPECT_EQ(store.GetBool("obj", true), true);
  EXPECT_EQ(log->Count(LogLevel::Error), 3u);
  // Unlike a missing key, a value that cannot be converted is not replaced by the default, so the
  // stored data is not lost to a read of the wrong type.
  EXPECT_EQ(store.jo["word"], "abc");
}

// JSON has no number for NaN or infinity. Each is refused with one error, the earlier 1.0 stays,
// and the store can still be saved.
TEST_F(UserDataTest, NotANumberIsRefused) {
  UserData store = UserData::Load("UserInfo");
  store.SetFloat("f", 1.f);
  store.SetFloat("f", std::nanf(""));
  store.SetFloat("f", INFINITY);
  EXPECT_EQ(store.GetFloat_ReadOnly("f"), 1.f);
  EXPECT_EQ(log->Count(LogLevel::Error), 2u);
  EXPECT_TRUE(store.Save());
}

TEST_F(UserDataTest, DeleteRemovesTheNamedFileAndEmptiesThisStore) {
  UserData info = UserData::Load("UserInfo");
  info.SetInt("a", 1);
  ASSERT_TRUE(info.Save());
  ASSERT_TRUE(info.Save());  // a backup exists too
  UserData other = UserData::Load("MaterialData");
  other.SetInt("m", 1);
  ASSERT_TRUE(other.Save());

  // The name picks the file to remove, but the store the call is made on is the one emptied and
  // saved. So MaterialData loses its file while UserInfo is rewritten as {}.
  info.Delete("MaterialData");
  EXPECT_FALSE(fs::exists(dir / "MaterialData.json"));
  EXPECT_TRUE(info.jo.empty());
  EXPECT_EQ(Decrypt(dir / "UserInfo.json"), "{}");

  info.Delete("NoSuchStore");  // deletes nothing, still empties and saves
  EXPECT_TRUE(fs::exists(dir / "UserInfo.json"));
  info.Delete("UserInfo");
  EXPECT_EQ(Decrypt(dir / "UserInfo.json"), "{}");
  EXPECT_FALSE(fs::exists(dir / "UserInfo.json.bak"));  // no older save comes back

  // A name with a path in it could reach outside the data folder, so it is refused with an error.
  info.Delete("../outside");
  EXPECT_TRUE(log->Contains(LogLevel::Error, "not a plain file name"));
}

// Each save keeps the previous file as the backup. After saving 5 and then 6 the backup holds 5,
// and that is the value expected once the main file is damaged.
TEST_F(UserDataTest, ADamagedStoreIsKeptAsideAndOpensFromItsBackup) {
  {
    UserData store = UserData::Load("UserInfo");
    store.SetInt("gemLeft", 5);
    ASSERT_TRUE(store.Save());
    store.SetInt("gemLeft", 6);
    ASSERT_TRUE(store.Save());
  }
  WriteBytes(dir / "UserInfo.json", "damaged\n");
  Restart();
  UserData store = UserData::Load("UserInfo");
  EXPECT_EQ(store.GetInt_ReadOnly("gemLeft"), 5);
  EXPECT_TRUE(log->Contains(LogLevel::Error, (dir / "UserInfo.json").string()));
  EXPECT_TRUE(store.CanSave());

  // Without a backup that reads it opens empty, and the damaged file stays aside.
  WriteBytes(dir / "UserInfo.json", "damaged again\n");
  // A lone line break holds no store, so this backup fails as well and nothing is left to recover
  // from.
  WriteBytes(dir / "UserInfo.json.bak", "\n");
  Restart();
  UserData empty = UserData::Load("UserInfo");
  EXPECT_TRUE(empty.jo.empty());
  int aside = 0;
  for (auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().find(".damaged-") != std::string::npos) ++aside;
  EXPECT_EQ(aside, 3);  // two damaged files and the damaged backup
}

TEST_F(UserDataTest, WithoutAPairTheStoreOpensDetachedAndTheFileIsLeftAlone) {
  {
    UserData store = UserData::Load("UserInfo");
    store.SetInt("gemLeft", 5);
    ASSERT_TRUE(store.Save());
  }
  // Raw bytes are compared, since nothing may rewrite the file while no key is configured, not
  // even with equal content.
  const std::string before = ReadBytes(dir / "UserInfo.json");
  FileUtility::ClearConfiguration();
  UserData store = UserData::Load("UserInfo");
  EXPECT_FALSE(store.CanSave());
  EXPECT_TRUE(log->Contains(LogLevel::Error, "no save file key and IV are configured"));
  store.SetInt("gemLeft", 0);
  EXPECT_FALSE(store.Save());
  EXPECT_EQ(ReadBytes(dir / "UserInfo.json"), before);
}

TEST_F(UserDataTest, TheAfterSaveHookRunsOnlyForWrittenStores) {
  std::vector<std::string> saved;
  // The hook refers to a vector local to this test, so it must not be called after the test ends;
  // TearDown clears it.
  UserData::afterSave = [&saved](const UserData& s) { saved.push_back(s.dataName); };
  UserData store = UserData::Load("UserInfo");  // the first load writes
  EXPECT_TRUE(store.Save());
  // Without the pair the save fails, and the hook must stay silent. The two expected entries come
  // from the first load and the one good save.
  FileUtility::ClearConfiguration();
  EXPECT_FALSE(store.Save());
  EXPECT_EQ(saved, (std::vector<std::string>{"UserInfo", "UserInfo"}));
}

// Truncated, flipped and random store files: the load survives each, the
// store opens from its backup, and no other store is touched.
TEST_F(UserDataTest, BrokenStoreFilesAreSurvivedAndLoseNoOtherStore) {
  std::map<std::string, std::string> others;
  for (const char* name : {"GameSetting", "Inventory", "MaterialData"}) {
    UserData s = UserData::Load(name);
    s.SetString("owner", name);
    ASSERT_TRUE(s.Save());
    // The exact bytes are kept, to be compared again after every broken input.
    others[name] = ReadBytes(dir / (std::string(name) + ".json"));
  }
  UserData info = UserData::Load("UserInfo");
  for (int i = 0; i < 12; ++i) info.SetInt("key" + std::to_string(i), i);
  info.SetString("name", "Ada");
  ASSERT_TRUE(info.Save());
  // The first save leaves the older file as backup; the second makes the backup hold the full
  // content too. With a fixed key and IV equal content encrypts to equal bytes, so the backup can
  // be compared with good byte for byte.
  ASSERT_TRUE(info.Save());
  const std::string good = ReadBytes(dir / "UserInfo.json");
  const Json goodJo = info.jo;

  // A fixed seed gives the same inputs in each run, so the index printed with a failure finds the
  // same case again.
  std::mt19937 rng(1234);
  std::vector<std::string> inputs;
  // The step is a little more than a 24th of the size, which gives at most 24 prefixes, the first
  // of them the empty file. For 400 bytes the step is 17.
  for (size_t n = 0; n < good.size(); n += 1 + good.size() / 24) inputs.push_back(good.substr(0, n));
  inputs.push_back(good.substr(0, good.size() - 1));  // no line break: still a good file
  for (int i = 0; i < 40; ++i) {
    std::string flipped = good;
    size_t at = rng() % flipped.size();
    // Flipping one bit by XOR guarantees a change, where writing a random byte could repeat the
    // old one.
    flipped[at] = static_cast<char>(flipped[at] ^ (1 << (rng() % 8)));
    inputs.push_back(flipped);
  }
  for (int i = 0; i < 15; ++i) {
    std::string random(rng() % 300, '\0');
    for (char& c : random) c = static_cast<char>(rng());
    inputs.push_back(random);
  }
  // Random Base64 of the right shape, and real ciphertext of random bytes.
  for (int i = 0; i < 10; ++i) {
    // Lengths of 16 to 128 bytes are whole AES blocks, so these inputs get past the length check.
    // The first form then fails in decryption or in what it yields; the second decrypts properly
    // to random bytes that should not parse as an object.
    std::string bytes(16 * (1 + rng() % 8), '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    inputs.push_back(engine::crypto::Base64Encode(bytes) + "\n");
    inputs.push_back(engine::crypto::Base64Encode(*engine::crypto::AesCbcEncrypt(bytes, kKey, kIv)) + "\n");
  }

  int recovered = 0;
  // Every round overwrites only the main file and relies on the backup that the rounds before left
  // untouched.
  for (size_t i = 0; i < inputs.size(); ++i) {
    WriteBytes(dir / "UserInfo.json", inputs[i]);
    UserData loaded = UserData::Load("UserInfo");
    ASSERT_TRUE(loaded.jo.is_object()) << i;
    EXPECT_TRUE(loaded.CanSave()) << i;
    bool aside = false;
    for (auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().filename().string().find(".damaged-") == std::string::npos) continue;
      EXPECT_EQ(ReadBytes(entry.path()), inputs[i]) << i;  // kept as it was
      // Removed so that a file found in the next round can only come from that round.
      fs::remove(entry.path());
      aside = true;
    }
    if (aside) {
      // Set aside: the backup opened and was put back.
      ++recovered;
      EXPECT_EQ(loaded.jo, goodJo) << i;
      EXPECT_EQ(ReadBytes(dir / "UserInfo.json"), good) << i;
    } else {
      // It read back. Without a checksum in the format a flip inside a
      // block can still decrypt to a readable (garbled) object.
      EXPECT_EQ(ReadBytes(dir / "UserInfo.json"), inputs[i]) << i;
    }
    for (const auto& [name, bytes] : others) ASSERT_EQ(ReadBytes(dir / (name + ".json")), bytes) << i;
    ASSERT_EQ(ReadBytes(dir / "UserInfo.json.bak"), good) << i;
  }
  // At most 100 inputs are made: 24 prefixes, 1 without its line break, 40 flipped, 15 random and
  // 20 in Base64. Of 100, more than 75 must recover; the margin is for those that still read.
  EXPECT_GT(recovered, static_cast<int>(inputs.size()) * 3 / 4);
  // The last good save is always there to go back to.
  WriteBytes(dir / "UserInfo.json", "");
  // An empty file counts as damaged and not as an absent store, so the backup is used instead of
  // starting with an empty object.
  EXPECT_EQ(UserData::Load("UserInfo").jo, goodJo);
}

}  // namespace
}  // namespace game
