/*
 * AfterSpawned zeroes the timer, which a reused object would otherwise carry over, and Update adds
 * frame time to it until Despawn is due.
 */
#include "stage/auto_despawn.h"

#include "engine/engine.h"

namespace game {

ENGINE_DEFINE_CLASS(AutoDespawn, "AutoDespawn") { c.Field("despawnTime", &AutoDespawn::despawnTime); }

void AutoDespawn::AfterSpawned() {
  RecyclableMainbody::AfterSpawned();
  timer = 0;
}

void AutoDespawn::Update() {
  if (!(despawnTime > 0)) return;
  if (timer < despawnTime) timer += engine().time().deltaTime;
  if (timer >= despawnTime) Despawn();
}

}  // namespace game
