#pragma once
// Free lists of small blocks by size class, per thread: memory that is
// made and let go of many times a frame (routine frames and states, tween
// cores) is taken from here so the steady state does not reach the heap.
// Blocks above kMaxBlock go to the heap as usual. The lists only grow; the
// blocks go back to the heap when the thread ends.
#include <cstddef>

namespace engine::detail {

inline constexpr std::size_t kMaxBlock = 4096;

void* FreeListAllocate(std::size_t size);
void FreeListRelease(void* p, std::size_t size) noexcept;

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
