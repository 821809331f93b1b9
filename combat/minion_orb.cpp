/*
 * Decides when a field collider captures an orb and swaps the orb for a launched absorbable.
 * CheckCapture runs the tests and calls AbsorbedBegin, which hides the orb, spawns the replacement
 * and hands it the field's collider. Both reach the player through the orb's owner.
 */
#include "combat/minion_orb.h"

#include <cmath>

#include "combat/absorb_behaviour.h"
#include "combat/contact_damage.h"
#include "combat/minion_controller.h"
#include "combat/player_controller.h"
#include "core/my_utils.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace game {

ENGINE_DEFINE_CLASS(AbsorbableOrb, "AbsorbableOrb") {
  c.Field("orb", &AbsorbableOrb::orb);
  c.Field("absorbable", &AbsorbableOrb::absorbable);
}

namespace {

constexpr float kCaptureCone = 10;  // degrees off straight above the field

// Null without an orb, without an owner, or when the owner is not a player.
PlayerController* OrbPlayer(const OrbBumpBehavior* orb) {
  return orb ? dynamic_cast<PlayerController*>(orb->owner.get()) : nullptr;
}

}  // namespace

void AbsorbableOrb::Awake() {
  Absorbable::Awake();
  if (!orb) orb = GetComponent<OrbBumpBehavior>();
}

void AbsorbableOrb::CheckCapture(engine::Collider2D* other) {
  if (!enabled() || !other || IsAbsorbed()) return;
  PlayerController* player = OrbPlayer(orb.get());
  MinionController* minions = player ? player->minionController.get() : nullptr;
  if (!minions || !minions->isOrbAbsorbable.Value()) return;
  if (absorbLayer < 0 || other->gameObject().layer() != absorbLayer) return;
  // Points from the field to the orb. An orb 10 up and 1 aside is about 5.7° off and passes; 2
  // aside is about 11.3° and fails.
  const engine::Vector3 above = transform().position() - other->transform().position();
  if (std::fabs(MyUtils::SignedAngle(above, {0, 1, 0})) > kCaptureCone) return;
  AbsorbedBegin();
}

void AbsorbableOrb::AbsorbedBegin() {
  OrbBumpBehavior* o = orb.get();
  if (o) o->Hide();
  PlayerController* player = OrbPlayer(o);
  AbsorbBehaviour* field = player ? player->absorbBehaviour : nullptr;
  engine::GameObject* tmpl = absorbable.get();
  // The orb is already hidden here, even when there is nothing to launch.
  if (!tmpl) return;
  engine::GameObject* spawned = SpawnInMisc(*tmpl, transform().position());
  auto* launched = spawned ? spawned->GetComponent<Absorbable>() : nullptr;
  if (!launched) {
    if (spawned) engine::LogError("orb \"" + gameObject().name() + "\": \"" + tmpl->name() + "\" has no Absorbable");
    return;
  }
  // The target collider is handed over before the flight begins; it is null when no field is
  // found.
  launched->AbsorbObject(field ? field->absorbCol.get() : nullptr);
  launched->AbsorbedBegin();
}

}  // namespace game
