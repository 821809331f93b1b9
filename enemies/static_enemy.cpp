/*
 * Counts the ends of an object's behaviour trees and despawns the object once the count reaches
 * the number of trees, telling the spawner when it enters and leaves the wave. SpawnReset hooks
 * the trees and zeroes the count, AfterSpawned reports the birth, and both despawn paths go
 * through LeaveWave. The entity side finds its enemy row by id and keeps the pointer for later
 * calls.
 */
#include "enemies/static_enemy.h"

#include "core/entity_rows.h"
#include "core/game_res.h"
#include "enemies/behavior_tree_component.h"
#include "engine/log.h"
#include "run/enemy_spawner.h"
#include "stats/buff_controller.h"

namespace game {

ENGINE_DEFINE_CLASS(StaticController, "StaticController") {}
ENGINE_DEFINE_CLASS(StaticEntity, "StaticEntity") {}

IData* FindEnemyRow(IData*& entityData, int32_t id) {
  auto* cached = dynamic_cast<EnemyData*>(entityData);
  // A cached row that is not an EnemyData has no id to compare and is kept as it is; an EnemyData
  // with another id is dropped and looked up again.
  if (entityData && (!cached || cached->id() == id)) return entityData;
  entityData = nullptr;
  // Id 0 is an entity without a row (templates made in code); nothing to
  // look up or report.
  if (id == 0) return nullptr;
  if (GameRes* res = GameRes::Instance())
    for (auto& row : res->Enemies)
      if (row && row->id() == id) {
        entityData = row.get();
        return entityData;
      }
  engine::LogError("Cannot find character with id: " + std::to_string(id));
  return nullptr;
}

// --- StaticController ----------------------------------------------------------------

void StaticController::SpawnReset() {
  normalBulletDmgRatio.BaseValue(0.f);
  maxHp.BaseValue(1);
  bts.clear();
  for (BehaviorTree* tree : gameObject().GetComponents<BehaviorTree>()) {
    bts.emplace_back(tree);
    // The object is pooled and comes through here at every spawn, so the handler of the last spawn
    // goes first; otherwise one end would be counted twice.
    tree->OnBehaviorEnd.RemoveAll(this);
    tree->OnBehaviorEnd.Add([this](engine::BehaviorTreeComponent& t) { OnBehaviorTreeFinish(t); }, this);
  }
  finishedBtCount = 0;
  Health::SpawnReset();
}

void StaticController::AfterSpawned() {
  Health::AfterSpawned();
  inWave_ = true;
  if (EnemySpawner* spawner = EnemySpawner::Instance()) spawner->OnEnemyBorn(this, false);
}

void StaticController::OnBehaviorTreeFinish(engine::BehaviorTreeComponent& /*behavior*/) {
  ++finishedBtCount;
  if (finishedBtCount >= static_cast<int32_t>(bts.size()) && isSpawned) Despawn();
}

void StaticController::LeaveWave() {
  if (!inWave_) return;
  // Cleared before the spawner is called, so Despawn followed by AfterDespawned reports the
  // departure once.
  inWave_ = false;
  if (EnemySpawner* spawner = EnemySpawner::Instance()) spawner->OnEnemyDespawn(this);
}

void StaticController::Despawn() {
  if (!isSpawned) return;
  LeaveWave();
  Health::Despawn();
}

void StaticController::AfterDespawned() {
  LeaveWave();
  Health::AfterDespawned();
}

// --- StaticEntity ---------------------------------------------------------------------

void StaticEntity::Awake() {
  Entity::Awake();
  health = GetComponent<Health>();
  if (health) health->OwnerEntity(this);
  buffController = GetComponent<BuffController>();
  if (buffController) buffController->Init();
}

IData* StaticEntity::EntityData() { return FindEnemyRow(_entityData, entityId); }

EnemyData* StaticEntity::GetEnemyData() { return dynamic_cast<EnemyData*>(EntityData()); }

int32_t StaticEntity::GetBaseDmg(DmgType /*dmgType*/) {
  EnemyData* row = GetEnemyData();
  return row ? row->baseDmg() : 0;
}

}  // namespace game
