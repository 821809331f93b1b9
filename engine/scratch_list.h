#pragma once
// A list to fill and walk for the length of a call, whose storage is kept
// from call to call: steady-state walks allocate nothing once the list has
// grown. Calls of one kind may nest (a callback starts another walk), so
// each depth of nesting has a list of its own; lists are per thread. Tag
// keeps the lists of unrelated walks apart.
#include <cstddef>
#include <memory>
#include <vector>

namespace engine {

template <class T, class Tag>
class ScratchList {
 public:
  ScratchList() {
    if (depth_ == levels_.size()) levels_.push_back(std::make_unique<std::vector<T>>());
    list_ = levels_[depth_++].get();
    list_->clear();
  }
  ~ScratchList() {
    list_->clear();  // lets go of what the entries hold; keeps the room
    --depth_;
  }
  ScratchList(const ScratchList&) = delete;
  ScratchList& operator=(const ScratchList&) = delete;

  std::vector<T>& operator*() { return *list_; }
  std::vector<T>* operator->() { return list_; }

 private:
  static thread_local inline std::vector<std::unique_ptr<std::vector<T>>> levels_;
  static thread_local inline std::size_t depth_ = 0;
  std::vector<T>* list_;
};

}  // namespace engine
