#pragma once
// The game's date-time: a calendar date and time of day with its kind (UTC,
// the device's local time, or a time of no stated zone), counted in 100 ns
// ticks since 0001-01-01 00:00:00.
//
// Saves keep it as ISO 8601 text that reads back with its kind:
//   "2024-05-01T08:30:00.25Z"        UTC
//   "2024-05-01T08:30:00.25+08:00"   local time, with the device's offset
//   "2024-05-01T08:30:00.25"         no stated zone
// with up to seven fraction digits, trailing zeros dropped.
//
// The network time (TimeUtility) hands out local times as
// std::chrono::local_time<DateTime::Ticks>; they turn into a DateTime of
// kind Local without a cast, and ToLocalTimePoint() gives one back.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace game {

enum class DateTimeKind { Unspecified, Utc, Local };

struct DateTime {
  static constexpr int64_t kTicksPerSecond = 10'000'000;
  static constexpr int64_t kTicksPerDay = kTicksPerSecond * 86'400;
  // 9999-12-31 23:59:59.9999999.
  static constexpr int64_t kMaxTicks = 3'652'059 * kTicksPerDay - 1;

  using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
  using LocalTimePoint = std::chrono::local_time<Ticks>;

  int64_t ticks = 0;
  DateTimeKind kind = DateTimeKind::Unspecified;

  constexpr DateTime() = default;
  constexpr DateTime(int64_t ticks_, DateTimeKind kind_) : ticks(ticks_), kind(kind_) {}
  // A local time of the network time or the device's clock. Out of range
  // values are clamped to the first and last representable tick.
  DateTime(LocalTimePoint local);  // NOLINT(google-explicit-constructor): the same notion

  static DateTime FromLocalTimePoint(LocalTimePoint local) { return DateTime(local); }

  // 0001-01-01 00:00:00, the value of a time never stored.
  static constexpr DateTime MinValue() { return {}; }
  // nullopt for a date or time that does not exist (month 13, 30 February)
  // or a fraction outside one second.
  static std::optional<DateTime> FromParts(int year, int month, int day, int hour, int minute, int second,
                                           int64_t fractionTicks = 0,
                                           DateTimeKind kind = DateTimeKind::Unspecified);
  static DateTime UtcNow();
  static DateTime Now();

  // Turned into local time first.
  LocalTimePoint ToLocalTimePoint() const;

  // Through the device's time zone; a time of no stated zone counts as
  // local time when turned into UTC and as UTC when turned into local time.
  DateTime ToUniversalTime() const;
  DateTime ToLocalTime() const;

  std::string ToIsoString() const;
  // Reads what ToIsoString writes. A time with an offset comes back as the
  // same instant in the device's local time, of kind Local.
  static std::optional<DateTime> ParseIso(std::string_view text);

  bool operator==(const DateTime&) const = default;
};

}  // namespace game
