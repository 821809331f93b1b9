/*
 * Drops pick-ups from the top of the screen at a fixed interval while the share of a wave's
 * enemies still alive lies within a band. Each spawn of the spawner starts with an empty list, a
 * full timer and a subscription to the end of the wave. Update then checks the band, the cap and
 * the timer in that order before it calls SpawnOne, and the end of the wave despawns the spawner.
 */
#include "run/pickup_spawner.h"

#include <algorithm>

#include "combat/absorbable.h"
#include "core/msg_type.h"
#include "core/my_utils.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "run/enemy_spawner.h"

namespace game {

ENGINE_DEFINE_CLASS(PickupSpawnConfig, "PickupSpawnConfig") {
  c.Field("interval", &PickupSpawnConfig::interval);
  c.Field("maxSpawn", &PickupSpawnConfig::maxSpawn);
  c.Field("spawnPool", &PickupSpawnConfig::spawnPool);
  c.Field("progressRange", &PickupSpawnConfig::progressRange);
}

ENGINE_DEFINE_CLASS(PickupSpawner, "PickupSpawner") { c.Field("config", &PickupSpawner::config); }

void PickupSpawner::AfterSpawned() {
  // The object is pooled and may have lived before, so the list and the timer of the last use are
  // reset here.
  spawnList.clear();
  timer = config ? config->interval : 0;
  if (!config) engine::LogError("the pick-up spawner \"" + gameObject().name() + "\" has no configuration");
  waveAllDead_ = engine().events().Subscribe<>(MsgType::EnemyWaveAllDead, this, &PickupSpawner::OnWaveAllDead);
}

// Assigning an empty subscription drops the old one, so a spawner resting in its pool does not
// answer the end of a later wave.
void PickupSpawner::AfterDespawned() { waveAllDead_ = engine::Subscription(); }

bool PickupSpawner::InBand(engine::Vector2 progressRange, int32_t alive, int32_t spawned) {
  // Nothing spawned yet: the ratio is undefined and no bound excludes it.
  if (spawned == 0) return true;
  const float r = static_cast<float>(alive) / static_cast<float>(spawned);
  const float low = std::min(progressRange.x, progressRange.y);
  const float high = std::max(progressRange.x, progressRange.y);
  // Both bounds are inclusive. With a range of 0.25 to 0.75, 5 alive of 10 gives 0.5 and passes,
  // while 8 of 10 gives 0.8 and does not.
  return !(r > high) && !(r < low);
}

void PickupSpawner::Update() {
  EnemySpawner* spawner = EnemySpawner::Instance();
  const PickupSpawnConfig* cfg = config.get();
  if (!spawner || !cfg) return;
  const auto alive = static_cast<int32_t>(spawner->CurrWaveAliveList().size());
  if (!InBand(cfg->progressRange, alive, spawner->SpawnedNum())) return;
  if (static_cast<int32_t>(spawnList.size()) >= cfg->maxSpawn) return;
  // Reached only inside the band and below the cap, so outside them the timer keeps its remaining
  // time instead of starting over.
  timer -= engine().time().deltaTime;
  if (timer > 0) return;
  SpawnOne();
  // The full interval is waited even if SpawnOne dropped nothing, so a faulty pool logs once per
  // interval and not every frame.
  timer = cfg->interval;
}

void PickupSpawner::SpawnOne() {
  const std::vector<engine::Ref<engine::GameObject>>& pool = config->spawnPool;
  if (pool.empty()) return;
  engine::Random& random = engine().random();
  engine::GameObject* prefab = pool[static_cast<size_t>(random.Range(0, static_cast<int>(pool.size())))].get();
  const float x = random.Range(0.2f, 0.8f);
  if (!prefab || !prefab->GetComponent<Absorbable>()) {
    engine::LogError("a pick-up of \"" + gameObject().name() + "\" is no absorbable template; nothing drops");
    return;
  }
  engine::Pool* misc = engine().pools().Find("Misc");
  if (!misc) {
    engine::LogError("the pick-up spawner needs the pool \"Misc\"");
    return;
  }
  const engine::Vector3 at = MyUtils::FixedViewportToWorldPoint({x, 1, 1}, 0);
  engine::GameObject* go = misc->Spawn(*prefab, at, engine::Quaternion::identity());
  // Only a pick-up that was really made enters the list, so failed attempts do not use up
  // maxSpawn.
  if (Absorbable* pickUp = go ? go->GetComponent<Absorbable>() : nullptr) spawnList.emplace_back(pickUp);
}

}  // namespace game
