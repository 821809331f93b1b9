/*
 * Runs two analytics services against a temporary folder and compares what they keep in memory
 * with what they append to disk. A test makes service calls, then looks at records(), at the file
 * parsed line by line, and at the captured log. Records and lines do not match one to one: set-up
 * calls such as log-in, super properties and initialisation leave a record but no line. The later
 * tests cover repair of damaged files, the bound on memory, and the text and value kinds of the
 * lines.
 */
#include "engine/analytics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Json::parse throws on a line that is not complete JSON, and the torn-line test relies on that. A
// file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<Json> ReadLines(const fs::path& path) {
  std::vector<Json> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
  return lines;
}

class AnalyticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes that run side by side out of each
    // other's files.
    dir_ = fs::temp_directory_path() / ("analytics_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier run with the same process id would bring its ids and lines into
    // this test.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The error_code overload does not throw, so a failed clean-up cannot end the test with an
    // exception.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  fs::path dir_;
  // Lives as long as the fixture, so a Count on it covers the whole test and not just the last
  // call.
  LogCapture log_;
};

TEST_F(AnalyticsTest, FirstServiceSendsEventsWithSuperPropertiesAndUserCalls) {
  FirstAnalytics first(dir_);
  first.Login("device-1");
  // "k" is given three times, as 1 here, 2 by the provider and 3 by the event, so the value that
  // arrives tells which source won.
  first.SetSuperProperties({{"channel", "store"}, {"k", 1}});
  int provided = 0;
  // The lambda holds a reference to the counter, which goes up by one a call. Levels 1 and 2 on
  // the first two events therefore prove one call for each of them.
  first.SetDynamicSuperProperties([&] { return Json{{"k", 2}, {"level", ++provided}}; });

  first.Track("game_login", {{"k", 3}, {"flag", true}});
  first.Track("game_logout", {{"onlinetime", 42}});
  first.TrackFirst("game_reg_user", Json::object(), "user-7");
  first.UserSet({{"latest_level", 4}});
  first.UserSetOnce({{"first_reg_time", "2024-01-02 03:04:05.000"}});
  first.UserAdd({{"accu_playtime", 30}, {"name", "not a number"}});

  // The event's own value wins over the dynamic one, which wins over the
  // static one; the provider is asked once per event.
  ASSERT_EQ(first.records().size(), 9u);
  // Login and the two super property calls took records 0 to 2, so the first event is record 3,
  // and six events make nine records.
  const AnalyticsRecord& login = first.records()[3];
  EXPECT_EQ(login.call, "track");
  EXPECT_EQ(login.name, "game_login");
  // ordered_json compares objects with their key order. "k" has the event's value but keeps the
  // place the static properties gave it, ahead of "level" and "flag".
  EXPECT_EQ(login.properties, (Json{{"channel", "store"}, {"k", 3}, {"level", 1}, {"flag", true}}));
  EXPECT_EQ(first.records()[4].properties["level"], 2);
  EXPECT_EQ(first.records()[5].checkId, "user-7");
  EXPECT_EQ(first.records()[7].properties, (Json{{"first_reg_time", "2024-01-02 03:04:05.000"}}));
  EXPECT_EQ(first.records()[8].properties, (Json{{"accu_playtime", 30}}));
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "\"name\" dropped: not a number"));

  // Log-in and super properties write no line; every event writes one.
  EXPECT_EQ(first.filePath(), dir_ / FirstAnalytics::kFileName);
  std::vector<Json> lines = ReadLines(first.filePath());
  ASSERT_EQ(lines.size(), 6u);
  std::vector<std::string> calls;
  for (const Json& line : lines) {
    calls.push_back(line["call"]);
    EXPECT_TRUE(line["time"].is_number_integer());
    EXPECT_EQ(line["distinct_id"], first.GetDistinctId());
    EXPECT_EQ(line["account_id"], "device-1");
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"track", "track", "track_first", "user_set", "user_set_once",
                                             "user_add"}));
  EXPECT_EQ(lines[0]["name"], "game_login");
  EXPECT_EQ(lines[0]["properties"], login.properties);
  EXPECT_EQ(lines[2]["first_check_id"], "user-7");
  EXPECT_EQ(lines[3]["properties"], (Json{{"latest_level", 4}}));  // no super properties on the user
}

TEST_F(AnalyticsTest, IdsStayForTheDataFolder) {
  std::string device, distinct;
  {
    // The inner scope destroys this service before the next one starts, so equal ids later can
    // only have come from the folder.
    FirstAnalytics first(dir_);
    device = first.GetDeviceId();
    distinct = first.GetDistinctId();
  }
  EXPECT_EQ(device.size(), 32u);
  EXPECT_NE(device, distinct);
  FirstAnalytics again(dir_);
  EXPECT_EQ(again.GetDeviceId(), device);
  EXPECT_EQ(again.GetDistinctId(), distinct);

  fs::create_directories(dir_ / "other");
  FirstAnalytics elsewhere(dir_ / "other");
  EXPECT_NE(elsewhere.GetDeviceId(), device);

  // A damaged id file is replaced, not trusted.
  std::ofstream(dir_ / FirstAnalytics::kIdsFileName, std::ios::trunc) << "{\"device_id\": 5";
  // The id file now ends before its closing brace, so it does not parse and new ids have to be
  // made.
  FirstAnalytics damaged(dir_);
  EXPECT_NE(damaged.GetDeviceId(), device);
  EXPECT_EQ(damaged.GetDeviceId().size(), 32u);
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "unreadable"));
  // A further start shows that the new ids were also written back. Had they stayed in memory only,
  // this service would come up with different ones.
  FirstAnalytics afterRepair(dir_);
  EXPECT_EQ(afterRepair.GetDeviceId(), damaged.GetDeviceId());
}

TEST_F(AnalyticsTest, OddInputAndAnUnwritableFolderCostNoEvent) {
  FirstAnalytics first(dir_);
  // Bytes that are not UTF-8 would make the JSON writer throw.
  first.Track("game_ui", {{"uiname", std::string("bad \xff\xfe text")}});
  first.Track("null_properties", Json());
  std::vector<Json> lines = ReadLines(first.filePath());
  ASSERT_EQ(lines.size(), 2u);
  // The two bad bytes are replaced one by one, each by the three bytes of U+FFFD, and the text
  // around them stays.
  EXPECT_EQ(lines[0]["properties"]["uiname"], "bad \xEF\xBF\xBD\xEF\xBF\xBD text");
  EXPECT_TRUE(lines[1]["properties"].is_object());

  // The "folder" is a file: nothing can be written, one warning says so.
  std::ofstream(dir_ / "blocked") << "x";
  // No file can be created below a regular file, so every write of this service fails while its
  // records are still kept.
  SecondAnalytics second(dir_ / "blocked");
  second.Initialize();
  second.AddDesignEvent("gamelogin");
  second.AddDesignEvent("gamelogin");
  // The initialisation and the two events make three.
  EXPECT_EQ(second.records().size(), 3u);
  EXPECT_EQ(log_.Count(LogLevel::Warning), 1u);
}

// A crash of the machine can leave the file's last line half written; the
// next run cuts it off before its first line, so every line reads as JSON.
TEST_F(AnalyticsTest, ATornLastLineIsDroppedBeforeTheNextRunWrites) {
  const std::string whole = R"({"call":"track","name":"game_login","properties":{},"time":1})";
  // Over 9000 characters long, so that the cases below place the last newline both far from the
  // end of the file (8000 characters of torn text) and close to it (10 characters) behind a long
  // line.
  const std::string longWhole = R"({"call":"track","name":"x","properties":{"p":")" + std::string(9000, 'a') + "\"}}";
  struct Case {
    const char* what;
    std::string before;
    // How many complete lines of the old text must survive. It is also the index at which the
    // first new event is found.
    size_t keptLines;
    bool warned;
  } cases[] = {
      {"a half line after a whole one", whole + "\n" + R"({"call":"track","na)", 1, true},
      {"only a half line", R"({"call":"tra)", 0, true},
      {"a long half line", whole + "\n" + longWhole.substr(0, 8000), 1, true},
      {"a half line after a long whole one", longWhole + "\n" + whole.substr(0, 10), 1, true},
      {"whole lines", whole + "\n" + whole + "\n", 2, false},
      {"an empty file", "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // A capture for each case, so that the warning count does not add up over the cases.
    LogCapture log;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // service opens the file.
    std::ofstream(dir_ / FirstAnalytics::kFileName, std::ios::binary) << c.before;
    FirstAnalytics first(dir_);
    first.Track("game_login", Json::object());
    first.Track("game_logout", {{"onlinetime", 3}});
    std::vector<Json> lines;
    // A torn half left in place would join the first new event on one line, and parsing that line
    // would throw.
    ASSERT_NO_THROW(lines = ReadLines(first.filePath()));
    ASSERT_EQ(lines.size(), c.keptLines + 2);
    EXPECT_EQ(lines[c.keptLines]["name"], "game_login");
    EXPECT_EQ(lines.back()["name"], "game_logout");
    EXPECT_EQ(log.Contains(LogLevel::Warning, "torn line"), c.warned);
    EXPECT_EQ(log.Count(LogLevel::Warning), c.warned ? 1u : 0u);
  }
}

TEST_F(AnalyticsTest, SecondServiceSendsDesignProgressionAndAdEvents) {
  SecondAnalytics second(dir_);
  second.AddDesignEvent("gamelogin");  // before Initialize: dropped, as the real one does
  EXPECT_TRUE(second.records().empty());
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "not initialised; dropped design event gamelogin"));

  second.Initialize();
  second.AddDesignEvent("gameinit:3");
  second.AddDesignEvent("gamelogout", 42.f);
  second.AddProgressionEvent(ProgressionStatus::Fail, "mapchapter2", "mapid5", "battleresult6");
  second.AddAdEvent(AdAction::Show, AdType::RewardedVideo, "network", "GetEnergyAdApear");

  std::vector<Json> lines = ReadLines(dir_ / SecondAnalytics::kFileName);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0]["call"], "design");
  EXPECT_EQ(lines[0]["name"], "gameinit:3");
  EXPECT_EQ(lines[0]["properties"], Json::object());
  // The value is stored under "value" as a floating-point number, while the event without one has
  // an empty object.
  EXPECT_EQ(lines[1]["properties"], (Json{{"value", 42.0}}));
  EXPECT_EQ(lines[2]["call"], "progression");
  // The name is the status and the three parts joined by colons, and the properties hold the same
  // four pieces one by one.
  EXPECT_EQ(lines[2]["name"], "fail:mapchapter2:mapid5:battleresult6");
  EXPECT_EQ(lines[2]["properties"], (Json{{"status", "fail"},
                                          {"progression01", "mapchapter2"},
                                          {"progression02", "mapid5"},
                                          {"progression03", "battleresult6"}}));
  EXPECT_EQ(lines[3]["name"], "show:rewarded_video:network:GetEnergyAdApear");
  EXPECT_EQ(lines[3]["properties"], (Json{{"action", "show"},
                                          {"ad_type", "rewarded_video"},
                                          {"ad_sdk_name", "network"},
                                          {"ad_placement", "GetEnergyAdApear"}}));
  ASSERT_EQ(second.records().size(), 5u);  // with the initialisation
  EXPECT_EQ(second.records()[0].call, "initialize");
  EXPECT_EQ(second.records()[4].properties, lines[3]["properties"]);
}

TEST_F(AnalyticsTest, FilesGoToTheEnginesDataFolderAndMemoryIsBounded) {
  EngineOptions options;
  options.persistentDataPath = dir_ / "data";
  Engine e(std::move(options));
  // Made without a folder while the engine exists, so both services take the persistentDataPath
  // from its options.
  FirstAnalytics first;
  SecondAnalytics second;
  second.Initialize();
  first.Track("game_login", Json::object());
  second.AddDesignEvent("gamelogin");
  EXPECT_EQ(ReadLines(dir_ / "data" / FirstAnalytics::kFileName).size(), 1u);
  EXPECT_EQ(ReadLines(dir_ / "data" / SecondAnalytics::kFileName).size(), 1u);

  // With the event before it, the loop brings the total to kMaxRecords + 6, so the six oldest
  // records have to go.
  for (size_t i = 0; i < AnalyticsLog::kMaxRecords + 5; ++i) first.SetSuperProperties({{"n", i}});
  EXPECT_EQ(first.records().size(), AnalyticsLog::kMaxRecords);
  EXPECT_EQ(first.records().front().properties["n"], 5);  // the event and n 0..4 went first
  EXPECT_EQ(first.records().back().properties["n"], AnalyticsLog::kMaxRecords + 4);
}

// Lines are written without the JSON library, so every kind of value must
// come out as the library would write it.
TEST_F(AnalyticsTest, LinesHoldTheSameTextTheJsonWriterMakes) {
  struct Case {
    const char* what;
    Json value;
  } cases[] = {
      {"an int", 7},
      {"a negative int", std::numeric_limits<int64_t>::min()},
      {"a large unsigned", std::numeric_limits<uint64_t>::max()},
      {"a float", 0.1},
      {"a float of the single kind", static_cast<double>(0.1f)},
      {"a whole float", 1.0},
      {"minus zero", -0.0},
      {"a huge float", 1e300},
      {"a tiny float", 5e-324},
      {"not a number", std::numeric_limits<double>::quiet_NaN()},
      {"infinity", -std::numeric_limits<double>::infinity()},
      {"true", true},
      {"false", false},
      {"an empty text", ""},
      {"escapes", "a\"b\\c/\b\f\n\r\t\x01\x1f\x7f"},
      {"UTF-8 of two to four bytes", "\xC3\xA9 \xE6\x99\xAE\xE9\x80\x9A \xF0\x9F\x98\x80"},
      {"an overlong form", "x\xC0\x80y"},
      {"a surrogate", "x\xED\xA0\x80y"},
      {"past U+10FFFF", "x\xF4\x90\x80\x80y"},
      {"a cut sequence", "x\xE6\x99"},
      {"a lone continuation", "\x80x"},
      {"null", nullptr},
      {"an object", Json{{"a", 1}, {"b", Json::array({1, "x"})}}},
  };
  FirstAnalytics first(dir_);
  first.Login("device-1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnalyticsValues values;
    values.SetJson("v", c.value);
    // The key needs escaping itself, and a second entry checks the separator after each kind of
    // value.
    values.SetText("k\n\"", "after");
    std::string text;
    values.AppendJson(text);
    const Json asJson = values.ToJson();
    // Compact output with UTF-8 left unescaped. The replace handler puts U+FFFD where dump would
    // otherwise throw on bad bytes.
    EXPECT_EQ(text, asJson.dump(-1, ' ', false, Json::error_handler_t::replace));

    first.Track("game_\"ui\"", values);
    std::ifstream in(first.filePath(), std::ios::binary);
    // The file grows by one line a case, so the loop ends with the newest line in last.
    std::string line, last;
    while (std::getline(in, line)) last = line;
    Json expected = Json::object();
    expected["call"] = "track";
    expected["name"] = "game_\"ui\"";
    expected["properties"] = asJson;
    // The clock cannot be predicted, so the time is taken from the line itself. The other keys
    // must be added in the order the service writes them, because the texts are compared.
    expected["time"] = Json::parse(last)["time"];
    expected["distinct_id"] = first.GetDistinctId();
    expected["account_id"] = "device-1";
    EXPECT_EQ(last, expected.dump(-1, ' ', false, Json::error_handler_t::replace));
    // The kept record holds the values as they were sent, bytes and kinds.
    const AnalyticsRecord& kept = first.records().back();
    EXPECT_EQ(kept.properties.dump(-1, ' ', false, Json::error_handler_t::replace), text);
    // Equal text does not prove an equal kind: NaN and null are both written as null.
    EXPECT_EQ(kept.properties["v"].type(), c.value.type());
    if (c.value.is_string()) {
      // The dump above replaces bad bytes on both sides, so only this comparison shows that the
      // record kept the original ones.
      EXPECT_EQ(kept.properties["v"].get<std::string>(), c.value.get<std::string>());
    }
  }
}

// Values set again keep their place, cleared storage starts empty, and a
// record read before stays valid while later calls arrive or the oldest go.
TEST_F(AnalyticsTest, ValuesAndKeptRecordsBehaveAsTheJsonTheyStandFor) {
  AnalyticsValues values;
  values.SetInt("a", 1);
  values.SetText("b", "x");
  // Replaces the integer by a float without moving "a" behind "b"; the ordered comparison below
  // would notice a move.
  values.SetFloat("a", 2.5);
  EXPECT_EQ(values.ToJson(), (Json{{"a", 2.5}, {"b", "x"}}));
  // Taken before Clear, to show that the copy does not share storage with the values being
  // cleared.
  AnalyticsValues copy = values;
  values.Clear();
  values.SetBool("c", true);
  EXPECT_EQ(values.ToJson(), (Json{{"c", true}}));
  EXPECT_EQ(copy.ToJson(), (Json{{"a", 2.5}, {"b", "x"}}));
  // "b" changes from text to a number in its old place, and the new key "d" goes to the end.
  copy.MergeJson({{"b", 3u}, {"d", Json::array()}});
  EXPECT_EQ(copy.ToJson(), (Json{{"a", 2.5}, {"b", 3u}, {"d", Json::array()}}));
  // The library treats 3 and 3u as equal, so the unsigned kind needs a check of its own.
  EXPECT_TRUE(copy.ToJson()["b"].is_number_unsigned());

  FirstAnalytics first(dir_);
  first.Track("one", {{"n", 1}});
  const AnalyticsRecord& one = first.records().front();
  for (int i = 0; i < 100; ++i) first.Track("more", {{"n", i}});
  // Comparing addresses shows that a hundred more records did not move the first one.
  EXPECT_EQ(&first.records().front(), &one);
  EXPECT_EQ(one.name, "one");
  EXPECT_EQ(first.records().size(), 101u);
  first.ClearRecords();
  EXPECT_TRUE(first.records().empty());
  first.UserSet({{"n", 5}});
  ASSERT_EQ(first.records().size(), 1u);
  EXPECT_EQ(first.records()[0].call, "user_set");
  EXPECT_EQ(first.records()[0].properties, (Json{{"n", 5}}));
  // One event, a hundred more and the user call make 102 lines; clearing the records left the file
  // alone.
  EXPECT_EQ(ReadLines(first.filePath()).size(), 102u);  // the file keeps everything
}

}  // namespace
}  // namespace engine
