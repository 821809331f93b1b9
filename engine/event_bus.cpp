#include "engine/event_bus.h"

#include <algorithm>

#include "engine/log.h"

namespace engine {

void detail::BusCore::Remove(const std::string& name, uint64_t id) {
  auto it = byName.find(name);
  if (it == byName.end()) return;
  auto& list = it->second;
  for (auto& e : list)
    if (e->id == id) e->removed = true;
  list.erase(std::remove_if(list.begin(), list.end(), [id](auto& e) { return e->id == id; }), list.end());
  if (list.empty()) byName.erase(it);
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
  auto it = core_->byName.find(std::string(name));
  return it == core_->byName.end() ? 0 : it->second.size();
}

void EventBus::ReportMismatch(std::string_view name) {
  LogError("event \"" + std::string(name) + "\" broadcast with arguments its handler does not take");
}

}  // namespace engine
