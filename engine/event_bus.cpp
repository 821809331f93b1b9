#include "engine/event_bus.h"

#include <algorithm>
#include <unordered_map>

#include "engine/free_list.h"
#include "engine/log.h"

namespace engine {

namespace {
// Entries marked removed but still in their list, per list; a list is swept
// once they are more than half of it, so that unsubscribing many (a level
// torn down) is linear, not quadratic. The counts only decide when to sweep
// (every reader skips marked entries), so forgetting them is always safe.
// A list gains and loses its entry often (each time it empties), so the
// entries live in free-list memory.
using MarkedCountMap = std::unordered_map<const void*, size_t, std::hash<const void*>, std::equal_to<const void*>,
                                          detail::FreeListAllocator<std::pair<const void* const, size_t>>>;
MarkedCountMap& MarkedCounts() {
  thread_local MarkedCountMap counts;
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

namespace {
// Where id stands in a list of rising ids (the first entry not below it).
// Ids are handed out one by one, so a list is mostly an even spread: the
// search starts where id would stand in one and widens from there, reading
// a few entries (each behind a pointer) instead of halving over the list.
size_t FindId(const detail::HandlerList& list, uint64_t id) {
  const size_t n = list.size();
  if (n == 0 || list[0]->id >= id) return 0;
  const uint64_t first = list[0]->id, last = list[n - 1]->id;
  if (last < id) return n;
  // first < id <= last, so last > first.
  size_t lo = 1, hi = n - 1;  // the answer is in [lo, hi]
  const size_t guess = std::clamp<size_t>(
      static_cast<size_t>(static_cast<double>(id - first) / static_cast<double>(last - first) * static_cast<double>(n - 1)),
      lo, hi);
  // Widen from the guess by doubling steps until id is bracketed.
  if (list[guess]->id < id) {
    size_t step = 1;
    lo = guess + 1;
    while (lo + step - 1 < hi && list[lo + step - 1]->id < id) {
      lo += step;
      step *= 2;
    }
    hi = std::min(hi, lo + step - 1);
  } else {
    size_t step = 1;
    hi = guess;
    while (hi >= lo + step && list[hi - step]->id >= id) {
      hi -= step;
      step *= 2;
    }
    lo = std::max(lo, hi >= step ? hi - step + 1 : lo);
  }
  auto at = std::lower_bound(list.begin() + static_cast<std::ptrdiff_t>(lo),
                             list.begin() + static_cast<std::ptrdiff_t>(hi), id,
                             [](auto& e, uint64_t v) { return e->id < v; });
  return static_cast<size_t>(at - list.begin());
}
}  // namespace

void detail::BusCore::Remove(std::string_view name, uint64_t id) {
  auto it = byName.find(name);
  if (it == byName.end()) return;
  auto& list = it->second;
  auto& counts = MarkedCounts();
  auto at = list.begin() + static_cast<std::ptrdiff_t>(FindId(list, id));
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
  if (auto core = core_.lock()) {
    if (!core->ending)
      core->Remove(name_, id_);
    else
      core->ended.push_back(id_);
  }
  id_ = 0;
  core_.reset();
}

bool detail::BusCore::Ended(uint64_t id) {
  // Ids come in teardown order; a broadcast while ending (rare) puts the
  // ones noted since the last into order before looking.
  if (endedSorted < ended.size()) {
    const auto mid = ended.begin() + static_cast<std::ptrdiff_t>(endedSorted);
    std::sort(mid, ended.end());
    std::inplace_merge(ended.begin(), mid, ended.end());
    endedSorted = ended.size();
  }
  return std::binary_search(ended.begin(), ended.end(), id);
}

void EventBus::Clear() {
  // Each entry shares its block with its counts, and holds its handler's
  // block and its owner's life record: all scattered, so each is asked for
  // some entries ahead of its freeing. Lists and entries go in the order
  // the map's own clearing took.
  constexpr size_t kEntryAhead = 8, kPartsAhead = 4;
  constexpr size_t kCounts = 2 * sizeof(void*);
  for (auto& [name, list] : core_->byName) {
    const size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
      if (i + kEntryAhead < n) {
        const char* entry = reinterpret_cast<const char*>(list[i + kEntryAhead].get());
        __builtin_prefetch(entry - kCounts);
        __builtin_prefetch(entry + sizeof(detail::BusEntry) - 1);
      }
      if (i + kPartsAhead < n) {
        const detail::BusEntry& e = *list[i + kPartsAhead];
        const char* handler = static_cast<const char*>(e.handler.get());
        __builtin_prefetch(handler - kCounts);
        __builtin_prefetch(handler + 48);
        if (e.ownerLife) __builtin_prefetch(e.ownerLife.get());
      }
      list[i].reset();
    }
  }
  core_->byName.clear();
  core_->ended.clear();
  core_->ended.shrink_to_fit();
  core_->endedSorted = 0;
  core_->ending = false;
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
      std::count_if(it->second.begin(), it->second.end(), [this](auto& e) { return !core_->Silenced(*e); }));
}

void EventBus::ReportMismatch(std::string_view name) {
  LogError("event \"" + std::string(name) + "\" broadcast with arguments its handler does not take");
}

}  // namespace engine
