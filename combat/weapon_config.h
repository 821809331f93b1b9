#pragma once
// A player weapon's configuration, shared read-only by everyone who fires
// it: the name of its logic class with that logic's parameters, what it
// fires, the AP it costs and the AP from which it is chosen, and its aiming
// options. The attack state machine makes the logic object (an IWeapon,
// core/serialized_script.h) from weaponScript.
#include <cstdint>

#include "core/hotfix_behaviour.h"
#include "core/serialized_script.h"
#include "engine/game_object.h"
#include "engine/object.h"

namespace game {

class WeaponConfig : public HotfixSO {
  ENGINE_CLASS(WeaponConfig, HotfixSO)

  // The logic class and its parameters (the normal weapon: "weaponSprite").
  SerializedScript weaponScript;
  // A bullet, a laser or an air-drop template.
  engine::Ref<engine::GameObject> bulletObj;
  // Spawned at each shot of the counter bullet and pick-up weapons.
  engine::Ref<engine::GameObject> shootFx;
  // AP per shot (counter bullet weapons) or per second (counter laser).
  int32_t apCost = 1;
  // AP from which this counter weapon is chosen.
  int32_t triggerAp = 0;
  // Shown on the absorb field's energy ball while the AP reaches it.
  engine::Ref<engine::GameObject> absorbObjectFx;
  bool isAiming = false;
  bool isTracking = false;
  // Seconds before the first shot of an attack.
  float startDelay = 0;
  // Degrees between the bullets of a normal shot (GetMaxSpreadAngle only).
  float spreadAngle = 0;
  // Base wave amplitude of counter bullets.
  float amplitude = 0;
};

}  // namespace game
