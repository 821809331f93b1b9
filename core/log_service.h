#pragma once
// Analytics events. Every caller builds its event the same way:
//   LogService::New("game_item_change").Add("itemtype", 0).Add("prev", 10)...Log();
// New(name) starts an event, Add(key, value) sets a property (a key added
// again replaces its value), and one sending call hands the event to the
// first analytics service, to the second service's mapping, or to both.
//
// Sending calls (each returns the same builder):
//   Log()                    first service: "unix_time" added, then tracked
//   LogThirdParty()          second service's mapping only; adds no
//                            "unix_time", so properties can follow
//   LogAll()                 LogThirdParty(), then Log()
//   LogFirstEvent(checkId)   "unix_time" added; counted once per check id
//   SetUserProperties()      "unix_time" added; user properties
//   SetUserPropertiesOnce()  user properties written only if not yet set
//   AddUserProperties()      numbers added to the user's running totals
//   SetSuperProperties()     "unix_time" added; sent with every later event
//   SetDynamicSuperProperties()  "unix_time" added; this dictionary is sent
//                            with every later event until replaced
//
// The second service gets only these events, each as one of its kinds:
//   "game_init"      design "gameinit:<initid>"
//   "game_guide"     design "gameguide:guideid<guideid>"
//   "game_levelup"   design "gamelevelup:beflevel<beflevel>:aflevel<aflevel>"
//   "game_login"     design "gamelogin"
//   "game_logout"    design "gamelogout" with the value "onlinetime"
//   "game_battlemap" progression: status by "battleresult" (0 start; 4 and
//                    6 fail; any other complete), texts "mapchapter<n>",
//                    "mapid<n>", "battleresult<n>"
//   "button_click"   ad clicked, rewarded video, "ad_sdkname", "ad_placement"
//   "Ad_Show", "button_show"  ad show, likewise
// A mapped event that lacks a property its row reads, or holds one of the
// wrong kind ("ad_sdkname" and "ad_placement" texts, "battleresult" a whole
// number, "onlinetime" a number), is logged as an error and sends nothing to
// the second service; the first service still gets it.
//
// Values: whole numbers, floats, bools, texts, date-times (sent as
// "yyyy-MM-dd HH:mm:ss.fff" in local time), enumerations (sent as their
// number) and JSON values. "unix_time" is MyUtils::GetTimestamp(): whole
// seconds since 1970 UTC.
//
// Both services are the current engine's; without an engine an event is
// dropped with a warning. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/save_data.h"
#include "core/time_utility.h"
#include "engine/analytics.h"

namespace game {

// Why a countable resource changed ("reason" of "game_item_change").
enum class PlayerItemChangeReason {
  BattleReward = 1,
  TalentUpgradeCost = 2,
  EnterBattleCost = 201,
  RecoverByTime = 202,
  WatchAdReward = 1001,
  GMCmd = 1002,
};

class LogService {
 public:
  using Properties = engine::AnalyticsProperties;

  // The first service's provider of dynamic super properties.
  class DynamicProperties {
   public:
    Properties properties = Properties::object();
    DynamicProperties& Set(Properties newProperties) {
      properties = std::move(newProperties);
      return *this;
    }
    const Properties& GetDynamicSuperProperties() const { return properties; }
  };

  // What the latest-values push reads of the application (its manager sets
  // it while it exists): the publishing channel and whether this is a
  // development build.
  struct AppFacts {
    std::string publisher;
    bool developMode = false;
  };
  static inline std::function<AppFacts()> appFacts;

  LogService(const LogService& other);
  LogService& operator=(const LogService& other);
  ~LogService();

  static LogService New(std::string_view newLogName);

  const std::string& logName() const { return buffer_->name; }
  const engine::AnalyticsValues& values() const { return buffer_->values; }
  // The properties as a JSON object (made when asked).
  Properties logValues() const { return buffer_->values.ToJson(); }

  LogService& Add(std::string_view key, const Properties& value);
  LogService& Add(std::string_view key, std::string_view value);
  LogService& Add(std::string_view key, const std::string& value) { return Add(key, std::string_view(value)); }
  LogService& Add(std::string_view key, const char* value) { return Add(key, std::string_view(value ? value : "")); }
  LogService& Add(std::string_view key, bool value);
  LogService& Add(std::string_view key, float value);
  LogService& Add(std::string_view key, double value);
  LogService& Add(std::string_view key, TimeUtility::DateTime value);
  LogService& Add(std::string_view key, const DateTime& value);
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
  LogService& Add(std::string_view key, T value) {
    return AddNumber(key, static_cast<int64_t>(value));
  }
  template <class E>
    requires std::is_enum_v<E>
  LogService& Add(std::string_view key, E value) {
    return AddNumber(key, static_cast<int64_t>(static_cast<std::underlying_type_t<E>>(value)));
  }

  // A new builder with a copy of the properties; an empty name keeps this
  // builder's name.
  LogService Clone(std::string_view newLogName = {}) const;

  LogService& Log();
  LogService& Log(std::string_view eventName);
  LogService& LogThirdParty();
  LogService& LogThirdParty(std::string_view eventName);
  LogService& LogAll();
  LogService& LogFirstEvent(std::string_view checkId);
  LogService& SetUserProperties();
  LogService& SetUserPropertiesOnce();
  LogService& AddUserProperties();
  LogService& SetSuperProperties();
  LogService& SetDynamicSuperProperties();

  // The first service's device id and distinct id (empty without an engine).
  static const std::string& GetAccountId();
  static const std::string& GetDistinctId();
  // Logs the user in, sends "game_reg_device" and "game_reg_user" as
  // first-only events and "first_reg_time" as a set-once user property.
  static void Initialize();
  // "user_props": the latest account values, as user properties.
  static void LogLatest();
  // "user_props" with "latest_gamesetting", once the settings exist.
  static void LogLatestGameSetting();
  // "game_levelup" for one account level gained.
  static void LogLevelUp(const LevelUpRecord& record);

  // "yyyy-MM-dd HH:mm:ss.fff".
  static std::string DateTimeText(TimeUtility::DateTime time);

 private:
  // A builder's name and properties; taken from and given back to a list of
  // spare ones, so building an event reuses storage.
  struct Buffer {
    std::string name;
    engine::AnalyticsValues values;
  };
  struct GiveBack {
    void operator()(Buffer* buffer) const;
  };

  LogService();
  LogService& AddNumber(std::string_view key, int64_t value);
  LogService& AddUnixTime();

  std::unique_ptr<Buffer, GiveBack> buffer_;
};

}  // namespace game
