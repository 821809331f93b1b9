#pragma once
// Pick-ups that fall into the field while a wave is in progress.
//
// A PickupSpawner is placed in a wave like an enemy (it is no enemy, so it
// comes from the pool "Misc") and goes back to its pool when the wave's
// enemies are all dead. While the ratio of the wave's living enemies to its
// spawned ones lies within the configuration's progressRange (either order),
// its timer runs on scaled time; each time it runs out, one template of
// spawnPool, chosen uniformly, drops from a random point of the top edge of
// the screen (x within 20 % .. 80 % of the width), until maxSpawn have
// dropped in this spawn. Dropped pick-ups stay counted after they were
// absorbed. A wave that has spawned nothing yet passes the band.
#include <string>
#include <vector>

#include "core/hotfix_behaviour.h"
#include "core/recyclable.h"
#include "engine/event_bus.h"
#include "engine/math.h"

namespace game {

class Absorbable;

class PickupSpawnConfig : public HotfixSO {
  ENGINE_CLASS(PickupSpawnConfig, HotfixSO)

  float interval = 6;  // seconds between two pick-ups
  int32_t maxSpawn = 4;  // pick-ups one spawner drops in its life
  // The pick-up templates (each with an Absorbable) to choose from.
  std::vector<engine::Ref<engine::GameObject>> spawnPool;
  // Band of living / spawned within which pick-ups drop.
  engine::Vector2 progressRange{0, 1};
};

class PickupSpawner : public RecyclableMainbody {
  ENGINE_CLASS(PickupSpawner, RecyclableMainbody)

  engine::Ref<PickupSpawnConfig> config;
  // The pick-ups dropped in this spawn.
  std::vector<engine::Ref<Absorbable>> spawnList;
  float timer = 0;

  void AfterSpawned() override;
  void AfterDespawned() override;
  void Update() override;
  void OnWaveAllDead() { Despawn(); }

  // Whether pick-ups drop at this count of living and spawned enemies.
  static bool InBand(engine::Vector2 progressRange, int32_t alive, int32_t spawned);

 private:
  void SpawnOne();
  engine::Subscription waveAllDead_;
};

}  // namespace game
