#pragma once
// A multicast callback: a list of handlers called in the order they were
// added. A call runs over the list as it was when the call began, so a
// handler may add or remove handlers (itself included) while it runs: one
// added meanwhile first runs on the next call, one removed meanwhile still
// runs in this call if it had not run yet.
//
// Every handler added gets an id that removes it again; a handler may also
// carry a key (the object it belongs to), so the most recent handler of one
// key can be removed without keeping its id.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace game {

template <class... Args>
class Multicast {
 public:
  using Handler = std::function<void(Args...)>;

  // Adds a handler at the end; returns its id.
  uint64_t Add(Handler handler, const void* key = nullptr) {
    uint64_t id = nextId_++;
    Entry entry{id, key, std::move(handler)};
    if (Unshared()) {
      list_->push_back(std::move(entry));
      return id;
    }
    auto next = Copy();
    next->push_back(std::move(entry));
    list_ = std::move(next);
    return id;
  }
  // Removes the handler with that id; false when it is not in the list.
  bool Remove(uint64_t id) {
    return RemoveWhere([id](const Entry& e) { return e.id == id; });
  }
  // Removes the most recently added handler with that key; false when none
  // has it.
  bool RemoveLast(const void* key) {
    return RemoveWhere([key](const Entry& e) { return e.key == key; });
  }
  void Clear() { list_.reset(); }

  // Whether any handler is set.
  bool IsSet() const { return list_ && !list_->empty(); }
  explicit operator bool() const { return IsSet(); }
  size_t size() const { return list_ ? list_->size() : 0; }
  // How many handlers carry that key.
  size_t Count(const void* key) const {
    size_t n = 0;
    if (list_)
      for (auto& e : *list_) n += e.key == key;
    return n;
  }

  // Calls every handler, in order, over the list as it is now.
  void Invoke(Args... args) const {
    std::shared_ptr<const std::vector<Entry>> snapshot = list_;
    if (!snapshot) return;
    for (auto& e : *snapshot) e.fn(args...);
  }
  void operator()(Args... args) const { Invoke(args...); }

 private:
  struct Entry {
    uint64_t id;
    const void* key;
    Handler fn;
  };

  // The list is never changed while a call walks it: a change then makes a
  // new one, so the call keeps the list it began with. With no call holding
  // it, it is changed in place, keeping its storage: adding and removing
  // handlers on a list nobody is calling reaches the heap only to grow it.
  bool Unshared() const { return list_ && list_.use_count() == 1; }
  std::shared_ptr<std::vector<Entry>> Copy() const {
    return list_ ? std::make_shared<std::vector<Entry>>(*list_) : std::make_shared<std::vector<Entry>>();
  }
  template <class Pred>
  bool RemoveWhere(Pred pred) {
    if (!list_) return false;
    for (size_t i = list_->size(); i-- > 0;) {
      if (!pred((*list_)[i])) continue;
      if (Unshared()) {
        list_->erase(list_->begin() + static_cast<std::ptrdiff_t>(i));
        return true;
      }
      auto next = Copy();
      next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
      if (next->empty())
        list_.reset();
      else
        list_ = std::move(next);
      return true;
    }
    return false;
  }

  std::shared_ptr<std::vector<Entry>> list_;
  uint64_t nextId_ = 1;
};

}  // namespace game
