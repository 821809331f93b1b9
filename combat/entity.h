#pragma once
// The base of every living object on the field: the player, the enemies and
// the static enemies. It ties together what each of them carries (its data
// row, sprite root, shoot point, hit points, base damage stat and buff
// controller) and defines the steps through which the rest of the combat
// code talks to an entity without knowing its kind: hit points announce
// birth, hurt and death and ask for a last wish; damage sources ask for the
// base damage of a damage type, squash the entity and push it back; the
// absorb field asks whether the entity absorbs or counter-shoots.
//
// The entity owns neither its Health nor its BuffController: they are
// components of the same object and live and die with it. Subclasses fill
// both at creation.
#include <cstdint>

#include "combat/health.h"
#include "core/hotfix_behaviour.h"
#include "core/serialized_script.h"
#include "engine/math.h"
#include "engine/object.h"
#include "stats/stat_variable.h"

namespace game {

class BuffController;

class Entity : public HotfixBehaviour {
  ENGINE_CLASS(Entity, HotfixBehaviour)

  // Identifier of the entity's data row; enemies look their row up by it.
  int32_t entityId = 0;
  // The player only: set by the steering when the character first reaches
  // its aim point, cleared when the finger is lifted.
  bool isMovedToDst = false;
  // The data row as stored on the entity (owned by its table); may be null.
  IData* _entityData = nullptr;
  // Parent of the visuals; found as the child "SpriteRoot" when not set.
  engine::Ref<engine::GameObject> spriteRoot;
  // Where the entity's bullets start; found as the child "ShootPoint".
  engine::Ref<engine::GameObject> shootPoint;
  // When set, the shoot point is moved under it at creation.
  engine::Ref<engine::GameObject> shootPointParent;
  bool isVisible = true;
  // Set by Die, cleared by Born; Health keeps its own flag in step.
  bool isDead = false;
  // The hit points on the same object; subclasses fill it at creation.
  Health* health = nullptr;
  StatIntVar baseDmg{10};
  // The entity's buff and event manager on the same object; subclasses
  // fill it at creation.
  BuffController* buffController = nullptr;

  engine::Transform* SpriteRoot() const;
  engine::Transform* ShootPoint() const;
  bool IsVisible() const { return isVisible; }
  bool IsDead() const { return isDead; }
  Health* GetHealth() const { return health; }

  // --- Overridable steps ---
  // The entity's data row; the stats controller takes base values from it.
  virtual IData* EntityData() { return _entityData; }
  // Creation: finds the sprite root and shoot point among the direct
  // children when unset, and moves the shoot point under shootPointParent
  // (at local zero) when both are set. Subclasses run it first.
  void Awake() override;
  // After a spawn from the pool (Health calls it): alive again.
  virtual void Born();
  // After Health lowered the hit points, with the full damage asked for.
  // hurtInfo may be null.
  virtual void Hurt(int32_t damage, engine::GameObject* causer, const HurtInfo* hurtInfo);
  // Health's death; both arguments may be null.
  virtual void Die(engine::GameObject* causer, const HurtInfo* hurtInfo);
  // The squash of a hit.
  virtual void TweenScale(float scaleX, float time, bool checkWeight);
  virtual bool IsAbsorbing();
  virtual bool IsCounterShooting();
  // Base damage for hurting on this entity's behalf.
  virtual int32_t GetBaseDmg(DmgType dmgType);
  // A push with the force already scaled.
  virtual void Knockback(engine::Vector3 force);
  // True postpones a death: the entity plays its ending and dies later.
  virtual bool LastDyingWishes();
};

}  // namespace game
