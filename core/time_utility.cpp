/*
 * Asks a web page for its date header, converts that to the device's local time and keeps it as
 * one process-wide current time. GetTime sends the request; the response passes through
 * NetworkTimeOf, TryFormattingGMT, ToUtc and UtcToLocal before it is stored and handed to the
 * callback. While the stored time equals ZeroTime, no network time counts as known and
 * CurClientTime reads the device clock instead. The page address and timeout are copied when
 * GetTime is called, so set them first. GetTimeSqite and GetTimeStamp turn local date fields into
 * Unix seconds through the same ToUtc check, without touching the stored time.
 */
#include "core/time_utility.h"

#include <array>
#include <cmath>
#include <ctime>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/number_text.h"

namespace game {

namespace {

using namespace std::chrono;
using Ticks = TimeUtility::Ticks;
using DateTime = TimeUtility::DateTime;
using UtcTime = sys_time<Ticks>;

struct State {
  std::string pageAddress;
  float timeoutSeconds = TimeUtility::kDefaultTimeoutSeconds;
  // ZeroTime doubles as the mark for "no network time yet"; IsClientTime tests for exactly this
  // value and Reset puts it back.
  DateTime curTime = TimeUtility::ZeroTime();
};

State& Shared() {
  // A function-local static is built on first use, so other static initialisers may call in here
  // at any point.
  static State state;
  return state;
}

// One past the last representable date-time (year 9999 is the last).
constexpr DateTime kEndOfTime{local_days{year{10000} / 1 / 1}};

// The device zone's offset from UTC at an instant, from the C library (which
// follows TZ and the system zone, never the locale).
std::optional<seconds> LocalOffsetAt(int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm parts{};
  if (!localtime_r(&t, &parts)) return std::nullopt;
  // tm_gmtoff counts seconds east of UTC and includes any daylight saving in force at that
  // instant, so the offset depends on the argument.
  return seconds{parts.tm_gmtoff};
}

std::optional<DateTime> UtcToLocal(UtcTime utc) {
  // floor, unlike a cast, rounds towards the past: half a second before 1970 belongs to second -1,
  // not 0. The fraction is dropped for the lookup alone; the result keeps it.
  auto offset = LocalOffsetAt(floor<seconds>(utc).time_since_epoch().count());
  if (!offset) return std::nullopt;
  DateTime local{utc.time_since_epoch() + *offset};
  // An instant near either end of the calendar can leave the range once the offset is added, so
  // the limits are tested on the local value.
  if (local < TimeUtility::ZeroTime() || local >= kEndOfTime) return std::nullopt;
  return local;
}

// --- Reading date texts (English names, ASCII only, no locale) ---

constexpr std::array<std::string_view, 7> kDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

template <size_t N>
int IndexOfName(const std::array<std::string_view, N>& names, std::string_view text) {
  for (size_t i = 0; i < N; ++i) {
    if (EqualsIgnoreCase(names[i], text)) return static_cast<int>(i);
  }
  return -1;
}

struct Fields {
  int weekday = -1;  // 0 = Sunday; -1 when the text names no day
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  int offsetMinutes = 0;  // east of UTC
};

// Checks the fields and converts them to UTC. A stated weekday must match the date, and second 60
// is refused. The offset is subtracted because it counts east: 08:00 with offsetMinutes 480 is
// 00:00 UTC. Negative clock fields are not tested here, so a caller whose numbers can be negative
// must refuse them first.
std::optional<UtcTime> ToUtc(const Fields& f) {
  if (f.year < 1 || f.year > 9999 || f.month < 1 || f.day < 1) return std::nullopt;
  year_month_day date{year{f.year}, month{static_cast<unsigned>(f.month)}, day{static_cast<unsigned>(f.day)}};
  if (!date.ok() || f.hour > 23 || f.minute > 59 || f.second > 59) return std::nullopt;
  sys_days days{date};
  if (f.weekday >= 0 && weekday{days}.c_encoding() != static_cast<unsigned>(f.weekday)) return std::nullopt;
  return UtcTime{days} + hours{f.hour} + minutes{f.minute} + seconds{f.second} - minutes{f.offsetMinutes};
}

// A cursor for the exact forms: every character must be where the form says.
class Reader {
 public:
  // The text is viewed, not copied, and must outlive the Reader. A failed read may already have
  // moved the cursor, so callers give up on the whole text instead of trying another form from
  // there.
  explicit Reader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ == text_.size(); }
  bool Literal(std::string_view lit) {
    if (text_.substr(pos_, lit.size()) != lit) return false;
    pos_ += lit.size();
    return true;
  }
  // Between minDigits and maxDigits decimal digits, as many as there are.
  bool Number(int minDigits, int maxDigits, int& out) {
    // The value cannot overflow while maxDigits stays small; the callers here ask for at most 4
    // digits.
    int value = 0, count = 0;
    while (count < maxDigits && pos_ < text_.size() && IsDigit(text_[pos_])) {
      value = value * 10 + (text_[pos_] - '0');
      ++pos_;
      ++count;
    }
    out = value;
    return count >= minDigits;
  }
  template <size_t N>
  bool Name(const std::array<std::string_view, N>& names, int& out) {
    out = IndexOfName(names, text_.substr(pos_, 3));
    if (out < 0) return false;
    // A match means exactly three characters were there, since every name in both tables has three
    // letters. This keeps the cursor within the text.
    pos_ += 3;
    return true;
  }
  // "+hh:mm", "+hhmm", "+h:mm" and the same with "-".
  bool Offset(int& minutesEast) {
    if (pos_ >= text_.size() || (text_[pos_] != '+' && text_[pos_] != '-')) return false;
    int sign = text_[pos_++] == '-' ? -1 : 1;
    int h = 0, m = 0;
    if (!Number(1, 2, h)) return false;
    // The colon is optional, so the result is ignored on purpose. Without it the hour needs two
    // digits: "+800" reads hour 80 and then finds one digit for the minutes, which fails, while
    // "+8:00" gives 480.
    Literal(":");
    if (!Number(2, 2, m) || h > 23 || m > 59) return false;
    minutesEast = sign * (h * 60 + m);
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

enum class Zone { Gmt, Offset };

// "ddd, dd MMM yyyy HH:mm:ss GMT" or "... +hh[:]mm", nothing more or less.
std::optional<UtcTime> ParseExact(std::string_view text, Zone zone) {
  Reader r(text);
  Fields f;
  // The chain reads left to right, each step moving the cursor for the next, and stops at the
  // first mismatch. The order of the terms is the format itself.
  bool ok = r.Name(kDayNames, f.weekday) && r.Literal(", ") && r.Number(2, 2, f.day) && r.Literal(" ") &&
            r.Name(kMonthNames, f.month) && r.Literal(" ") && r.Number(4, 4, f.year) && r.Literal(" ") &&
            r.Number(2, 2, f.hour) && r.Literal(":") && r.Number(2, 2, f.minute) && r.Literal(":") &&
            r.Number(2, 2, f.second) && r.Literal(" ");
  if (!ok) return std::nullopt;
  if (zone == Zone::Gmt ? !r.Literal("GMT") : !r.Offset(f.offsetMinutes)) return std::nullopt;
  if (!r.AtEnd()) return std::nullopt;
  ++f.month;  // names count from 0
  return ToUtc(f);
}

std::vector<std::string_view> SplitBlanks(std::string_view text) {
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    // Trailing blanks end the loop with nothing between start and i, so no empty token is added.
    if (i > start) tokens.push_back(text.substr(start, i - start));
  }
  return tokens;
}

bool WholeNumber(std::string_view token, int minDigits, int maxDigits, int& out) {
  Reader r(token);
  return r.Number(minDigits, maxDigits, out) && r.AtEnd();
}

bool ClockTime(std::string_view token, Fields& f) {
  Reader r(token);
  return r.Number(1, 2, f.hour) && r.Literal(":") && r.Number(2, 2, f.minute) && r.Literal(":") &&
         r.Number(2, 2, f.second) && r.AtEnd();
}

bool ZoneToken(std::string_view token, int& minutesEast) {
  // "GMT" is absent because TryFormattingGMT sends texts containing it to the exact form.
  if (token == "UTC" || token == "UT" || token == "Z") {
    minutesEast = 0;
    return true;
  }
  Reader r(token);
  return r.Offset(minutesEast) && r.AtEnd();
}

// "[ddd,] d MMM yyyy H:mm:ss zone"
std::optional<UtcTime> ParseLooseDate(const std::vector<std::string_view>& t) {
  Fields f;
  size_t i = 0;
  // Four characters ending in a comma, such as "Thu,", mark the optional weekday and move the
  // remaining fields along by one.
  if (!t.empty() && t[0].size() == 4 && t[0].back() == ',') {
    f.weekday = IndexOfName(kDayNames, t[0].substr(0, 3));
    if (f.weekday < 0) return std::nullopt;
    i = 1;
  }
  // The count is tested first, which makes the indexing up to t[i + 4] valid.
  if (t.size() != i + 5 || !WholeNumber(t[i], 1, 2, f.day)) return std::nullopt;
  // An unknown name gives -1, which becomes 0 here and is caught by the month test below.
  f.month = IndexOfName(kMonthNames, t[i + 1]) + 1;
  if (f.month < 1 || !WholeNumber(t[i + 2], 4, 4, f.year) || !ClockTime(t[i + 3], f) ||
      !ZoneToken(t[i + 4], f.offsetMinutes)) {
    return std::nullopt;
  }
  return ToUtc(f);
}

// "ddd MMM d H:mm:ss yyyy", which HTTP dates carry in UTC.
std::optional<UtcTime> ParseCLibraryDate(const std::vector<std::string_view>& t) {
  if (t.size() != 5) return std::nullopt;
  Fields f;
  f.weekday = IndexOfName(kDayNames, t[0]);
  f.month = IndexOfName(kMonthNames, t[1]) + 1;
  if (f.weekday < 0 || f.month < 1 || !WholeNumber(t[2], 1, 2, f.day) || !ClockTime(t[3], f) ||
      !WholeNumber(t[4], 4, 4, f.year)) {
    return std::nullopt;
  }
  return ToUtc(f);
}

// Texts that neither exact form claims. Blanks may be repeated.
std::optional<UtcTime> ParseGeneral(std::string_view text) {
  std::vector<std::string_view> tokens = SplitBlanks(text);
  // The two forms cannot be confused: the first token after any "ddd," must be a number here,
  // whereas the C library form starts with a bare day name.
  if (std::optional<UtcTime> t = ParseLooseDate(tokens)) return t;
  return ParseCLibraryDate(tokens);
}

std::string ToUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Upper(c);
  return out;
}

// Picks the form from the text. With "+0" in it, each "GMT" is cut out and the offset form is
// read: "Thu, 01 Jan 1970 08:00:00 GMT+0800" becomes "Thu, 01 Jan 1970 08:00:00 +0800", which is
// midnight UTC. Otherwise "GMT" selects the exact GMT form, and the rest goes to ParseGeneral.
std::optional<DateTime> TryFormattingGMT(std::string_view gmt) {
  std::string text(gmt);
  bool offsetForm = false;
  if (text.find("+0") != std::string::npos) {
    // The search resumes at the same position because erasing moves the following text into it.
    for (size_t at = text.find("GMT"); at != std::string::npos; at = text.find("GMT", at)) text.erase(at, 3);
    offsetForm = true;
  }
  std::optional<UtcTime> utc;
  if (ToUpper(text).find("GMT") != std::string::npos) {
    utc = ParseExact(text, Zone::Gmt);
  } else if (offsetForm) {
    utc = ParseExact(text, Zone::Offset);
  } else {
    utc = ParseGeneral(text);
  }
  if (!utc) return std::nullopt;
  return UtcToLocal(*utc);
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The network time a response brings, or nothing (with the diagnostic line).
std::optional<DateTime> NetworkTimeOf(const engine::HttpResponse& response) {
  if (!response.ok) {
    engine::LogDebug("network time: " + response.error);
    return std::nullopt;
  }
  if (response.status >= 400) {
    engine::LogDebug("network time: status " + std::to_string(response.status));
    return std::nullopt;
  }
  std::optional<std::string> date = response.Header("DATE");
  // value is a view into date, so date has to stay alive until the end. Trimming matters because
  // the exact forms refuse an outer blank.
  std::string_view value = date ? TrimBlanks(*date) : std::string_view{};
  if (value.empty()) {
    engine::LogDebug("DATE is null");
    return std::nullopt;
  }
  std::optional<DateTime> time = TryFormattingGMT(value);
  if (!time) engine::LogDebug("DATE does not parse: " + std::string(value.substr(0, 64)));
  return time;
}

}  // namespace

void TimeUtility::SetPageAddress(std::string url) { Shared().pageAddress = std::move(url); }
const std::string& TimeUtility::PageAddress() { return Shared().pageAddress; }

void TimeUtility::SetTimeoutSeconds(float seconds) {
  // NaN, infinity, zero and negative values all fall back to the default.
  Shared().timeoutSeconds = std::isfinite(seconds) && seconds > 0 ? seconds : kDefaultTimeoutSeconds;
}
float TimeUtility::TimeoutSeconds() { return Shared().timeoutSeconds; }

void TimeUtility::GetTime(SuccessCallback successCallBack, FailCallback failCallback, engine::Object* owner) {
  // Remembered separately because an empty reference later cannot tell "no owner was given" from
  // "the owner is gone".
  const bool owned = owner != nullptr;
  engine::Ref<engine::Object> ownerRef(owner);
  engine::Engine* e = engine::Engine::Current();
  if (!e) {
    engine::LogError("network time: no engine to run the request");
    // Here the failure callback runs before GetTime returns; otherwise the callbacks wait for the
    // response.
    if (failCallback) failCallback();
    return;
  }
  engine::HttpRequest request;
  request.url = Shared().pageAddress;
  request.timeoutSeconds = Shared().timeoutSeconds;
  if (request.url.empty()) engine::LogWarning("network time: no page address is set");
  e->http().Get(std::move(request), [ok = std::move(successCallBack), fail = std::move(failCallback), ownerRef,
                                     owned](const engine::HttpResponse& response) {
    std::optional<DateTime> time = NetworkTimeOf(response);
    // Stored before the owner check, so a fetched time is kept even when the owner is gone and its
    // callbacks are dropped. A failed request leaves an earlier time in place.
    if (time) Shared().curTime = *time;
    if (owned && !ownerRef) return;
    if (time) {
      if (ok) ok(*time);
    } else if (fail) {
      fail();
    }
  });
}

TimeUtility::DateTime TimeUtility::CurClientTime() {
  // A network time is returned as it was stored, with no elapsed time added.
  if (!IsClientTime()) return Shared().curTime;
  UtcTime now = floor<Ticks>(system_clock::now());
  if (std::optional<DateTime> local = UtcToLocal(now)) return *local;
  // If the local zone cannot be applied, the UTC reading is returned as the date-time.
  return DateTime{now.time_since_epoch()};
}

bool TimeUtility::IsClientTime() { return Shared().curTime == ZeroTime(); }
TimeUtility::DateTime TimeUtility::CurTime() { return Shared().curTime; }
void TimeUtility::Reset() { Shared().curTime = ZeroTime(); }

TimeUtility::DateTime TimeUtility::FormattingGMT(std::string_view gmt) {
  // Failure gives ZeroTime, the same value that marks an unset network time, so callers can test
  // for it.
  return TryFormattingGMT(gmt).value_or(ZeroTime());
}

std::optional<int64_t> TimeUtility::GetTimeSqite(std::string_view _str) {
  std::vector<int> pieces;
  size_t start = 0;
  // i runs one past the last character so that the end of the text closes the final piece.
  // "2024/1/2 3:4:5" gives 2024, 1, 2, 3, 4, 5.
  for (size_t i = 0; i <= _str.size(); ++i) {
    if (i < _str.size() && _str[i] != ' ' && _str[i] != '/' && _str[i] != ':') continue;
    int32_t value = 0;
    if (!engine::ParseInt(_str.substr(start, i - start), value)) return std::nullopt;
    pieces.push_back(value);
    start = i + 1;
  }
  return GetTimeStamp(pieces);
}

// Takes exactly six numbers in the order year, month, day, hour, minute, second.
std::optional<int64_t> TimeUtility::GetTimeStamp(std::span<const int> time) {
  if (time.size() != 6) return std::nullopt;
  Fields f;
  f.year = time[0];
  f.month = time[1];
  f.day = time[2];
  f.hour = time[3];
  f.minute = time[4];
  f.second = time[5];
  // ToUtc tests the upper limits of these three, so negatives are refused here.
  if (f.hour < 0 || f.minute < 0 || f.second < 0) return std::nullopt;
  // The fields are local; read them as if UTC and compare with the epoch
  // read the same way.
  std::optional<UtcTime> fields = ToUtc(f);
  std::optional<seconds> epochOffset = LocalOffsetAt(0);
  if (!fields || !epochOffset) return std::nullopt;
  // With a zone 8 hours east at the epoch, 1970/1/1 8:0:0 reads as 28800 seconds, and subtracting
  // the offset of 28800 gives 0.
  Ticks since = fields->time_since_epoch() - *epochOffset;
  return duration_cast<seconds>(since).count();
}

}  // namespace game
