#include "enemies/enemy_controller.h"

#include "stats/buff_controller.h"

namespace game {

void EnemyController::Awake() {
  buffController = GetComponent<BuffController>();
  if (buffController) buffController->Init();
}

void EnemyController::OnSpawned(engine::Pool* /*pool*/) {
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
}

}  // namespace game
