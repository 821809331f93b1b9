/*
 * Registers the pool classes and, when the component awakes, walks its entries to fill the
 * engine's pool manager with named pools and their templates.
 */
#include "engine/scene_pools.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/pool.h"

namespace engine {

ENGINE_DEFINE_CLASS(ScenePool, "ScenePool") {
  c.Field("name", &ScenePool::name);
  c.Field("prefabs", &ScenePool::prefabs);
}

ENGINE_DEFINE_CLASS(ScenePools, "ScenePools") { c.Field("pools", &ScenePools::pools); }

void ScenePools::Awake() {
  PoolManager& manager = Engine::Get().pools();
  for (const ScenePool& entry : pools) {
    if (entry.name.empty()) {
      LogError("ScenePools: a pool without a name is skipped");
      continue;
    }
    // An existing pool is extended, not replaced, so two entries with the same name fill one pool.
    Pool& pool = manager.Has(entry.name) ? manager.Get(entry.name) : manager.Create(entry.name);
    for (const Ref<GameObject>& prefab : entry.prefabs) {
      if (prefab) pool.AddPrefab(*prefab);
      else LogError("ScenePools: pool \"" + entry.name + "\" names a missing template");
    }
  }
}

}  // namespace engine
