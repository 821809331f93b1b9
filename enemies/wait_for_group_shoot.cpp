/*
 * Works as a latch: DecideGate chooses whether OnUpdate waits at all, and OnUpdate uses up a
 * raised isShoot.
 */
#include "enemies/wait_for_group_shoot.h"

#include "enemies/bullet_tempo_manager.h"

namespace game {

ENGINE_DEFINE_CLASS(WaitForGroupShoot, "WaitForGroupShoot") { c.Field("isShoot", &WaitForGroupShoot::isShoot); }

void WaitForGroupShoot::DecideGate() {
  BulletTempoManager* tempo = BulletTempoManager::Instance();
  // A manager whose tempo is empty counts as none.
  isUsingGroupShoot = tempo && !tempo->tempo.empty();
}

void WaitForGroupShoot::OnAwake() {
  // Cleared only at load; a beat raised between two runs still lets the next one pass.
  isShoot.SetValue(false);
  DecideGate();
}

void WaitForGroupShoot::OnStart() { DecideGate(); }

engine::TaskStatus WaitForGroupShoot::OnUpdate() {
  if (!isUsingGroupShoot) return engine::TaskStatus::Success;
  if (!isShoot.Value()) return engine::TaskStatus::Running;
  isShoot.SetValue(false);
  return engine::TaskStatus::Success;
}

}  // namespace game
