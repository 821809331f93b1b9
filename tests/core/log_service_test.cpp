/*
 * Tests that event builders turn their properties into the right records on two analytics
 * services, and that the service-wide calls for start-up, saved values and settings do the same. A
 * test builds an event, sends it through LogService and reads back what the engine's services
 * recorded, mostly through First() and Second(). The fixture gives each test its own directory and
 * engine, and resets the static hooks and stores afterwards because they outlive the engine.
 * Tables whose rows share one engine clear the records between rows. The last two tests run
 * without the fixture: one needs the engine to be absent, the other just formats times.
 */
#include "core/log_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/file_utility.h"
#include "core/my_utils.h"
#include "core/save_data.h"
#include "core/time_utility.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace game {
namespace {

namespace fs = std::filesystem;
using engine::AnalyticsRecord;
using engine::LogLevel;
using Props = LogService::Properties;

// 32 and 16 characters. Tests that go through SaveData hand both to FileUtility::Configure and
// assert that it succeeds before they touch a saved value.
constexpr const char* kKey = "0123456789abcdef0123456789ABCDEF";
constexpr const char* kIv = "fedcba9876543210";

// The values differ from the positions 0 and 1, so a builder that stored the position of Second
// instead of its value 7 would be caught.
enum class TestKind { First = 3, Second = 7 };

// Owns one engine per test. LogService takes no engine argument, so the tests reach the services
// through engine_ while the builders find the running engine by themselves.
class LogServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes that run at the same time out of each
    // other's files.
    dir_ = fs::temp_directory_path() / ("log_service_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died before TearDown may have left files under the same name, and old records
    // there would mislead the test that reads the service files.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    engine::EngineOptions options;
    options.persistentDataPath = dir_;
    engine_ = std::make_unique<engine::Engine>(std::move(options));
    log_.emplace();
    // Many tests expect records from the second service without ever calling
    // LogService::Initialize, so it is started here.
    engine_->secondAnalytics().Initialize();
  }
  // The stores, hooks and file configuration are static and would leak into the next test of the
  // same process. The capture goes before the engine, the reverse of the order in SetUp, because
  // it hangs on the engine's log.
  void TearDown() override {
    SaveData::ClearStores();
    SaveData::onLevelUp = nullptr;
    LogService::appFacts = nullptr;
    FileUtility::ClearConfiguration();
    log_.reset();
    engine_.reset();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown; a leftover
    // directory is removed by the next SetUp of that name.
    fs::remove_all(dir_, ec);
  }

  // Records of one service, without the calls that only change its state.
  static std::vector<AnalyticsRecord> Sent(const engine::AnalyticsLog& service) {
    // Copies the records, so a result stays valid after ClearRecords. The four skipped calls are
    // the ones a test may trigger as a side effect of setup, login or super properties, which
    // would upset exact record counts.
    std::vector<AnalyticsRecord> out;
    for (const AnalyticsRecord& r : service.records())
      if (r.call != "initialize" && r.call != "login" && r.call != "super_properties" &&
          r.call != "dynamic_super_properties")
        out.push_back(r);
    return out;
  }
  std::vector<AnalyticsRecord> First() const { return Sent(engine_->firstAnalytics()); }
  std::vector<AnalyticsRecord> Second() const { return Sent(engine_->secondAnalytics()); }

  // The properties as sent, without "unix_time".
  static Props WithoutTime(Props p) {
    // The argument is a copy, so the caller's record keeps its time. Erasing an absent key does
    // nothing, which lets events sent without a time pass through as they are.
    p.erase("unix_time");
    return p;
  }

  fs::path dir_;
  std::unique_ptr<engine::Engine> engine_;
  std::optional<engine::LogCapture> log_;  // made after the engine: it captures the engine's log
};

// --- Building ---

TEST_F(LogServiceTest, AddingAKeyAgainReplacesItsValue) {
  LogService b = LogService::New("e");
  b.Add("a", 1).Add("b", "x").Add("a", 2);
  EXPECT_EQ(b.logValues(), (Props{{"a", 2}, {"b", "x"}}));
}

TEST_F(LogServiceTest, ValuesOfEveryKind) {
  using namespace std::chrono;
  // A local time carries no time zone, so the expected text is the same on every machine.
  TimeUtility::DateTime when = local_days{year{2024} / 1 / 2} + 3h + 4min + 5s + 678ms;
  LogService b = LogService::New("kinds");
  // One Add for each kind of value. 1 << 40 does not fit in 32 bits, so a narrowing on the way
  // would show, and enums are expected as their numbers.
  b.Add("int", 3)
      .Add("long", int64_t{1} << 40)
      .Add("unsigned", 7u)
      .Add("float", 0.1f)
      .Add("double", 2.25)
      .Add("bool", true)
      .Add("text", std::string("t"))
      .Add("literal", "l")
      .Add("reason", PlayerItemChangeReason::WatchAdReward)
      .Add("kind", TestKind::Second)
      .Add("when", when)
      .Add("saved", DateTime::FromLocalTimePoint(when))
      .Add("list", Props::array({1, 2}));
  // 0.1f widened to double is about 0.1000000015, which is not equal to 0.1. The match shows that
  // a float is stored by its short decimal value and not just widened. Both time types must end up
  // as the same text with milliseconds.
  EXPECT_EQ(b.logValues(), (Props{{"int", 3},
                                {"long", int64_t{1} << 40},
                                {"unsigned", 7},
                                {"float", 0.1},
                                {"double", 2.25},
                                {"bool", true},
                                {"text", "t"},
                                {"literal", "l"},
                                {"reason", 1001},
                                {"kind", 7},
                                {"when", "2024-01-02 03:04:05.678"},
                                {"saved", "2024-01-02 03:04:05.678"},
                                {"list", {1, 2}}}));
  // JSON numbers compare by value, so 3 equals 3.0 in the check above. The stored kind has to be
  // asked for separately.
  EXPECT_TRUE(b.logValues()["int"].is_number_integer());
  EXPECT_TRUE(b.logValues()["float"].is_number_float());
}

TEST_F(LogServiceTest, CloneCopiesThePropertiesAndKeepsTheNameWhenNoneIsGiven) {
  LogService b = LogService::New("game_battlemap");
  b.Add("mapid", 5);
  LogService same = b.Clone();
  LogService renamed = b.Clone("game_battle_hurt");
  // This write comes after both clones were made: if storage were shared, the 6 would show up in b
  // or in renamed, which must both still hold 5.
  same.Add("mapid", 6);
  EXPECT_EQ(same.logName(), "game_battlemap");
  EXPECT_EQ(renamed.logName(), "game_battle_hurt");
  EXPECT_EQ(renamed.logValues(), (Props{{"mapid", 5}}));
  EXPECT_EQ(b.logValues(), (Props{{"mapid", 5}}));
}

// Builders reuse the storage of builders gone before: none inherits a name
// or a property from them.
TEST_F(LogServiceTest, ABuilderMadeAfterOthersWentAwayStartsEmpty) {
  { LogService::New("game_battle_hurt").Add("hurtdmg", 3).Add("hurtcauser", "a long causer name").Log(); }
  {
    // kept starts with a property and is then overwritten. It must take over the new name and lose
    // "a", while copy, made before the assignment, still holds a = 1.
    LogService kept = LogService::New("x").Add("a", 1);
    LogService copy = kept;
    kept = LogService::New("y");
    EXPECT_EQ(kept.logName(), "y");
    EXPECT_EQ(kept.logValues(), Props::object());
    EXPECT_EQ(copy.logValues(), (Props{{"a", 1}}));
  }
  LogService b = LogService::New("e");
  EXPECT_EQ(b.logName(), "e");
  EXPECT_EQ(b.logValues(), Props::object());
  b.Add("k", 1).Log();
  ASSERT_FALSE(First().empty());
  // The first block already logged game_battle_hurt, so this event is the last record and not the
  // sole one. Its properties must hold k and nothing of hurtdmg or hurtcauser.
  EXPECT_EQ(WithoutTime(First().back().properties), (Props{{"k", 1}}));
}

TEST_F(LogServiceTest, EveryCallReturnsTheSameBuilder) {
  LogService b = LogService::New("e");
  // Comparing addresses tells a returned reference from a returned copy. With a copy, a chain such
  // as Add(...).Log() would leave the named builder unchanged.
  EXPECT_EQ(&b.Add("k", 1), &b);
  EXPECT_EQ(&b.Log(), &b);
  EXPECT_EQ(&b.Log("other"), &b);
  EXPECT_EQ(&b.LogThirdParty(), &b);
  EXPECT_EQ(&b.LogAll(), &b);
  EXPECT_EQ(&b.LogFirstEvent("id"), &b);
  EXPECT_EQ(&b.SetUserProperties(), &b);
  EXPECT_EQ(&b.SetUserPropertiesOnce(), &b);
  EXPECT_EQ(&b.AddUserProperties(), &b);
  EXPECT_EQ(&b.SetSuperProperties(), &b);
  EXPECT_EQ(&b.SetDynamicSuperProperties(), &b);
}

// --- Sending to the first service ---

TEST_F(LogServiceTest, EachSendingCallReachesItsFirstServiceCall) {
  struct Case {
    const char* what;
    std::function<void(LogService&)> send;
    const char* call;  // null: nothing reaches the first service
    // Whether the call writes "unix_time" into the builder itself, and so into what is sent.
    bool addsUnixTime;
    const char* checkId;
  };
  // The time goes with the tracking calls and with user_set, but not with user_set_once and
  // user_add. For user_add the values are amounts to add, so a timestamp among them would be
  // summed up as well.
  const Case cases[] = {
      {"Log", [](LogService& b) { b.Log(); }, "track", true, ""},
      {"LogAll", [](LogService& b) { b.LogAll(); }, "track", true, ""},
      {"LogThirdParty", [](LogService& b) { b.LogThirdParty(); }, nullptr, false, ""},
      {"LogFirstEvent", [](LogService& b) { b.LogFirstEvent("check-7"); }, "track_first", true, "check-7"},
      {"SetUserProperties", [](LogService& b) { b.SetUserProperties(); }, "user_set", true, ""},
      {"SetUserPropertiesOnce", [](LogService& b) { b.SetUserPropertiesOnce(); }, "user_set_once", false, ""},
      {"AddUserProperties", [](LogService& b) { b.AddUserProperties(); }, "user_add", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one engine, so without this the size check below would count the records of
    // earlier rows.
    engine_->firstAnalytics().ClearRecords();
    LogService b = LogService::New("some_event");
    b.Add("n", 4);
    // Taken before sending: together with the timestamp read after it, this brackets the time that
    // the event may carry.
    int64_t before = MyUtils::GetTimestamp();
    c.send(b);
    EXPECT_EQ(b.logValues().contains("unix_time"), c.addsUnixTime);
    std::vector<AnalyticsRecord> sent = First();
    if (!c.call) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].call, c.call);
    EXPECT_EQ(sent[0].checkId, c.checkId);
    // "track" and "track_first" carry the event name. The user_ calls describe the player and not
    // an event, so their name stays empty.
    EXPECT_EQ(sent[0].name, std::string(c.call).starts_with("track") ? "some_event" : "");
    EXPECT_EQ(WithoutTime(sent[0].properties), (Props{{"n", 4}}));
    if (c.addsUnixTime) {
      // The sent record and the builder must hold the very same time, not two readings of the
      // clock.
      EXPECT_EQ(sent[0].properties["unix_time"], b.logValues()["unix_time"]);
      EXPECT_GE(sent[0].properties["unix_time"].get<int64_t>(), before);
      EXPECT_LE(sent[0].properties["unix_time"].get<int64_t>(), MyUtils::GetTimestamp());
    }
  }
}

TEST_F(LogServiceTest, LogUnderAnotherNameKeepsTheBuilderName) {
  LogService b = LogService::New("game_ui");
  // The name given here counts for this one call; a later plain Log() would go out as game_ui
  // again.
  b.Log("game_video");
  ASSERT_EQ(First().size(), 1u);
  EXPECT_EQ(First()[0].name, "game_video");
  EXPECT_EQ(b.logName(), "game_ui");
}

TEST_F(LogServiceTest, BuilderSentTwiceCarriesTheLaterTime) {
  LogService b = LogService::New("game_login");
  // A time set by hand does not survive sending: the 5 is replaced by the current time, which the
  // check for more than 5 relies on.
  b.Add("unix_time", 5);
  b.Log();
  int64_t first = b.logValues()["unix_time"];
  EXPECT_GT(first, 5);
  b.Log();
  std::vector<AnalyticsRecord> sent = First();
  ASSERT_EQ(sent.size(), 2u);
  // Not strictly greater, because both sends can fall within the same clock tick.
  EXPECT_GE(sent[1].properties["unix_time"].get<int64_t>(), sent[0].properties["unix_time"].get<int64_t>());
  // The second send overwrites the key of the first, so the builder does not grow with each send.
  EXPECT_EQ(b.logValues().size(), 1u);
}

TEST_F(LogServiceTest, SuperPropertiesGoWithEveryLaterEvent) {
  // The names of the two super property builders never reach a record here; their properties
  // matter only through the events logged afterwards.
  LogService::New("event_props").Add("channel", "store").SetSuperProperties();
  LogService::New("event_props_dynamic").Add("player_maxhp", 100).Add("level", 3).SetDynamicSuperProperties();
  LogService::New("game_ui").Add("uiname", "Play").Log();
  // A later dynamic set replaces the earlier one.
  LogService::New("event_props_dynamic").Add("player_maxhp", 120).SetDynamicSuperProperties();
  LogService::New("game_ui").Add("uiname", "Back").Log();

  std::vector<AnalyticsRecord> sent = First();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].properties["channel"], "store");
  EXPECT_EQ(sent[0].properties["player_maxhp"], 100);
  EXPECT_EQ(sent[0].properties["level"], 3);
  EXPECT_EQ(sent[0].properties["uiname"], "Play");
  EXPECT_EQ(sent[1].properties["channel"], "store");
  EXPECT_EQ(sent[1].properties["player_maxhp"], 120);
  // The second dynamic set held just player_maxhp, so level is gone: a new set replaces the old
  // one as a whole and is not merged into it. The static channel is untouched by this.
  EXPECT_FALSE(sent[1].properties.contains("level"));
  EXPECT_EQ(engine_->firstAnalytics().superProperties()["channel"], "store");
}

// --- The second service's mapping ---

struct SecondCase {
  // Matched exactly, including case: Ad_Show is mapped while ad_show is not.
  const char* event;
  Props properties;
  // What the second service gets; call empty: nothing.
  std::string call;
  // The parts of the second service's event joined by colons, such as
  // "gamelevelup:beflevel4:aflevel5".
  std::string name;
  // What travels beside the name: a value for logout, the single parts for progression and ad
  // events, and an empty object for the other design events.
  Props sent;
};

// One row for each way an event can come out of the mapping. Properties that the mapping does not
// use, such as initname or battletype, are put in on purpose and must not appear in the result.
std::vector<SecondCase> MappingCases() {
  // Most name parts are the property name followed by its value, so guideid 12 gives "guideid12"
  // and a text value "intro" gives "guideidintro". game_init is the exception and appends the bare
  // number, "gameinit:3". The battle result picks the leading status, here 6 for "fail". A
  // button_click becomes "clicked", while Ad_Show and button_show both become "show".
  return {
      {"game_init", {{"initid", 3}, {"initname", "x"}, {"network", "Wifi"}}, "design", "gameinit:3", Props::object()},
      {"game_guide", {{"guideid", 12}}, "design", "gameguide:guideid12", Props::object()},
      {"game_guide", {{"guideid", "intro"}}, "design", "gameguide:guideidintro", Props::object()},
      {"game_levelup", {{"beflevel", 4}, {"aflevel", 5}}, "design", "gamelevelup:beflevel4:aflevel5", Props::object()},
      {"game_login", Props::object(), "design", "gamelogin", Props::object()},
      {"game_logout", {{"onlinetime", 42}}, "design", "gamelogout", {{"value", 42.0}}},
      {"game_logout", {{"onlinetime", 1.5}}, "design", "gamelogout", {{"value", 1.5}}},
      {"game_battlemap",
       {{"battletype", "普通"}, {"battleid", "1__d"}, {"mapchapter", 2}, {"mapid", 5}, {"battleresult", 6}},
       "progression",
       "fail:mapchapter2:mapid5:battleresult6",
       {{"status", "fail"},
        {"progression01", "mapchapter2"},
        {"progression02", "mapid5"},
        {"progression03", "battleresult6"}}},
      {"button_click",
       {{"ad_sdkname", "adnet"}, {"ad_placement", "ClickGetEnergyButton"}},
       "ad",
       "clicked:rewarded_video:adnet:ClickGetEnergyButton",
       {{"action", "clicked"}, {"ad_type", "rewarded_video"}, {"ad_sdk_name", "adnet"},
        {"ad_placement", "ClickGetEnergyButton"}}},
      {"Ad_Show",
       {{"ad_sdkname", "adnet"}, {"ad_placement", "GetCoinAdApear"}},
       "ad",
       "show:rewarded_video:adnet:GetCoinAdApear",
       {{"action", "show"}, {"ad_type", "rewarded_video"}, {"ad_sdk_name", "adnet"},
        {"ad_placement", "GetCoinAdApear"}}},
      {"button_show",
       {{"ad_sdkname", "adnet"}, {"ad_placement", "AddEnergyAppear"}},
       "ad",
       "show:rewarded_video:adnet:AddEnergyAppear",
       {{"action", "show"}, {"ad_type", "rewarded_video"}, {"ad_sdk_name", "adnet"},
        {"ad_placement", "AddEnergyAppear"}}},
      // Events the mapping does not list.
      {"game_item_change", {{"itemtype", 0}}, "", "", Props::object()},
      {"game_battle_hurt", {{"hurtdmg", 3}}, "", "", Props::object()},
      {"ad_show", {{"ad_sdkname", "adnet"}, {"ad_placement", "p"}}, "", "", Props::object()},
      {"GAME_LOGIN", Props::object(), "", "", Props::object()},
  };
}

TEST_F(LogServiceTest, SecondServiceGetsTheMappedKindOfEachListedEvent) {
  for (const SecondCase& c : MappingCases()) {
    SCOPED_TRACE(std::string(c.event) + " " + c.properties.dump());
    engine_->secondAnalytics().ClearRecords();
    log_->Clear();
    LogService b = LogService::New(c.event);
    // Goes through Add key by key, as a sender would. The iteration follows the order of the row,
    // so the builder dumps to the same text as the row itself.
    for (auto it = c.properties.begin(); it != c.properties.end(); ++it) b.Add(it.key(), it.value());
    b.LogThirdParty();
    // The mapping adds no time, so the builder can go on.
    EXPECT_FALSE(b.logValues().contains("unix_time"));
    // Exactly one debug line per call, holding the full properties. It is expected for unlisted
    // events too, although nothing is sent for them.
    EXPECT_EQ(log_->Texts(LogLevel::Debug), std::vector<std::string>{"log json: " + c.properties.dump()});
    EXPECT_EQ(log_->Count(LogLevel::Error), 0u);
    std::vector<AnalyticsRecord> sent = Second();
    if (c.call.empty()) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].call, c.call);
    EXPECT_EQ(sent[0].name, c.name);
    EXPECT_EQ(sent[0].properties, c.sent);
  }
  // The first service's records are never cleared in this test, so this covers the whole table:
  // LogThirdParty must not reach it in any row.
  EXPECT_TRUE(First().empty());
}

TEST_F(LogServiceTest, BattleResultCodesChooseTheProgressionStatus) {
  // 0 starts a battle, 4 and 6 are failures, and the other codes tried count as complete, even -1
  // and 99, which lie outside the range 0 to 7.
  const std::pair<int, const char*> cases[] = {{0, "start"}, {1, "complete"}, {2, "complete"}, {3, "complete"},
                                               {4, "fail"},  {5, "complete"}, {6, "fail"},     {7, "complete"},
                                               {-1, "complete"}, {99, "complete"}};
  for (auto [code, status] : cases) {
    engine_->secondAnalytics().ClearRecords();
    LogService::New("game_battlemap").Add("mapchapter", 1).Add("mapid", 0).Add("battleresult", code).LogThirdParty();
    ASSERT_EQ(Second().size(), 1u) << code;
    EXPECT_EQ(Second()[0].properties["status"], status) << code;
    // The raw code stays in the last part, so results with the same status can still be told
    // apart: 5 and 7 are both "complete" but end in battleresult5 and battleresult7.
    EXPECT_EQ(Second()[0].properties["progression03"], "battleresult" + std::to_string(code));
  }
}

TEST_F(LogServiceTest, MappedEventWithoutItsPropertiesIsAnErrorAndSendsNothingThere) {
  struct Case {
    const char* event;
    Props properties;
    // Part of the expected error line; the test searches for it instead of comparing the whole
    // text.
    const char* message;
  };
  // Covers missing properties and wrong kinds. The kinds are strict where the mapping computes
  // with a value: "42" is no number for onlinetime, and 4.0 is no whole number for battleresult
  // although it equals 4. The ad names must be texts, so 3 and false are refused.
  const Case cases[] = {
      {"game_init", {{"initname", "x"}}, "\"initid\" is missing"},
      {"game_guide", Props::object(), "\"guideid\" is missing"},
      {"game_levelup", {{"beflevel", 1}}, "\"aflevel\" is missing"},
      {"game_logout", Props::object(), "\"onlinetime\" is missing"},
      {"game_logout", {{"onlinetime", "42"}}, "\"onlinetime\" must be a number"},
      {"game_battlemap", {{"mapchapter", 1}, {"mapid", 2}}, "\"battleresult\" is missing"},
      {"game_battlemap", {{"mapchapter", 1}, {"mapid", 2}, {"battleresult", "4"}}, "must be a whole number"},
      {"game_battlemap", {{"mapchapter", 1}, {"mapid", 2}, {"battleresult", 4.0}}, "must be a whole number"},
      {"game_battlemap", {{"battleresult", 4}, {"mapid", 2}}, "\"mapchapter\" is missing"},
      {"button_click", {{"ad_placement", "p"}}, "\"ad_sdkname\" is missing"},
      {"Ad_Show", {{"ad_sdkname", 3}, {"ad_placement", "p"}}, "\"ad_sdkname\" must be a text"},
      {"button_show", {{"ad_sdkname", "n"}, {"ad_placement", false}}, "\"ad_placement\" must be a text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.event) + " " + c.properties.dump());
    engine_->firstAnalytics().ClearRecords();
    engine_->secondAnalytics().ClearRecords();
    log_->Clear();
    LogService b = LogService::New(c.event);
    for (auto it = c.properties.begin(); it != c.properties.end(); ++it) b.Add(it.key(), it.value());
    // LogAll and not LogThirdParty, to show that a failure in the mapping for one service does not
    // stop the other.
    b.LogAll();
    EXPECT_TRUE(Second().empty());
    // One error per event, even if the mapping could find more to complain about. The size is
    // asserted first because the next line reads element 0.
    ASSERT_EQ(log_->Texts(LogLevel::Error).size(), 1u);
    EXPECT_NE(log_->Texts(LogLevel::Error)[0].find(c.message), std::string::npos) << log_->Texts(LogLevel::Error)[0];
    // The first service still gets the whole event.
    ASSERT_EQ(First().size(), 1u);
    EXPECT_EQ(WithoutTime(First()[0].properties), c.properties);
  }
}

TEST_F(LogServiceTest, LogAllOnLogoutReachesBothServices) {
  LogService::New("game_logout").Add("onlinetime", 42).LogAll();
  ASSERT_EQ(Second().size(), 1u);
  EXPECT_EQ(Second()[0].name, "gamelogout");
  // The second service gets the number as a floating-point value under the fixed key "value"; the
  // first keeps the key onlinetime and adds the time.
  EXPECT_EQ(Second()[0].properties["value"], 42.0);
  ASSERT_EQ(First().size(), 1u);
  EXPECT_EQ(First()[0].name, "game_logout");
  EXPECT_EQ(First()[0].properties["onlinetime"], 42);
  EXPECT_TRUE(First()[0].properties["unix_time"].is_number_integer());
}

// --- The catalogue ---

// Every event as its sender builds it: what each service receives.
TEST_F(LogServiceTest, CatalogueEventsReachTheirServices) {
  using Send = void (*)(LogService&);
  struct Row {
    const char* event;
    Props properties;
    Send send;
    // Also null for event_props and event_props_dynamic: they do make a call, but Sent() drops
    // calls that set super properties.
    const char* firstCall;  // null: the first service gets nothing
    const char* secondName;  // null: the second service gets nothing
  };
  const Send log = [](LogService& b) { b.Log(); };
  const Send all = [](LogService& b) { b.LogAll(); };
  const Send third = [](LogService& b) { b.LogThirdParty(); };
  // game_levelup appears twice because it is sent twice with different keys. The prev_ and latest_
  // keys go to the first service through Log, while the mapping for the second needs beflevel and
  // aflevel, so that row uses LogThirdParty.
  const Row rows[] = {
      {"game_init", {{"initid", 0}, {"initname", "进入App"}, {"network", "Wifi"}}, all, "track", "gameinit:0"},
      {"event_props", {{"channel", "store"}}, [](LogService& b) { b.SetSuperProperties(); }, nullptr, nullptr},
      {"game_reg_device", Props::object(), [](LogService& b) { b.LogFirstEvent("dev"); }, "track_first", nullptr},
      {"user_props_once", {{"first_reg_time", "2024-01-02 03:04:05.000"}},
       [](LogService& b) { b.SetUserPropertiesOnce(); }, "user_set_once", nullptr},
      {"game_login", Props::object(), all, "track", "gamelogin"},
      {"game_login_user_first", Props::object(), [](LogService& b) { b.LogFirstEvent("user"); }, "track_first",
       nullptr},
      {"user_props_accu", {{"accu_logincount", 1}}, [](LogService& b) { b.AddUserProperties(); }, "user_add",
       nullptr},
      {"user_props", {{"latest_gamesetting", "music 1 sound 1 vibration 0"}},
       [](LogService& b) { b.SetUserProperties(); }, "user_set", nullptr},
      {"game_logout", {{"onlinetime", 30}}, all, "track", "gamelogout"},
      {"game_levelup", {{"prev_level", 1}, {"prev_exp", 120.5f}, {"latest_level", 2}, {"latest_exp", 20}}, log,
       "track", nullptr},
      {"game_levelup", {{"beflevel", 3}, {"aflevel", 4}}, third, nullptr, "gamelevelup:beflevel3:aflevel4"},
      {"game_talent_levelup", {{"prev_talent_level", 3}, {"latest_talent_level", 4}}, log, "track", nullptr},
      {"game_item_change",
       {{"itemtype", 0}, {"prev", 10}, {"change", 5}, {"latest", 15}, {"reason", 1}, {"subreason", "chapter1_3"}},
       log, "track", nullptr},
      {"game_battlemap",
       {{"battletype", "普通"}, {"battleid", "1700000000__abc"}, {"mapchapter", 1}, {"mapid", 3},
        {"battleresult", 3}},
       third, nullptr, "complete:mapchapter1:mapid3:battleresult3"},
      {"game_battle_hurt",
       {{"mapchapter", 1}, {"mapid", 3}, {"battleprogress", 40}, {"battleplaytime", 12.5f}, {"hurtcauser", "Bat"},
        {"hurtdmg", 7}, {"hurtdmgtype", "Normal"}, {"player_curhp", 93}},
       log, "track", nullptr},
      {"game_battle_ability",
       {{"mapchapter", 1}, {"mapid", 3}, {"player_runlevel", 2}, {"select", "12_Fire"}, {"ability1", "12_Fire"},
        {"ability2", "3_Ice"}, {"ability3", "8_Wind"}, {"abilitylist", "5_Bolt"}},
       log, "track", nullptr},
      {"game_battle_abilitygeneration", {{"mapchapter", 1}, {"abilitygroups", "[12,3,8]"}}, log, "track", nullptr},
      {"event_props_dynamic", {{"player_basedmg", 10}, {"player_maxhp", 100}, {"player_aspd", 1.25f}},
       [](LogService& b) { b.SetDynamicSuperProperties(); }, nullptr, nullptr},
      {"game_ui", {{"uieventtype", 0}, {"uiname", "PlayButton"}, {"scenename", "Menu"}}, log, "track", nullptr},
      {"game_video", {{"videoid", 1}, {"playspeed", 2.0f}, {"videoprogress", 100}, {"videoresult", 2}}, log,
       "track", nullptr},
      {"button_click", {{"ad_sdkname", "adnet"}, {"ad_placement", "ClickGetCoinButton"}}, third, nullptr,
       "clicked:rewarded_video:adnet:ClickGetCoinButton"},
      {"Ad_Show", {{"ad_sdkname", "adnet"}, {"ad_placement", "GetEnergyAdApear"}}, third, nullptr,
       "show:rewarded_video:adnet:GetEnergyAdApear"},
      {"button_show", {{"ad_sdkname", "adnet"}, {"ad_placement", "AddCoinAppear"}}, third, nullptr,
       "show:rewarded_video:adnet:AddCoinAppear"},
      {"game_guide", {{"guideid", 2}}, all, "track", "gameguide:guideid2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.event);
    engine_->firstAnalytics().ClearRecords();
    engine_->secondAnalytics().ClearRecords();
    LogService b = LogService::New(row.event);
    for (auto it = row.properties.begin(); it != row.properties.end(); ++it) b.Add(it.key(), it.value());
    row.send(b);
    std::vector<AnalyticsRecord> first = First();
    if (row.firstCall) {
      ASSERT_EQ(first.size(), 1u);
      EXPECT_EQ(first[0].call, row.firstCall);
      if (first[0].call.starts_with("track")) {
        EXPECT_EQ(first[0].name, row.event);
      }
      // Super properties set by earlier rows come along; the event's own win.
      Props own = WithoutTime(first[0].properties);
      // Compares key by key and not as a whole: once the event_props row has run, later events
      // also carry channel, and more after the dynamic row.
      for (auto it = row.properties.begin(); it != row.properties.end(); ++it)
        EXPECT_EQ(own[it.key()], it.value()) << it.key();
    } else {
      EXPECT_TRUE(first.empty());
    }
    std::vector<AnalyticsRecord> second = Second();
    if (row.secondName) {
      ASSERT_EQ(second.size(), 1u);
      EXPECT_EQ(second[0].name, row.secondName);
    } else {
      EXPECT_TRUE(second.empty());
    }
  }
  // The log is not cleared between rows, so an error in any of them fails here.
  EXPECT_EQ(log_->Count(LogLevel::Error), 0u);
}

// --- Service-wide calls ---

TEST_F(LogServiceTest, InitializeLogsInAndSendsTheRegistrationEvents) {
  LogService::Initialize();
  std::string device = LogService::GetAccountId();
  std::string distinct = LogService::GetDistinctId();
  EXPECT_FALSE(device.empty());
  // Two separate ids: the device id serves as the account id, the distinct id stands for the user.
  // Each is the check id of its own registration event below.
  EXPECT_NE(device, distinct);
  EXPECT_EQ(engine_->firstAnalytics().accountId(), device);
  std::vector<AnalyticsRecord> sent = First();
  // Login is filtered out by Sent(), which leaves three records in fixed order: device
  // registration, user registration, and the registration time.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].call, "track_first");
  EXPECT_EQ(sent[0].name, "game_reg_device");
  EXPECT_EQ(sent[0].checkId, device);
  EXPECT_EQ(sent[1].name, "game_reg_user");
  EXPECT_EQ(sent[1].checkId, distinct);
  EXPECT_EQ(sent[2].call, "user_set_once");
  ASSERT_TRUE(sent[2].properties.contains("first_reg_time"));
  // first_reg_time goes out through user_set_once, which adds no time of its own.
  EXPECT_FALSE(sent[2].properties.contains("unix_time"));
  // "yyyy-MM-dd HH:mm:ss.fff"
  std::string when = sent[2].properties["first_reg_time"];
  // 10 characters of date, a space, 8 of time, a dot and 3 of milliseconds make 23, which puts the
  // space at index 10 and the dot at 19. The time itself depends on the clock and is not compared.
  ASSERT_EQ(when.size(), 23u);
  EXPECT_EQ(when[4], '-');
  EXPECT_EQ(when[10], ' ');
  EXPECT_EQ(when[19], '.');
}

TEST_F(LogServiceTest, AccountLevelUpsAreReportedOnceAnalyticsHasStarted) {
  ASSERT_TRUE(FileUtility::Configure(kKey, kIv));
  SaveData::level(2);
  // With "{0} * 100" level 2 costs 200 points, so 450 leaves 250 at level 3. Level 3 would cost
  // 300, so the climb stops there and one event is expected.
  SaveData::exp(450);
  LogService::Initialize();
  // Drops the three records of Initialize, so that what follows comes from LoadExp alone.
  engine_->firstAnalytics().ClearRecords();
  SaveData::LoadExp("{0} * 100");
  std::vector<AnalyticsRecord> sent = First();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "game_levelup");
  EXPECT_EQ(WithoutTime(sent[0].properties),
            (Props{{"prev_level", 2}, {"prev_exp", 450.0}, {"latest_level", 3}, {"latest_exp", 250}}));
}

TEST_F(LogServiceTest, LatestValuesAreReadWithoutAddingKeys) {
  ASSERT_TRUE(FileUtility::Configure(kKey, kIv));
  SaveData::level(4);
  SaveData::exp(35);
  SaveData::currencyLeft(120);
  SaveData::gemLeft(3);
  SaveData::ChapterUnlock(2);
  SaveData::bundleVerison("2.1.12");
  SaveData::UserInfo().SetInt("TalentLevel", 6);
  // Snapshot of the saved user data, taken after the last write. energyLeft is deliberately never
  // set above, to see what reading an absent key does.
  Json before = SaveData::UserInfo().jo;
  LogService::appFacts = [] { return LogService::AppFacts{"store", true}; };

  LogService::LogLatest();

  EXPECT_EQ(SaveData::UserInfo().jo, before);  // "energyLeft" was not added
  std::vector<AnalyticsRecord> sent = First();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].call, "user_set");
  Props p = sent[0].properties;
  std::vector<std::string> keys;
  for (auto it = p.begin(); it != p.end(); ++it) keys.push_back(it.key());
  // The order of the keys is compared too, with unix_time last because it is added when the event
  // is sent.
  EXPECT_EQ(keys, (std::vector<std::string>{"latest_level", "latest_exp", "latest_talent_level", "latest_currency",
                                            "latest_gem", "latest_energy", "latest_chapter", "latest_app_version",
                                            "latest_channel", "latest_symbol", "latest_iseditor", "latest_time",
                                            "unix_time"}));
  EXPECT_EQ(p["latest_level"], 4);
  EXPECT_EQ(p["latest_exp"], 35);
  EXPECT_EQ(p["latest_talent_level"], 6);
  EXPECT_EQ(p["latest_currency"], 120);
  EXPECT_EQ(p["latest_gem"], 3);
  // The absent energyLeft reads as 0.
  EXPECT_EQ(p["latest_energy"], 0);
  EXPECT_EQ(p["latest_chapter"], 2);
  EXPECT_EQ(p["latest_app_version"], "2.1.12");
  EXPECT_EQ(p["latest_channel"], "store");
  // The flag true in AppFacts gives "debug"; false or no facts at all would not be told apart by
  // the "release" seen further down.
  EXPECT_EQ(p["latest_symbol"], "debug");
  EXPECT_EQ(p["latest_iseditor"], false);
  EXPECT_TRUE(p["latest_time"].is_string());

  // Without the application's facts: no channel, a release build.
  LogService::appFacts = nullptr;
  LogService::LogLatest();
  // The record of the first LogLatest is still there, so the newest one is taken from the back.
  EXPECT_EQ(First().back().properties["latest_channel"], "");
  EXPECT_EQ(First().back().properties["latest_symbol"], "release");
}

TEST_F(LogServiceTest, LatestGameSettingWaitsForTheSettingsToExist) {
  ASSERT_TRUE(FileUtility::Configure(kKey, kIv));
  // Nothing has been saved yet. The call must send nothing, and looking for hasSet must not create
  // it, or the settings would seem to exist from then on.
  LogService::LogLatestGameSetting();
  EXPECT_TRUE(First().empty());
  EXPECT_FALSE(SaveData::GameSetting().HasProp("hasSet"));

  // A reference to the stored settings, so the values set through it are the ones that
  // LogLatestGameSetting reads.
  UserData& settings = SaveData::GameSetting();
  settings.SetBool("hasSet", true);
  settings.SetInt("musicEnable", 1);
  settings.SetInt("soundEffectEnable", 0);
  settings.SetInt("vibrationEnable", 1);
  LogService::LogLatestGameSetting();
  ASSERT_EQ(First().size(), 1u);
  EXPECT_EQ(First()[0].call, "user_set");
  // The three switches are packed into one text in the order music, sound, vibration: 1, 0, 1.
  EXPECT_EQ(WithoutTime(First()[0].properties), (Props{{"latest_gamesetting", "music 1 sound 0 vibration 1"}}));
}

TEST_F(LogServiceTest, EventsAreWrittenToEachServicesFile) {
  LogService::New("game_login").LogAll();
  // Both files lie in the engine's persistent data path. They are read while the engine still
  // runs, so a record must be on disk when LogAll returns. The first line is already the login
  // event, so starting the second service in SetUp leaves no line before it.
  std::ifstream first(dir_ / engine::FirstAnalytics::kFileName);
  std::ifstream second(dir_ / engine::SecondAnalytics::kFileName);
  std::string line;
  ASSERT_TRUE(std::getline(first, line));
  EXPECT_EQ(Props::parse(line)["name"], "game_login");
  ASSERT_TRUE(std::getline(second, line));
  EXPECT_EQ(Props::parse(line)["name"], "gamelogin");
}

TEST(LogServiceNoEngineTest, EventsWithoutAnEngineAreDroppedWithAWarning) {
  // Needs a process without a running engine, which is why this test does not use the fixture; an
  // engine left over from another test stops it here.
  ASSERT_EQ(engine::Engine::Current(), nullptr);
  // There is no engine log to capture, so the warning is looked for on the standard error stream.
  testing::internal::CaptureStderr();
  LogService b = LogService::New("game_login");
  b.LogAll().SetUserProperties();
  EXPECT_EQ(LogService::GetDistinctId(), "");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("analytics: no engine; dropped game_login"), std::string::npos) << err;
  // The builder is stamped even though the event was dropped.
  EXPECT_TRUE(b.logValues().contains("unix_time"));
}

TEST(LogServiceTimeTest, DateTimeText) {
  using namespace std::chrono;
  struct Case {
    TimeUtility::DateTime time;
    const char* text;
  };
  // 999 ms plus 9999 ticks still prints .999: what is finer than a millisecond is cut off, since
  // rounding up would turn the text into 2000-01-01. The zero time shows that the year is padded
  // to four digits.
  const Case cases[] = {
      {local_days{year{2024} / 1 / 2} + 3h + 4min + 5s + 678ms, "2024-01-02 03:04:05.678"},
      {local_days{year{1999} / 12 / 31} + 23h + 59min + 59s + 999ms + TimeUtility::Ticks{9999},
       "1999-12-31 23:59:59.999"},
      {local_days{year{1970} / 1 / 1}, "1970-01-01 00:00:00.000"},
      {TimeUtility::ZeroTime(), "0001-01-01 00:00:00.000"},
  };
  for (const Case& c : cases) EXPECT_EQ(LogService::DateTimeText(c.time), c.text);
}

}  // namespace
}  // namespace game
