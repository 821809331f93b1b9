#pragma once
// The pooled base of everything that hurts what it meets: bullets,
// explosions, bombs, black holes, laser bones, air drops and contact bodies.
//
// - Firing is called on a template, never on a live copy: Shoot spawns a
//   copy from the pool "Misc" at the point's world position, with no
//   rotation and no parent, and returns it with its spawn steps already run.
//   The base ignores the entity and the values; kinds that need an owner or
//   a damage override it.
// - The damage interval: one damager hurts the same Health at most once per
//   damageInterval seconds during one pooled life. The first contact with a
//   target is always allowed; after that the target's timer must have
//   reached the interval, and it restarts at 0 (not reduced by the
//   interval), so the real period is the interval rounded up to whole
//   frames. A timer keeps growing after its target has left, so a target
//   that comes back after the interval is hurt at once. The list is
//   emptied at each spawn, never at a despawn.
//
// DamagerAddon names a second damager that a bullet (at moments of its life)
// or an air drop (at its drop) fires along with itself.
#include <cstdint>
#include <vector>

#include "core/recyclable.h"
#include "core/typed_variable.h"
#include "engine/free_list.h"
#include "engine/game_object.h"
#include "engine/math.h"
#include "engine/object.h"
#include "stats/buff_links.h"

namespace game {

class Entity;
class Health;

// Moments of a bullet's life at which its addon fires (a flag set).
enum class EBulletEvent : int { Spawn = 1, Lifeover = 2, Despawn = 4 };

inline bool HasFlag(EBulletEvent set, EBulletEvent flag) {
  return (static_cast<int>(set) & static_cast<int>(flag)) != 0;
}

class RecyclableDamager : public RecyclableMainbody, public IBuffDamager {
  ENGINE_CLASS(RecyclableDamager, RecyclableMainbody)

  // Least time between two damages of the same target, in seconds.
  float damageInterval = 0.1f;
  // One target damaged in this life and the time since it was last damaged.
  // The target is known by its address and instance id, so an entry is
  // matched without reading anything of a target that is gone.
  struct DamagedTarget {
    Health* health = nullptr;
    uint64_t id = 0;
    float timer = 0;
  };
  // The targets of this life in the order they were first met. A few live in
  // the damager itself; a crowd spills into storage from the shared free
  // lists, which goes back there once the list runs empty, so hits in a
  // crowd neither reach the heap nor keep memory per bullet.
  class DamagedTargets {
   public:
    static constexpr size_t kInline = 12;
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    DamagedTarget* begin() { return spilled_ ? spill_.data() : inline_; }
    DamagedTarget* end() { return begin() + size_; }
    DamagedTarget& operator[](size_t i) { return begin()[i]; }
    void push_back(const DamagedTarget& entry);
    // Keeps the first n entries.
    void Truncate(size_t n);
    void clear() { Truncate(0); }

   private:
    DamagedTarget inline_[kInline];
    std::vector<DamagedTarget, engine::detail::FreeListAllocator<DamagedTarget>> spill_;
    size_t size_ = 0;
    bool spilled_ = false;
  };
  DamagedTargets damagedHealthList;

  // Spawns a copy of this template at point (null: the origin) and returns
  // it; null, with an error, without the pool "Misc".
  virtual RecyclableDamager* Shoot(engine::Transform* point, Entity* entity, const std::vector<TypedVariable>& vars);
  // The event buffs' way in: the same firing without values.
  void Shoot(engine::Transform* point, Entity* entity, const VarDict* vars) override;

  // Empties the damage bookkeeping.
  void SpawnReset() override;
  // The per-frame step: the timers.
  void Update() override;
  // Adds the frame's scaled time to every timer, in list order.
  virtual void CheckTimers();
  // Whether target may be damaged now; books it when so. A null target is
  // never allowed.
  virtual bool CheckDamageInterval(Health* target);
};

// A second damager fired along with a bullet or an air drop.
class DamagerAddon : public engine::Reflectable {
  ENGINE_CLASS(DamagerAddon, engine::Reflectable)

  // The template of the second damager: a bullet (its pattern firing) or
  // any other damager.
  engine::Ref<engine::GameObject> damager;
  // For bullets: the moments of the carrying bullet's life it fires at.
  EBulletEvent eventType = static_cast<EBulletEvent>(0);
  // Handed to a damager that is not a bullet.
  std::vector<TypedVariable> vars;

  bool HasDamager() const { return static_cast<bool>(damager); }
  // A bullet template is fired by its pattern along world up with no
  // targets and amount 1; another damager by its Shoot with vars. Nothing
  // happens (null) without a template or when it is neither.
  RecyclableMainbody* Shoot(engine::Transform* point, Entity* entity) const;
};

}  // namespace game

ENGINE_ENUM_NAMES(game::EBulletEvent, {"Spawn", 1}, {"Lifeover", 2}, {"Despawn", 4})
