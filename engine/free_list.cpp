#include "engine/free_list.h"

#include <new>

namespace engine::detail {

namespace {

constexpr std::size_t kGranule = 16;
constexpr std::size_t kClasses = kMaxBlock / kGranule;

struct Block {
  Block* next;
};

// Set once the thread's lists are gone: what is freed later (by objects
// destroyed after them) goes straight back to the heap.
thread_local bool t_listsGone = false;

struct Lists {
  Block* heads[kClasses] = {};
  ~Lists() {
    t_listsGone = true;
    for (Block*& head : heads)
      while (head) {
        Block* b = head;
        head = b->next;
        ::operator delete(b);
      }
  }
};

Lists& ThreadLists() {
  thread_local Lists lists;
  return lists;
}

std::size_t ClassOf(std::size_t size) { return (size + kGranule - 1) / kGranule - 1; }

}  // namespace

void* FreeListAllocate(std::size_t size) {
  if (size == 0) size = 1;
  if (size > kMaxBlock || t_listsGone) return ::operator new(size);
  const std::size_t c = ClassOf(size);
  Block*& head = ThreadLists().heads[c];
  if (Block* b = head) {
    head = b->next;
    return b;
  }
  return ::operator new((c + 1) * kGranule);
}

void FreeListRelease(void* p, std::size_t size) noexcept {
  if (!p) return;
  if (size == 0) size = 1;
  if (size > kMaxBlock || t_listsGone) {
    ::operator delete(p);
    return;
  }
  Block*& head = ThreadLists().heads[ClassOf(size)];
  auto* b = static_cast<Block*>(p);
  b->next = head;
  head = b;
}

}  // namespace engine::detail
