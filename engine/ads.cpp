/*
 * Turns one call to show an ad into a queue of closures, which Poll runs one at a time in the
 * order they were added. The outcome and the reward are fixed when the ad is shown, the
 * subscribers when an event is delivered.
 */
#include "engine/ads.h"

#include <memory>

namespace engine {

namespace {

// Calls every subscriber over a snapshot, so a handler may subscribe more.
template <class List, class... Args>
void Raise(const List& list, Args&&... args) {
  auto snapshot = list;
  for (auto& f : snapshot)
    if (f) f(args...);
}

}  // namespace

AdsService::AdsService() {
  static uint64_t next = 1;
  serial_ = next++;
}

void AdsService::Init(std::string appKey, std::vector<std::string> adUnits) {
  appKey_ = std::move(appKey);
  adUnits_ = std::move(adUnits);
  initialized_ = true;
}

void AdsService::ShowRewardedVideo(const std::string& placement) {
  shown_.push_back(placement);
  if (!initialized_ || outcome_ == RewardedAdOutcome::ShowFailed) {
    std::string error = initialized_ ? "no ad available" : "the ads service is not initialised";
    // A failed show reports this one event, with no opened or closed around it.
    queue_.push_back([this, error] { Raise(events_.showFailed, error); });
    return;
  }
  std::optional<AdPlacement> reward;
  if (auto it = placements_.find(placement); it != placements_.end()) reward = it->second;
  queue_.push_back([this] { Raise(events_.opened); });
  queue_.push_back([this] { Raise(events_.started); });
  // A rewarded ad takes five polls, one closed early three: opened, started, closed.
  if (outcome_ == RewardedAdOutcome::Rewarded) {
    queue_.push_back([this] { Raise(events_.ended); });
    queue_.push_back([this, reward] { Raise(events_.rewarded, reward ? &*reward : nullptr); });
  }
  queue_.push_back([this] { Raise(events_.closed); });
}

void AdsService::Poll() {
  if (queue_.empty()) return;
  // Taken out of the queue before it runs, so a handler may show another ad and grow the queue.
  auto next = std::move(queue_.front());
  queue_.erase(queue_.begin());
  next();
}

}  // namespace engine
