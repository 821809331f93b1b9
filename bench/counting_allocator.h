#pragma once
// Counts every heap allocation of the program that includes it (once: it
// replaces the global operator new and delete), so a benchmark can check
// that its steady-state frames reach no allocator.
//
// To find where they come from, run the benchmark with BENCH_ALLOC_SITES=N:
// while a benchmark has Tracing on, each allocation's call stack is taken
// (backtrace) and the allocations are grouped by stack; ReportSites prints
// the N busiest sites with their count and stack to stderr, as
// "module(+offset)" lines that `addr2line -Cfipe module offset` turns into
// functions and lines. The tables are fixed arrays: tracing allocates nothing.
#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace bench_alloc {
inline std::atomic<uint64_t> g_allocations{0};

namespace sites {
constexpr int kDepth = 28;   // frames kept per stack, this file's own first
constexpr int kSkip = 0;
constexpr int kSites = 512;  // distinct stacks kept; later ones are counted as "other"
struct Site {
  uint64_t hash = 0;
  uint64_t count = 0;
  uint64_t bytes = 0;
  int depth = 0;
  void* frames[kDepth] = {};
};
inline Site g_sites[kSites];
inline int g_siteCount = 0;
inline uint64_t g_other = 0;
inline bool g_tracing = false;
inline int g_limit = -1;  // sites to report; 0 when the mode is off, -1 before it is read
inline thread_local bool t_inside = false;

inline int Limit() {
  if (g_limit < 0) {
    const char* v = std::getenv("BENCH_ALLOC_SITES");
    g_limit = v ? std::max(0, std::atoi(v)) : 0;
  }
  return g_limit;
}

inline void Record(std::size_t size) {
  if (t_inside) return;
  t_inside = true;
  void* frames[kDepth + kSkip];
  const int n = backtrace(frames, kDepth + kSkip) - kSkip;
  uint64_t h = 1469598103934665603ull;
  for (int i = 0; i < n; ++i) h = (h ^ reinterpret_cast<uintptr_t>(frames[i + kSkip])) * 1099511628211ull;
  int i = 0;
  while (i < g_siteCount && g_sites[i].hash != h) ++i;
  if (i == g_siteCount) {
    if (g_siteCount == kSites) {
      ++g_other;
      t_inside = false;
      return;
    }
    ++g_siteCount;
    g_sites[i].hash = h;
    g_sites[i].count = 0;  // a slot may hold a site of an earlier report
    g_sites[i].bytes = 0;
    g_sites[i].depth = n;
    std::memcpy(g_sites[i].frames, frames + kSkip, sizeof(void*) * n);
  }
  ++g_sites[i].count;
  g_sites[i].bytes += size;
  t_inside = false;
}
}  // namespace sites

// Turns grouping by call site on or off (it is on only with BENCH_ALLOC_SITES set).
inline void Tracing(bool on) {
  if (on && sites::Limit() > 0 && !sites::t_inside) {
    sites::t_inside = true;
    void* warm[1];
    backtrace(warm, 1);  // its first call loads the unwinder, which allocates
    sites::t_inside = false;
  }
  sites::g_tracing = on && sites::Limit() > 0;
}

// Prints the busiest call sites seen while tracing, and forgets them.
inline void ReportSites(const char* title) {
  using namespace sites;
  if (Limit() == 0) return;
  sites::t_inside = true;
  std::sort(g_sites, g_sites + g_siteCount, [](const Site& a, const Site& b) { return a.count > b.count; });
  std::fprintf(stderr, "== %s: %d call sites allocated (%llu allocations past the table)\n", title, g_siteCount,
               static_cast<unsigned long long>(g_other));
  for (int i = 0; i < g_siteCount && i < Limit(); ++i) {
    const Site& s = g_sites[i];
    std::fprintf(stderr, "-- site %d: %llu allocations, %llu bytes\n", i + 1, static_cast<unsigned long long>(s.count),
                 static_cast<unsigned long long>(s.bytes));
    for (int f = 0; f < s.depth; ++f) {
      Dl_info info;
      if (dladdr(s.frames[f], &info) && info.dli_fname) {
        const auto offset = reinterpret_cast<uintptr_t>(s.frames[f]) - reinterpret_cast<uintptr_t>(info.dli_fbase);
        std::fprintf(stderr, "   %s(+0x%llx)\n", info.dli_fname, static_cast<unsigned long long>(offset - 1));
      } else {
        std::fprintf(stderr, "   [%p]\n", s.frames[f]);
      }
    }
  }
  std::fflush(stderr);
  g_siteCount = 0;
  g_other = 0;
  sites::t_inside = false;
}

inline void* CountedAllocate(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (sites::g_tracing) sites::Record(size);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

inline void* CountedAllocateAligned(std::size_t size, std::align_val_t align) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (sites::g_tracing) sites::Record(size);
  const std::size_t a = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}

inline uint64_t Allocations() { return g_allocations.load(std::memory_order_relaxed); }
}  // namespace bench_alloc

void* operator new(std::size_t size) { return bench_alloc::CountedAllocate(size); }
void* operator new[](std::size_t size) { return bench_alloc::CountedAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return bench_alloc::CountedAllocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return bench_alloc::CountedAllocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t align) {
  return bench_alloc::CountedAllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return bench_alloc::CountedAllocateAligned(size, align);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

