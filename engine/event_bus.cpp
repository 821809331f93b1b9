#include "engine/event_bus.h"

#include <algorithm>
#include <unordered_map>

#include "engine/log.h"

namespace engine {

namespace {
// Entries marked removed but still in their list, per list; a list is swept
// once they are more than half of it, so that unsubscribing many (a level
// torn down) is linear, not quadratic. The counts only decide when to sweep
// (every reader skips marked entries), so forgetting them is always safe.
std::unordered_map<const void*, size_t>& MarkedCounts() {
  thread_local std::unordered_map<const void*, size_t> counts;
  if (counts.size() > 4096) counts.clear();  // lists that went with their bus
  return counts;
}
}  // namespace

namespace {
thread_local std::vector<std::unique_ptr<detail::HandlerList>> t_snapshots;
thread_local size_t t_snapshotDepth = 0;
}  // namespace

detail::Snapshot::Snapshot(const HandlerList& list) {
  if (t_snapshotDepth == t_snapshots.size()) t_snapshots.push_back(std::make_unique<HandlerList>());
  entries_ = t_snapshots[t_snapshotDepth++].get();
  entries_->assign(list.begin(), list.end());
}

detail::Snapshot::~Snapshot() {
  entries_->clear();  // lets the entries go now, keeping the storage
  --t_snapshotDepth;
}

void detail::BusCore::Remove(std::string_view name, uint64_t id) {
  auto it = byName.find(name);
  if (it == byName.end()) return;
  auto& list = it->second;
  auto& counts = MarkedCounts();
  // Entries are appended with rising ids: the one to go is found by halving.
  auto at = std::lower_bound(list.begin(), list.end(), id, [](auto& e, uint64_t v) { return e->id < v; });
  if (at == list.end() || (*at)->id != id) return;
  if ((*at)->removed) {
    list.erase(at);  // marked by a broadcast that found its owner gone
  } else {
    (*at)->removed = true;
    size_t& marked = counts[&list];
    ++marked;
    while (!list.empty() && list.back()->removed) {
      list.pop_back();
      if (marked > 0) --marked;
    }
    if (marked * 2 > list.size()) {
      list.erase(std::remove_if(list.begin(), list.end(), [](auto& e) { return e->removed; }), list.end());
      marked = 0;
    }
  }
  if (list.empty()) {
    counts.erase(&list);
    byName.erase(it);
  }
}

Subscription& Subscription::operator=(Subscription&& o) noexcept {
  if (this != &o) {
    Unsubscribe();
    core_ = std::move(o.core_);
    name_ = std::move(o.name_);
    id_ = o.id_;
    o.id_ = 0;
  }
  return *this;
}

void Subscription::Unsubscribe() {
  if (id_ == 0) return;
  if (auto core = core_.lock()) core->Remove(name_, id_);
  id_ = 0;
  core_.reset();
}

bool Subscription::active() const {
  if (id_ == 0) return false;
  auto core = core_.lock();
  if (!core) return false;
  auto it = core->byName.find(name_);
  if (it == core->byName.end()) return false;
  for (auto& e : it->second)
    if (e->id == id_) return !e->removed;
  return false;
}

size_t EventBus::HandlerCount(std::string_view name) const {
  auto it = core_->byName.find(name);
  if (it == core_->byName.end()) return 0;
  return static_cast<size_t>(
      std::count_if(it->second.begin(), it->second.end(), [](auto& e) { return !e->removed; }));
}

void EventBus::ReportMismatch(std::string_view name) {
  LogError("event \"" + std::string(name) + "\" broadcast with arguments its handler does not take");
}

}  // namespace engine
