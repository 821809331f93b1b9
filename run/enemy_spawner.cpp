#include "run/enemy_spawner.h"

#include "engine/engine.h"
#include "engine/log.h"

namespace game {

engine::GameObject* EnemySpawner::DoSpawn(const SpawnInfo& spawnInfo) {
  engine::GameObject* prefab = spawnInfo.prefab.get();
  if (!prefab) {
    engine::LogError("EnemySpawner: a spawn request without a template");
    return nullptr;
  }
  const char* poolName = prefab->CompareTag("Enemy") ? "Enemy" : "Misc";
  engine::Pool* pool = engine().pools().Find(poolName);
  if (!pool) {
    engine::LogError("cannot spawn \"" + prefab->name() + "\": the scene has no pool \"" + poolName + "\"");
    return nullptr;
  }
  engine::GameObject* go = pool->Spawn(*prefab, spawnInfo.pos, engine::Quaternion::identity());
  spawnedNum += 1;
  return go;
}

ENGINE_DEFINE_CLASS(EnemySpawner, "EnemySpawner") {}

}  // namespace game
