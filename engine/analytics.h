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
// grow without bound; the files keep everything. Events are built, kept and
// written in storage that is reused, so a running game sends them without
// touching the heap; the JSON form of the kept calls is made only when asked.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

// The properties of one call: a JSON object, in the order they were added.
using AnalyticsProperties = nlohmann::ordered_json;

// The properties of one call in storage that is kept when cleared: a key set
// again keeps its place and takes the new value. Writes the same JSON text as
// the JSON library would for the same object.
class AnalyticsValues {
 public:
  enum class Kind : uint8_t { Int, Unsigned, Float, Bool, Text, Json };
  struct Entry {
    std::string key;
    Kind kind = Kind::Int;
    int64_t i = 0;
    uint64_t u = 0;
    double f = 0;
    bool b = false;
    std::string text;
    AnalyticsProperties json;  // only for Kind::Json: objects, arrays, null
  };

  AnalyticsValues() = default;
  AnalyticsValues(const AnalyticsValues& other) { CopyFrom(other); }
  AnalyticsValues& operator=(const AnalyticsValues& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }

  void Clear() { size_ = 0; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Entry& operator[](size_t i) const { return entries_[i]; }
  const Entry* Find(std::string_view key) const;
  bool Contains(std::string_view key) const { return Find(key) != nullptr; }

  void SetInt(std::string_view key, int64_t value);
  void SetUnsigned(std::string_view key, uint64_t value);
  void SetFloat(std::string_view key, double value);
  void SetBool(std::string_view key, bool value);
  void SetText(std::string_view key, std::string_view value);
  // Numbers, bools and texts are kept as such; other values as JSON.
  void SetJson(std::string_view key, const AnalyticsProperties& value);
  void Set(const Entry& entry);
  // Every entry of `from`, in its order (later values win).
  void Merge(const AnalyticsValues& from);
  // The members of a JSON object; anything else adds nothing.
  void MergeJson(const AnalyticsProperties& from);

  AnalyticsProperties ToJson() const;
  static AnalyticsProperties ToJson(const Entry& entry);
  // Appends the object as compact JSON; bytes that are not UTF-8 are written
  // as U+FFFD.
  void AppendJson(std::string& out) const;
  static void AppendJson(std::string& out, const Entry& entry);
  static void AppendJsonString(std::string& out, std::string_view text);

 private:
  void CopyFrom(const AnalyticsValues& other);
  Entry& Slot(std::string_view key);

  std::vector<Entry> entries_;  // the first size_ are in use; the rest keep their storage
  size_t size_ = 0;
};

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

  // The kept calls, oldest first. Made from the kept storage when asked; a
  // record read before stays where it is while later calls are added.
  const std::deque<AnalyticsRecord>& records() const;
  void ClearRecords();
  // The event file; resolves the data folder from the current engine when
  // none was given.
  std::filesystem::path filePath() const;

 protected:
  // dataFolder empty: the current engine's persistent data path.
  AnalyticsLog(std::filesystem::path dataFolder, std::string fileName);
  ~AnalyticsLog() = default;

  std::filesystem::path DataFolder() const;
  // Keeps the call and, with writeLine, appends its line (plus the `extra`
  // fields after the record's own) to the file.
  void Keep(std::string_view call, std::string_view name, const AnalyticsValues& properties,
            std::string_view checkId, bool writeLine, const AnalyticsValues* extra = nullptr);

 private:
  struct Span {
    size_t offset;
    size_t size;
  };
  static void DropTornLastLine(const std::filesystem::path& path);
  const std::filesystem::path& FileFor(const std::filesystem::path& folder);
  void DropOldest();
  AnalyticsRecord Decode(const Span& span) const;

  std::filesystem::path dataFolder_;
  std::string fileName_;
  // The file whose end was checked for a torn line.
  std::filesystem::path checkedFile_;
  // The file of the folder last asked about.
  std::filesystem::path cachedFolder_;
  std::filesystem::path cachedFile_;
  bool fileCached_ = false;
  std::string line_;
  // The kept calls, encoded one after the other: bytes_ from bytesBegin_ and
  // spans_ from spansBegin_ are live; the dead fronts are reclaimed now and then.
  std::vector<char> bytes_;
  size_t bytesBegin_ = 0;
  std::vector<Span> spans_;
  size_t spansBegin_ = 0;
  uint64_t dropped_ = 0;  // calls no longer kept
  // The JSON form, brought up to date by records().
  mutable std::deque<AnalyticsRecord> view_;
  mutable uint64_t viewFirst_ = 0;  // number of the call at view_.front()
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
  const std::string& deviceId();
  const std::string& distinctId();

  // Sent with the static super properties, then the dynamic ones, then the
  // event's own (a later source wins on the same key).
  void Track(std::string_view eventName, const AnalyticsValues& properties);
  void Track(std::string_view eventName, const AnalyticsProperties& properties);
  // A first-only event: the service counts it once per check id (the
  // device id when none is given). It is still sent every time; counting is
  // the service's business.
  void TrackFirst(std::string_view eventName, const AnalyticsValues& properties, std::string_view checkId);
  void TrackFirst(std::string_view eventName, const AnalyticsProperties& properties, std::string_view checkId);
  void UserSet(const AnalyticsValues& properties);
  void UserSet(const AnalyticsProperties& properties);
  void UserSetOnce(const AnalyticsValues& properties);
  void UserSetOnce(const AnalyticsProperties& properties);
  // Only numeric values can be added; others are dropped with a warning.
  void UserAdd(const AnalyticsValues& properties);
  void UserAdd(const AnalyticsProperties& properties);
  // Merged into the super properties set before.
  void SetSuperProperties(const AnalyticsValues& properties);
  void SetSuperProperties(const AnalyticsProperties& properties);
  // Replaces the provider (or the values) set before; an empty function
  // removes it.
  void SetDynamicSuperProperties(DynamicSuperProperties provider);
  // Like a provider that always gives these values (copied).
  void SetDynamicSuperValues(const AnalyticsValues& values);
  AnalyticsProperties superProperties() const { return superProperties_.ToJson(); }

 private:
  void LoadIds();
  void SendUser(const char* call, const AnalyticsValues& properties);
  void SendEvent(const char* call, std::string_view eventName, const AnalyticsValues& properties,
                 std::string_view checkId);
  const AnalyticsValues& Identity();
  const AnalyticsValues& FromJson(const AnalyticsProperties& properties);

  std::string accountId_;
  std::string deviceId_;
  std::string distinctId_;
  bool idsLoaded_ = false;
  AnalyticsValues superProperties_;
  DynamicSuperProperties dynamic_;
  AnalyticsValues dynamicValues_;
  bool hasDynamicValues_ = false;
  // Kept storage for building each call.
  AnalyticsValues sent_;
  AnalyticsValues identity_;
  AnalyticsValues fromJson_;
};

enum class ProgressionStatus { Start, Complete, Fail };
enum class AdAction { Clicked, Show };
enum class AdType { RewardedVideo };

const char* ProgressionStatusName(ProgressionStatus status);  // "start", "complete", "fail"
const char* AdActionName(AdAction action);                    // "clicked", "show"
const char* AdTypeName(AdType type);                          // "rewarded_video"

// The second service: design, progression and ad events. Like the real one
// it must be initialised first; earlier events are dropped, the first of
// them with a warning.
class SecondAnalytics : public AnalyticsLog {
 public:
  static constexpr const char* kFileName = "analytics_second.jsonl";

  explicit SecondAnalytics(std::filesystem::path dataFolder = {});

  void Initialize();
  bool initialized() const { return initialized_; }

  // Line: name = the id; properties {"value": v} with a value.
  void AddDesignEvent(std::string_view eventId);
  void AddDesignEvent(std::string_view eventId, float value);
  // Line: name = "<status>:<p1>:<p2>:<p3>"; properties status and the texts
  // as "progression01" to "progression03".
  void AddProgressionEvent(ProgressionStatus status, std::string_view progression01, std::string_view progression02,
                           std::string_view progression03);
  // Line: name = "<action>:<type>:<sdk>:<placement>"; properties "action",
  // "ad_type", "ad_sdk_name", "ad_placement".
  void AddAdEvent(AdAction action, AdType type, std::string_view adSdkName, std::string_view adPlacement);

 private:
  // Warns about the dropped `what` `id` when not initialised.
  bool Ready(const char* what, std::string_view id);
  void Send(const char* call);

  bool initialized_ = false;
  // Whether an event dropped before initialisation was reported.
  bool dropReported_ = false;
  // Kept storage for building each call.
  std::string name_;
  AnalyticsValues values_;
};

}  // namespace engine
