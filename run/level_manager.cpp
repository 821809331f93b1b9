#include "run/level_manager.h"

#include <algorithm>

#include "combat/health.h"
#include "engine/engine.h"

namespace game {

ENGINE_DEFINE_CLASS(LevelManager, "LevelManager") {}

namespace {

bool Contains(const LevelManager::HealthList& list, const Health* health) {
  return std::any_of(list.begin(), list.end(), [health](const engine::Ref<Health>& h) { return h.get() == health; });
}

void Remove(LevelManager::HealthList& list, const Health* health) {
  std::erase_if(list, [health](const engine::Ref<Health>& h) { return h.get() == health; });
}

}  // namespace

void LevelManager::TryAddToHealthList(Health* health) {
  if (health && !Contains(allHealthList, health)) allHealthList.emplace_back(health);
}

void LevelManager::TryRemoveFromHealthList(Health* health) {
  if (health) Remove(allHealthList, health);
}

void LevelManager::TryRemoveFromTargetList(Health* health) {
  if (health) Remove(targetList, health);
}

Health* LevelManager::GetRandomAliveEnemy() const {
  std::vector<Health*> alive;
  for (const engine::Ref<Health>& h : allHealthList)
    if (Health* health = h.get(); health && health->gameObject().activeInHierarchy()) alive.push_back(health);
  if (alive.empty()) return nullptr;
  return alive[static_cast<size_t>(engine().random().Range(0, static_cast<int>(alive.size())))];
}

Health* LevelManager::FindRandomTarget(const HealthList* ignoreTarget, float maxDistance,
                                       const engine::Transform* target) const {
  std::vector<Health*> found;
  for (const engine::Ref<Health>& h : allHealthList) {
    Health* health = h.get();
    if (!health) continue;
    if (ignoreTarget && Contains(*ignoreTarget, health)) continue;
    const float d =
        target ? engine::Vector3::Distance(target->position(), health->transform().position()) : 0.0f;
    if (!(maxDistance > d)) continue;
    if (!health->isActiveAndEnabled()) continue;
    found.push_back(health);
  }
  const int index = engine().random().Range(0, static_cast<int>(found.size()));
  return found.empty() ? nullptr : found[static_cast<size_t>(index)];
}

}  // namespace game
