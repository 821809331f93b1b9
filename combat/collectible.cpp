/*
 * Keeps the pick-up's place in viewportPos, which is read from the transform at spawn and written
 * back to it each frame it drifts, while the trigger callback hands out the buffs and ends its
 * life.
 */
#include "combat/collectible.h"

#include <cmath>

#include "combat/health.h"
#include "combat/player_controller.h"
#include "core/my_utils.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "stats/buff_controller.h"

namespace game {

ENGINE_DEFINE_CLASS(Collectible, "Collectible") {
  c.Field("moveYSpd", &Collectible::moveYSpd);
  c.Field("collectFxPrefab", &Collectible::collectFxPrefab);
  c.Field("buffs", &Collectible::buffs);
}

void Collectible::AfterSpawned() {
  RecyclableMainbody::AfterSpawned();
  viewportPos = MyUtils::WorldPointToFixedViewport(transform().position());
}

void Collectible::Update() {
  // A speed near zero, or NaN, leaves the transform untouched; a negative speed drifts upwards.
  if (!(std::fabs(moveYSpd) > engine::mathf::Epsilon)) return;
  // With moveYSpd 2 and a frame of 0.02 s, y falls by 0.04. Position changes made elsewhere are
  // overwritten here.
  viewportPos.y -= moveYSpd * engine().time().deltaTime;
  transform().SetPosition(MyUtils::MaxViewportToWorldPoint(viewportPos, 0));
}

void Collectible::OnTriggerEnter2D(engine::Collider2D* other) {
  engine::GameObject& go = other->gameObject();
  engine::LogDebug("collide with " + go.name());
  if (!go.CompareTag("Player")) return;
  auto* player = go.GetComponent<PlayerController>();
  auto* buffController = go.GetComponent<BuffController>();
  // Both components are required before anything is given, so a failed check leaves the pick-up in
  // place.
  if (!player || !buffController) return;
  for (const engine::Ref<Buff>& buff : buffs)
    if (Buff* b = buff.get()) buffController->AddBuff(b);
  if (engine::GameObject* fx = collectFxPrefab.get()) {
    if (engine::GameObject* spawned = SpawnInMisc(*fx, player->transform().position())) {
      spawned->transform().SetLocalScale(transform().lossyScale());
      spawned->transform().SetLocalRotation(engine::Quaternion::identity());
    }
  }
  Despawn();
}

}  // namespace game
