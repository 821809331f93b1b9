#pragma once
// Stand-ins for the outside services without a local counterpart: the
// rewarded-video advertising service and the attribution service. They take
// the same calls and deliver the same events as the real ones, always on the
// main thread: an ad shown now reports its events from the next Poll (the
// engine polls once a frame, in its input phase), one event per poll, in the
// order the real service sends them.
//
// What the shown ad does is set by the test or the player's setting
// (RewardedAdOutcome): watched to the end (rewarded), failing to show, or
// closed early before the reward.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// The reward of an ad placement.
struct AdPlacement {
  std::string name;        // "DefaultRewardedVideo"
  std::string rewardName;  // e.g. "Revive"
  int rewardAmount = 0;
};

enum class RewardedAdOutcome { Rewarded, ShowFailed, ClosedEarly };

class AdsService {
 public:
  AdsService();
  // Unique per service object in the process, so that a caller can tell a
  // new service from an old one at the same address.
  uint64_t serial() const { return serial_; }

  // Every subscriber of an event is called, in the order of subscription.
  struct Events {
    std::vector<std::function<void()>> opened, closed, started, ended;
    std::vector<std::function<void(const AdPlacement&)>> clicked;
    std::vector<std::function<void(bool available)>> availabilityChanged;
    // The placement is absent when the service sends none.
    std::vector<std::function<void(const AdPlacement*)>> rewarded;
    std::vector<std::function<void(const std::string& error)>> showFailed;
  };

  void Init(std::string appKey, std::vector<std::string> adUnits);
  bool initialized() const { return initialized_; }
  const std::string& appKey() const { return appKey_; }
  const std::vector<std::string>& adUnits() const { return adUnits_; }
  // The integration check of development builds; records that it ran.
  void ValidateIntegration() { integrationChecked_ = true; }
  bool integrationChecked() const { return integrationChecked_; }

  // Placements the stand-in knows; an unknown one rewards without a placement.
  void SetPlacement(AdPlacement placement) { placements_[placement.name] = std::move(placement); }
  void SetOutcome(RewardedAdOutcome outcome) { outcome_ = outcome; }
  RewardedAdOutcome outcome() const { return outcome_; }

  Events& events() { return events_; }
  // Queues the events of one ad. Without Init the show fails.
  void ShowRewardedVideo(const std::string& placement);
  const std::vector<std::string>& shown() const { return shown_; }

  void OnApplicationPause(bool paused) { pauseStates_.push_back(paused); }
  const std::vector<bool>& pauseStates() const { return pauseStates_; }

  // Delivers the next queued event, if any.
  void Poll();
  bool idle() const { return queue_.empty(); }

 private:
  std::string appKey_;
  std::vector<std::string> adUnits_;
  bool initialized_ = false;
  bool integrationChecked_ = false;
  RewardedAdOutcome outcome_ = RewardedAdOutcome::Rewarded;
  std::map<std::string, AdPlacement> placements_;
  Events events_;
  std::vector<std::function<void()>> queue_;
  std::vector<std::string> shown_;
  std::vector<bool> pauseStates_;
  uint64_t serial_;
};

class AttributionService {
 public:
  void Init(std::string devKey) {
    devKey_ = std::move(devKey);
    initialized_ = true;
  }
  void Start() { started_ = initialized_; }
  bool initialized() const { return initialized_; }
  bool started() const { return started_; }
  const std::string& devKey() const { return devKey_; }

 private:
  std::string devKey_;
  bool initialized_ = false;
  bool started_ = false;
};

}  // namespace engine
