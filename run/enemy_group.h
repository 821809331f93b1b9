#pragma once
// A pooled formation of enemies placed as one object. When it is spawned
// from its pool, each of its singles is spawned through the enemy spawner
// (SpawnSingle, counted in the wave with coins), put under the group at the
// single's local position and kept hidden until the single's delay has
// passed (scaled time, a delayed call on the group). The group despawns on
// the first frame at which every enemy it spawned is done: dead, or gone
// from the group (despawned back to its pool, so a later life elsewhere
// does not hold the group). A group with no enemies counts as done.
//
// In a template: {"class": "EnemyGroup", "fields": {"enemySingles": [
//   {"prefab": {"asset": "Assets/Prefabs/Enemies/Bat.prefab"}, "coord": [6, 4],
//    "position": [-1.5, 0, 0], "delay": 0.4}]}}
// The wave places the group as one single whose enemyCount is the number of
// enemies the group holds.
#include <vector>

#include "core/recyclable.h"
#include "engine/object.h"
#include "run/spawn_grid.h"

namespace game {

class Health;

class EnemyGroup : public RecyclableMainbody {
  ENGINE_CLASS(EnemyGroup, RecyclableMainbody)

  std::vector<EnemySingle> enemySingles;
  std::vector<engine::Ref<Health>> healthList;

  // Clears the enemies of the last use.
  void SpawnReset() override;
  // Spawns the singles under the group.
  void AfterSpawned() override;
  // Despawns the group once every enemy of it is done.
  void Update() override;
  // Whether every enemy of the group is done (true for none).
  bool AllDead() const;
};

}  // namespace game
