#pragma once
// Event buffs that put new objects into the field when their event fires:
//   OnDeathDivide      a dying enemy splits into children spawned, hidden,
//                      when the buff was attached (meant for OnDeathEventB);
//   OnDeathShoot       a dying enemy flashes and shakes until it despawns,
//                      then fires one bullet (OnDeathEventB; enemies only);
//   OnEnemyDeathSpawn  on the player: an enemy's death may drop an object at
//                      its position, by pseudo-random chance (OnEnemyDeath);
//   OnEventSpawn       on any event: an object appears near the owner after
//                      a delay, held inside a viewport rectangle;
//   OnBornSpawn        when the owner is born, an object is attached to it
//                      (AfterSpawnEventB).
//
// What a buff leaves in the field when it is dropped (the owner's buff
// controller reset, or the buff removed): the children OnDeathDivide still
// holds hidden go back to their pool, and OnDeathShoot's despawn shot is
// taken off the despawn notice; a raised despawn delay and delayed
// OnEventSpawn spawns stay.
#include <cstdint>
#include <vector>

#include "engine/object.h"
#include "stats/buff_logic.h"
#include "stats/multicast.h"

namespace game {

class Health;

// Parameters: divideNum (int), divideFx (effect template where the parent
// died; none for no effect). Without an enemy owner that has a childPrefab
// it does nothing.
class OnDeathDivide : public EventBuffLogic {
  ENGINE_CLASS(OnDeathDivide, EventBuffLogic)

  // The pre-spawned children, in spawn order.
  std::vector<engine::Ref<Health>> childList;

  ~OnDeathDivide() override;
  void Setup(Entity* owner, EventBuff* config) override;
  void Callback(const DynamicArgs& objs) override;
  // Mirrors the child's stored move angle ("__StoreAngle" of each of its
  // trees) into quadrant 1 for an even position in childList, 2 for an odd
  // one, so consecutive children leave in mirrored directions.
  void ModifyMoveAngle(Health* child);
  static void MirrorStoredAngle(Health* child, int index);

 private:
  bool released_ = false;
};

// Parameters: bullet (bullet template), direction (Vector3), isTracking,
// isAiming (bools), shootDelay (float, lower bound forced on the enemy's
// despawn delay), shootAngleRange (Vector2, degrees from straight down,
// bounds in either order), flashColor (Color).
class OnDeathShoot : public EventBuffLogic {
  ENGINE_CLASS(OnDeathShoot, EventBuffLogic)

  bool isDone = false;

  ~OnDeathShoot() override;
  // Fails unless the owner is an enemy.
  void Setup(Entity* owner, EventBuff* config) override;
  // The first call only: flash, shake, and shoot once the owner despawns.
  void Callback(const DynamicArgs& objs) override;
  void Flash();
  void Shake();
  void Shoot();
  // The run's player, or null.
  Entity* GetDefaultTarget() const;

 private:
  void StopListening();
  engine::Ref<Health> listenedHealth_;
  uint64_t listenerId_ = 0;
};

// Parameters: spawnPrefab (template), prob (int, nominal chance on the
// scale of 1000), minViewportY (float, lowest viewport height of the drop).
// Bosses, mini bosses and enemies without a table row never drop; a Popcorn
// enemy's chance is (prob + 2) / 3, at least 1 and at most prob.
class OnEnemyDeathSpawn : public EventBuffLogic {
  ENGINE_CLASS(OnEnemyDeathSpawn, EventBuffLogic)

  void Callback(const DynamicArgs& objs) override;
};

// Parameters: spawnPrefab (template), spawnOffset (Vector3), useRandOffset
// (bool: each offset component times its own random number in [-1, 1]),
// spawnDelay (float, seconds of game time, hosted by the run so it outlives
// the owner), viewportBoundMin and viewportBoundMax (Vector3, only x and y
// count). The place is fixed when the event fires.
class OnEventSpawn : public EventBuffLogic {
  ENGINE_CLASS(OnEventSpawn, EventBuffLogic)

  void Callback(const DynamicArgs& objs) override;
};

// Parameter: spawnPrefab (template), spawned at the owner and moving with it.
class OnBornSpawn : public EventBuffLogic {
  ENGINE_CLASS(OnBornSpawn, EventBuffLogic)

  void Callback(const DynamicArgs& objs) override;
};

// The chance an enemy of that type uses for a nominal chance: Popcorn
// enemies (prob + 2) / 3 clamped to [1, prob] (the lower bound first, so
// prob 0 gives 1); others prob.
int32_t EnemyTypeChance(int32_t prob, bool isPopcorn);

// Whether the enemy that owns health is an ordinary enemy with a table row:
// false for bosses, mini bosses and enemies whose id has no row. isPopcorn
// tells whether its row says Popcorn.
bool IsOrdinaryEnemy(const Health& health, bool& isPopcorn);

}  // namespace game
