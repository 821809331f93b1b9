#include "enemies/enemy_controller.h"

#include "combat/health.h"
#include "stats/buff_controller.h"

namespace game {

void EnemyController::Awake() {
  Entity::Awake();
  health = GetComponent<Health>();
  if (health) health->OwnerEntity(this);
  FindEffectParts();
  buffController = GetComponent<BuffController>();
  if (buffController) buffController->Init();
}

void EnemyController::OnSpawned(engine::Pool* /*pool*/) {
  SetSpeed(1);
  if (!buffController) return;
  buffController->Reset();
  // A copy: a buff may change the list while it is added.
  std::vector<engine::Ref<Buff>> buffs = buffList;
  for (auto& buff : buffs) buffController->AddBuff(buff.get());
}

ENGINE_DEFINE_CLASS(EnemyController, "EnemyController") {
  c.Field("moveSpeed", &EnemyController::moveSpeed);
  c.Field("isStunned", &EnemyController::isStunned);
  c.Field("buffList", &EnemyController::buffList);
  c.Field("childPrefab", &EnemyController::childPrefab);
  c.Field("despawnDelay", &EnemyController::despawnDelay);
}

}  // namespace game
