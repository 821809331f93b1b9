/*
 * Checks how date texts become local times and how a network time request ends. The text tests pin
 * the device zone and compare against times written out by hand. The request tests run a loopback
 * HTTP server on its own thread while the test thread steps the engine, and each outcome is
 * recorded through the callbacks given to GetTime. TimeUtility keeps its address, timeout and last
 * answer in static state, so the fixture puts them back between tests.
 */
#include "core/time_utility.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"

namespace game {
namespace {

using namespace std::chrono;
using DateTime = TimeUtility::DateTime;
using Clock = steady_clock;

constexpr float kDt = 1.f / 60.f;
constexpr const char* kStandardDate = "Sun, 06 Nov 1994 08:49:37 GMT";

// Treats the fields as wall-clock time with no zone conversion, so an expected value must already
// include the offset.
DateTime Local(year_month_day date, int h, int m, int s) {
  return DateTime{local_days{date}} + hours{h} + minutes{m} + seconds{s};
}

// The device's zone for one test; the previous zone comes back afterwards.
class ZoneScope {
 public:
  explicit ZoneScope(const char* tz) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. An
    // unset TZ leaves old_ empty, and the destructor then unsets it again instead of setting an
    // empty one.
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ZoneScope() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  std::optional<std::string> old_;
};

// POSIX zone names count west of UTC: this is UTC+8 all year.
constexpr const char* kUtcPlus8 = "UTC-8";

// --- Texts ---

TEST(TimeUtilityText, FormattingGMTReadsDateTextsIntoLocalTime) {
  ZoneScope zone(kUtcPlus8);
  const DateTime expected = Local(1994y / November / 6, 16, 49, 37);
  struct Case {
    const char* text;
    bool reads;
  };
  // Each readable text names the same instant, whatever its offset: 10:49:37 at +02:00 and
  // 03:49:37 at -0500 are both 08:49:37 UTC, which is 16:49:37 on the UTC+8 device.
  const std::vector<Case> cases = {
      {kStandardDate, true},
      {"sun, 06 NOV 1994 08:49:37 GMT", true},     // names in any case
      {"Sun, 06 Nov 1994 16:49:37 +0800", true},   // offset beginning "+0"
      {"Sun, 06 Nov 1994 10:49:37 +02:00", true},
      {"Sun, 06 Nov 1994 08:49:37 GMT+0000", true},  // "GMT" dropped beside "+0"
      {"Sun, 06 Nov 1994 03:49:37 -0500", true},   // other offsets: the looser form
      {"Sun, 6 Nov 1994 18:49:37 +1000", true},
      {"6 Nov 1994 08:49:37 UTC", true},
      {"Sun Nov  6 08:49:37 1994", true},  // the C-library form, in UTC
      {"", false},
      {"yesterday", false},
      {"Mon, 06 Nov 1994 08:49:37 GMT", false},   // day name does not match
      {"Sun, 6 Nov 1994 08:49:37 GMT", false},    // the exact form wants two digits
      {"Sun, 06 Nov 1994 08:49:37 GMT ", false},  // nothing may follow
      {"Sun, 06 Nov 1994 08:49:37 UTC", true},
      {"Sun, 06 Nov 1994 24:00:00 GMT", false},
      {"Sun, 06 Nov 1994 08:60:00 GMT", false},
      {"Sun, 06 Nov 1994 08:49:37 +0860", false},
      {"Sun, 06 Xyz 1994 08:49:37 GMT", false},
      {"Sunday, 06-Nov-94 08:49:37 GMT", false},  // the obsolete form is not read
      {"Sun, 06 Nov 1994 08:49:37", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // ZeroTime is the failure result, so a rejected text shows up as a value and not as an
    // exception.
    EXPECT_EQ(TimeUtility::FormattingGMT(c.text), c.reads ? expected : TimeUtility::ZeroTime());
  }
}

TEST(TimeUtilityText, CalendarEdgesAndTheOffsetOfEachInstant) {
  {
    ZoneScope zone(kUtcPlus8);
    // 20:00 plus eight hours crosses midnight, and 2000 is a leap year, so 29 February rolls into
    // 1 March at 04:00.
    EXPECT_EQ(TimeUtility::FormattingGMT("Tue, 29 Feb 2000 20:00:00 GMT"), Local(2000y / March / 1, 4, 0, 0));
    // 1900 is divisible by 100 but not by 400, so it has no 29 February.
    EXPECT_EQ(TimeUtility::FormattingGMT("Thu, 29 Feb 1900 00:00:00 GMT"), TimeUtility::ZeroTime());
    EXPECT_EQ(TimeUtility::FormattingGMT("Sun, 31 Nov 1994 08:49:37 GMT"), TimeUtility::ZeroTime());
    // The text itself is in range; the eight hours carry it to 07:00 on 1 January 10000.
    EXPECT_EQ(TimeUtility::FormattingGMT("Fri, 31 Dec 9999 23:00:00 GMT"), TimeUtility::ZeroTime());  // past 9999
  }
  // A zone with summer time: each instant takes the offset that held then.
  ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
  // Summer time puts July at UTC+2, so 12:00 becomes 14:00, while January at UTC+1 gives 13:00.
  EXPECT_EQ(TimeUtility::FormattingGMT("Mon, 01 Jul 2024 12:00:00 GMT"), Local(2024y / July / 1, 14, 0, 0));
  EXPECT_EQ(TimeUtility::FormattingGMT("Wed, 01 Jan 2025 12:00:00 GMT"), Local(2025y / January / 1, 13, 0, 0));
}

TEST(TimeUtilityText, GetTimeSqiteCountsFromTheEpochOnTheDeviceClock) {
  ZoneScope zone(kUtcPlus8);
  struct Case {
    const char* text;
    std::optional<int64_t> seconds;
  };
  // The text is read as device time: 08:00:00 on the first day at UTC+8 is midnight UTC, hence 0,
  // and a second earlier is -1. That is why failure is nullopt, since -1 is a valid result.
  const std::vector<Case> cases = {
      {"1970/01/01 08:00:00", 0},
      {"2024/01/02 03:04:05", 1704135845},
      {"1970/01/01 07:59:59", -1},
      {"2024/13/02 03:04:05", std::nullopt},
      {"2024/02/30 03:04:05", std::nullopt},
      {"2024/01/02 03:04", std::nullopt},
      {"2024/01/02 03:04:05:06", std::nullopt},
      {"2024/01/02  03:04:05", std::nullopt},  // an empty piece
      {"2024/01/02 03:04:x5", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TimeUtility::GetTimeSqite(c.text), c.seconds);
  }
  const int fields[] = {2024, 1, 2, 3, 4, 5};
  EXPECT_EQ(TimeUtility::GetTimeStamp(fields), 1704135845);
  EXPECT_EQ(TimeUtility::GetTimeStamp(std::span<const int>(fields, 5)), std::nullopt);
}

// --- Requests against a loopback server ---

class TimeUtilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TimeUtility::Reset();
    TimeUtility::SetTimeoutSeconds(TimeUtility::kDefaultTimeoutSeconds);

    server_.set_keep_alive_timeout(1);
    Route("/date", [](httplib::Response& res) { res.set_header("Date", kStandardDate); });
    Route("/lower", [](httplib::Response& res) { res.set_header("date", kStandardDate); });
    Route("/other", [](httplib::Response& res) { res.set_header("Date", "Mon, 01 Jul 2024 12:00:00 GMT"); });
    Route("/none", [](httplib::Response&) {});
    Route("/blank", [](httplib::Response& res) { res.set_header("Date", " "); });
    Route("/bad", [](httplib::Response& res) { res.set_header("Date", "yesterday at noon"); });
    Route("/error", [](httplib::Response& res) {
      res.status = 500;
      // A valid Date on a 500 answer shows that the status decides first.
      res.set_header("Date", kStandardDate);
    });
    // Answers only after the fixture's release (or a few seconds).
    Route("/stall", [this](httplib::Response& res) {
      WaitForRelease();
      res.set_header("Date", kStandardDate);
    });
    Route("/slow", [](httplib::Response& res) {
      std::this_thread::sleep_for(milliseconds(300));
      res.set_header("Date", "Mon, 01 Jul 2024 12:00:00 GMT");
    });

    // Binding on the test thread makes port_ known before Url is used; the accept loop then runs
    // on thread_ until TearDown stops it.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    auto until = Clock::now() + seconds(5);
    while (!server_.is_running() && Clock::now() < until) std::this_thread::sleep_for(milliseconds(1));
    ASSERT_TRUE(server_.is_running());
  }

  void TearDown() override {
    // The engine's HTTP client keeps connections open; closing them first
    // lets the server stop without waiting out its keep-alive.
    engine_.reset();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Released before stop(), so a handler still waiting in /stall finishes at once and does not
      // hold up the join for up to five seconds.
      released_ = true;
    }
    cv_.notify_all();
    server_.stop();
    // SetUp can fail before the thread starts, and joining a thread that was never started would
    // throw.
    if (thread_.joinable()) thread_.join();
    TimeUtility::Reset();
    TimeUtility::SetPageAddress("");
    TimeUtility::SetTimeoutSeconds(TimeUtility::kDefaultTimeoutSeconds);
  }

  void Route(const char* path, std::function<void(httplib::Response&)> fill) {
    server_.Get(path, [fill = std::move(fill)](const httplib::Request&, httplib::Response& res) {
      fill(res);
      res.set_content("ok", "text/plain");
    });
  }

  void WaitForRelease() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate makes a release that came before the wait count, and the five-second limit
    // keeps a handler from blocking forever.
    cv_.wait_for(lock, seconds(5), [this] { return released_; });
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  // Runs frames until nothing is pending (at most maxSeconds of real time),
  // then a few more, so a second callback would show.
  bool StepUntilSettled(float maxSeconds = 5) {
    auto until = Clock::now() + duration<float>(maxSeconds);
    // Requests advance as the engine is stepped, so the test has to keep running frames; the short
    // sleep leaves time for the server to answer.
    while (engine_->http().Pending() > 0 && Clock::now() < until) {
      engine_->Step(kDt);
      std::this_thread::sleep_for(milliseconds(1));
    }
    bool settled = engine_->http().Pending() == 0;
    engine_->Run(3, kDt);
    return settled;
  }

  struct Calls {
    std::vector<DateTime> successes;
    int failures = 0;
  };

  void Ask(Calls& calls, engine::Object* owner = nullptr) {
    // The callbacks hold calls by reference, so the record must live until the request has ended.
    TimeUtility::GetTime([&calls](DateTime t) { calls.successes.push_back(t); }, [&calls] { ++calls.failures; },
                         owner);
  }

  // Declared first, so the zone is set before the engine is built and restored after it is gone.
  ZoneScope zone_{kUtcPlus8};
  std::unique_ptr<engine::Engine> engine_ = std::make_unique<engine::Engine>();
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool released_ = false;
};

TEST_F(TimeUtilityTest, BeforeAnyRequestTheDeviceClockIsUsed) {
  EXPECT_TRUE(TimeUtility::IsClientTime());
  // CurTime reports the stored network time, still ZeroTime here, while CurClientTime falls back
  // to the device clock.
  EXPECT_EQ(TimeUtility::CurTime(), TimeUtility::ZeroTime());
  // system_clock counts UTC, so the zone's eight hours are added by hand; two seconds of slack
  // cover the time between the two readings.
  DateTime deviceNow = DateTime{floor<TimeUtility::Ticks>(system_clock::now()).time_since_epoch()} + hours{8};
  auto apart = TimeUtility::CurClientTime() - deviceNow;
  EXPECT_LT(apart < apart.zero() ? -apart : apart, seconds(2));
}

TEST_F(TimeUtilityTest, EachServerAnswerEndsInOneCallback) {
  const DateTime standard = Local(1994y / November / 6, 16, 49, 37);
  struct Case {
    const char* path;
    bool success;
    const char* debugLine;  // expected in the debug log, or null
  };
  const std::vector<Case> cases = {
      {"/date", true, nullptr},
      {"/lower", true, nullptr},  // header names in any case
      {"/none", false, "DATE is null"},
      {"/blank", false, "DATE is null"},
      {"/bad", false, "DATE does not parse: yesterday at noon"},
      {"/error", false, "network time: status 500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Without the reset, the time stored by /date would make IsClientTime false in the failing
    // cases after it.
    TimeUtility::Reset();
    TimeUtility::SetPageAddress(Url(c.path));
    engine::LogCapture log;
    Calls calls;
    Ask(calls);
    EXPECT_TRUE(calls.successes.empty() && calls.failures == 0);  // never from inside GetTime
    ASSERT_TRUE(StepUntilSettled());
    if (c.success) {
      EXPECT_EQ(calls.successes, std::vector<DateTime>{standard});
      EXPECT_EQ(calls.failures, 0);
      EXPECT_EQ(TimeUtility::CurTime(), standard);
      // The stored answer comes back as it was, with nothing added for the frames run since.
      EXPECT_EQ(TimeUtility::CurClientTime(), standard);
      EXPECT_FALSE(TimeUtility::IsClientTime());
    } else {
      EXPECT_TRUE(calls.successes.empty());
      EXPECT_EQ(calls.failures, 1);
      EXPECT_TRUE(TimeUtility::IsClientTime());
    }
    if (c.debugLine) {
      EXPECT_TRUE(log.Contains(engine::LogLevel::Debug, c.debugLine));
    }
  }
}

TEST_F(TimeUtilityTest, FailuresKeepTheLastNetworkTime) {
  TimeUtility::SetPageAddress(Url("/date"));
  Calls first;
  Ask(first);
  ASSERT_TRUE(StepUntilSettled());
  ASSERT_EQ(first.successes.size(), 1u);
  // A good answer has to be stored first; each failing request after it must report its failure
  // yet leave this value and the network-time state in place.
  const DateTime kept = TimeUtility::CurTime();

  for (const char* path : {"/bad", "/none", "/error"}) {
    SCOPED_TRACE(path);
    TimeUtility::SetPageAddress(Url(path));
    Calls calls;
    Ask(calls);
    ASSERT_TRUE(StepUntilSettled());
    EXPECT_EQ(calls.failures, 1);
    EXPECT_EQ(TimeUtility::CurTime(), kept);
    EXPECT_FALSE(TimeUtility::IsClientTime());
  }
}

TEST_F(TimeUtilityTest, SilentServerFailsOnceAfterTheTimeout) {
  TimeUtility::SetPageAddress(Url("/stall"));
  TimeUtility::SetTimeoutSeconds(0.3f);
  Calls calls;
  auto start = Clock::now();
  Ask(calls);
  ASSERT_TRUE(StepUntilSettled());
  float took = duration<float>(Clock::now() - start).count();
  EXPECT_TRUE(calls.successes.empty());
  EXPECT_EQ(calls.failures, 1);
  // The lower bound sits a little under the 0.3 s timeout to allow for timer slack. The upper one
  // is below the five seconds after which /stall answers by itself, so a pass means the timeout
  // ended the request.
  EXPECT_GE(took, 0.25f);
  EXPECT_LT(took, 3.f);
  EXPECT_TRUE(TimeUtility::IsClientTime());
}

TEST_F(TimeUtilityTest, UnreachableOrUnsetAddressFails) {
  engine::LogCapture log;
  for (const std::string& url : {std::string("http://127.0.0.1:1/"), std::string()}) {
    SCOPED_TRACE(url);
    TimeUtility::SetPageAddress(url);
    Calls calls;
    Ask(calls);
    ASSERT_TRUE(StepUntilSettled());
    EXPECT_EQ(calls.failures, 1);
    EXPECT_TRUE(calls.successes.empty());
  }
}

TEST_F(TimeUtilityTest, OverlappingRequestsKeepTheirOwnCallbacks) {
  // The first request answers later than the second, so a shared pair of
  // callbacks would send both answers to the second caller.
  Calls slow, fast;
  TimeUtility::SetPageAddress(Url("/slow"));
  Ask(slow);
  // GetTime has already taken the address for the first request, so changing it here does not
  // redirect that one.
  TimeUtility::SetPageAddress(Url("/date"));
  Ask(fast);
  ASSERT_TRUE(StepUntilSettled());
  EXPECT_EQ(fast.successes, std::vector<DateTime>{Local(1994y / November / 6, 16, 49, 37)});
  EXPECT_EQ(slow.successes, std::vector<DateTime>{Local(2024y / July / 1, 20, 0, 0)});
  EXPECT_EQ(fast.failures + slow.failures, 0);
  EXPECT_EQ(TimeUtility::CurTime(), Local(2024y / July / 1, 20, 0, 0));  // the last answer is kept
}

TEST_F(TimeUtilityTest, NoCallbackAfterTheOwnerIsGone) {
  TimeUtility::SetPageAddress(Url("/slow"));
  engine::GameObject* gone = engine_->CreateGameObject("Gone");
  engine::GameObject* stays = engine_->CreateGameObject("Stays");
  Calls goneCalls, staysCalls, failedGone;
  Ask(goneCalls, gone);
  Ask(staysCalls, stays);
  // A failing request of a gone owner stays silent too.
  TimeUtility::SetPageAddress(Url("/none"));
  Ask(failedGone, gone);
  // The three requests are started while the owner still exists; its destruction must then silence
  // its two and leave the third alone.
  engine_->Destroy(gone);
  engine_->Step(kDt);  // the destroy happens at the end of the frame
  ASSERT_TRUE(StepUntilSettled());
  EXPECT_TRUE(goneCalls.successes.empty());
  EXPECT_EQ(goneCalls.failures + failedGone.failures, 0);
  EXPECT_TRUE(failedGone.successes.empty());
  EXPECT_EQ(staysCalls.successes.size(), 1u);
  // The time the gone owner's request brought is still kept.
  EXPECT_EQ(TimeUtility::CurTime(), Local(2024y / July / 1, 20, 0, 0));
}

TEST_F(TimeUtilityTest, CallbacksMayAskAgain) {
  TimeUtility::SetPageAddress(Url("/date"));
  Calls second;
  int firstCalls = 0;
  TimeUtility::GetTime(
      [&](DateTime) {
        // The callback changes the address and starts a new request from inside itself, so
        // delivery must cope with new requests being added meanwhile.
        ++firstCalls;
        TimeUtility::SetPageAddress(Url("/other"));
        Ask(second);
      },
      [] {});
  ASSERT_TRUE(StepUntilSettled());
  ASSERT_TRUE(StepUntilSettled());
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(second.successes, std::vector<DateTime>{Local(2024y / July / 1, 20, 0, 0)});
}

TEST(TimeUtilityNoEngine, FailsAtOnceWithoutAnEngine) {
  ASSERT_EQ(engine::Engine::Current(), nullptr);
  engine::LogCapture log;
  int failures = 0, successes = 0;
  TimeUtility::GetTime([&](DateTime) { ++successes; }, [&] { ++failures; });
  // Checked with no stepping: with no frames to wait for, the failure callback runs inside GetTime
  // itself.
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(successes, 0);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "network time: no engine"));
}

}  // namespace
}  // namespace game
