#include "engine/free_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace engine::detail {
namespace {

// Blocks of one size, taken past several growths, are distinct, whole and
// writable; released and taken again they come back, and the count of
// blocks in use follows.
TEST(FreeListTest, BlocksStayApartAcrossGrowthsAndComeBack) {
  for (std::size_t size : {1u, 16u, 24u, 200u, 4096u}) {
    SCOPED_TRACE(size);
    const std::size_t before = FreeListOutstanding();
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 300; ++i) {
      auto* p = static_cast<unsigned char*>(FreeListAllocate(size));
      std::memset(p, i & 0xff, size);
      blocks.push_back(p);
    }
    EXPECT_EQ(FreeListOutstanding(), before + blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i)
      ASSERT_TRUE(std::all_of(blocks[i], blocks[i] + size, [i](unsigned char b) { return b == (i & 0xff); }));
    const std::set<unsigned char*> taken(blocks.begin(), blocks.end());
    for (unsigned char* p : blocks) FreeListRelease(p, size);
    EXPECT_EQ(FreeListOutstanding(), before);
    std::vector<unsigned char*> again;
    for (std::size_t i = 0; i < blocks.size(); ++i) again.push_back(static_cast<unsigned char*>(FreeListAllocate(size)));
    for (unsigned char* p : again) EXPECT_TRUE(taken.count(p));
    for (unsigned char* p : again) FreeListRelease(p, size);
  }
}

// Takes and releases mixed while a slab is still being carved: a block is
// never handed out twice while in use, released blocks are taken before
// fresh ones, and no block overlaps another in use (each keeps its fill).
TEST(FreeListTest, MixedTakesAndReleasesNeverShareABlock) {
  for (std::size_t size : {8u, 48u, 1000u, 4096u}) {
    SCOPED_TRACE(size);
    std::vector<unsigned char*> live;
    unsigned state = 12345;
    for (int step = 0; step < 4000; ++step) {
      state = state * 1103515245u + 12345u;
      const bool take = live.empty() || (state >> 16) % 3 != 0;
      if (take) {
        auto* p = static_cast<unsigned char*>(FreeListAllocate(size));
        ASSERT_EQ(std::find(live.begin(), live.end(), p), live.end()) << "step " << step;
        std::memset(p, static_cast<int>(live.size() & 0xff), size);
        live.push_back(p);
      } else {
        const std::size_t at = (state >> 8) % live.size();
        unsigned char* p = live[at];
        live[at] = live.back();
        live.pop_back();
        if (at < live.size()) std::memset(live[at], static_cast<int>(at & 0xff), size);
        FreeListRelease(p, size);
        // The block just released is the next one taken.
        auto* again = static_cast<unsigned char*>(FreeListAllocate(size));
        EXPECT_EQ(again, p);
        FreeListRelease(again, size);
      }
    }
    for (std::size_t i = 0; i < live.size(); ++i)
      ASSERT_TRUE(std::all_of(live[i], live[i] + size, [i](unsigned char b) { return b == (i & 0xff); })) << i;
    for (unsigned char* p : live) FreeListRelease(p, size);
  }
}

// A block released after the thread's lists were torn down (by an object
// that outlives them) still lands in live memory: the slabs go only after
// it (the sanitizer build catches the opposite).
TEST(FreeListTest, BlocksReleasedAfterTheThreadsListsAreSafe) {
  struct Holder {
    void* p = nullptr;
    ~Holder() {
      if (!p) return;
      std::memset(p, 0x5a, 48);
      FreeListRelease(p, 48);
    }
  };
  std::size_t left = 1;
  std::thread t([&left] {
    thread_local Holder holder;  // made before the lists' guard: torn down after it
    holder.p = FreeListAllocate(48);
    void* other = FreeListAllocate(48);
    FreeListRelease(other, 48);
    left = FreeListOutstanding();
  });
  t.join();
  EXPECT_EQ(left, 1u);
}

// Blocks of many sizes taken in turn, past several of the chunks their slabs
// are cut from (and past a slab bigger than what is left of a chunk), never
// overlap, keep what was written into them, and come back once released.
TEST(FreeListTest, SizesSharingChunksStayApart) {
  const std::vector<std::size_t> sizes = {16, 4096, 48, 1000, 24, 2048, 320, 4000};
  bool whole = true, apart = true, back = true;
  std::thread t([&] {
    struct Taken {
      unsigned char* p;
      std::size_t size;
      unsigned char fill;
    };
    std::vector<Taken> taken;
    std::size_t bytes = 0;
    for (unsigned i = 0; bytes < 12u * 1024 * 1024; ++i) {
      const std::size_t size = sizes[i % sizes.size()];
      auto* p = static_cast<unsigned char*>(FreeListAllocate(size));
      const auto fill = static_cast<unsigned char>(i * 37 + 1);
      std::memset(p, fill, size);
      taken.push_back({p, size, fill});
      bytes += size;
    }
    for (const Taken& b : taken) whole = whole && std::all_of(b.p, b.p + b.size, [&b](unsigned char v) { return v == b.fill; });
    std::vector<Taken> byAddress = taken;
    std::sort(byAddress.begin(), byAddress.end(), [](const Taken& a, const Taken& b) { return a.p < b.p; });
    for (std::size_t i = 1; i < byAddress.size(); ++i)
      apart = apart && byAddress[i - 1].p + byAddress[i - 1].size <= byAddress[i].p;
    const std::size_t outstanding = FreeListOutstanding();
    for (std::size_t i = 0; i < taken.size(); i += 3) FreeListRelease(taken[i].p, taken[i].size);
    for (std::size_t i = taken.size(); i-- > 0;)
      if (i % 3 == 0) back = back && FreeListAllocate(taken[i].size) == taken[i].p;
    back = back && FreeListOutstanding() == outstanding;
    for (const Taken& b : taken) FreeListRelease(b.p, b.size);
  });
  t.join();
  EXPECT_TRUE(whole);
  EXPECT_TRUE(apart);
  EXPECT_TRUE(back);
}

}  // namespace
}  // namespace engine::detail
