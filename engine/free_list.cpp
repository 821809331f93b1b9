#include "engine/free_list.h"

#include <new>

namespace engine::detail {

namespace {

constexpr std::size_t kGranule = 16;
constexpr std::size_t kClasses = kMaxBlock / kGranule;
// An empty class grows by a slab carved into blocks: its first slab holds
// kFirstBlocks, each later one twice as many as the one before, up to
// kSlabBytes (or one block, for blocks that big). A slab is carved as its
// blocks are first taken, so the part not yet used is never touched: a big
// slab costs the memory its blocks use, not its size.
// The slabs of all classes are cut in turn from one run of memory, the
// thread's current chunk, which comes from the heap; each chunk is twice as
// big as the one before (from kFirstChunk up to kMostChunk, or one slab if
// that is bigger). So a class that grows, or one taken for the first time,
// reaches the heap only when the chunk is used up: a live peak reached slowly
// over a level (pools filling, more tweens at once, a first screen shake)
// does not reach it once per class and doubling, but a few times in all.
constexpr std::size_t kFirstBlocks = 8;
constexpr std::size_t kSlabBytes = 1024 * 1024;
constexpr std::size_t kFirstChunk = 1024 * 1024;
constexpr std::size_t kMostChunk = 64 * 1024 * 1024;

struct Block {
  Block* next;
};

// The chunks of a thread, chained through a header at the front of each.
struct alignas(std::max_align_t) Chunk {
  Chunk* next;
};

// Plain data with nothing to run at thread exit, so it stays usable while
// the thread's other objects are torn down, in whatever order that happens.
struct Lists {
  Block* heads[kClasses];
  // The part of the class's newest slab not carved yet: [fresh, freshEnd).
  char* fresh[kClasses];
  char* freshEnd[kClasses];
  std::size_t nextBlocks[kClasses];  // blocks the class's next slab holds; 0: kFirstBlocks
  // The part of the current chunk no slab holds yet: [spare, spareEnd).
  char* spare;
  char* spareEnd;
  std::size_t nextChunk;  // bytes of the next chunk; 0: kFirstChunk
  Chunk* chunks;
  // Blocks handed out and not yet back. Once the thread is ending the slabs
  // go as soon as this reaches zero: blocks still in use then (an object
  // that outlives the thread's guard) keep their memory until they are
  // released.
  std::size_t outstanding;
  bool ending;
  bool guarded;
};
thread_local Lists t_lists{};

void FreeSlabs(Lists& l) {
  while (Chunk* k = l.chunks) {
    l.chunks = k->next;
    ::operator delete(k);
  }
  l.spare = l.spareEnd = nullptr;
  l.nextChunk = 0;
  for (std::size_t c = 0; c < kClasses; ++c) {
    l.heads[c] = nullptr;
    l.fresh[c] = l.freshEnd[c] = nullptr;
    l.nextBlocks[c] = 0;
  }
}

// Runs when the thread ends: frees the slabs once nothing in them is in use.
struct Guard {
  ~Guard() {
    t_lists.ending = true;
    if (t_lists.outstanding == 0) FreeSlabs(t_lists);
  }
};

std::size_t ClassOf(std::size_t size) { return (size + kGranule - 1) / kGranule - 1; }

// Called with the class's list and its fresh part both empty.
void* Grow(Lists& l, std::size_t c) {
  if (!l.guarded) {
    l.guarded = true;
    thread_local Guard guard;
  }
  const std::size_t blockBytes = (c + 1) * kGranule;
  const std::size_t most = blockBytes >= kSlabBytes ? 1 : kSlabBytes / blockBytes;
  std::size_t count = l.nextBlocks[c] ? l.nextBlocks[c] : kFirstBlocks;
  if (count > most) count = most;
  l.nextBlocks[c] = count * 2;
  const std::size_t slabBytes = count * blockBytes;
  if (static_cast<std::size_t>(l.spareEnd - l.spare) < slabBytes) {
    // What is left of the current chunk stays unused: it was never touched.
    std::size_t chunkBytes = l.nextChunk ? l.nextChunk : kFirstChunk;
    l.nextChunk = chunkBytes < kMostChunk ? chunkBytes * 2 : kMostChunk;
    if (chunkBytes < slabBytes) chunkBytes = slabBytes;
    auto* chunk = static_cast<Chunk*>(::operator new(sizeof(Chunk) + chunkBytes));
    chunk->next = l.chunks;
    l.chunks = chunk;
    l.spare = reinterpret_cast<char*>(chunk + 1);
    l.spareEnd = l.spare + chunkBytes;
  }
  char* slab = l.spare;
  l.spare += slabBytes;
  // The first block is handed out; the rest are carved in address order as
  // they are taken.
  l.fresh[c] = slab + blockBytes;
  l.freshEnd[c] = slab + slabBytes;
  return slab;
}

}  // namespace

void* FreeListAllocate(std::size_t size) {
  if (size == 0) size = 1;
  if (size > kMaxBlock) return ::operator new(size);
  Lists& l = t_lists;
  const std::size_t c = ClassOf(size);
  ++l.outstanding;
  if (Block* b = l.heads[c]) {
    l.heads[c] = b->next;
    return b;
  }
  if (l.fresh[c] != l.freshEnd[c]) {
    char* p = l.fresh[c];
    l.fresh[c] = p + (c + 1) * kGranule;
    return p;
  }
  return Grow(l, c);
}

void FreeListRelease(void* p, std::size_t size) noexcept {
  if (!p) return;
  if (size == 0) size = 1;
  if (size > kMaxBlock) {
    ::operator delete(p);
    return;
  }
  Lists& l = t_lists;
  Block*& head = l.heads[ClassOf(size)];
  auto* b = static_cast<Block*>(p);
  b->next = head;
  head = b;
  if (--l.outstanding == 0 && l.ending) FreeSlabs(l);
}

std::size_t FreeListOutstanding() { return t_lists.outstanding; }

}  // namespace engine::detail
