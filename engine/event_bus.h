#pragma once
// The global event bus: events keyed by name, with zero, one or two typed
// arguments. Handlers run synchronously, in the order they subscribed.
// A subscription is a token: destroying it (or the object that owns it)
// unsubscribes. Unsubscribing while an event is dispatched is safe: a
// removed handler is never called again, not even later in that dispatch.
// A handler subscribed with an owner object never runs once that object is
// destroyed.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/inline_function.h"
#include "engine/object.h"

namespace engine {

class EventBus;

namespace detail {
struct BusEntry {
  uint64_t id;
  std::type_index signature;
  std::shared_ptr<void> handler;  // InlineFunction<void(Args...)>
  LifeHold ownerLife;
  bool removed = false;
};
// Event names are looked up by view, without making a string of them.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using HandlerList = std::vector<std::shared_ptr<BusEntry>>;
struct BusCore {
  std::unordered_map<std::string, HandlerList, NameHash, std::equal_to<>> byName;
  uint64_t nextId = 1;
  // Set while the bus's owner tears everything down: its lists are then
  // dropped whole right after, so an unsubscribe only notes its id here and
  // reaches none of the entries (which lie far apart in memory).
  bool ending = false;
  std::vector<uint64_t> ended;
  size_t endedSorted = 0;  // ended[0, endedSorted) is in order
  void Remove(std::string_view name, uint64_t id);
  // Whether the entry of id was unsubscribed while ending.
  bool Ended(uint64_t id);
  bool Silenced(const BusEntry& e) { return e.removed || (ending && Ended(e.id)); }
};
// The copy of a handler list a broadcast walks (handlers may subscribe or
// unsubscribe meanwhile). Broadcasts nest, so each depth keeps its own list
// and its storage: once the lists have grown, broadcasting allocates nothing.
class Snapshot {
 public:
  explicit Snapshot(const HandlerList& list);
  ~Snapshot();
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;
  const HandlerList& entries() const { return *entries_; }

 private:
  HandlerList* entries_;
};
}  // namespace detail

class Subscription {
 public:
  Subscription() = default;
  Subscription(Subscription&& o) noexcept { *this = std::move(o); }
  Subscription& operator=(Subscription&& o) noexcept;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { Unsubscribe(); }

  void Unsubscribe();
  bool active() const;
  // Copies of a component made from a template do not share subscriptions.
  void CloneFrom(const Subscription&, const class CloneContext&) {}

 private:
  friend class EventBus;
  std::weak_ptr<detail::BusCore> core_;
  std::string name_;
  uint64_t id_ = 0;
};

class EventBus {
 public:
  EventBus() : core_(std::make_shared<detail::BusCore>()) {}

  template <class... Args>
  [[nodiscard]] Subscription Subscribe(std::string_view name, std::type_identity_t<std::function<void(Args...)>> handler,
                                       const Object* owner = nullptr) {
    return Add<Args...>(name, Handler<Args...>(std::move(handler)), owner);
  }

  // Subscribes a member function of a component, owned by it. The call is
  // kept in place in the entry, so subscribing reaches no heap.
  template <class... Args, class T>
  [[nodiscard]] Subscription Subscribe(std::string_view name, T* owner, void (T::*method)(Args...)) {
    Handler<Args...> handler([owner, method](Args... a) { (owner->*method)(std::forward<Args>(a)...); });
    return Add<Args...>(name, std::move(handler), owner);
  }

  template <class... Args>
  void Broadcast(std::string_view name, Args... args) {
    static_assert(sizeof...(Args) <= 2, "events carry at most two arguments");
    auto it = core_->byName.find(name);
    if (it == core_->byName.end()) return;
    const detail::Snapshot snapshot(it->second);
    const std::type_index sig(typeid(Signature<std::decay_t<Args>...>));
    for (auto& e : snapshot.entries()) {
      if (core_->Silenced(*e)) continue;
      if (e->ownerLife && !e->ownerLife->alive) {
        e->removed = true;
        core_->Remove(name, e->id);
        continue;
      }
      if (e->signature != sig) {
        ReportMismatch(name);
        continue;
      }
      (*static_cast<Handler<std::decay_t<Args>...>*>(e->handler.get()))(args...);
    }
  }

  size_t HandlerCount(std::string_view name) const;
  // Everything is about to go: unsubscribing from here on only notes the
  // entry's id (no handler it names runs again), and Clear drops the lists.
  void BeginEnd() { core_->ending = true; }
  void Clear();

 private:
  template <class... Args>
  struct Signature {};
  template <class... Args>
  using Handler = InlineFunction<void(Args...)>;
  template <class... Args>
  Subscription Add(std::string_view name, Handler<Args...> handler, const Object* owner) {
    static_assert(sizeof...(Args) <= 2, "events carry at most two arguments");
    // The entry and its handler live in free-list memory: components that
    // subscribe as they wake (pooled copies) reuse the blocks of those gone.
    using H = Handler<Args...>;
    auto entry = std::allocate_shared<detail::BusEntry>(
        detail::FreeListAllocator<detail::BusEntry>(),
        detail::BusEntry{core_->nextId++, std::type_index(typeid(Signature<Args...>)),
                         std::allocate_shared<H>(detail::FreeListAllocator<H>(), std::move(handler)),
                         owner ? owner->life() : nullptr});
    auto at = core_->byName.find(name);
    if (at == core_->byName.end()) at = core_->byName.emplace(std::string(name), detail::HandlerList()).first;
    at->second.push_back(entry);
    Subscription s;
    s.core_ = core_;
    s.name_ = std::string(name);
    s.id_ = entry->id;
    return s;
  }
  static void ReportMismatch(std::string_view name);
  std::shared_ptr<detail::BusCore> core_;
};

}  // namespace engine
