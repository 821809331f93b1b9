#include "core/log_service.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "core/my_utils.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/number_text.h"

namespace game {

namespace {

using Properties = LogService::Properties;

engine::Engine* EngineFor(std::string_view what) {
  engine::Engine* e = engine::Engine::Current();
  if (!e) engine::LogWarning("analytics: no engine; dropped " + std::string(what));
  return e;
}

std::string Dump(const Properties& j) { return j.dump(-1, ' ', false, Properties::error_handler_t::replace); }

// A value as text in a second-service id: texts as they are, numbers as the
// senders wrote them.
std::string ValueText(const Properties& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
  if (v.is_number_integer()) return v.is_number_unsigned() ? std::to_string(v.get<uint64_t>())
                                                           : engine::FormatInt(v.get<int64_t>());
  if (v.is_number_float()) return engine::FormatFloat(v.get<float>());
  return Dump(v);
}

// What one mapping row reads; a failed read names the key and the kind.
class MappedEvent {
 public:
  MappedEvent(const std::string& name, const Properties& values) : name_(name), values_(values) {}

  const Properties* Get(const char* key) {
    auto it = values_.find(key);
    if (it == values_.end()) return Fail(key, "is missing");
    return &*it;
  }
  std::optional<std::string> Text(const char* key) {
    const Properties* v = Get(key);
    if (!v) return std::nullopt;
    return ValueText(*v);
  }
  std::optional<std::string> String(const char* key) {
    const Properties* v = Get(key);
    if (!v) return std::nullopt;
    if (!v->is_string()) {
      Fail(key, "must be a text");
      return std::nullopt;
    }
    return v->get<std::string>();
  }
  std::optional<int64_t> Integer(const char* key) {
    const Properties* v = Get(key);
    if (!v) return std::nullopt;
    if (!v->is_number_integer()) {
      Fail(key, "must be a whole number");
      return std::nullopt;
    }
    return v->is_number_unsigned() ? static_cast<int64_t>(v->get<uint64_t>()) : v->get<int64_t>();
  }
  std::optional<float> Number(const char* key) {
    const Properties* v = Get(key);
    if (!v) return std::nullopt;
    if (!v->is_number()) {
      Fail(key, "must be a number");
      return std::nullopt;
    }
    return v->get<float>();
  }

 private:
  const Properties* Fail(const char* key, const char* why) {
    engine::LogError("analytics: \"" + name_ + "\" not sent to the second service: \"" + key + "\" " + why);
    return nullptr;
  }
  const std::string& name_;
  const Properties& values_;
};

engine::ProgressionStatus BattleStatus(int64_t battleresult) {
  switch (battleresult) {
    case 0: return engine::ProgressionStatus::Start;
    case 4:
    case 6: return engine::ProgressionStatus::Fail;
    default: return engine::ProgressionStatus::Complete;
  }
}

void MapToSecond(engine::SecondAnalytics& second, const std::string& eventName, const Properties& values) {
  std::string id;
  for (char ch : eventName)
    if (ch != '_') id.push_back(ch);
  MappedEvent e(eventName, values);
  if (eventName == "game_init") {
    if (auto initid = e.Text("initid")) second.AddDesignEvent(id + ":" + *initid);
  } else if (eventName == "game_guide") {
    if (auto guideid = e.Text("guideid")) second.AddDesignEvent(id + ":guideid" + *guideid);
  } else if (eventName == "game_levelup") {
    auto bef = e.Text("beflevel");
    auto af = bef ? e.Text("aflevel") : std::nullopt;
    if (bef && af) second.AddDesignEvent(id + ":beflevel" + *bef + ":aflevel" + *af);
  } else if (eventName == "game_login") {
    second.AddDesignEvent(id);
  } else if (eventName == "game_logout") {
    if (auto onlinetime = e.Number("onlinetime")) second.AddDesignEvent(id, *onlinetime);
  } else if (eventName == "game_battlemap") {
    auto result = e.Integer("battleresult");
    auto chapter = result ? e.Text("mapchapter") : std::nullopt;
    auto map = chapter ? e.Text("mapid") : std::nullopt;
    if (result && chapter && map)
      second.AddProgressionEvent(BattleStatus(*result), "mapchapter" + *chapter, "mapid" + *map,
                                 "battleresult" + engine::FormatInt(*result));
  } else if (eventName == "button_click" || eventName == "Ad_Show" || eventName == "button_show") {
    auto sdk = e.String("ad_sdkname");
    auto placement = sdk ? e.String("ad_placement") : std::nullopt;
    if (sdk && placement)
      second.AddAdEvent(eventName == "button_click" ? engine::AdAction::Clicked : engine::AdAction::Show,
                        engine::AdType::RewardedVideo, *sdk, *placement);
  }
}

}  // namespace

// --- Building ---

LogService LogService::New(std::string_view newLogName) {
  LogService s;
  s.logName = std::string(newLogName);
  return s;
}

LogService& LogService::Add(std::string_view key, const Properties& value) {
  logValues[std::string(key)] = value;
  return *this;
}

LogService& LogService::Add(std::string_view key, std::string_view value) {
  logValues[std::string(key)] = std::string(value);
  return *this;
}

LogService& LogService::Add(std::string_view key, bool value) {
  logValues[std::string(key)] = value;
  return *this;
}

LogService& LogService::Add(std::string_view key, float value) {
  // Sent as the float's own shortest text (0.1f as 0.1, not 0.100000001).
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  double asDouble = value;
  if (ec == std::errc() && std::isfinite(value)) std::from_chars(text, end, asDouble);
  logValues[std::string(key)] = asDouble;
  return *this;
}

LogService& LogService::Add(std::string_view key, double value) {
  logValues[std::string(key)] = value;
  return *this;
}

LogService& LogService::Add(std::string_view key, TimeUtility::DateTime value) {
  logValues[std::string(key)] = DateTimeText(value);
  return *this;
}

LogService& LogService::Add(std::string_view key, const DateTime& value) {
  return Add(key, value.ToLocalTimePoint());
}

LogService& LogService::AddNumber(std::string_view key, int64_t value) {
  logValues[std::string(key)] = value;
  return *this;
}

LogService& LogService::AddUnixTime() { return AddNumber("unix_time", MyUtils::GetTimestamp()); }

LogService LogService::Clone(std::string_view newLogName) const {
  LogService copy = *this;
  if (!newLogName.empty()) copy.logName = std::string(newLogName);
  return copy;
}

// --- Sending ---

LogService& LogService::Log() { return Log(logName); }

LogService& LogService::Log(std::string_view eventName) {
  AddUnixTime();
  if (engine::Engine* e = EngineFor(eventName)) e->firstAnalytics().Track(std::string(eventName), logValues);
  return *this;
}

LogService& LogService::LogThirdParty() { return LogThirdParty(logName); }

LogService& LogService::LogThirdParty(std::string_view eventName) {
  if (engine::DebugLogOn()) engine::LogDebug("log json: " + Dump(logValues));
  if (engine::Engine* e = EngineFor(eventName)) MapToSecond(e->secondAnalytics(), std::string(eventName), logValues);
  return *this;
}

LogService& LogService::LogAll() {
  LogThirdParty();
  return Log();
}

LogService& LogService::LogFirstEvent(std::string_view checkId) {
  AddUnixTime();
  if (engine::Engine* e = EngineFor(logName)) e->firstAnalytics().TrackFirst(logName, logValues, std::string(checkId));
  return *this;
}

LogService& LogService::SetUserProperties() {
  AddUnixTime();
  if (engine::Engine* e = EngineFor(logName)) e->firstAnalytics().UserSet(logValues);
  return *this;
}

LogService& LogService::SetUserPropertiesOnce() {
  if (engine::Engine* e = EngineFor(logName)) e->firstAnalytics().UserSetOnce(logValues);
  return *this;
}

LogService& LogService::AddUserProperties() {
  if (engine::Engine* e = EngineFor(logName)) e->firstAnalytics().UserAdd(logValues);
  return *this;
}

LogService& LogService::SetSuperProperties() {
  AddUnixTime();
  if (engine::Engine* e = EngineFor(logName)) e->firstAnalytics().SetSuperProperties(logValues);
  return *this;
}

LogService& LogService::SetDynamicSuperProperties() {
  AddUnixTime();
  if (engine::Engine* e = EngineFor(logName)) {
    auto provider = std::make_shared<DynamicProperties>();
    provider->Set(logValues);
    e->firstAnalytics().SetDynamicSuperProperties([provider] { return provider->GetDynamicSuperProperties(); });
  }
  return *this;
}

// --- Service-wide calls ---

std::string LogService::GetAccountId() {
  engine::Engine* e = EngineFor("the device id");
  return e ? e->firstAnalytics().GetDeviceId() : std::string();
}

std::string LogService::GetDistinctId() {
  engine::Engine* e = EngineFor("the distinct id");
  return e ? e->firstAnalytics().GetDistinctId() : std::string();
}

void LogService::Initialize() {
  engine::Engine* e = EngineFor("analytics start");
  if (!e) return;
  // Account level-ups found by the save facade are reported from here on.
  if (!SaveData::onLevelUp) SaveData::onLevelUp = &LogService::LogLevelUp;
  std::string accountId = GetAccountId();
  e->firstAnalytics().Login(accountId);
  New("game_reg_device").LogFirstEvent(accountId);
  New("game_reg_user").LogFirstEvent(GetDistinctId());
  New("user_props_once").Add("first_reg_time", TimeUtility::CurClientTime()).SetUserPropertiesOnce();
}

void LogService::LogLatest() {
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
  if (!settings.GetBool_ReadOnly("hasSet")) return;
  std::string text = "music " + engine::FormatInt(settings.GetInt_ReadOnly("musicEnable")) + " sound " +
                     engine::FormatInt(settings.GetInt_ReadOnly("soundEffectEnable")) + " vibration " +
                     engine::FormatInt(settings.GetInt_ReadOnly("vibrationEnable"));
  New("user_props").Add("latest_gamesetting", text).SetUserProperties();
}

void LogService::LogLevelUp(const LevelUpRecord& record) {
  New("game_levelup")
      .Add("prev_level", record.prev_level)
      .Add("prev_exp", record.prev_exp)
      .Add("latest_level", record.latest_level)
      .Add("latest_exp", record.latest_exp)
      .Log();
}

std::string LogService::DateTimeText(TimeUtility::DateTime time) {
  using namespace std::chrono;
  local_days day = floor<days>(time);
  year_month_day ymd{day};
  hh_mm_ss<milliseconds> clock{floor<milliseconds>(time - day)};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d.%03d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
  return text;
}

}  // namespace game
