#include "engine/physics2d.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <climits>
#include <cstddef>
#include <cstring>
#include <cmath>
#include <new>

#include "engine/collider2d.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/physics2d_shapes.h"
#include "engine/scratch_list.h"

namespace engine {

using namespace physics2d_detail;

// --- Layer masks in data ---

void ReadLayerMask(LayerMask& mask, const nlohmann::json& j, FieldReadContext& ctx) {
  auto byName = [&](const std::string& name) {
    Engine* engine = Engine::Current();
    if (!engine) ctx.Fail("layer \"" + name + "\" named without an engine to look it up in");
    int layer = engine->physics().NameToLayer(name);
    if (layer < 0) ctx.Fail("no layer is named \"" + name + "\"");
    return LayerMask::Layer(layer);
  };
  if (j.is_number_integer()) {
    int64_t v = j.is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(j.get<uint64_t>(), UINT64_MAX >> 1))
                                       : j.get<int64_t>();
    if (v < INT32_MIN || v > static_cast<int64_t>(UINT32_MAX)) ctx.Fail("layer mask out of range: " + j.dump());
    mask = LayerMask(static_cast<uint32_t>(v));
    return;
  }
  if (j.is_string()) {
    mask = byName(j.get<std::string>());
    return;
  }
  if (j.is_array()) {
    LayerMask m;
    for (size_t i = 0; i < j.size(); ++i) {
      FieldReadContext::Scope at(ctx, "[" + std::to_string(i) + "]");
      const auto& e = j[i];
      if (e.is_string()) {
        m = m | byName(e.get<std::string>());
      } else if (e.is_number_integer() && e.get<int64_t>() >= 0 && e.get<int64_t>() < Physics2D::kLayerCount) {
        m = m | LayerMask::Layer(static_cast<int>(e.get<int64_t>()));
      } else {
        ctx.Fail("expected a layer name or a layer number from 0 to 31, got " + e.dump());
      }
    }
    mask = m;
    return;
  }
  ctx.Fail("expected a layer mask (a number, a layer name or an array of them), got " + JsonKind(j));
}

namespace {

constexpr int kMaxGridCoord = 1 << 28;
// A collider spanning more cells than this is kept in a list of its own and
// tested against everything.
constexpr long kMaxCellsPerProxy = 1024;
// Cells a collider remembers, so leaving them needs no look-up.
constexpr int kRememberedCells = 4;
// The pair search's groups of a cell's members: one per layer, and one for
// a layer number out of range (which meets nothing).
constexpr size_t kLayerGroups = 33;
const std::string kNoName;

// Everything the step and the queries read of a collider, kept small and
// side by side (by slot). Circles live here whole; other shapes keep their
// pieces in the Proxy.
struct Hot {
  b2AABB box{};
  b2Vec2 center{0, 0};  // circles
  float radius = 0;
  uint32_t layerBit = 0;  // 0 for a layer number out of range
  uint32_t meets = 0;     // layers it can be in contact with
  Collider2D* collider = nullptr;  // null: a free slot
  const GameObject* object = nullptr;
  uint64_t serial = 0;  // the collider's instance id: creation order
  uint32_t stamp = 0;   // last query that looked at it
  int contacts = 0;
  uint8_t steps = 0;    // the collider's own steps
  uint8_t objectSteps = 0;  // its object's, as the last sync found them
  bool trigger = false;
  bool placed = false;  // in the broad phase: its shape is usable
  bool circle = false;
};

// What only boxes and polygons need.
struct Proxy {
  WorldShape shape;
  std::vector<Vector2> outline;  // the polygon outline the pieces were made from
  std::vector<std::vector<Vector2>> pieces;
  bool piecesMade = false;
};

// What a slot was last placed from: the transforms from its object up to
// the root with their change counts, and the collider's own values. A slot
// whose record still holds is where it was and is passed over by the step.
struct Seen {
  static constexpr int kLinks = 4;  // deeper chains are placed every time
  const Transform* links[kLinks] = {};
  uint32_t changes[kLinks] = {};
  int depth = 0;  // 0: nothing known, place afresh
  int layer = 0;
  uint32_t offset[2] = {};
  uint32_t size[2] = {};  // a circle's radius, a box's size (as bits)
  float z = 0;            // the object's depth
  bool finite = false;    // every value of its plane was a finite number
};

uint32_t BitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// A pair of slots a < b as one sortable key.
uint64_t PairKey(int a, int b) { return (static_cast<uint64_t>(a) << 32) | static_cast<uint32_t>(b); }
int KeyA(uint64_t key) { return static_cast<int>(key >> 32); }
int KeyB(uint64_t key) { return static_cast<int>(key & 0xFFFFFFFFu); }

struct Contact {
  uint64_t key;         // PairKey(a, b)
  int a, b;             // slots, a < b
  uint8_t entered = 0;  // sides told of the Enter: 1 = a, 2 = b
  bool dead = false;
};

struct Ended {
  Ref<Collider2D> a, b;
  uint8_t sides;
};

// A contact that ended in the step's merge, by slot: turned into an Ended
// record only when some object of the step's ended contacts takes the exit.
struct EndedSlots {
  int a, b;
  uint8_t sides;
};

// Sorts pair keys whose slots are below 2^bits. The two slots are packed
// side by side into 2 * bits bits (which keeps the order), then stable
// counting sorts run on digits of at most 13 bits, lowest first, with the
// counts of every digit taken in one pass (two passes for up to 8192
// colliders); the last pass unpacks the keys again.
void SortKeys(std::vector<uint64_t>& keys, std::vector<uint64_t>& scratch, std::vector<uint32_t>& count, int bits) {
  if (keys.size() < 64) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  scratch.resize(keys.size());
  const int total = 2 * bits;
  const int digits = (total + 12) / 13;
  const int width = (total + digits - 1) / digits;
  const uint64_t mask = (uint64_t{1} << width) - 1;
  const size_t buckets = size_t{1} << width;
  count.assign(buckets * static_cast<size_t>(digits), 0u);
  for (uint64_t& k : keys) {
    k = (static_cast<uint64_t>(KeyA(k)) << bits) | static_cast<uint32_t>(KeyB(k));
    for (int d = 0; d < digits; ++d) ++count[static_cast<size_t>(d) * buckets + ((k >> (width * d)) & mask)];
  }
  for (int d = 0; d < digits; ++d) {
    uint32_t* c = count.data() + static_cast<size_t>(d) * buckets;
    uint32_t sum = 0;
    for (size_t i = 0; i < buckets; ++i) {
      const uint32_t n = c[i];
      c[i] = sum;
      sum += n;
    }
  }
  const uint64_t low = (uint64_t{1} << bits) - 1;
  for (int d = 0; d < digits; ++d) {
    uint32_t* c = count.data() + static_cast<size_t>(d) * buckets;
    const int shift = width * d;
    if (d + 1 < digits) {
      for (uint64_t k : keys) scratch[c[(k >> shift) & mask]++] = k;
    } else {
      for (uint64_t k : keys)
        scratch[c[(k >> shift) & mask]++] = PairKey(static_cast<int>(k >> bits), static_cast<int>(k & low));
    }
    keys.swap(scratch);
  }
}

b2AABB PointBox(b2Vec2 p) {
  b2AABB box;
  box.lowerBound = box.upperBound = p;
  return box;
}

// Cell numbers by cell key: open addressing with linear probing. Keys are
// only ever removed all at once (Rebuild), so no tombstones are needed.
class CellIndex {
 public:
  size_t size() const { return size_; }
  int Find(uint64_t key) const {
    if (slots_.empty()) return -1;
    for (size_t i = Hash(key) & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.value < 0) return -1;
      if (s.key == key) return s.value;
    }
  }
  // The value under key, inserting `value` when absent; added tells which.
  int FindOrAdd(uint64_t key, int value, bool& added) {
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    for (size_t i = Hash(key) & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.value < 0) {
        s = {key, value};
        ++size_;
        added = true;
        return value;
      }
      if (s.key == key) {
        added = false;
        return s.value;
      }
    }
  }
  void Clear() {
    slots_.clear();
    size_ = 0;
    mask_ = 0;
  }
  // Keeps only the entries `keep` says yes to.
  // The old entries go to storage kept from the last rebuild, so a rebuild
  // of an index that did not grow reaches no heap.
  template <class K>
  void Rebuild(K&& keep) {
    old_.swap(slots_);
    size_ = 0;
    slots_.assign(old_.size(), Slot{});
    for (const Slot& s : old_)
      if (s.value >= 0 && keep(s.value)) Put(s);
  }

 private:
  struct Slot {
    uint64_t key = 0;
    int value = -1;  // -1: empty
  };
  static size_t Hash(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    return static_cast<size_t>(k);
  }
  void Put(const Slot& s) {
    for (size_t i = Hash(s.key) & mask_;; i = (i + 1) & mask_)
      if (slots_[i].value < 0) {
        slots_[i] = s;
        ++size_;
        return;
      }
  }
  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(std::max<size_t>(64, old.size() * 2), Slot{});
    mask_ = slots_.size() - 1;
    size_ = 0;
    for (const Slot& s : old)
      if (s.value >= 0) Put(s);
  }
  std::vector<Slot> slots_;
  std::vector<Slot> old_;  // the entries before the last rebuild
  size_t size_ = 0;
  size_t mask_ = 0;
};

// Four lanes of the compilers' vector extensions: SSE or NEON as the
// machine has them, plain code otherwise.
using V4f = float __attribute__((vector_size(16)));
using V4i = int32_t __attribute__((vector_size(16)));
V4f Splat(float v) { return V4f{v, v, v, v}; }
V4i SplatI(int32_t v) { return V4i{v, v, v, v}; }
V4f LoadF(const float* p) {
  V4f v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
V4i LoadI(const int32_t* p) {
  V4i v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
static_assert(sizeof(b2AABB) == sizeof(V4f), "a box is its four bounds side by side");

// A uniform grid of square cells, kept as a hash of the occupied ones.
class Grid {
 public:
  void SetCellSize(float size) {
    cell_ = size;
    inv_ = 1.0f / size;
  }
  float cellSize() const { return cell_; }

  // The cell numbers along their axes of the four values {lower x, lower
  // y, upper x, upper y}: floor(v / size), kept in range.
  V4i Coords(const b2AABB& box) const {
    V4f f;
    std::memcpy(&f, &box, sizeof f);
    f = f * Splat(inv_);
    const V4f lo = Splat(-kMaxGridCoord), hi = Splat(kMaxGridCoord);
    f = f > lo ? f : lo;  // NaN too
    f = f < hi ? f : hi;
    const V4i i = __builtin_convertvector(f, V4i);
    // Conversion rounds toward zero: one down where that went up.
    return i + (__builtin_convertvector(i, V4f) > f);  // true is -1
  }

  // Puts a slot where its box is (placed: it was in the grid before), on
  // the layer of `layerBit`.
  void Place(int slot, const b2AABB& box, bool placed, uint32_t layerBit) {
    if (static_cast<size_t>(slot) >= where_.size()) where_.resize(static_cast<size_t>(slot) + 1);
    Where& w = where_[static_cast<size_t>(slot)];
    const V4i c = Coords(box);
    const int x0 = c[0], y0 = c[1], x1 = c[2], y1 = c[3];
    if (placed && !w.oversize && x0 == w.x0 && y0 == w.y0 && x1 == w.x1 && y1 == w.y1) {
      // The same cells (so not oversize now either): at most the layer changed.
      if (layerBit != w.layerBit) Relayer(slot, layerBit);
      return;
    }
    Replace(slot, x0, y0, x1, y1, placed, layerBit);
  }

  // Place for a slot that changes cells, or joins: kept out of line, so that
  // the common case above stays small.
  __attribute__((noinline)) void Replace(int slot, int x0, int y0, int x1, int y1, bool placed, uint32_t layerBit) {
    Where& w = where_[static_cast<size_t>(slot)];
    long count = (static_cast<long>(x1) - x0 + 1) * (static_cast<long>(y1) - y0 + 1);
    bool oversize = count > kMaxCellsPerProxy;
    if (placed && oversize && w.oversize) {
      w.layerBit = layerBit;  // its queries read the slot's own record
      return;
    }
    if (placed && !oversize && !w.oversize && w.count > 0 && count <= kRememberedCells) {
      if (layerBit != w.layerBit) Relayer(slot, layerBit);
      Move(slot, x0, y0, x1, y1);
      return;
    }
    if (placed) Unplace(slot);
    w.oversize = oversize;
    w.layerBit = layerBit;
    w.x0 = x0, w.y0 = y0, w.x1 = x1, w.y1 = y1;
    if (oversize) {
      oversize_.push_back(slot);
      return;
    }
    w.count = count <= kRememberedCells ? 0 : -1;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        int id = CellAt(x, y);
        Join(id, slot, layerBit);
        if (w.count >= 0) w.cells[w.count++] = id;
      }
  }

  // A placed slot's layer changed while it stays in its cells.
  void Relayer(int slot, uint32_t layerBit) {
    Where& w = where_[static_cast<size_t>(slot)];
    w.layerBit = layerBit;
    if (w.oversize) return;
    auto mark = [&](int id) {
      Cell& cell = cells_[static_cast<size_t>(id)];
      uint32_t layers = 0;
      for (Member& m : cell.members) {
        if (m.slot == slot) m.layerBit = layerBit;
        layers |= m.layerBit;
      }
      cell.layers = layers;
    };
    if (w.count >= 0) {
      for (int i = 0; i < w.count; ++i) mark(w.cells[i]);
      return;
    }
    for (int y = w.y0; y <= w.y1; ++y)
      for (int x = w.x0; x <= w.x1; ++x) {
        int id = Lookup(x, y);
        if (id >= 0) mark(id);
      }
  }

  // From one small range of cells to another: only the cells that differ
  // are left or entered.
  void Move(int slot, int x0, int y0, int x1, int y1) {
    Where& w = where_[static_cast<size_t>(slot)];
    int kept[kRememberedCells];
    int n = 0;
    const int oldWidth = w.x1 - w.x0 + 1;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        if (x >= w.x0 && x <= w.x1 && y >= w.y0 && y <= w.y1) {
          kept[n++] = w.cells[(y - w.y0) * oldWidth + (x - w.x0)];
        } else {
          int id = CellAt(x, y);
          Join(id, slot, w.layerBit);
          kept[n++] = id;
        }
      }
    for (int y = w.y0; y <= w.y1; ++y)
      for (int x = w.x0; x <= w.x1; ++x)
        if (x < x0 || x > x1 || y < y0 || y > y1) Leave(w.cells[(y - w.y0) * oldWidth + (x - w.x0)], slot);
    w.x0 = x0, w.y0 = y0, w.x1 = x1, w.y1 = y1;
    w.count = n;
    std::copy(kept, kept + n, w.cells);
  }

  void Unplace(int slot) {
    Where& w = where_[static_cast<size_t>(slot)];
    if (w.oversize) {
      oversize_.erase(std::find(oversize_.begin(), oversize_.end(), slot));
      return;
    }
    if (w.count >= 0) {
      for (int i = 0; i < w.count; ++i) Leave(w.cells[i], slot);
      return;
    }
    for (int y = w.y0; y <= w.y1; ++y)
      for (int x = w.x0; x <= w.x1; ++x) {
        int id = Lookup(x, y);
        if (id >= 0) Leave(id, slot);
      }
  }

  void Clear() {
    index_.Clear();
    cells_.clear();
    spares_.Clear();
    freeCells_.clear();
    oversize_.clear();
    where_.clear();
    emptyCells_ = 0;
    SetWindow(0, 0, -1, -1);
  }

  // Every pair of placed slots that may be in contact (at least one
  // trigger, layers that meet, not on one object) and whose boxes overlap,
  // once: touching circles go to `touching`, other shapes to `f` for the
  // shape test.
  // layerMeets: the layers each layer meets, as every placed slot's record
  // has them (the step syncs every slot first).
  template <class T, class F>
  void ForEachPair(const std::vector<Hot>& hot, const uint32_t* layerMeets, T&& touching, F&& f) {
    // A cell's entries side by side, one array per value, grouped by layer
    // (in their order within each group), each group followed by a lane's
    // worth of room that meets nothing: four pairs are tested at a time, and
    // only groups whose layers meet are tested against each other, so a
    // crowd of one layer that does not meet itself (bullets) costs a pass
    // per member of the layers it meets, not a pass per pair of its own.
    constexpr size_t kGroups = kLayerGroups;  // layers 0..31, and none
    size_t most = 0;
    for (const Cell& cell : cells_) most = std::max(most, cell.members.size());
    const size_t room = most + 4 * kGroups;
    if (lx_.size() < room) {
      for (auto* v : {&lx_, &ly_, &ux_, &uy_}) v->resize(room);
      for (auto* v : {&bit_, &trig_, &cx_, &cy_, &slot_}) v->resize(room);
      group_.resize(most);
    }
    float *lx = lx_.data(), *ly = ly_.data(), *ux = ux_.data(), *uy = uy_.data();
    int32_t *bit = bit_.data(), *trig = trig_.data();
    int32_t *cx = cx_.data(), *cy = cy_.data(), *slots = slot_.data();
    uint8_t* group = group_.data();
    for (const Cell& cell : cells_) {
      const size_t n = cell.members.size();
      if (n < 2) continue;
      const Member* mem = cell.members.data();
      // Members by layer group: counted from the cell's own record of their
      // layers, then laid out. A cell none of whose layers meet one another
      // (a crowd of bullets alone) is passed over without reading a slot.
      const uint32_t layers = cell.layers;
      uint32_t meeting = 0;
      for (uint32_t rest = layers; rest; rest &= rest - 1) {
        const int g = __builtin_ctz(rest);
        if (layerMeets[g] & layers) meeting |= 1u << g;
      }
      if (!meeting) continue;
      uint32_t count[kGroups] = {};
      uint64_t present = 0;
      for (size_t i = 0; i < n; ++i) {
        const uint32_t b = mem[i].layerBit;
        const uint32_t g = b ? static_cast<uint32_t>(__builtin_ctz(b)) : kGroups - 1;
        group[i] = static_cast<uint8_t>(g);
        ++count[g];
        present |= uint64_t{1} << g;
      }
      uint32_t start[kGroups], end[kGroups];
      uint32_t at = 0;
      for (uint64_t rest = present; rest; rest &= rest - 1) {
        const int g = __builtin_ctzll(rest);
        start[g] = end[g] = at;
        at += count[g];
        // The lanes past the group's end meet nothing.
        bit[at] = bit[at + 1] = bit[at + 2] = 0;
        at += 3;
      }
      for (size_t i = 0; i < n; ++i) {
        // Members of layers that meet nothing here are never read.
        if (!((uint64_t{meeting} >> group[i]) & 1)) continue;
        const int sl = mem[i].slot;
        const Hot& h = hot[static_cast<size_t>(sl)];
        assert(h.layerBit == mem[i].layerBit && h.meets == (h.layerBit ? layerMeets[group[i]] : 0));
        const Where& w = where_[static_cast<size_t>(sl)];
        const uint32_t p = end[group[i]]++;
        lx[p] = h.box.lowerBound.x, ly[p] = h.box.lowerBound.y;
        ux[p] = h.box.upperBound.x, uy[p] = h.box.upperBound.y;
        bit[p] = static_cast<int32_t>(h.layerBit);
        trig[p] = h.trigger ? -1 : 0;
        cx[p] = w.x0, cy[p] = w.y0;
        slots[p] = sl;
      }
      const V4i cellX = SplatI(cell.x), cellY = SplatI(cell.y);
      for (uint32_t ga = meeting; ga; ga &= ga - 1) {
        const int a = __builtin_ctz(ga);
        // The groups from a on that a meets (each pair of groups once).
        for (uint32_t gb = layerMeets[a] & meeting & ~((1u << a) - 1); gb; gb &= gb - 1) {
          const int b = __builtin_ctz(gb);
          if (!(layerMeets[b] & (1u << a))) continue;
          for (uint32_t i = start[a]; i < end[a]; ++i) {
            const uint32_t from = a == b ? i + 1 : start[b];
            if (from >= end[b]) continue;
            const V4f alx = Splat(lx[i]), aly = Splat(ly[i]), aux = Splat(ux[i]), auy = Splat(uy[i]);
            const V4i atrig = SplatI(trig[i]);
            const V4i ax = SplatI(cx[i]), ay = SplatI(cy[i]);
            const int sa = slots[i];
            const Hot& ha = hot[static_cast<size_t>(sa)];
            for (uint32_t j = from; j < end[b]; j += 4) {
              V4i m = (alx <= LoadF(&ux[j])) & (LoadF(&lx[j]) <= aux) & (aly <= LoadF(&uy[j])) & (LoadF(&ly[j]) <= auy);
              // Every member of the two groups meets the other group's layer
              // (the groups were chosen so): only the lanes past the group's
              // end, whose layer is none, drop out here.
              m &= ((atrig | LoadI(&trig[j])) != 0) & (LoadI(&bit[j]) != 0);
              if (!(m[0] | m[1] | m[2] | m[3])) continue;
              // Report the pair only in the cell holding the low corner of
              // the boxes' overlap (the later of their first cells): each
              // pair once, without a set.
              const V4i bx = LoadI(&cx[j]), by = LoadI(&cy[j]);
              m &= ((ax > bx ? ax : bx) == cellX) & ((ay > by ? ay : by) == cellY);
              if (!(m[0] | m[1] | m[2] | m[3])) continue;
              for (size_t k = 0; k < 4; ++k) {
                if (!m[k]) continue;
                const int sb = slots[j + k];
                const Hot& hb = hot[static_cast<size_t>(sb)];
                if (ha.object == hb.object) continue;
                if (ha.circle && hb.circle) {
                  float dx = ha.center.x - hb.center.x, dy = ha.center.y - hb.center.y, r = ha.radius + hb.radius;
                  if (dx * dx + dy * dy <= r * r) touching(sa, sb);
                  continue;
                }
                f(sa, sb);
              }
            }
          }
        }
      }
    }
    for (size_t i = 0; i < oversize_.size(); ++i) {
      const int o = oversize_[i];
      for (size_t s = 0; s < hot.size(); ++s) {
        const Hot& h = hot[s];
        if (!h.placed || static_cast<int>(s) == o) continue;
        auto done = oversize_.begin() + static_cast<long>(i);
        if (std::find(oversize_.begin(), done, static_cast<int>(s)) != done) continue;  // met from that side
        if (BoxesOverlap(hot[static_cast<size_t>(o)].box, h.box)) f(o, static_cast<int>(s));
      }
    }
  }

  // Every placed slot on the mask's layers whose cells meet the box, once
  // per stamp.
  template <class F>
  void Query(const b2AABB& box, uint32_t mask, std::vector<Hot>& hot, uint32_t stamp, F&& f) const {
    auto visit = [&](int slot) {
      Hot& h = hot[static_cast<size_t>(slot)];
      if (h.stamp == stamp) return;
      h.stamp = stamp;
      f(slot);
    };
    auto visitCell = [&](const Cell& cell) { ForMembers(cell, mask, visit); };
    for (int o : oversize_)
      if (hot[static_cast<size_t>(o)].layerBit & mask) visit(o);
    const V4i c = Coords(box);
    const int x0 = c[0], y0 = c[1], x1 = c[2], y1 = c[3];
    if ((static_cast<long>(x1) - x0 + 1) * (static_cast<long>(y1) - y0 + 1) > static_cast<long>(index_.size())) {
      for (const Cell& cell : cells_)
        if (cell.x >= x0 && cell.x <= x1 && cell.y >= y0 && cell.y <= y1) visitCell(cell);
      return;
    }
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        int id = Lookup(x, y);
        if (id >= 0) visitCell(cells_[static_cast<size_t>(id)]);
      }
  }

  // Walks the cells along p1 -> p2 in order, from the fraction `from` on;
  // f(slot) returns the fraction of the best hit so far, and the walk stops
  // once the next cell starts beyond it.
  // Only slots on the mask's layers are visited.
  template <class F>
  void RayCast(b2Vec2 p1, b2Vec2 p2, float from, uint32_t mask, std::vector<Hot>& hot, uint32_t stamp, F&& f) const {
    float best = 1;
    auto visit = [&](int slot) {
      Hot& h = hot[static_cast<size_t>(slot)];
      if (h.stamp == stamp) return;
      h.stamp = stamp;
      best = std::min(best, f(slot));
    };
    auto visitCell = [&](int id) { ForMembers(cells_[static_cast<size_t>(id)], mask, visit); };
    for (int o : oversize_)
      if (hot[static_cast<size_t>(o)].layerBit & mask) visit(o);
    const float dx = p2.x - p1.x, dy = p2.y - p1.y;
    b2AABB ends;  // not a box: the cells of the start and of the end
    ends.lowerBound.Set(p1.x + dx * from, p1.y + dy * from);
    ends.upperBound = p2;
    const V4i c = Coords(ends);
    int ix = c[0], iy = c[1];
    const int ex = c[2], ey = c[3];
    if (ix == ex && iy == ey) {
      // Within one cell: nothing to walk, and a cell holds each slot once,
      // so no stamps are needed.
      const int id = Lookup(ix, iy);
      if (id >= 0) ForMembers(cells_[static_cast<size_t>(id)], mask, [&](int slot) { f(slot); });
      return;
    }
    const int sx = dx > 0 ? 1 : (dx < 0 ? -1 : 0), sy = dy > 0 ? 1 : (dy < 0 ? -1 : 0);
    const float inf = mathf::Infinity;
    const float tdx = sx ? cell_ / std::fabs(dx) : inf, tdy = sy ? cell_ / std::fabs(dy) : inf;
    float tx = sx > 0 ? ((static_cast<float>(ix) + 1) * cell_ - p1.x) / dx
                      : (sx < 0 ? (static_cast<float>(ix) * cell_ - p1.x) / dx : inf);
    float ty = sy > 0 ? ((static_cast<float>(iy) + 1) * cell_ - p1.y) / dy
                      : (sy < 0 ? (static_cast<float>(iy) * cell_ - p1.y) / dy : inf);
    long steps = std::labs(static_cast<long>(ex) - ix) + std::labs(static_cast<long>(ey) - iy) + 1;
    for (long k = 0; k < steps; ++k) {
      int id = Lookup(ix, iy);
      if (id >= 0) visitCell(id);
      if (ix == ex && iy == ey) break;
      bool stepX = iy == ey || (ix != ex && tx < ty);
      float next = stepX ? tx : ty;
      if (next > best) break;
      if (stepX) {
        ix += sx;
        tx += tdx;
      } else {
        iy += sy;
        ty += tdy;
      }
    }
  }

 private:
  // A slot in a cell, with its layer so that queries pass over what their
  // mask rejects without reading the slot's record.
  struct Member {
    int slot;
    uint32_t layerBit;
  };
  static constexpr uint32_t kInlineMembers = 6;
  // Member arrays by size (twice the members a cell holds inside itself,
  // four times, ...), cut from blocks that are kept until the grid is
  // cleared. A cell that outgrows its room takes a spare one and a cell that
  // empties gives its array back, so things streaming into fresh cells reuse
  // the room of the cells they left. A new block is as large as all the
  // blocks before it, so a crowd that keeps swelling slowly reaches the heap
  // ever more rarely. A spare array holds the link to the next spare of its
  // size, so keeping it takes no memory of its own.
  class SpareArrays {
   public:
    SpareArrays() = default;
    SpareArrays(const SpareArrays&) = delete;
    SpareArrays& operator=(const SpareArrays&) = delete;
    ~SpareArrays() { Clear(); }
    // An array of `capacity` members (a power of two times the inline
    // count, at least twice it).
    Member* Take(uint32_t capacity) {
      const size_t k = Class(capacity);
      if (k >= kClasses) return static_cast<Member*>(::operator new(capacity * sizeof(Member)));
      if (Spare* spare = first_[k]) {
        first_[k] = spare->next;
        spare->~Spare();
        return reinterpret_cast<Member*>(spare);
      }
      return reinterpret_cast<Member*>(Cut(capacity * sizeof(Member)));
    }
    void Give(Member* p, uint32_t capacity) {
      const size_t k = Class(capacity);
      if (k >= kClasses) {
        ::operator delete(p);
        return;
      }
      first_[k] = new (p) Spare{first_[k]};
    }
    // Whether arrays of this size live in the blocks; the others are the
    // holder's own, freed with it.
    static bool InBlocks(uint32_t capacity) { return Class(capacity) < kClasses; }
    // Frees every block: the arrays in them, spare or not, are gone.
    void Clear() {
      while (blocks_) {
        Block* next = blocks_->next;
        blocks_->~Block();
        ::operator delete(blocks_);
        blocks_ = next;
      }
      std::fill(std::begin(first_), std::end(first_), nullptr);
      room_ = end_ = nullptr;
      total_ = 0;
    }

   private:
    struct Spare {
      Spare* next;
    };
    // A block's head; its arrays follow.
    struct Block {
      Block* next;
    };
    static constexpr size_t kHead = alignof(std::max_align_t);
    static_assert(sizeof(Block) <= kHead && (2 * kInlineMembers * sizeof(Member)) % kHead == 0);
    static_assert(sizeof(Spare) <= 2 * kInlineMembers * sizeof(Member) && alignof(Spare) <= alignof(std::max_align_t));
    static constexpr size_t kClasses = 20;
    static size_t Class(uint32_t capacity) {
      return static_cast<size_t>(std::countr_zero(capacity / kInlineMembers)) - 1;
    }
    // Fresh room for one array, from the last block or a new one.
    char* Cut(size_t bytes) {
      if (static_cast<size_t>(end_ - room_) < bytes) {
        const size_t size = std::max({kFirstBlock, total_, bytes});
        char* raw = static_cast<char*>(::operator new(kHead + size));
        blocks_ = new (raw) Block{blocks_};
        room_ = raw + kHead;
        end_ = room_ + size;
        total_ += size;
      }
      char* p = room_;
      room_ += bytes;
      return p;
    }
    static constexpr size_t kFirstBlock = 16384;
    Spare* first_[kClasses] = {};
    char* room_ = nullptr;  // the last block's unused part
    char* end_ = nullptr;
    size_t total_ = 0;  // bytes in blocks
    Block* blocks_ = nullptr;
  };
  // A cell's members, side by side: the first few inside the cell itself,
  // so a sparse cell is read in one go without a second allocation.
  class MemberList {
   public:
    MemberList() = default;
    MemberList(MemberList&& o) noexcept { Take(o); }
    MemberList& operator=(MemberList&& o) noexcept {
      if (this != &o) {
        Free();
        Take(o);
      }
      return *this;
    }
    MemberList(const MemberList&) = delete;
    MemberList& operator=(const MemberList&) = delete;
    ~MemberList() { Free(); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Member* data() { return heap_ ? heap_ : inline_; }
    const Member* data() const { return heap_ ? heap_ : inline_; }
    Member* begin() { return data(); }
    Member* end() { return data() + size_; }
    const Member* begin() const { return data(); }
    const Member* end() const { return data() + size_; }
    Member& back() { return data()[size_ - 1]; }
    void pop_back() { --size_; }
    void push_back(Member m, SpareArrays& spares) {
      if (size_ == capacity_) Grow(spares);
      data()[size_++] = m;
    }
    // An empty list's array goes back to the spares; it holds its members
    // inside itself again.
    void GiveBack(SpareArrays& spares) {
      if (!heap_ || size_ != 0) return;
      spares.Give(heap_, capacity_);
      heap_ = nullptr;
      capacity_ = kInline;
    }

   private:
    static constexpr uint32_t kInline = kInlineMembers;
    void Grow(SpareArrays& spares) {
      const uint32_t capacity = capacity_ * 2;
      Member* bigger = spares.Take(capacity);
      std::copy(data(), data() + size_, bigger);
      if (heap_) spares.Give(heap_, capacity_);
      heap_ = bigger;
      capacity_ = capacity;
    }
    // An array in the spares' blocks goes with them.
    void Free() {
      if (heap_ && !SpareArrays::InBlocks(capacity_)) ::operator delete(heap_);
      heap_ = nullptr;
      size_ = 0;
      capacity_ = kInline;
    }
    void Take(MemberList& o) {
      size_ = o.size_;
      capacity_ = o.capacity_;
      heap_ = o.heap_;
      if (!heap_) std::copy(o.inline_, o.inline_ + o.size_, inline_);
      o.heap_ = nullptr;
      o.size_ = 0;
      o.capacity_ = kInline;
    }
    Member* heap_ = nullptr;  // null: the members are inline
    uint32_t size_ = 0, capacity_ = kInline;
    Member inline_[kInline];
  };
  struct Cell {
    int x = 0, y = 0;
    bool known = false;  // in the index (empty or not)
    uint32_t layers = 0;  // every member's layer
    MemberList members;
  };
  // Where a slot is in the grid.
  struct Where {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    int count = 0;  // remembered cells; -1: too many, look them up
    int cells[kRememberedCells] = {};
    uint32_t layerBit = 0;  // as its cells' members have it
    bool oversize = false;
  };
  // g(slot) for the cell's members on the mask's layers, in order. The
  // layers are sifted first in batches without a branch per member: in a
  // cell where the layers mix they are as likely as not to pass.
  template <class G>
  static void ForMembers(const Cell& cell, uint32_t mask, G&& g) {
    if (!(cell.layers & mask)) return;
    const Member* m = cell.members.data();
    const size_t n = cell.members.size();
    constexpr size_t kBatch = 32;
    int pass[kBatch];
    for (size_t i = 0; i < n; i += kBatch) {
      const size_t end = std::min(n, i + kBatch);
      size_t k = 0, j = i;
      // Four at a time, and a run of four that the mask rejects as a whole
      // (members of a crowd the query does not ask for) costs one test.
      for (; j + 4 <= end; j += 4) {
        const Member* r = m + j;
        if (!((r[0].layerBit | r[1].layerBit | r[2].layerBit | r[3].layerBit) & mask)) continue;
        for (int q = 0; q < 4; ++q) {
          pass[k] = r[q].slot;
          k += (r[q].layerBit & mask) != 0;
        }
      }
      for (; j < end; ++j) {
        pass[k] = m[j].slot;
        k += (m[j].layerBit & mask) != 0;
      }
      for (size_t q = 0; q < k; ++q) g(pass[q]);
    }
  }
  void Join(int id, int slot, uint32_t layerBit) {
    Cell& cell = cells_[static_cast<size_t>(id)];
    cell.members.push_back({slot, layerBit}, spares_);
    cell.layers |= layerBit;
  }
  static uint64_t Key(int x, int y) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
  }
  int CellAt(int x, int y) {
    const int next = freeCells_.empty() ? static_cast<int>(cells_.size()) : freeCells_.back();
    bool added = false;
    const int id = index_.FindOrAdd(Key(x, y), next, added);
    if (added) {
      if (!freeCells_.empty())
        freeCells_.pop_back();
      else
        cells_.emplace_back();
      Cell& cell = cells_[static_cast<size_t>(id)];
      cell.x = x;
      cell.y = y;
      cell.known = true;
      NoteInWindow(x, y, id);
    } else if (cells_[static_cast<size_t>(id)].members.empty() && emptyCells_ > 0) {
      --emptyCells_;
    }
    return id;
  }
  void Leave(int id, int slot) {
    Cell& cell = cells_[static_cast<size_t>(id)];
    // One pass finds the slot and the layers of the others.
    Member* members = cell.members.data();
    const size_t n = cell.members.size();
    size_t at = n;
    uint32_t layers = 0;
    for (size_t i = 0; i < n; ++i) {
      if (members[i].slot == slot)
        at = i;
      else
        layers |= members[i].layerBit;
    }
    if (at < n) {
      members[at] = cell.members.back();
      cell.members.pop_back();
    }
    cell.layers = layers;
    if (!cell.members.empty()) return;
    cell.members.GiveBack(spares_);
    // Emptied cells stay known while things keep flying through them; they
    // are let go in bulk once they outnumber the others.
    if (++emptyCells_ > 256 && emptyCells_ * 2 > index_.size()) ForgetEmptyCells();
  }
  void ForgetEmptyCells() {
    index_.Rebuild([this](int id) { return !cells_[static_cast<size_t>(id)].members.empty(); });
    for (size_t id = 0; id < cells_.size(); ++id) {
      Cell& cell = cells_[id];
      if (!cell.members.empty() || !cell.known) continue;
      cell.known = false;
      freeCells_.push_back(static_cast<int>(id));
    }
    emptyCells_ = 0;
    // The window shrinks to what is still known.
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    for (const Cell& cell : cells_) {
      if (!cell.known) continue;
      if (x1 < x0) {
        x0 = x1 = cell.x;
        y0 = y1 = cell.y;
      }
      x0 = std::min(x0, cell.x), x1 = std::max(x1, cell.x);
      y0 = std::min(y0, cell.y), y1 = std::max(y1, cell.y);
    }
    if (x1 >= x0 && Area(x0 - kWindowSlack, y0 - kWindowSlack, x1 + kWindowSlack, y1 + kWindowSlack) <= kMaxWindow)
      SetWindow(x0 - kWindowSlack, y0 - kWindowSlack, x1 + kWindowSlack, y1 + kWindowSlack);
    else
      SetWindow(wx0_, wy0_, wx0_ + ww_ - 1, wy0_ + wh_ - 1);
  }

  // The cell at (x, y), or -1: from the window when it covers the place,
  // else from the hash (or at once, when every known cell is inside).
  int Lookup(int x, int y) const {
    const unsigned ux = static_cast<unsigned>(x - wx0_), uy = static_cast<unsigned>(y - wy0_);
    if (ux < static_cast<unsigned>(ww_) && uy < static_cast<unsigned>(wh_))
      return window_[static_cast<size_t>(uy) * static_cast<size_t>(ww_) + ux];
    return windowWhole_ ? -1 : index_.Find(Key(x, y));
  }
  static long Area(int x0, int y0, int x1, int y1) {
    return (static_cast<long>(x1) - x0 + 1) * (static_cast<long>(y1) - y0 + 1);
  }
  // A new known cell: into the window, which grows (with some slack, while
  // it stays small) to take in one outside it.
  void NoteInWindow(int x, int y, int id) {
    const unsigned ux = static_cast<unsigned>(x - wx0_), uy = static_cast<unsigned>(y - wy0_);
    if (ux < static_cast<unsigned>(ww_) && uy < static_cast<unsigned>(wh_)) {
      window_[static_cast<size_t>(uy) * static_cast<size_t>(ww_) + ux] = id;
      return;
    }
    int x0 = x - kWindowSlack, y0 = y - kWindowSlack, x1 = x + kWindowSlack, y1 = y + kWindowSlack;
    if (ww_ > 0) {
      x0 = std::min(x0, wx0_), y0 = std::min(y0, wy0_);
      x1 = std::max(x1, wx0_ + ww_ - 1), y1 = std::max(y1, wy0_ + wh_ - 1);
    }
    if (Area(x0, y0, x1, y1) > kMaxWindow) {
      windowWhole_ = false;
      return;
    }
    SetWindow(x0, y0, x1, y1);
  }
  // The window over cells x0..x1 by y0..y1 (none when empty), filled from
  // the known cells.
  void SetWindow(int x0, int y0, int x1, int y1) {
    const bool none = x1 < x0 || y1 < y0;
    wx0_ = x0, wy0_ = y0;
    ww_ = none ? 0 : x1 - x0 + 1;
    wh_ = none ? 0 : y1 - y0 + 1;
    window_.assign(static_cast<size_t>(ww_) * static_cast<size_t>(wh_), -1);
    windowWhole_ = true;
    for (size_t id = 0; id < cells_.size(); ++id) {
      const Cell& cell = cells_[id];
      if (!cell.known) continue;
      const unsigned ux = static_cast<unsigned>(cell.x - wx0_), uy = static_cast<unsigned>(cell.y - wy0_);
      if (ux < static_cast<unsigned>(ww_) && uy < static_cast<unsigned>(wh_))
        window_[static_cast<size_t>(uy) * static_cast<size_t>(ww_) + ux] = static_cast<int>(id);
      else
        windowWhole_ = false;
    }
  }

  float cell_ = 1, inv_ = 1;
  CellIndex index_;
  // Cell numbers by place over a window around the known cells: the look-ups
  // of queries and rays read a small array instead of the hash.
  static constexpr int kWindowSlack = 8;
  static constexpr long kMaxWindow = 1 << 16;
  int wx0_ = 0, wy0_ = 0, ww_ = 0, wh_ = 0;
  std::vector<int> window_;
  bool windowWhole_ = true;  // every known cell lies in the window
  SpareArrays spares_;
  std::vector<Cell> cells_;  // free ones are empty
  std::vector<int> freeCells_;
  size_t emptyCells_ = 0;  // known cells without members (about)
  std::vector<int> oversize_;
  std::vector<Where> where_;    // by slot
  // Scratch of the pair search.
  std::vector<float> lx_, ly_, ux_, uy_;
  std::vector<int32_t> bit_, trig_, cx_, cy_, slot_;
  std::vector<uint8_t> group_;
};

// The collision module's dynamic tree of fattened boxes.
class Tree {
 public:
  void Place(int slot, const b2AABB& box, bool placed, const b2AABB& previous) {
    if (static_cast<size_t>(slot) >= ids_.size()) ids_.resize(static_cast<size_t>(slot) + 1, -1);
    if (!placed) {
      ids_[static_cast<size_t>(slot)] = tree_->CreateProxy(box, reinterpret_cast<void*>(static_cast<intptr_t>(slot)));
      return;
    }
    tree_->MoveProxy(ids_[static_cast<size_t>(slot)], box, box.GetCenter() - previous.GetCenter());
  }
  void Unplace(int slot) {
    tree_->DestroyProxy(ids_[static_cast<size_t>(slot)]);
    ids_[static_cast<size_t>(slot)] = -1;
  }
  // The tree owns raw memory and must not be copied: a new one replaces it.
  void Clear() {
    tree_ = std::make_unique<b2DynamicTree>();
    ids_.clear();
  }

  // Each trigger asks for what its box meets: pairs with at least one
  // trigger, once each.
  template <class F>
  void ForEachPair(const std::vector<Hot>& hot, F&& f) {
    for (size_t s = 0; s < hot.size(); ++s) {
      const Hot& p = hot[s];
      if (!p.placed || !p.trigger) continue;
      QueryTree(p.box, [&](int other) {
        if (other == static_cast<int>(s)) return;
        const Hot& q = hot[static_cast<size_t>(other)];
        if (q.trigger && other < static_cast<int>(s)) return;  // met from the other side
        if (BoxesOverlap(p.box, q.box)) f(static_cast<int>(s), other);
      });
    }
  }

  template <class F>
  void Query(const b2AABB& box, std::vector<Hot>& hot, uint32_t stamp, F&& f) {
    QueryTree(box, [&](int slot) {
      Hot& h = hot[static_cast<size_t>(slot)];
      if (h.stamp == stamp) return;
      h.stamp = stamp;
      f(slot);
    });
  }

  template <class F>
  void RayCast(b2Vec2 p1, b2Vec2 p2, std::vector<Hot>& hot, uint32_t stamp, F&& f) {
    struct Callback {
      std::remove_reference_t<F>* f;
      std::vector<Hot>* hot;
      uint32_t stamp;
      b2DynamicTree* tree;
      float best = 1;
      float RayCastCallback(const b2RayCastInput&, int32 id) {
        int slot = static_cast<int>(reinterpret_cast<intptr_t>(tree->GetUserData(id)));
        Hot& h = (*hot)[static_cast<size_t>(slot)];
        if (h.stamp == stamp) return -1;
        h.stamp = stamp;
        float got = (*f)(slot);
        if (!(got < best)) return -1;
        best = got;
        // A hit at the origin: keep looking at what else holds it, for the
        // tie-break by creation order (0 would end the cast).
        return std::max(best, 1e-7f);
      }
    } cb{&f, &hot, stamp, tree_.get()};
    b2RayCastInput input{p1, p2, 1};
    tree_->RayCast(&cb, input);
  }

 private:
  template <class G>
  void QueryTree(const b2AABB& box, G&& g) {
    struct Callback {
      std::remove_reference_t<G>* g;
      b2DynamicTree* tree;
      bool QueryCallback(int32 id) {
        (*g)(static_cast<int>(reinterpret_cast<intptr_t>(tree->GetUserData(id))));
        return true;
      }
    } cb{&g, tree_.get()};
    tree_->Query(&cb, box);
  }

  std::unique_ptr<b2DynamicTree> tree_ = std::make_unique<b2DynamicTree>();
  std::vector<int> ids_;  // tree proxy by slot
};

}  // namespace

struct Physics2D::Impl {
  std::vector<Hot> hot;        // by slot
  std::vector<Proxy> proxies;  // by slot, beside hot
  std::vector<Seen> seen;      // by slot, beside hot
  std::vector<int> freeSlots;
  size_t live = 0;
  BroadPhase kind = BroadPhase::Grid;
  Grid grid;
  Tree tree;
  std::string names[kLayerCount];
  uint32_t meets[kLayerCount];
  std::vector<Contact> contacts, nextContacts;
  std::vector<uint64_t> pairs, sortScratch;
  std::vector<uint32_t> sortCount;
  std::vector<Ended> ended;
  std::vector<Ended> endedNow;  // the ones being told; its storage is kept from step to step
  std::vector<EndedSlots> endedSlots;  // the merge's ended contacts; storage kept likewise
  bool dispatching = false;
  bool compactPending = false;
  bool shutdown = false;
  uint32_t stamp = 0;
  b2AABB extent{};  // around every placed collider (grows until the next step)
  bool hasExtent = false;
  // Slots by the layer bit of their record, and the layers that have any:
  // a query on none of them meets nothing and walks nothing.
  uint32_t layerSlots[kLayerCount] = {};
  uint32_t layersInUse = 0;

  Impl() {
    names[0] = "Default";
    for (uint32_t& m : meets) m = 0xFFFFFFFFu;
    grid.SetCellSize(1.0f);
  }

  void SetLayerBit(Hot& h, uint32_t bit) {
    if (h.layerBit == bit) return;
    if (h.layerBit && --layerSlots[__builtin_ctz(h.layerBit)] == 0) layersInUse &= ~h.layerBit;
    if (bit && layerSlots[__builtin_ctz(bit)]++ == 0) layersInUse |= bit;
    h.layerBit = bit;
  }

  uint32_t NextStamp() {
    if (++stamp == 0) {
      for (Hot& h : hot) h.stamp = 0;
      stamp = 1;
    }
    return stamp;
  }

  void Grow(const b2AABB& box) {
    if (!hasExtent) {
      extent = box;
      hasExtent = true;
    } else {
      extent.Combine(box);
    }
  }

  // The slot's shape for the shape tests: circles are made up from their
  // hot record in `scratch`.
  const WorldShape& ShapeOf(int slot, WorldShape& scratch) const {
    const Hot& h = hot[static_cast<size_t>(slot)];
    if (!h.circle) return proxies[static_cast<size_t>(slot)].shape;
    scratch.valid = true;
    scratch.circle = true;
    scratch.center = h.center;
    scratch.radius = h.radius;
    scratch.aabb = h.box;
    return scratch;
  }

  void Place(int slot, const b2AABB& box) {
    Hot& h = hot[static_cast<size_t>(slot)];
    const b2AABB previous = h.box;
    h.box = box;
    if (kind == BroadPhase::Grid)
      grid.Place(slot, box, h.placed, h.layerBit);
    else
      tree.Place(slot, box, h.placed, previous);
    h.placed = true;
    Grow(box);
  }

  void Unplace(int slot) {
    Hot& h = hot[static_cast<size_t>(slot)];
    if (!h.placed) return;
    if (kind == BroadPhase::Grid)
      grid.Unplace(slot);
    else
      tree.Unplace(slot);
    h.placed = false;
  }

  // The collider's size values as bits: a circle's radius, a box's size.
  static void SizeBits(const Collider2D& c, uint32_t out[2]) {
    if (c.shape() == Collider2D::Shape::Circle) {
      out[0] = BitsOf(static_cast<const CircleCollider2D&>(c).radius);
      out[1] = 0;
    } else if (c.shape() == Collider2D::Shape::Box) {
      const Vector2 size = static_cast<const BoxCollider2D&>(c).size;
      out[0] = BitsOf(size.x);
      out[1] = BitsOf(size.y);
    } else {
      out[0] = out[1] = 0;
    }
  }

  // Whether the slot's record still holds: the same transforms with the
  // same change counts, and the same layer, collision layers, trigger flag,
  // offset, size and outline.
  bool Unchanged(int slot, int layer, uint32_t layerMeets) const {
    const Seen& s = seen[static_cast<size_t>(slot)];
    if (s.depth == 0) return false;
    const Hot& h = hot[static_cast<size_t>(slot)];
    const Collider2D& c = *h.collider;
    if (s.layer != layer || h.meets != layerMeets || h.trigger != c.isTrigger) return false;
    if (BitsOf(c.offset.x) != s.offset[0] || BitsOf(c.offset.y) != s.offset[1]) return false;
    uint32_t size[2];
    SizeBits(c, size);
    if (size[0] != s.size[0] || size[1] != s.size[1]) return false;
    if (c.shape() == Collider2D::Shape::Polygon) {
      const Proxy& p = proxies[static_cast<size_t>(slot)];
      if (!p.piecesMade || static_cast<const PolygonCollider2D&>(c).points != p.outline) return false;
    }
    const Transform* t = &h.object->transform();
    for (int i = 0; i < s.depth; ++i, t = t->parent())
      if (t != s.links[i] || t->changeCount() != s.changes[i]) return false;
    return t == nullptr;
  }

  // Notes what the slot was placed from.
  void Remember(int slot, int layer, const Affine2& xf) {
    Seen& s = seen[static_cast<size_t>(slot)];
    const Hot& h = hot[static_cast<size_t>(slot)];
    const Collider2D& c = *h.collider;
    s.depth = 0;
    const Transform* t = &h.object->transform();
    int depth = 0;
    for (; t && depth < Seen::kLinks; t = t->parent(), ++depth) {
      s.links[depth] = t;
      s.changes[depth] = t->changeCount();
    }
    if (t) return;  // too deep to keep
    s.depth = depth;
    s.layer = layer;
    s.offset[0] = BitsOf(c.offset.x);
    s.offset[1] = BitsOf(c.offset.y);
    SizeBits(c, s.size);
    s.z = xf.z;
    s.finite = std::isfinite(xf.a) && std::isfinite(xf.b) && std::isfinite(xf.c) && std::isfinite(xf.d) &&
               std::isfinite(xf.tx) && std::isfinite(xf.ty);
  }

  void Sync(int slot) {
    Hot& h = hot[static_cast<size_t>(slot)];
    const Collider2D& c = *h.collider;
    int layer = h.object->layer();
    h.objectSteps = static_cast<uint8_t>(h.object->steps());  // beside the layer
    bool layerOk = layer >= 0 && layer < kLayerCount;
    const uint32_t layerMeets = layerOk ? meets[layer] : 0;
    if (Unchanged(slot, layer, layerMeets)) {
      // Where it was: in the same cells, with the same box.
      if (h.placed) Grow(h.box);
      return;
    }
    SetLayerBit(h, layerOk ? (1u << layer) : 0);
    h.meets = layerMeets;
    h.trigger = c.isTrigger;
    const Affine2 xf = WorldAffine(h.object->transform());
    Remember(slot, layer, xf);
    if (c.shape() == Collider2D::Shape::Circle) {
      h.circle = true;
      b2AABB box;
      if (BuildWorldCircle(static_cast<const CircleCollider2D&>(c), xf, h.center, h.radius, box))
        Place(slot, box);
      else
        Unplace(slot);
      return;
    }
    h.circle = false;
    Proxy& p = proxies[static_cast<size_t>(slot)];
    if (c.shape() == Collider2D::Shape::Polygon) {
      const auto& points = static_cast<const PolygonCollider2D&>(c).points;
      if (!p.piecesMade || points != p.outline) {
        p.outline = points;
        bool hull = false;
        p.pieces = ConvexPieces(points, &hull);
        p.piecesMade = true;
        if (hull)
          LogWarning("the outline of the polygon collider on \"" + h.object->name() +
                     "\" crosses itself or has too many corners; its convex hull is used");
      }
    }
    BuildWorldShape(c, xf, p.pieces, p.shape);
    if (p.shape.valid)
      Place(slot, p.shape.aabb);
    else
      Unplace(slot);
  }

  void SyncAll() {
    hasExtent = false;
    const size_t n = hot.size();
    for (size_t s = 0; s < n; ++s) {
      // The colliders and their objects are scattered: ask for the ones a
      // few places ahead while this one is worked on.
      if (s + 6 < n && hot[s + 6].collider) {
        __builtin_prefetch(hot[s + 6].collider);
        __builtin_prefetch(hot[s + 6].object);
      }
      if (hot[s].collider) Sync(static_cast<int>(s));
    }
  }

  void RebuildBroadPhase() {
    grid.Clear();
    tree.Clear();
    for (Hot& h : hot) h.placed = false;
    for (Seen& s : seen) s.depth = 0;
    SyncAll();
  }

  void Compact() {
    if (dispatching || !compactPending) return;
    compactPending = false;
    contacts.erase(std::remove_if(contacts.begin(), contacts.end(), [](const Contact& c) { return c.dead; }),
                   contacts.end());
  }

  // Ends every contact of a slot; collects what must be told.
  void EndContacts(int slot, std::vector<Ended>* out) {
    if (hot[static_cast<size_t>(slot)].contacts == 0) return;
    for (Contact& c : contacts) {
      if (c.dead || (c.a != slot && c.b != slot)) continue;
      c.dead = true;
      compactPending = true;
      hot[static_cast<size_t>(c.a)].contacts--;
      hot[static_cast<size_t>(c.b)].contacts--;
      if (out && c.entered)
        out->push_back({hot[static_cast<size_t>(c.a)].collider, hot[static_cast<size_t>(c.b)].collider, c.entered});
    }
  }

  void FreeSlot(int slot) {
    Unplace(slot);
    Hot& h = hot[static_cast<size_t>(slot)];
    h.collider->world_ = nullptr;
    h.collider->proxy_ = -1;
    SetLayerBit(h, 0);
    h = Hot();
    proxies[static_cast<size_t>(slot)] = Proxy();
    seen[static_cast<size_t>(slot)] = Seen();
    freeSlots.push_back(slot);
    --live;
  }

  enum class Kind { Enter, Stay, Exit };

  // Tells every component of the object; stops early when the contact ends
  // meanwhile (contact < 0: an ended contact, told in full).
  // The collider's own steps come from its record (`selfSteps`): the
  // collider itself is passed over without being read.
  void Tell(Kind kind, const GameObject& go, const Collider2D* self, uint32_t selfSteps, Collider2D* other,
            int contact) {
    const uint32_t step = kind == Kind::Enter  ? Component::kTriggerEnterStep
                          : kind == Kind::Stay ? Component::kTriggerStayStep
                                               : Component::kTriggerExitStep;
    // No component here takes it (most objects, such as targets that only
    // get hit): the list is not walked.
    if (!(go.steps() & step)) return;
    const auto& comps = go.components();
    const size_t n = comps.size();
    for (size_t i = 0; i < n && i < comps.size(); ++i) {
      Component* comp = comps[i].get();
      // Components whose class keeps the empty callback are passed over.
      if (!((comp == self ? selfSteps : comp->steps()) & step) || comp->destroyQueued_) continue;
      switch (kind) {
        case Kind::Enter: comp->OnTriggerEnter2D(other); break;
        case Kind::Stay: comp->OnTriggerStay2D(other); break;
        case Kind::Exit: comp->OnTriggerExit2D(other); break;
      }
      if (contact >= 0 && contacts[static_cast<size_t>(contact)].dead) return;
    }
  }

  void TellEnded(const Ended& e) {
    Collider2D* a = e.a.get();
    Collider2D* b = e.b.get();
    if (!a || !b) return;
    if (e.sides & 1) Tell(Kind::Exit, a->gameObject(), a, a->steps(), b, -1);
    if (e.sides & 2) Tell(Kind::Exit, b->gameObject(), b, b->steps(), a, -1);
  }

  void Consider(int a, int b) {
    const Hot& ha = hot[static_cast<size_t>(a)];
    const Hot& hb = hot[static_cast<size_t>(b)];
    if (!ha.trigger && !hb.trigger) return;
    if (!(ha.meets & hb.layerBit) || !(hb.meets & ha.layerBit)) return;
    if (ha.object == hb.object) return;
    bool overlap;
    if (ha.circle && hb.circle) {
      float dx = ha.center.x - hb.center.x, dy = ha.center.y - hb.center.y, r = ha.radius + hb.radius;
      overlap = dx * dx + dy * dy <= r * r;
    } else if (ha.circle || hb.circle) {
      const Hot& c = ha.circle ? ha : hb;
      overlap = OverlapsCircle(proxies[static_cast<size_t>(ha.circle ? b : a)].shape, c.center, c.radius);
    } else {
      overlap = ShapesOverlap(proxies[static_cast<size_t>(a)].shape, proxies[static_cast<size_t>(b)].shape);
    }
    if (overlap) pairs.push_back(a < b ? PairKey(a, b) : PairKey(b, a));
  }

  void Step() {
    SyncAll();
    pairs.clear();
    auto consider = [this](int a, int b) { Consider(a, b); };
    if (kind == BroadPhase::Grid)
      grid.ForEachPair(hot, meets, [this](int a, int b) { pairs.push_back(a < b ? PairKey(a, b) : PairKey(b, a)); },
                       consider);
    else
      tree.ForEachPair(hot, consider);
    int bits = 1;
    while ((size_t{1} << bits) < hot.size()) ++bits;
    SortKeys(pairs, sortScratch, sortCount, bits);

    // Old contacts against the new pairs: kept, begun and ended.
    nextContacts.clear();
    ended.clear();
    endedSlots.clear();
    // Whether a told side of an ended contact has a component that takes
    // the exit: without one, telling the ended contacts calls nothing.
    bool exitTaken = false;
    // Nothing has run since every slot was synced: the objects' steps are
    // read from the slots' records.
    auto takesExit = [this](int slot, bool told) {
      return told && (hot[static_cast<size_t>(slot)].objectSteps & Component::kTriggerExitStep);
    };
    size_t i = 0, j = 0;
    while (i < contacts.size() || j < pairs.size()) {
      if (i < contacts.size() && contacts[i].dead) {
        ++i;
        continue;
      }
      bool same = i < contacts.size() && j < pairs.size() && contacts[i].key == pairs[j];
      bool takeOld = !same && (j == pairs.size() || (i < contacts.size() && contacts[i].key < pairs[j]));
      if (same) {
        nextContacts.push_back(contacts[i]);
        ++i;
        ++j;
      } else if (takeOld) {
        const Contact& c = contacts[i];
        Hot& ha = hot[static_cast<size_t>(c.a)];
        Hot& hb = hot[static_cast<size_t>(c.b)];
        ha.contacts--;
        hb.contacts--;
        if (c.entered) {
          endedSlots.push_back({c.a, c.b, c.entered});
          exitTaken = exitTaken || takesExit(c.a, c.entered & 1) || takesExit(c.b, c.entered & 2);
        }
        ++i;
      } else {
        const int a = KeyA(pairs[j]), b = KeyB(pairs[j]);
        hot[static_cast<size_t>(a)].contacts++;
        hot[static_cast<size_t>(b)].contacts++;
        nextContacts.push_back({pairs[j], a, b, 0, false});
        ++j;
      }
    }
    contacts.swap(nextContacts);
    compactPending = false;
    // Nothing has run since the merge, so every slot still holds its
    // collider. When no object takes the exit, telling them would read each
    // collider and object and call nothing: the records are not made.
    if (exitTaken)
      for (const EndedSlots& e : endedSlots)
        ended.push_back({hot[static_cast<size_t>(e.a)].collider, hot[static_cast<size_t>(e.b)].collider, e.sides});

    // Callbacks: the ended contacts first, then the others in order. The
    // list does not grow meanwhile; contacts that end are only marked.
    dispatching = true;
    endedNow.clear();
    endedNow.swap(ended);
    for (const Ended& e : endedNow) TellEnded(e);
    endedNow.clear();
    auto tell = [this](Kind kind, size_t self, size_t other, int contact) {
      const Hot& h = hot[self];
      Tell(kind, *h.object, h.collider, h.steps, hot[other].collider, contact);
    };
    for (size_t k = 0; k < contacts.size(); ++k) {
      // The objects are scattered: ask for those of the contacts a few
      // places ahead (their component lists, and the flags at their end),
      // and for the colliders that raised them, which listeners check first.
      // First the slots' records, which the later stages read the objects
      // and colliders from.
      if (k + 12 < contacts.size())
        for (int side : {contacts[k + 12].a, contacts[k + 12].b}) __builtin_prefetch(&hot[static_cast<size_t>(side)].object);
      if (k + 6 < contacts.size()) {
        for (int side : {contacts[k + 6].a, contacts[k + 6].b}) {
          const GameObject* go = hot[static_cast<size_t>(side)].object;
          if (!go) continue;
          __builtin_prefetch(&go->components());
          __builtin_prefetch(reinterpret_cast<const char*>(go) + sizeof(GameObject) - 1);
          const Collider2D* self = hot[static_cast<size_t>(side)].collider;
          __builtin_prefetch(self);
          __builtin_prefetch(&self->enabled_);
        }
        // Then, as those arrive, the lists themselves, the colliders' life
        // records and the first components.
        for (int side : {contacts[k + 3].a, contacts[k + 3].b})
          if (const GameObject* go = hot[static_cast<size_t>(side)].object) {
            __builtin_prefetch(go->components().data());
            __builtin_prefetch(hot[static_cast<size_t>(side)].collider->life().get());
          }
        for (int side : {contacts[k + 1].a, contacts[k + 1].b}) {
          const GameObject* go = hot[static_cast<size_t>(side)].object;
          if (go && !go->components().empty()) __builtin_prefetch(go->components().front().get());
        }
      }
      if (contacts[k].dead) continue;
      const int contact = static_cast<int>(k);
      const size_t a = static_cast<size_t>(contacts[k].a), b = static_cast<size_t>(contacts[k].b);
      if (contacts[k].entered == 3) {
        tell(Kind::Stay, a, b, contact);
        if (contacts[k].dead) continue;
        tell(Kind::Stay, b, a, contact);
        continue;
      }
      if (!(contacts[k].entered & 1)) {
        contacts[k].entered |= 1;
        tell(Kind::Enter, a, b, contact);
        if (contacts[k].dead) continue;
      }
      if (!(contacts[k].entered & 2)) {
        contacts[k].entered |= 2;
        tell(Kind::Enter, b, a, contact);
      }
    }
    dispatching = false;
    Compact();
  }

  // A ray cast that meets only what holds the origin: no direction, no
  // length, or a ray that starts on the far edge of everything. Kept out of
  // the common path.
  __attribute__((noinline)) RaycastHit2D AtOriginOnly(Vector2 origin, Vector2 direction, float len, LayerMask mask) {
    RaycastHit2D hit;
    uint64_t bestSerial = 0;
    const b2Vec2 o(origin.x, origin.y);
    const uint32_t stamp = NextStamp();
    auto atOrigin = [&](int slot) {
      const Hot& h = hot[static_cast<size_t>(slot)];
      WorldShape scratch;
      if (!(mask.value & h.layerBit) || !ContainsPoint(ShapeOf(slot, scratch), o)) return;
      if (!hit.collider || h.serial < bestSerial) {
        hit.collider = h.collider;
        bestSerial = h.serial;
      }
    };
    if (kind == BroadPhase::Grid)
      grid.Query(PointBox(o), mask.value, hot, stamp, atOrigin);
    else
      tree.Query(PointBox(o), hot, stamp, atOrigin);
    if (hit.collider) {
      hit.point = origin;
      hit.normal = len > 0 ? Vector2{-direction.x / len, -direction.y / len} : Vector2{0, 0};
    }
    return hit;
  }

  // The segment of the ray that can meet anything: clipped to the box
  // around every collider. False when it misses that box.
  bool Clip(b2Vec2 o, b2Vec2 d, float distance, float& from, float& to) const {
    if (!hasExtent) return false;
    float t0 = 0, t1 = distance;
    const float lo[2] = {extent.lowerBound.x, extent.lowerBound.y};
    const float hi[2] = {extent.upperBound.x, extent.upperBound.y};
    const float oo[2] = {o.x, o.y}, dd[2] = {d.x, d.y};
    for (int k = 0; k < 2; ++k) {
      if (dd[k] == 0) {
        if (oo[k] < lo[k] || oo[k] > hi[k]) return false;
        continue;
      }
      float a = (lo[k] - oo[k]) / dd[k], b = (hi[k] - oo[k]) / dd[k];
      if (a > b) std::swap(a, b);
      t0 = std::max(t0, a);
      t1 = std::min(t1, b);
      if (t0 > t1) return false;
    }
    from = t0;
    to = t1;
    return true;
  }
};

// --- Physics2D ---

Physics2D::Physics2D() : impl_(std::make_unique<Impl>()) {}

Physics2D::~Physics2D() { Shutdown(); }

bool Physics2D::SetLayerName(int layer, std::string name) {
  if (layer < 0 || layer >= kLayerCount) {
    LogError("layer " + std::to_string(layer) + " does not exist; layers are numbered 0 to 31");
    return false;
  }
  if (name.empty()) {
    LogError("a layer name cannot be empty (layer " + std::to_string(layer) + ")");
    return false;
  }
  if (impl_->names[layer] == name) return true;
  if (layer == 0) {
    LogError("layer 0 is \"Default\" and keeps that name");
    return false;
  }
  for (int i = 0; i < kLayerCount; ++i)
    if (impl_->names[i] == name) {
      LogError("layer name \"" + name + "\" is taken by layer " + std::to_string(i));
      return false;
    }
  impl_->names[layer] = std::move(name);
  return true;
}

const std::string& Physics2D::LayerToName(int layer) const {
  return layer >= 0 && layer < kLayerCount ? impl_->names[layer] : kNoName;
}

int Physics2D::NameToLayer(std::string_view name) const {
  if (name.empty()) return -1;
  for (int i = 0; i < kLayerCount; ++i)
    if (impl_->names[i] == name) return i;
  return -1;
}

LayerMask Physics2D::GetMask(std::initializer_list<std::string_view> names) const {
  LayerMask mask;
  for (std::string_view n : names) {
    int layer = NameToLayer(n);
    if (layer < 0)
      LogError("no layer is named \"" + std::string(n) + "\"");
    else
      mask = mask | LayerMask::Layer(layer);
  }
  return mask;
}

void Physics2D::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) {
    LogError("layers are numbered 0 to 31: cannot set the collision of " + std::to_string(a) + " and " +
             std::to_string(b));
    return;
  }
  auto set = [&](int x, int y) {
    if (ignore)
      impl_->meets[x] &= ~(1u << y);
    else
      impl_->meets[x] |= 1u << y;
  };
  set(a, b);
  set(b, a);
}

bool Physics2D::GetIgnoreLayerCollision(int a, int b) const {
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return true;
  return (impl_->meets[a] & (1u << b)) == 0;
}

LayerMask Physics2D::GetLayerCollisionMask(int layer) const {
  return layer >= 0 && layer < kLayerCount ? LayerMask(impl_->meets[layer]) : LayerMask();
}

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, LayerMask mask) {
  Impl& w = *impl_;
  RaycastHit2D hit;
  if (w.shutdown || w.live == 0 || !(mask.value & w.layersInUse)) return hit;
  if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(direction.x) ||
      !std::isfinite(direction.y) || std::isnan(distance))
    return hit;
  distance = std::max(distance, 0.0f);
  const b2Vec2 o(origin.x, origin.y);
  float len = std::sqrt(direction.x * direction.x + direction.y * direction.y);
  uint64_t bestSerial = 0;
  float best = 2;  // fraction of the segment; above 1: nothing yet
  b2Vec2 bestNormal(0, 0);

  auto atOriginOnly = [&]() { return w.AtOriginOnly(origin, direction, len, mask); };
  if (!(len > 0) || distance == 0) return atOriginOnly();

  const b2Vec2 d(direction.x / len, direction.y / len);
  float from = 0, to = 0;
  if (!w.Clip(o, d, distance, from, to)) return hit;
  // The segment runs to the far side of everything (or the distance);
  // fractions below are of it.
  const float length = to;
  if (!(length > 0)) return atOriginOnly();
  const b2Vec2 p2 = o + length * d;
  const uint32_t stamp = w.NextStamp();
  b2AABB segment;
  segment.lowerBound = b2Min(o, p2);
  segment.upperBound = b2Max(o, p2);
  WorldShape scratch;
  // The shape test, for what passes the layer and box checks below.
  auto meet = [&](int slot) __attribute__((noinline)) -> float {
    const Hot& h = w.hot[static_cast<size_t>(slot)];
    float f;
    b2Vec2 n;
    // A circle that holds the origin is told from its record alone.
    if (h.circle ? CircleContainsPoint(h.center, h.radius, o) : ContainsPoint(w.ShapeOf(slot, scratch), o)) {
      f = 0;
      n = -d;
    } else if (!RayCastShape(w.ShapeOf(slot, scratch), o, p2, std::min(best, 1.0f), f, n)) {
      return best;
    }
    if (f < best || (f == best && h.serial < bestSerial)) {
      best = f;
      bestSerial = h.serial;
      bestNormal = n;
      hit.collider = h.collider;
    }
    return best;
  };
  auto test = [&](int slot) __attribute__((always_inline)) -> float {
    const Hot& h = w.hot[static_cast<size_t>(slot)];
    // The tests in one go, without a branch each: as likely to fail as not.
    const b2AABB& b = h.box;
    const bool apart = !(mask.value & h.layerBit) | (b.lowerBound.x > segment.upperBound.x) |
                       (b.lowerBound.y > segment.upperBound.y) | (segment.lowerBound.x > b.upperBound.x) |
                       (segment.lowerBound.y > b.upperBound.y);
    return apart ? best : meet(slot);
  };
  if (w.kind == BroadPhase::Grid)
    w.grid.RayCast(o, p2, from / length, mask.value, w.hot, stamp, test);
  else
    w.tree.RayCast(o, p2, w.hot, stamp, test);
  if (!hit.collider) return hit;
  hit.distance = best * length;
  hit.point = {o.x + d.x * hit.distance, o.y + d.y * hit.distance};
  if (best == 0) hit.point = origin;
  hit.normal = {bestNormal.x, bestNormal.y};
  return hit;
}

std::vector<Collider2D*> Physics2D::OverlapCircleAll(Vector2 center, float radius, LayerMask mask) {
  Impl& w = *impl_;
  std::vector<Collider2D*> out;
  if (w.shutdown || w.live == 0 || !(mask.value & w.layersInUse)) return out;
  if (!std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(radius)) return out;
  radius = std::max(radius, 0.0f);
  const b2Vec2 c(center.x, center.y);
  b2AABB box;
  box.lowerBound.Set(c.x - radius, c.y - radius);
  box.upperBound.Set(c.x + radius, c.y + radius);
  std::vector<std::pair<uint64_t, Collider2D*>> found;
  const uint32_t stamp = w.NextStamp();
  WorldShape scratch;
  auto test = [&](int slot) {
    const Hot& h = w.hot[static_cast<size_t>(slot)];
    if (!(mask.value & h.layerBit) || !BoxesOverlap(box, h.box)) return;
    if (OverlapsCircle(w.ShapeOf(slot, scratch), c, radius)) found.emplace_back(h.serial, h.collider);
  };
  if (w.kind == BroadPhase::Grid)
    w.grid.Query(box, mask.value, w.hot, stamp, test);
  else
    w.tree.Query(box, w.hot, stamp, test);
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  out.reserve(found.size());
  for (auto& f : found) out.push_back(f.second);
  return out;
}

void Physics2D::Step() {
  Impl& w = *impl_;
  if (w.shutdown) return;
  if (w.dispatching) {
    LogError("the physics step was asked for from inside a trigger callback; ignored");
    return;
  }
  w.Step();
}

void Physics2D::SyncTransforms() {
  if (!impl_->shutdown) impl_->SyncAll();
}

void Physics2D::Shutdown() {
  Impl& w = *impl_;
  if (w.shutdown) return;
  w.shutdown = true;
  for (Hot& h : w.hot)
    if (h.collider) {
      h.collider->world_ = nullptr;
      h.collider->proxy_ = -1;
    }
  w.proxies.clear();
  w.seen.clear();
  w.hot.clear();
  std::fill(std::begin(w.layerSlots), std::end(w.layerSlots), 0u);
  w.layersInUse = 0;
  w.freeSlots.clear();
  w.contacts.clear();
  w.live = 0;
  w.grid.Clear();
  w.tree.Clear();
}

Physics2D::BroadPhase Physics2D::broadPhase() const { return impl_->kind; }

void Physics2D::SetBroadPhase(BroadPhase kind) {
  if (impl_->kind == kind) return;
  if (impl_->dispatching) {
    LogError("the broad phase cannot change inside a trigger callback");
    return;
  }
  impl_->kind = kind;
  impl_->RebuildBroadPhase();
}

float Physics2D::gridCellSize() const { return impl_->grid.cellSize(); }

void Physics2D::SetGridCellSize(float size) {
  if (!std::isfinite(size)) {
    LogError("the grid's cell size must be a finite number");
    return;
  }
  size = std::max(size, 0.01f);
  if (size == impl_->grid.cellSize()) return;
  if (impl_->dispatching) {
    LogError("the grid cannot change inside a trigger callback");
    return;
  }
  impl_->grid.SetCellSize(size);
  if (impl_->kind == BroadPhase::Grid) impl_->RebuildBroadPhase();
}

size_t Physics2D::colliderCount() const { return impl_->live; }

size_t Physics2D::contactCount() const {
  size_t n = 0;
  for (const Contact& c : impl_->contacts)
    if (!c.dead) ++n;
  return n;
}

void Physics2D::Add(Collider2D& collider) {
  Impl& w = *impl_;
  if (w.shutdown || collider.world_) return;
  int slot;
  if (!w.freeSlots.empty()) {
    slot = w.freeSlots.back();
    w.freeSlots.pop_back();
  } else {
    slot = static_cast<int>(w.proxies.size());
    w.proxies.emplace_back();
    w.seen.emplace_back();
    w.hot.emplace_back();
    // Every slot may come free at once: the list has room for them all now,
    // so that removing colliders in play reaches no heap.
    if (w.freeSlots.capacity() < w.hot.capacity()) w.freeSlots.reserve(w.hot.capacity());
  }
  Hot& h = w.hot[static_cast<size_t>(slot)];
  h.collider = &collider;
  h.object = &collider.gameObject();
  h.serial = collider.instanceId();
  h.steps = static_cast<uint8_t>(collider.steps());
  collider.world_ = this;
  collider.proxy_ = slot;
  ++w.live;
  w.Sync(slot);
}

void Physics2D::Remove(Collider2D& collider) {
  Impl& w = *impl_;
  if (collider.world_ != this || collider.proxy_ < 0) return;
  const int slot = collider.proxy_;
  ScratchList<Ended, Ended> told;  // a callback told may remove another collider
  w.EndContacts(slot, &*told);
  w.FreeSlot(slot);
  w.Compact();
  for (const Ended& e : *told) w.TellEnded(e);
}

bool Physics2D::PlacedBounds(const Collider2D& collider, Bounds& out) const {
  const Impl& w = *impl_;
  const int slot = collider.proxy_;
  if (w.shutdown || collider.world_ != this || slot < 0) return false;
  const Hot& h = w.hot[static_cast<size_t>(slot)];
  const Seen& s = w.seen[static_cast<size_t>(slot)];
  // A shape that was not placed, or a plane with a value that is not
  // finite, is worked out afresh (it has no box of its own).
  if (!h.placed || !s.finite) return false;
  const int layer = h.object->layer();
  const bool layerOk = layer >= 0 && layer < kLayerCount;
  if (!w.Unchanged(slot, layer, layerOk ? w.meets[layer] : 0)) return false;
  const b2AABB& box = h.circle ? h.box : w.proxies[static_cast<size_t>(slot)].shape.aabb;
  if (collider.shape() == Collider2D::Shape::Polygon) {
    // Pieces made from an outline equal to this one by value but not by bit
    // (a zero's sign) could differ in the last bit: compared as bits here.
    const auto& points = static_cast<const PolygonCollider2D&>(collider).points;
    const auto& outline = w.proxies[static_cast<size_t>(slot)].outline;
    if (points.size() != outline.size() ||
        (!points.empty() && std::memcmp(points.data(), outline.data(), points.size() * sizeof(Vector2)) != 0))
      return false;
  }
  out = Bounds::FromMinMax({box.lowerBound.x, box.lowerBound.y, s.z}, {box.upperBound.x, box.upperBound.y, s.z});
  return true;
}

void Physics2D::Detach(Collider2D& collider) {
  Impl& w = *impl_;
  if (collider.world_ != this || collider.proxy_ < 0) return;
  const int slot = collider.proxy_;
  w.EndContacts(slot, nullptr);
  w.FreeSlot(slot);
  w.Compact();
}

}  // namespace engine
