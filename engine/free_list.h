#pragma once
// Free lists of small blocks by size class, per thread: memory that is
// made and let go of many times a frame (routine frames and states, tween
// cores) is taken from here so the steady state does not reach the heap.
// Blocks above kMaxBlock go to the heap as usual. An empty list grows by a
// slab of several blocks, more at each growth, cut from a chunk that all the
// sizes share, so a live count that keeps rising, or a size taken for the
// first time, reaches the heap seldom. The lists only grow; the chunks go back to
// the heap when the thread ends and nothing in them is in use any more. A
// block goes back on the thread that took it.
#include <cstddef>

namespace engine::detail {

inline constexpr std::size_t kMaxBlock = 4096;

void* FreeListAllocate(std::size_t size);
void FreeListRelease(void* p, std::size_t size) noexcept;
// Blocks of this thread taken and not yet released.
std::size_t FreeListOutstanding();

// A standard allocator over the free lists, for allocate_shared.
template <class T>
struct FreeListAllocator {
  using value_type = T;
  FreeListAllocator() = default;
  template <class U>
  FreeListAllocator(const FreeListAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(FreeListAllocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { FreeListRelease(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const FreeListAllocator<U>&) const { return true; }
};

}  // namespace engine::detail
