#pragma once
// What the event buffs fire and touch on the combat side: bullets,
// damagers (explosions, bombs, slashes), air drops, sheep and the counter
// weapon. A buff parameter names a template; the buff finds the component
// on it that offers the matching interface below and calls it. The combat
// classes (the bullet, the damager base, the air drop, the sheep, the
// counter weapon) implement these, so the buffs need nothing else of them.
#include <string>
#include <vector>

#include "core/typed_variable.h"
#include "engine/game_object.h"
#include "engine/math.h"

namespace game {

class Entity;
class Health;
class RecyclableMainbody;

// A bullet template (and a live bullet, as the source of a hit).
class IBuffBullet {
 public:
  virtual ~IBuffBullet() = default;
  // Spawns this template's bullet at point, moving along direction, owned
  // by entity; targetList (null: none) lists what it may home on; amount
  // scales it. Returns the last bullet fired at once (null when none was).
  virtual RecyclableMainbody* Shoot(engine::Transform* point, engine::Vector3 direction, Entity* entity,
                     const std::vector<Health*>* targetList, float amount) = 0;
  // Of the bullet's configuration: whether its type is Normal, and its
  // seconds between shots.
  virtual bool IsNormalBullet() const = 0;
  virtual float ShootCd() const = 0;
};

// A damager template: explosion, bomb, slash.
class IBuffDamager {
 public:
  virtual ~IBuffDamager() = default;
  // Spawns one copy at point's position owned by entity; vars may be null.
  virtual void Shoot(engine::Transform* point, Entity* entity, const VarDict* vars) = 0;
};

// An air-drop template.
class IBuffAirDrop {
 public:
  virtual ~IBuffAirDrop() = default;
  // Spawns one drop at followTarget's position whose marker follows it.
  virtual void DropFollow(engine::Transform* followTarget, engine::Transform* parent, float startWaitTime,
                          float preDropWaitTime) = 0;
  // Spawns one drop at pos.
  virtual void DropAt(engine::Vector3 pos, engine::Transform* parent, float startWaitTime,
                      float preDropWaitTime) = 0;
};

// A sheep enemy: it may belong to an entity (the player's sheep).
class IBuffSheep {
 public:
  virtual ~IBuffSheep() = default;
  virtual void SetSheepOwner(Entity* owner) = 0;
};

// A counter weapon, as the argument of the counter-attack event.
class IBuffCounterWeapon {
 public:
  virtual ~IBuffCounterWeapon() = default;
  // The asset name of the weapon's configuration ("W_Counter1", ...).
  virtual std::string ConfigName() const = 0;
};

// The first component of go (or go's tree, children included) offering I;
// null when there is none.
template <class I>
I* FindLink(const engine::GameObject* go) {
  if (!go) return nullptr;
  for (engine::Component* c : go->GetComponentsInChildren<engine::Component>(true))
    if (I* i = dynamic_cast<I*>(c)) return i;
  return nullptr;
}

}  // namespace game
