#pragma once
// What a behaviour tree reads and writes of the enemy on its scene object:
// the move permission, the move-speed stat and the enemy's own movement
// (which flips the enemy to face where it goes). The enemy controller
// provides it; a tree finds it among the components of its object when it is
// created, and an object without one is a plain object (its trees may always
// move, and movement translates the object in world space).
#include "engine/math.h"

namespace game {

class StatFloatVar;

class BtEnemyLink {
 public:
  virtual ~BtEnemyLink() = default;

  // Whether movement tasks may move the enemy.
  virtual bool GetCanBtMove() const = 0;
  virtual void SetCanBtMove(bool value) = 0;
  // The enemy's movement speed stat, mirrored into each tree's "MoveSpeed".
  virtual StatFloatVar* BtMoveSpeed() = 0;
  // Moves the enemy by a world delta.
  virtual void BtMove(engine::Vector3 delta) = 0;
};

}  // namespace game
