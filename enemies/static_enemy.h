#pragma once
// Static enemies: pooled objects that run a few behaviour trees (a turret
// firing a pattern, a hazard that plays out and vanishes) and count as
// members of their wave until their trees are done.
// - StaticController is their hit points: one hit point, harmless to normal
//   player bullets (their damage ratio is 0), registered with the spawner as
//   alive in the wave at every spawn, despawned once every one of its trees
//   has ended (each end counts, also a second end of one tree). An object
//   without trees is never despawned by it.
// - StaticEntity is their entity: it finds its enemy row by id and gives the
//   row's base damage to what the object fires (0 without a row).
#include <cstdint>
#include <vector>

#include "combat/entity.h"
#include "combat/health.h"
#include "engine/object.h"

namespace engine {
class BehaviorTreeComponent;
}

namespace game {

class BehaviorTree;
class EnemyData;

class StaticController : public Health {
  ENGINE_CLASS(StaticController, Health)

  std::vector<engine::Ref<BehaviorTree>> bts;
  int32_t finishedBtCount = 0;

  void SpawnReset() override;
  void AfterSpawned() override;
  void Despawn() override;
  void OnBehaviorTreeFinish(engine::BehaviorTreeComponent& behavior);
  // The pool's despawn notice: an object taken back by other means still
  // leaves its wave.
  void AfterDespawned() override;

 private:
  bool inWave_ = false;
  void LeaveWave();
};

class StaticEntity : public Entity {
  ENGINE_CLASS(StaticEntity, Entity)

  IData* EntityData() override;
  EnemyData* GetEnemyData();
  int32_t GetBaseDmg(DmgType dmgType) override;
  void Awake() override;
};

// The EnemyData row of id, cached in entityData while it still matches;
// logs "Cannot find character with id: {0}" when there is none. Id 0 means
// no row and is not looked up.
IData* FindEnemyRow(IData*& entityData, int32_t id);

}  // namespace game
