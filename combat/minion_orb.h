#pragma once
// The absorbable side of a minion orb. The orb never flies into the field
// itself: while the player's orbs are absorbable (MinionController's
// isOrbAbsorbable), a field collider within 10° below it captures it, which
// hides the orb (as a hit does) and launches a separate absorbable from its
// place into the player's field. The orb never counts as captured, so it can
// be captured again once it shows again.
#include "combat/absorbable.h"

namespace game {

class OrbBumpBehavior;

class AbsorbableOrb : public Absorbable {
  ENGINE_CLASS(AbsorbableOrb, Absorbable)

  // The orb's contact damage on the same object; found at creation.
  engine::Ref<OrbBumpBehavior> orb;
  // The absorbable launched in the orb's place.
  engine::Ref<engine::GameObject> absorbable;

  void CheckCapture(engine::Collider2D* other) override;
  void AbsorbedBegin() override;
  void Awake() override;
  void Update() override {}
};

}  // namespace game
