#pragma once
// Network time. Energy refills are paid by elapsed real time and the player
// can set the device clock, so the current time comes from the Date header of
// a configured web page instead.
//
// Each GetTime call is a request of its own with its own pair of callbacks; a
// later call never takes over an earlier one's. The request lives in the
// engine's HTTP client, which outlives scene changes and is polled once a
// frame; both callbacks run there, on the main thread, never from inside
// GetTime itself. A request made for an owner calls neither callback once the
// owner has been destroyed (the time it brings is still kept).
//
// Success means: the transfer completed with a status below 400 and carried
// a Date header that parses. Anything else (transport error, time-out, error
// status, no Date header, a Date that does not parse) calls the failure
// callback and leaves the kept time as it was.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/object.h"

namespace game {

class TimeUtility {
 public:
  // Date-times count 100-nanosecond steps, as the saved date-times do.
  using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
  // A date-time on the device's clock (local time).
  using DateTime = std::chrono::local_time<Ticks>;
  using SuccessCallback = std::function<void(DateTime)>;
  using FailCallback = std::function<void()>;

  // 0001-01-01 00:00:00: the kept time before the first network time, and
  // what FormattingGMT returns for a text it cannot read.
  static constexpr DateTime ZeroTime() {
    return DateTime{std::chrono::local_days{std::chrono::year{1} / 1 / 1}};
  }
  static constexpr float kDefaultTimeoutSeconds = 10;

  // --- Configuration ---
  // The page whose Date header is read. Empty until the application sets it
  // from its settings; a request without an address fails.
  static void SetPageAddress(std::string url);
  static const std::string& PageAddress();
  // Whole-request limit; values that are not positive mean the default.
  static void SetTimeoutSeconds(float seconds);
  static float TimeoutSeconds();

  // --- Requests ---
  // Asks the configured page for the time. With an owner, the callbacks run
  // only while the owner is alive. Without an engine nothing can be polled:
  // the failure callback runs at once.
  static void GetTime(SuccessCallback successCallBack, FailCallback failCallback,
                      engine::Object* owner = nullptr);

  // The kept network time once one was obtained, else the device's current
  // local time.
  static DateTime CurClientTime();
  // True while no network time has been obtained.
  static bool IsClientTime();
  // The kept network time itself (ZeroTime() before the first one).
  static DateTime CurTime();
  // Forgets the kept network time (a fresh start; tests).
  static void Reset();

  // --- Texts ---
  // Reads a Date header value into local time; ZeroTime() when it cannot.
  // Texts with "GMT" must be exactly "ddd, dd MMM yyyy HH:mm:ss GMT"; texts
  // with an offset beginning "+0" (any "GMT" in them dropped) exactly
  // "ddd, dd MMM yyyy HH:mm:ss +hh[:]mm"; any other text may be the same
  // form with a day of one or two digits and any numeric offset (or "UTC",
  // "UT", "Z"), with or without the day name, or the "ddd MMM d HH:mm:ss
  // yyyy" form, which HTTP defines as UTC. Names are English, compared
  // without regard to case; a day name must match the date.
  static DateTime FormattingGMT(std::string_view gmt);
  // Splits at every blank, slash and colon, reads the six pieces as integers
  // (year, month, day, hour, minute, second) and returns GetTimeStamp of
  // them; empty when the text does not hold exactly six integers.
  static std::optional<int64_t> GetTimeSqite(std::string_view _str);
  // Whole seconds (truncated) from 1970-01-01 00:00:00 UTC as the device's
  // clock showed it (with the zone's offset of that day) to the given local
  // date-time. Empty unless `time` holds exactly six integers that make a
  // valid date-time.
  static std::optional<int64_t> GetTimeStamp(std::span<const int> time);
};

}  // namespace game
