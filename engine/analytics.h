#pragma once
// Stand-ins for the two analytics services the game reports to. Neither
// sends anything over the network: each keeps every call it received in
// memory, where tests read it back, and appends one JSON line per event to
// its own file in the player's data folder:
//   {"call":"track","name":"game_login","properties":{...},"time":<unix ms>,...}
// Calls that only change the service's own state (log in, super properties,
// initialise) are kept in memory but write no line. Each line goes to the
// file in one write, whole or not at all; a torn last line (a crash of the
// machine mid-write) is cut off, with a warning, before the first line of the
// next run. Main thread only; no
// call blocks on anything but the local file.
//
// Only the newest kMaxRecords calls stay in memory, so a long session cannot
// grow without bound; the files keep everything.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {

// The properties of one call: a JSON object, in the order they were added.
using AnalyticsProperties = nlohmann::ordered_json;

// One call a stand-in received.
struct AnalyticsRecord {
  // "track", "track_first", "user_set", "user_set_once", "user_add", "login",
  // "super_properties", "dynamic_super_properties" (first service);
  // "initialize", "design", "progression", "ad" (second service).
  std::string call;
  // The event name or id; the account id for "login"; empty otherwise.
  std::string name;
  // What was sent: for tracked events with the super properties merged in.
  AnalyticsProperties properties = AnalyticsProperties::object();
  // The check id of a first-only event.
  std::string checkId;
  int64_t timeMs = 0;  // wall clock, Unix milliseconds
};

// What both stand-ins share: the record of calls and the event file.
class AnalyticsLog {
 public:
  static constexpr size_t kMaxRecords = 10000;

  AnalyticsLog(const AnalyticsLog&) = delete;
  AnalyticsLog& operator=(const AnalyticsLog&) = delete;

  const std::deque<AnalyticsRecord>& records() const { return records_; }
  void ClearRecords() { records_.clear(); }
  // The event file; resolves the data folder from the current engine when
  // none was given.
  std::filesystem::path filePath() const;

 protected:
  // dataFolder empty: the current engine's persistent data path.
  AnalyticsLog(std::filesystem::path dataFolder, std::string fileName);
  ~AnalyticsLog() = default;

  std::filesystem::path DataFolder() const;
  // Keeps the record and, with writeLine, appends its line (plus `extra`
  // fields) to the file. Returns the kept record.
  const AnalyticsRecord& Keep(AnalyticsRecord record, bool writeLine,
                              const nlohmann::ordered_json& extra = nlohmann::ordered_json::object());

 private:
  static void DropTornLastLine(const std::filesystem::path& path);

  std::filesystem::path dataFolder_;
  std::string fileName_;
  // The file whose end was checked for a torn line.
  std::filesystem::path checkedFile_;
  std::deque<AnalyticsRecord> records_;
  bool writeFailedReported_ = false;
};

// The first service: every event with all its properties, user properties
// and super properties.
class FirstAnalytics : public AnalyticsLog {
 public:
  static constexpr const char* kFileName = "analytics_first.jsonl";
  // The device id and distinct id, made once per data folder.
  static constexpr const char* kIdsFileName = "analytics_first_ids.json";
  // Called for every later tracked event; its object joins the properties.
  using DynamicSuperProperties = std::function<AnalyticsProperties()>;

  explicit FirstAnalytics(std::filesystem::path dataFolder = {});

  // Later events carry this account id; an empty id is refused.
  void Login(const std::string& accountId);
  const std::string& accountId() const { return accountId_; }
  // Random ids made on first use and kept in the data folder, so they stay
  // the same across launches.
  std::string GetDeviceId();
  std::string GetDistinctId();

  // Sent with the static super properties, then the dynamic ones, then the
  // event's own (a later source wins on the same key).
  void Track(const std::string& eventName, const AnalyticsProperties& properties);
  // A first-only event: the service counts it once per check id (the
  // device id when none is given). It is still sent every time; counting is
  // the service's business.
  void TrackFirst(const std::string& eventName, const AnalyticsProperties& properties,
                  const std::string& checkId);
  void UserSet(const AnalyticsProperties& properties);
  void UserSetOnce(const AnalyticsProperties& properties);
  // Only numeric values can be added; others are dropped with a warning.
  void UserAdd(const AnalyticsProperties& properties);
  // Merged into the super properties set before.
  void SetSuperProperties(const AnalyticsProperties& properties);
  // Replaces the provider set before; an empty function removes it.
  void SetDynamicSuperProperties(DynamicSuperProperties provider);
  const AnalyticsProperties& superProperties() const { return superProperties_; }

 private:
  void LoadIds();
  void SendUser(const char* call, const AnalyticsProperties& properties);
  void SendEvent(const char* call, const std::string& eventName, const AnalyticsProperties& properties,
                 const std::string& checkId);
  nlohmann::ordered_json Identity();

  std::string accountId_;
  std::string deviceId_;
  std::string distinctId_;
  bool idsLoaded_ = false;
  AnalyticsProperties superProperties_ = AnalyticsProperties::object();
  DynamicSuperProperties dynamic_;
};

enum class ProgressionStatus { Start, Complete, Fail };
enum class AdAction { Clicked, Show };
enum class AdType { RewardedVideo };

const char* ProgressionStatusName(ProgressionStatus status);  // "start", "complete", "fail"
const char* AdActionName(AdAction action);                    // "clicked", "show"
const char* AdTypeName(AdType type);                          // "rewarded_video"

// The second service: design, progression and ad events. Like the real one
// it must be initialised first; earlier events are dropped with a warning.
class SecondAnalytics : public AnalyticsLog {
 public:
  static constexpr const char* kFileName = "analytics_second.jsonl";

  explicit SecondAnalytics(std::filesystem::path dataFolder = {});

  void Initialize();
  bool initialized() const { return initialized_; }

  // Line: name = the id; properties {"value": v} with a value.
  void AddDesignEvent(const std::string& eventId);
  void AddDesignEvent(const std::string& eventId, float value);
  // Line: name = "<status>:<p1>:<p2>:<p3>"; properties status and the texts
  // as "progression01" to "progression03".
  void AddProgressionEvent(ProgressionStatus status, const std::string& progression01,
                           const std::string& progression02, const std::string& progression03);
  // Line: name = "<action>:<type>:<sdk>:<placement>"; properties "action",
  // "ad_type", "ad_sdk_name", "ad_placement".
  void AddAdEvent(AdAction action, AdType type, const std::string& adSdkName, const std::string& adPlacement);

 private:
  bool Ready(const std::string& what);
  void Send(std::string call, std::string name, AnalyticsProperties properties);

  bool initialized_ = false;
};

}  // namespace engine
