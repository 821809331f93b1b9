#include "engine/analytics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <system_error>
#include <utility>

#include "engine/durable_file.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace engine {

namespace {

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Outside text may hold bytes that are not UTF-8; they must not cost an event.
std::string Dump(const nlohmann::ordered_json& j) {
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

AnalyticsProperties AsObject(const AnalyticsProperties& properties) {
  return properties.is_object() ? properties : AnalyticsProperties::object();
}

// Later keys win; a key keeps the place where it first appeared.
void MergeInto(AnalyticsProperties& into, const AnalyticsProperties& from) {
  if (!from.is_object()) return;
  for (auto it = from.begin(); it != from.end(); ++it) into[it.key()] = it.value();
}

// 128 random bits as 32 hex digits.
std::string RandomId() {
  std::random_device device;
  std::uniform_int_distribution<uint32_t> word;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 4; ++i) {
    uint32_t w = word(device);
    for (int shift = 28; shift >= 0; shift -= 4) id.push_back(kHex[(w >> shift) & 0xF]);
  }
  return id;
}

bool IsId(const nlohmann::json& j) { return j.is_string() && !j.get_ref<const std::string&>().empty(); }

// One write of the whole line to the end of the file, so a crash or a full
// disk leaves the line whole or not there at all (a short write is cut off
// again). The file is opened per line: events are few, and nothing stays
// open when the data folder goes.
bool AppendLine(const std::filesystem::path& path, const std::string& line) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat st {};
  const bool sized = ::fstat(fd, &st) == 0;
  ssize_t n;
  do {
    n = ::write(fd, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
  const bool whole = n == static_cast<ssize_t>(line.size());
  if (!whole && n > 0 && sized) {
    int ignored = ::ftruncate(fd, st.st_size);
    (void)ignored;
  }
  return ::close(fd) == 0 && whole;
}

}  // namespace

// A line is only ever written whole, but a crash of the machine can still
// leave the end of one missing: that part line is cut off, so the next line
// starts a line of its own.
void AnalyticsLog::DropTornLastLine(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;  // no file yet
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
    ::close(fd);
    return;
  }
  // Back from the end to the last line break.
  off_t end = st.st_size;
  off_t keep = 0;
  char buf[4096];
  bool found = false;
  for (off_t pos = end; pos > 0 && !found;) {
    const off_t from = pos > static_cast<off_t>(sizeof buf) ? pos - static_cast<off_t>(sizeof buf) : 0;
    const ssize_t n = ::pread(fd, buf, static_cast<size_t>(pos - from), from);
    if (n != pos - from) {
      ::close(fd);
      return;  // cannot be read: leave it
    }
    for (ssize_t i = n - 1; i >= 0; --i) {
      if (buf[i] == '\n') {
        keep = from + i + 1;
        found = true;
        break;
      }
    }
    pos = from;
  }
  if (keep == end) {
    ::close(fd);
    return;
  }
  if (::ftruncate(fd, keep) == 0) {
    LogWarning("analytics: " + path.string() + " ended in a torn line of " + std::to_string(end - keep) +
               " bytes; it is dropped");
  } else {
    LogWarning("analytics: " + path.string() + " ends in a torn line that cannot be cut off: " +
               std::strerror(errno));
  }
  ::close(fd);
}

// --- AnalyticsLog ---

AnalyticsLog::AnalyticsLog(std::filesystem::path dataFolder, std::string fileName)
    : dataFolder_(std::move(dataFolder)), fileName_(std::move(fileName)) {}

std::filesystem::path AnalyticsLog::DataFolder() const {
  if (!dataFolder_.empty()) return dataFolder_;
  Engine* e = Engine::Current();
  return e ? e->persistentDataPath() : std::filesystem::path{};
}

std::filesystem::path AnalyticsLog::filePath() const {
  std::filesystem::path folder = DataFolder();
  return folder.empty() ? folder : folder / fileName_;
}

const AnalyticsRecord& AnalyticsLog::Keep(AnalyticsRecord record, bool writeLine,
                                          const nlohmann::ordered_json& extra) {
  record.timeMs = NowMs();
  if (writeLine) {
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["call"] = record.call;
    line["name"] = record.name;
    line["properties"] = record.properties;
    line["time"] = record.timeMs;
    if (!record.checkId.empty()) line["first_check_id"] = record.checkId;
    MergeInto(line, extra);

    std::filesystem::path path = filePath();
    bool written = false;
    if (!path.empty()) {
      if (path != checkedFile_) {
        checkedFile_ = path;
        DropTornLastLine(path);
      }
      written = AppendLine(path, Dump(line) + '\n');
    }
    // One warning until the file works again, not one per event.
    if (!written && !writeFailedReported_) {
      LogWarning("analytics: cannot write " + (path.empty() ? fileName_ : path.string()));
    }
    writeFailedReported_ = !written;
  }
  records_.push_back(std::move(record));
  if (records_.size() > kMaxRecords) records_.pop_front();
  return records_.back();
}

// --- FirstAnalytics ---

FirstAnalytics::FirstAnalytics(std::filesystem::path dataFolder) : AnalyticsLog(std::move(dataFolder), kFileName) {}

void FirstAnalytics::LoadIds() {
  if (idsLoaded_) return;
  idsLoaded_ = true;
  std::filesystem::path folder = DataFolder();
  std::filesystem::path path = folder.empty() ? folder : folder / kIdsFileName;
  if (!path.empty()) {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream text;
      text << in.rdbuf();
      // Read within the limits of any outside text; anything else reads as no ids.
      std::optional<nlohmann::ordered_json> parsed = ParseJsonObject(text.str());
      nlohmann::json ids = parsed ? nlohmann::json(*parsed) : nlohmann::json();
      if (ids.is_object() && IsId(ids.value("device_id", nlohmann::json())) &&
          IsId(ids.value("distinct_id", nlohmann::json()))) {
        deviceId_ = ids["device_id"].get<std::string>();
        distinctId_ = ids["distinct_id"].get<std::string>();
        return;
      }
      LogWarning("analytics: " + path.string() + " is unreadable; making new ids");
    }
  }
  deviceId_ = RandomId();
  distinctId_ = RandomId();
  if (path.empty()) return;
  // Written aside and renamed, so a crash leaves the old file or the new one.
  if (!WriteAtomically(path, nlohmann::json{{"device_id", deviceId_}, {"distinct_id", distinctId_}}.dump() + "\n"))
    LogWarning("analytics: the ids are not kept in " + path.string());
}

std::string FirstAnalytics::GetDeviceId() {
  LoadIds();
  return deviceId_;
}

std::string FirstAnalytics::GetDistinctId() {
  LoadIds();
  return distinctId_;
}

nlohmann::ordered_json FirstAnalytics::Identity() {
  LoadIds();
  nlohmann::ordered_json who = nlohmann::ordered_json::object();
  who["distinct_id"] = distinctId_;
  if (!accountId_.empty()) who["account_id"] = accountId_;
  return who;
}

void FirstAnalytics::Login(const std::string& accountId) {
  if (accountId.empty()) {
    LogWarning("analytics: login with an empty account id ignored");
    return;
  }
  accountId_ = accountId;
  AnalyticsRecord r;
  r.call = "login";
  r.name = accountId;
  Keep(std::move(r), false);
}

void FirstAnalytics::SendEvent(const char* call, const std::string& eventName,
                               const AnalyticsProperties& properties, const std::string& checkId) {
  AnalyticsRecord r;
  r.call = call;
  r.name = eventName;
  r.checkId = checkId;
  r.properties = superProperties_;
  if (dynamic_) MergeInto(r.properties, dynamic_());
  MergeInto(r.properties, properties);
  Keep(std::move(r), true, Identity());
}

void FirstAnalytics::Track(const std::string& eventName, const AnalyticsProperties& properties) {
  SendEvent("track", eventName, properties, "");
}

void FirstAnalytics::TrackFirst(const std::string& eventName, const AnalyticsProperties& properties,
                                const std::string& checkId) {
  // Without a check id the service falls back to the device.
  SendEvent("track_first", eventName, properties, checkId.empty() ? GetDeviceId() : checkId);
}

void FirstAnalytics::SendUser(const char* call, const AnalyticsProperties& properties) {
  AnalyticsRecord r;
  r.call = call;
  r.properties = AsObject(properties);
  Keep(std::move(r), true, Identity());
}

void FirstAnalytics::UserSet(const AnalyticsProperties& properties) { SendUser("user_set", properties); }
void FirstAnalytics::UserSetOnce(const AnalyticsProperties& properties) { SendUser("user_set_once", properties); }

void FirstAnalytics::UserAdd(const AnalyticsProperties& properties) {
  AnalyticsProperties numbers = AnalyticsProperties::object();
  if (properties.is_object()) {
    for (auto it = properties.begin(); it != properties.end(); ++it) {
      if (it.value().is_number()) {
        numbers[it.key()] = it.value();
      } else {
        LogWarning("analytics: user add of \"" + it.key() + "\" dropped: not a number");
      }
    }
  }
  SendUser("user_add", numbers);
}

void FirstAnalytics::SetSuperProperties(const AnalyticsProperties& properties) {
  MergeInto(superProperties_, properties);
  AnalyticsRecord r;
  r.call = "super_properties";
  r.properties = AsObject(properties);
  Keep(std::move(r), false);
}

void FirstAnalytics::SetDynamicSuperProperties(DynamicSuperProperties provider) {
  dynamic_ = std::move(provider);
  AnalyticsRecord r;
  r.call = "dynamic_super_properties";
  Keep(std::move(r), false);
}

// --- SecondAnalytics ---

const char* ProgressionStatusName(ProgressionStatus status) {
  switch (status) {
    case ProgressionStatus::Start: return "start";
    case ProgressionStatus::Complete: return "complete";
    case ProgressionStatus::Fail: return "fail";
  }
  return "complete";
}

const char* AdActionName(AdAction action) {
  switch (action) {
    case AdAction::Clicked: return "clicked";
    case AdAction::Show: return "show";
  }
  return "show";
}

const char* AdTypeName(AdType type) {
  switch (type) {
    case AdType::RewardedVideo: return "rewarded_video";
  }
  return "rewarded_video";
}

SecondAnalytics::SecondAnalytics(std::filesystem::path dataFolder)
    : AnalyticsLog(std::move(dataFolder), kFileName) {}

void SecondAnalytics::Initialize() {
  if (initialized_) return;
  initialized_ = true;
  AnalyticsRecord r;
  r.call = "initialize";
  Keep(std::move(r), false);
}

bool SecondAnalytics::Ready(const std::string& what) {
  if (!initialized_) LogWarning("analytics: second service not initialised; dropped " + what);
  return initialized_;
}

void SecondAnalytics::Send(std::string call, std::string name, AnalyticsProperties properties) {
  AnalyticsRecord r;
  r.call = std::move(call);
  r.name = std::move(name);
  r.properties = std::move(properties);
  Keep(std::move(r), true);
}

void SecondAnalytics::AddDesignEvent(const std::string& eventId) {
  if (!Ready("design event " + eventId)) return;
  Send("design", eventId, AnalyticsProperties::object());
}

void SecondAnalytics::AddDesignEvent(const std::string& eventId, float value) {
  if (!Ready("design event " + eventId)) return;
  AnalyticsProperties p = AnalyticsProperties::object();
  p["value"] = value;
  Send("design", eventId, std::move(p));
}

void SecondAnalytics::AddProgressionEvent(ProgressionStatus status, const std::string& progression01,
                                          const std::string& progression02, const std::string& progression03) {
  std::string name = std::string(ProgressionStatusName(status)) + ":" + progression01 + ":" + progression02 + ":" +
                     progression03;
  if (!Ready("progression event " + name)) return;
  AnalyticsProperties p = AnalyticsProperties::object();
  p["status"] = ProgressionStatusName(status);
  p["progression01"] = progression01;
  p["progression02"] = progression02;
  p["progression03"] = progression03;
  Send("progression", std::move(name), std::move(p));
}

void SecondAnalytics::AddAdEvent(AdAction action, AdType type, const std::string& adSdkName,
                                 const std::string& adPlacement) {
  std::string name =
      std::string(AdActionName(action)) + ":" + AdTypeName(type) + ":" + adSdkName + ":" + adPlacement;
  if (!Ready("ad event " + name)) return;
  AnalyticsProperties p = AnalyticsProperties::object();
  p["action"] = AdActionName(action);
  p["ad_type"] = AdTypeName(type);
  p["ad_sdk_name"] = adSdkName;
  p["ad_placement"] = adPlacement;
  Send("ad", std::move(name), std::move(p));
}

}  // namespace engine
