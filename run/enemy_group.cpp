/*
 * Spawns a formation's enemies beneath the group's own transform, reveals them after their delays
 * and returns the group to its pool once it has nobody left to wait for. The health references
 * gathered at spawn are what the per-frame check reads, so the list must be emptied before the
 * next use.
 */
#include "run/enemy_group.h"

#include <algorithm>

#include "combat/health.h"
#include "core/my_utils.h"
#include "engine/log.h"
#include "run/enemy_spawner.h"

namespace game {

ENGINE_DEFINE_CLASS(EnemyGroup, "EnemyGroup") { c.Field("enemySingles", &EnemyGroup::enemySingles); }

void EnemyGroup::SpawnReset() { healthList.clear(); }

void EnemyGroup::AfterSpawned() {
  EnemySpawner* spawner = EnemySpawner::Instance();
  if (!spawner) {
    if (!enemySingles.empty()) engine::LogError("EnemyGroup \"" + gameObject().name() + "\": no enemy spawner");
    return;
  }
  for (const EnemySingle& single : enemySingles) {
    engine::GameObject* enemy = spawner->SpawnSingle(single, 1, true);
    if (!enemy) continue;
    enemy->transform().SetParent(&transform(), false);
    enemy->transform().SetLocalPosition(single.position);
    enemy->SetActive(false);
    // The call looks the enemy up again when it fires, since the object may be gone by then.
    engine::Ref<engine::GameObject> shown(enemy);
    MyUtils::Invoke(single.delay, [shown] {
      if (engine::GameObject* go = shown.get()) go->SetActive(true);
    }, this);
    if (Health* health = enemy->GetComponent<Health>()) healthList.emplace_back(health);
  }
}

bool EnemyGroup::AllDead() const {
  // The null test comes first because the later ones dereference the health.
  return std::all_of(healthList.begin(), healthList.end(), [this](const engine::Ref<Health>& h) {
    const Health* health = h.get();
    return !health || health->IsDead() || !health->isSpawned ||
           health->transform().parent() != &transform();
  });
}

void EnemyGroup::Update() {
  // An empty list counts as all dead, so without isSpawned an idle group would despawn too.
  if (isSpawned && AllDead()) Despawn();
}

}  // namespace game
