/*
 * Registers a weapon's settings with the reflection system, each under a string equal to its
 * member's name; a member added to the class is not registered until it gets a line here.
 */
#include "combat/weapon_config.h"

namespace game {

ENGINE_DEFINE_CLASS(WeaponConfig, "WeaponConfig") {
  c.Field("weaponScript", &WeaponConfig::weaponScript);
  c.Field("bulletObj", &WeaponConfig::bulletObj);
  c.Field("shootFx", &WeaponConfig::shootFx);
  c.Field("apCost", &WeaponConfig::apCost);
  c.Field("triggerAp", &WeaponConfig::triggerAp);
  c.Field("absorbObjectFx", &WeaponConfig::absorbObjectFx);
  c.Field("isAiming", &WeaponConfig::isAiming);
  c.Field("isTracking", &WeaponConfig::isTracking);
  c.Field("startDelay", &WeaponConfig::startDelay);
  c.Field("spreadAngle", &WeaponConfig::spreadAngle);
  c.Field("amplitude", &WeaponConfig::amplitude);
}

}  // namespace game
