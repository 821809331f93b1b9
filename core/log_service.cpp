/*
 * Collects an event's name and typed values in a pooled buffer and hands them to the current
 * engine's analytics services. The Add overloads end in a typed Set call on the buffer; the
 * sending calls pass its values to the first service unchanged, or through MapToSecond, which
 * rebuilds certain events for the second. Sending does not empty the builder, so one chain can
 * send several times, and the buffer returns to the spare list when the builder is destroyed. That
 * list and the mapping texts are shared by all builders without a lock.
 */
#include "core/log_service.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/my_utils.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/number_text.h"

namespace game {

namespace {

using Properties = LogService::Properties;
using Values = engine::AnalyticsValues;
using Kind = engine::AnalyticsValues::Kind;

// Returns null after the warning, so each caller must test the result. `what` only tells the log
// what was dropped.
engine::Engine* EngineFor(std::string_view what) {
  engine::Engine* e = engine::Engine::Current();
  if (!e) engine::LogWarning("analytics: no engine; dropped " + std::string(what));
  return e;
}

// Indent -1 keeps the JSON on one line. The replace handler puts a replacement character where a
// text holds invalid UTF-8; the default handler would throw out of the sending call.
std::string Dump(const Properties& j) { return j.dump(-1, ' ', false, Properties::error_handler_t::replace); }

// A value as text in a second-service id: texts as they are, numbers as the
// senders wrote them. Written into `out`.
void ValueText(const Values::Entry& v, std::string& out) {
  switch (v.kind) {
    case Kind::Text: out.assign(v.text); return;
    case Kind::Bool: out.assign(v.b ? "True" : "False"); return;
    case Kind::Unsigned: {
      // A 64-bit unsigned number has at most 20 digits, so the conversion cannot run out of room
      // and ec needs no test.
      char text[24];
      auto [end, ec] = std::to_chars(text, text + sizeof text, v.u);
      out.assign(text, end);
      return;
    }
    case Kind::Int: out.assign(engine::FormatInt(v.i)); return;
    // Narrowed first, so no more than a float's precision reaches the id.
    case Kind::Float: out.assign(engine::FormatFloat(static_cast<float>(v.f))); return;
    case Kind::Json: out.assign(Dump(v.json)); return;
  }
}

// What one mapping row reads; a failed read names the key and the kind.
// Texts go to kept buffers, so mapping an event reuses storage.
class MappedEvent {
 public:
  // Keeps references to both arguments and must not outlive them; MapToSecond uses it for a single
  // event on its stack.
  MappedEvent(const std::string& name, const Values& values) : name_(name), values_(values) {}

  // The other readers go through here, so a missing key is logged once and their callers only have
  // to stop.
  const Values::Entry* Get(const char* key) {
    const Values::Entry* v = values_.Find(key);
    if (!v) return Fail(key, "is missing");
    return v;
  }
  bool Text(const char* key, std::string& out) {
    const Values::Entry* v = Get(key);
    if (!v) return false;
    ValueText(*v, out);
    return true;
  }
  // Converts nothing, unlike Text: a number under this key is an error. The pointer leads into the
  // event's own values and holds only while they stay unchanged.
  const std::string* String(const char* key) {
    const Values::Entry* v = Get(key);
    if (!v) return nullptr;
    if (v->kind != Kind::Text) {
      Fail(key, "must be a text");
      return nullptr;
    }
    return &v->text;
  }
  // A Float entry is refused even when its value is whole, such as 4.0.
  std::optional<int64_t> Integer(const char* key) {
    const Values::Entry* v = Get(key);
    if (!v) return std::nullopt;
    if (v->kind != Kind::Int && v->kind != Kind::Unsigned) {
      Fail(key, "must be a whole number");
      return std::nullopt;
    }
    return v->kind == Kind::Unsigned ? static_cast<int64_t>(v->u) : v->i;
  }
  // Whole numbers are accepted too, but a float holds them exactly only up to 16777216; larger
  // ones may be rounded.
  std::optional<float> Number(const char* key) {
    const Values::Entry* v = Get(key);
    if (!v) return std::nullopt;
    switch (v->kind) {
      case Kind::Int: return static_cast<float>(v->i);
      case Kind::Unsigned: return static_cast<float>(v->u);
      case Kind::Float: return static_cast<float>(v->f);
      default: Fail(key, "must be a number"); return std::nullopt;
    }
  }

 private:
  // Always returns null, which lets Get log and return in one statement.
  const Values::Entry* Fail(const char* key, const char* why) {
    engine::LogError("analytics: \"" + name_ + "\" not sent to the second service: \"" + key + "\" " + why);
    return nullptr;
  }
  const std::string& name_;
  const Values& values_;
};

engine::ProgressionStatus BattleStatus(int64_t battleresult) {
  switch (battleresult) {
    case 0: return engine::ProgressionStatus::Start;
    case 4:
    case 6: return engine::ProgressionStatus::Fail;
    // Codes without a case of their own, negative ones included, count as Complete.
    default: return engine::ProgressionStatus::Complete;
  }
}

// Kept text buffers of the mapping (main thread only).
struct MapTexts {
  std::string name, id, a, b, c, p1, p2, p3;
};

MapTexts& Texts() {
  // Allocated once and never deleted, so the buffers stay usable while other statics are destroyed
  // at exit. Each MapToSecond call overwrites them, so nothing may keep a view of them for later.
  static MapTexts* texts = new MapTexts;
  return *texts;
}

// Names are compared exactly, case included, and an event without a branch ends here silently.
// Each branch reads what it needs before its Add call, so a failed read sends nothing rather than
// half an event.
void MapToSecond(engine::SecondAnalytics& second, std::string_view eventName, const Values& values) {
  MapTexts& t = Texts();
  t.name.assign(eventName);
  // The id is the event name without underscores: "game_levelup" becomes "gamelevelup".
  t.id.clear();
  for (char ch : eventName)
    if (ch != '_') t.id.push_back(ch);
  MappedEvent e(t.name, values);
  // Joins the id and the parts in p1: beflevel 4 and aflevel 5 give
  // "gamelevelup:beflevel4:aflevel5". The parts may view t.a and t.b but not t.p1, which is
  // rewritten while they are read.
  auto design = [&](std::initializer_list<std::string_view> parts) {
    t.p1.assign(t.id);
    for (std::string_view part : parts) t.p1.append(part);
    second.AddDesignEvent(t.p1);
  };
  if (eventName == "game_init") {
    if (e.Text("initid", t.a)) design({":", t.a});
  } else if (eventName == "game_guide") {
    if (e.Text("guideid", t.a)) design({":guideid", t.a});
  } else if (eventName == "game_levelup") {
    if (e.Text("beflevel", t.a) && e.Text("aflevel", t.b)) design({":beflevel", t.a, ":aflevel", t.b});
  } else if (eventName == "game_login") {
    second.AddDesignEvent(t.id);
  } else if (eventName == "game_logout") {
    if (auto onlinetime = e.Number("onlinetime")) second.AddDesignEvent(t.id, *onlinetime);
  } else if (eventName == "game_battlemap") {
    // Read as a number rather than a text because BattleStatus needs it. Result 6 on chapter 3,
    // map 12 is sent as Fail with "mapchapter3", "mapid12" and "battleresult6".
    auto result = e.Integer("battleresult");
    if (result && e.Text("mapchapter", t.a) && e.Text("mapid", t.b)) {
      t.p1.assign("mapchapter").append(t.a);
      t.p2.assign("mapid").append(t.b);
      char text[24];
      auto [end, ec] = std::to_chars(text, text + sizeof text, *result);
      t.p3.assign("battleresult").append(text, end);
      second.AddProgressionEvent(BattleStatus(*result), t.p1, t.p2, t.p3);
    }
  } else if (eventName == "button_click" || eventName == "Ad_Show" || eventName == "button_show") {
    const std::string* sdk = e.String("ad_sdkname");
    // Looked up only when the first text was found, so an event lacking both logs one error, not
    // two.
    const std::string* placement = sdk ? e.String("ad_placement") : nullptr;
    if (sdk && placement)
      second.AddAdEvent(eventName == "button_click" ? engine::AdAction::Clicked : engine::AdAction::Show,
                        engine::AdType::RewardedVideo, *sdk, *placement);
  }
}

// "yyyy-MM-dd HH:mm:ss.fff" into text; returns its length.
size_t FormatDateTime(TimeUtility::DateTime time, char (&text)[40]) {
  using namespace std::chrono;
  // Midnight of the day; time - day is then the time since midnight. floor rounds down before 1970
  // as well, so the clock part is never negative.
  local_days day = floor<days>(time);
  year_month_day ymd{day};
  hh_mm_ss<milliseconds> clock{floor<milliseconds>(time - day)};
  const int n = std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d.%03d", static_cast<int>(ymd.year()),
                              static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                              static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                              static_cast<int>(clock.seconds().count()),
                              static_cast<int>(clock.subseconds().count()));
  // snprintf returns the length it wanted, which can exceed what was written, so it is capped at
  // 39 to stay inside the buffer. A four-digit year gives 23 characters.
  return n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof text - 1);
}

// Spare builder storage (main thread only).
std::vector<void*>& Spares() {
  // Holds void* because Buffer is private to LogService and cannot be named here; GiveBack alone
  // adds entries, so the constructor's cast back is valid. Like the mapping texts, the list is
  // never deleted, so a builder destroyed during exit can still return its buffer.
  static std::vector<void*>* spares = [] {
    auto* list = new std::vector<void*>;
    list->reserve(16);
    return list;
  }();
  return *spares;
}

}  // namespace

// --- Building ---

void LogService::GiveBack::operator()(Buffer* buffer) const {
  // Emptied on return, so the constructor can use a spare as it comes. A new Buffer is made only
  // when no spare is left, so their number never exceeds the most builders alive at once.
  buffer->name.clear();
  buffer->values.Clear();
  Spares().push_back(buffer);
}

LogService::LogService() {
  // buffer_ is set here and never released before destruction, which is why the other methods use
  // it without a null test.
  std::vector<void*>& spares = Spares();
  if (spares.empty()) {
    buffer_.reset(new Buffer);
  } else {
    buffer_.reset(static_cast<Buffer*>(spares.back()));
    spares.pop_back();
  }
}

// Takes a buffer of its own first, then copies the content, so the two builders share nothing.
// Storing the result of an Add chain in a variable comes through here, since Add returns a
// reference.
LogService::LogService(const LogService& other) : LogService() {
  buffer_->name = other.buffer_->name;
  buffer_->values = other.buffer_->values;
}

LogService& LogService::operator=(const LogService& other) {
  if (this != &other) {
    buffer_->name = other.buffer_->name;
    buffer_->values = other.buffer_->values;
  }
  return *this;
}

LogService::~LogService() = default;

LogService LogService::New(std::string_view newLogName) {
  LogService s;
  s.buffer_->name.assign(newLogName);
  return s;
}

LogService& LogService::Add(std::string_view key, const Properties& value) {
  buffer_->values.SetJson(key, value);
  return *this;
}

LogService& LogService::Add(std::string_view key, std::string_view value) {
  buffer_->values.SetText(key, value);
  return *this;
}

LogService& LogService::Add(std::string_view key, bool value) {
  buffer_->values.SetBool(key, value);
  return *this;
}

LogService& LogService::Add(std::string_view key, float value) {
  // Sent as the float's own shortest text (0.1f as 0.1, not 0.100000001).
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  // The plain widening stays for infinities and NaN, which are not read back. For 0.1f the text is
  // "0.1", and reading that gives the double 0.1.
  double asDouble = value;
  if (ec == std::errc() && std::isfinite(value)) std::from_chars(text, end, asDouble);
  buffer_->values.SetFloat(key, asDouble);
  return *this;
}

LogService& LogService::Add(std::string_view key, double value) {
  buffer_->values.SetFloat(key, value);
  return *this;
}

LogService& LogService::Add(std::string_view key, TimeUtility::DateTime value) {
  char text[40];
  // FormatDateTime fills text while the view's length argument is evaluated, so the characters are
  // in place before SetText reads them.
  buffer_->values.SetText(key, std::string_view(text, FormatDateTime(value, text)));
  return *this;
}

LogService& LogService::Add(std::string_view key, const DateTime& value) {
  return Add(key, value.ToLocalTimePoint());
}

LogService& LogService::AddNumber(std::string_view key, int64_t value) {
  buffer_->values.SetInt(key, value);
  return *this;
}

// The key stays in the builder after sending. A later call that adds the time replaces it, while
// one that does not, such as SetUserPropertiesOnce, would pass the old time on.
LogService& LogService::AddUnixTime() { return AddNumber("unix_time", MyUtils::GetTimestamp()); }

LogService LogService::Clone(std::string_view newLogName) const {
  // Properties added by earlier sending calls, such as "unix_time", are copied as well.
  LogService copy = *this;
  if (!newLogName.empty()) copy.buffer_->name.assign(newLogName);
  return copy;
}

// --- Sending ---

LogService& LogService::Log() { return Log(buffer_->name); }

// eventName applies to this call only; the builder keeps its own name. The time is added even if
// there is no engine and the event is dropped.
LogService& LogService::Log(std::string_view eventName) {
  AddUnixTime();
  if (engine::Engine* e = EngineFor(eventName)) e->firstAnalytics().Track(eventName, buffer_->values);
  return *this;
}

LogService& LogService::LogThirdParty() { return LogThirdParty(buffer_->name); }

LogService& LogService::LogThirdParty(std::string_view eventName) {
  // The JSON text is built only when debug logging is on. It is written before the engine check
  // and the mapping, so it also shows events that the second service does not get.
  if (engine::DebugLogOn()) {
    std::string text = "log json: ";
    buffer_->values.AppendJson(text);
    engine::LogDebug(text);
  }
  if (engine::Engine* e = EngineFor(eventName)) MapToSecond(e->secondAnalytics(), eventName, buffer_->values);
  return *this;
}

LogService& LogService::LogAll() {
  // Goes first because Log leaves "unix_time" in the builder; in this order a fresh event's debug
  // text and mapping do not contain it.
  LogThirdParty();
  return Log();
}

LogService& LogService::LogFirstEvent(std::string_view checkId) {
  AddUnixTime();
  if (engine::Engine* e = EngineFor(buffer_->name))
    e->firstAnalytics().TrackFirst(buffer_->name, buffer_->values, checkId);
  return *this;
}

LogService& LogService::SetUserProperties() {
  AddUnixTime();
  if (engine::Engine* e = EngineFor(buffer_->name)) e->firstAnalytics().UserSet(buffer_->values);
  return *this;
}

// Adds no "unix_time", which would otherwise be stored as a set-once property of the user.
LogService& LogService::SetUserPropertiesOnce() {
  if (engine::Engine* e = EngineFor(buffer_->name)) e->firstAnalytics().UserSetOnce(buffer_->values);
  return *this;
}

// Adds no "unix_time" either: the service sums these numbers, so a timestamp would end up in a
// running total.
LogService& LogService::AddUserProperties() {
  if (engine::Engine* e = EngineFor(buffer_->name)) e->firstAnalytics().UserAdd(buffer_->values);
  return *this;
}

LogService& LogService::SetSuperProperties() {
  AddUnixTime();
  if (engine::Engine* e = EngineFor(buffer_->name)) e->firstAnalytics().SetSuperProperties(buffer_->values);
  return *this;
}

LogService& LogService::SetDynamicSuperProperties() {
  // Set before the service takes its copy, so the kept dictionary holds the time of this call.
  AddUnixTime();
  // The service keeps a copy: this dictionary goes with every later event.
  if (engine::Engine* e = EngineFor(buffer_->name)) e->firstAnalytics().SetDynamicSuperValues(buffer_->values);
  return *this;
}

// --- Service-wide calls ---

const std::string& LogService::GetAccountId() {
  // Static, so the reference returned without an engine stays valid. With one, the account id is
  // simply the device id.
  static const std::string kNone;
  engine::Engine* e = EngineFor("the device id");
  return e ? e->firstAnalytics().deviceId() : kNone;
}

const std::string& LogService::GetDistinctId() {
  static const std::string kNone;
  engine::Engine* e = EngineFor("the distinct id");
  return e ? e->firstAnalytics().distinctId() : kNone;
}

void LogService::Initialize() {
  engine::Engine* e = EngineFor("analytics start");
  // Without an engine the level-up hook is not installed either. With one, a handler that is
  // already set is kept, so calling this again does not replace it.
  if (!e) return;
  // Account level-ups found by the save facade are reported from here on.
  if (!SaveData::onLevelUp) SaveData::onLevelUp = &LogService::LogLevelUp;
  std::string accountId = GetAccountId();
  // Comes before the events, and the distinct id used as check id for "game_reg_user" is read only
  // after it. The device event is checked against the device id instead.
  e->firstAnalytics().Login(accountId);
  New("game_reg_device").LogFirstEvent(accountId);
  New("game_reg_user").LogFirstEvent(GetDistinctId());
  New("user_props_once").Add("first_reg_time", TimeUtility::CurClientTime()).SetUserPropertiesOnce();
}

void LogService::LogLatest() {
  // While appFacts is unset the defaults apply: an empty channel, and "release" as developMode is
  // false.
  AppFacts app = appFacts ? appFacts() : AppFacts{};
  New("user_props")
      .Add("latest_level", SaveData::level_readonly())
      .Add("latest_exp", SaveData::exp_readonly())
      .Add("latest_talent_level", SaveData::UserInfo().GetInt_ReadOnly("TalentLevel"))
      .Add("latest_currency", SaveData::currencyLeft_readonly())
      .Add("latest_gem", SaveData::gemLeft_readonly())
      .Add("latest_energy", SaveData::energyLeft_readonly())
      .Add("latest_chapter", SaveData::ChapterUnlock_readonly())
      .Add("latest_app_version", SaveData::bundleVerison_readonly())
      .Add("latest_channel", app.publisher)
      .Add("latest_symbol", app.developMode ? "debug" : "release")
      // There is no editor to run inside here.
      .Add("latest_iseditor", false)
      .Add("latest_time", TimeUtility::CurClientTime())
      .SetUserProperties();
}

void LogService::LogLatestGameSetting() {
  UserData& settings = SaveData::GameSetting();
  // Until "hasSet" is true nothing is sent, so settings never chosen are not reported as values.
  if (!settings.GetBool_ReadOnly("hasSet")) return;
  // The switches are read as numbers, giving for example "music 1 sound 0 vibration 1".
  std::string text = "music " + engine::FormatInt(settings.GetInt_ReadOnly("musicEnable")) + " sound " +
                     engine::FormatInt(settings.GetInt_ReadOnly("soundEffectEnable")) + " vibration " +
                     engine::FormatInt(settings.GetInt_ReadOnly("vibrationEnable"));
  New("user_props").Add("latest_gamesetting", text).SetUserProperties();
}

// Sent with Log, so it reaches the first service only; its keys are also not the "beflevel" and
// "aflevel" that MapToSecond reads for this event name.
void LogService::LogLevelUp(const LevelUpRecord& record) {
  New("game_levelup")
      .Add("prev_level", record.prev_level)
      .Add("prev_exp", record.prev_exp)
      .Add("latest_level", record.latest_level)
      .Add("latest_exp", record.latest_exp)
      .Log();
}

// Uses the same formatter as Add for date-times, so both give identical text for the same moment.
std::string LogService::DateTimeText(TimeUtility::DateTime time) {
  char text[40];
  return std::string(text, FormatDateTime(time, text));
}

}  // namespace game
