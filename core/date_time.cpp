/*
 * Converts between calendar dates, 100 ns ticks counted from 0001-01-01, and ISO 8601 text.
 * Calendar arithmetic goes through a day number relative to 1970-01-01, which kUnixEpochDays
 * shifts to the tick origin. Zone offsets are asked of the C library for the moment in question,
 * since daylight saving changes them. Clock reads and zone conversions clamp to the range 0 to
 * kMaxTicks, whereas FromParts and ParseIso answer nullopt for values out of range.
 */
#include "core/date_time.h"

#include <ctime>

namespace game {
namespace {

// --- Calendar ---

constexpr int64_t kUnixEpochDays = 719'162;  // 0001-01-01 to 1970-01-01
constexpr int64_t kUnixEpochTicks = kUnixEpochDays * DateTime::kTicksPerDay;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so the leap day comes last: 2000-02-29 belongs to year 1999
  // here.
  y -= m <= 2;
  // Rounds down for negative years, as plain division would round towards zero: y = -1 gives era
  // -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Months are numbered from March = 0, and (153 * index + 2) / 5 gives the days before that
  // month: May, index 2, gives 61, which is 31 + 30.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 Gregorian years have 146,097 days, and 719,468 days lie between 0000-03-01 and 1970-01-01.
  return era * 146'097 + doe - 719'468;
}

struct Civil {
  int64_t year;
  int month;
  int day;
};

// The inverse of DaysFromCivil, with the same March-based years.
Civil CivilFromDays(int64_t z) {
  z += 719'468;
  const int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const int64_t doe = z - era * 146'097;
  // Leap days are taken out before dividing by 365. Day 1460, the leap day ending the fourth year,
  // gives 1459 / 365 = 3; undivided by this correction it would land in year 4.
  const int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February go back to the calendar year that follows their March-based one.
  return {yoe + era * 400 + (m <= 2), m, d};
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Rounds down, so a moment before 1970 falls in the right second: -1 tick is second -1, not 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

int64_t ClampTicks(int64_t t) { return t < 0 ? 0 : t > DateTime::kMaxTicks ? DateTime::kMaxTicks : t; }

// Seconds east of UTC of the device's zone at a UTC instant.
int64_t OffsetAtUtc(int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  // When the library cannot convert the time, the zone counts as UTC.
  if (!localtime_r(&t, &tm)) return 0;
  return tm.tm_gmtoff;
}

// Seconds east of UTC of the device's zone at a local wall-clock time.
int64_t OffsetAtLocal(int64_t wallUnixSeconds) {
  std::time_t wall = static_cast<std::time_t>(wallUnixSeconds);
  std::tm tm{};
  // gmtime_r only splits the wall time into fields; mktime then reads those fields as local time.
  // At UTC+2, wall time 12:00 comes back as 10:00 UTC, and the difference is 7200.
  if (!gmtime_r(&wall, &tm)) return 0;
  // Lets mktime decide whether daylight saving applies; the 0 left by gmtime_r would claim
  // standard time.
  tm.tm_isdst = -1;
  std::time_t utc = std::mktime(&tm);
  // -1 is mktime's failure value and also the last second before 1970; both take the offset as if
  // the wall time were UTC.
  if (utc == static_cast<std::time_t>(-1)) return OffsetAtUtc(wallUnixSeconds);
  return static_cast<int64_t>(wall) - static_cast<int64_t>(utc);
}

int64_t UnixSeconds(int64_t ticks) { return FloorDiv(ticks - kUnixEpochTicks, DateTime::kTicksPerSecond); }

DateTime FromSystemClock(DateTimeKind kind) {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  int64_t ticks = kUnixEpochTicks + std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
  return {ClampTicks(ticks), kind};
}

// Digits at s[pos, pos + n) as a number, or -1.
int Digits(std::string_view s, size_t pos, size_t n) {
  if (pos + n > s.size()) return -1;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    // Signs and spaces are refused too, so a valid result is never negative and callers can test
    // for below 0.
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

void AppendPadded(std::string& out, int64_t v, int width) {
  std::string digits = std::to_string(v);
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

}  // namespace

// --- DateTime ---

std::optional<DateTime> DateTime::FromParts(int year, int month, int day, int hour, int minute, int second,
                                            int64_t fractionTicks, DateTimeKind kind) {
  // The month is tested before DaysInMonth uses it as a table index. A leap second, 60, is
  // refused.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || fractionTicks < 0 ||
      fractionTicks >= kTicksPerSecond)
    return std::nullopt;
  int64_t days = DaysFromCivil(year, month, day) + kUnixEpochDays;
  int64_t seconds = (days * 24 + hour) * 3600 + minute * 60 + second;
  return DateTime{seconds * kTicksPerSecond + fractionTicks, kind};
}

DateTime DateTime::UtcNow() { return FromSystemClock(DateTimeKind::Utc); }

DateTime DateTime::Now() { return FromSystemClock(DateTimeKind::Utc).ToLocalTime(); }

DateTime::DateTime(LocalTimePoint local) : kind(DateTimeKind::Local) {
  // Clamped before the sum, which could otherwise overflow.
  int64_t since = local.time_since_epoch().count();
  ticks = since < -kUnixEpochTicks ? 0 : since > kMaxTicks - kUnixEpochTicks ? kMaxTicks : kUnixEpochTicks + since;
}

DateTime::LocalTimePoint DateTime::ToLocalTimePoint() const {
  return LocalTimePoint(Ticks(ToLocalTime().ticks - kUnixEpochTicks));
}

DateTime DateTime::ToUniversalTime() const {
  // Any kind but Utc is read as local wall time, while ToLocalTime reads any kind but Local as
  // UTC. A value of neither kind is therefore shifted by both.
  if (kind == DateTimeKind::Utc) return *this;
  int64_t offset = OffsetAtLocal(UnixSeconds(ticks));
  return {ClampTicks(ticks - offset * kTicksPerSecond), DateTimeKind::Utc};
}

DateTime DateTime::ToLocalTime() const {
  if (kind == DateTimeKind::Local) return *this;
  int64_t offset = OffsetAtUtc(UnixSeconds(ticks));
  return {ClampTicks(ticks + offset * kTicksPerSecond), DateTimeKind::Local};
}

std::string DateTime::ToIsoString() const {
  int64_t t = ClampTicks(ticks);
  int64_t days = t / kTicksPerDay;
  int64_t inDay = t % kTicksPerDay;
  Civil c = CivilFromDays(days - kUnixEpochDays);
  int64_t seconds = inDay / kTicksPerSecond;
  int64_t fraction = inDay % kTicksPerSecond;

  std::string out;
  AppendPadded(out, c.year, 4);
  out += '-';
  AppendPadded(out, c.month, 2);
  out += '-';
  AppendPadded(out, c.day, 2);
  out += 'T';
  AppendPadded(out, seconds / 3600, 2);
  out += ':';
  // 3,725 seconds into the day print as 01:02:05.
  AppendPadded(out, seconds / 60 % 60, 2);
  out += ':';
  AppendPadded(out, seconds % 60, 2);
  if (fraction != 0) {
    std::string digits;
    // Padding to seven digits keeps the leading zeros before trailing ones are cut: 1,200 ticks
    // become "0001200", then "00012". The fraction is not 0, so a digit always remains.
    AppendPadded(digits, fraction, 7);
    digits.erase(digits.find_last_not_of('0') + 1);
    out += '.';
    out += digits;
  }
  if (kind == DateTimeKind::Utc) {
    out += 'Z';
  } else if (kind == DateTimeKind::Local) {
    int64_t offset = OffsetAtLocal(UnixSeconds(t)) / 60;
    out += offset < 0 ? '-' : '+';
    // The sign is already written, so hours and minutes are split from the positive value: -210
    // minutes print as "-03:30".
    if (offset < 0) offset = -offset;
    AppendPadded(out, offset / 60, 2);
    out += ':';
    AppendPadded(out, offset % 60, 2);
  }
  return out;
}

std::optional<DateTime> DateTime::ParseIso(std::string_view s) {
  // The length test comes first, so the fixed positions read here and below exist.
  if (s.size() < 19 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':')
    return std::nullopt;
  int year = Digits(s, 0, 4), month = Digits(s, 5, 2), day = Digits(s, 8, 2);
  int hour = Digits(s, 11, 2), minute = Digits(s, 14, 2), second = Digits(s, 17, 2);
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return std::nullopt;
  size_t pos = 19;
  int64_t fraction = 0;
  if (pos < s.size() && s[pos] == '.') {
    size_t start = ++pos;
    // Stops after seven digits, the precision of a tick; an eighth is no zone mark and makes the
    // text fail below.
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < 7) {
      fraction = fraction * 10 + (s[pos] - '0');
      ++pos;
    }
    if (pos == start) return std::nullopt;
    // Scales to ticks: ".25" reads as 25 and becomes 2,500,000.
    for (size_t n = pos - start; n < 7; ++n) fraction *= 10;
  }
  std::optional<DateTime> wall = FromParts(year, month, day, hour, minute, second, fraction);
  if (!wall) return std::nullopt;
  if (pos == s.size()) return wall;
  if (s[pos] == 'Z' && pos + 1 == s.size()) return DateTime{wall->ticks, DateTimeKind::Utc};
  // The exact length is tested before the colon is read, which keeps that index inside the text.
  if ((s[pos] == '+' || s[pos] == '-') && pos + 6 == s.size() && s[pos + 3] == ':') {
    int oh = Digits(s, pos + 1, 2), om = Digits(s, pos + 4, 2);
    if (oh < 0 || om < 0 || oh > 14 || om > 59) return std::nullopt;
    int64_t offset = (oh * 60 + om) * 60 * kTicksPerSecond;
    // A zone east of UTC is ahead of it, so "+" is subtracted: 12:00+02:00 is 10:00 UTC.
    int64_t utc = s[pos] == '+' ? wall->ticks - offset : wall->ticks + offset;
    if (utc < 0 || utc > kMaxTicks) return std::nullopt;
    // The instant is kept but expressed in the device's zone; the offset from the text is not
    // stored.
    return DateTime{utc, DateTimeKind::Utc}.ToLocalTime();
  }
  return std::nullopt;
}

}  // namespace game
