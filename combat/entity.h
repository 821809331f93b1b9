#pragma once
// The base of every living object on the field (player, enemies, static
// enemies): its data row, its base damage stat and its buff controller.
//
// For now this holds only what the stats and buffs use: the data row read
// through the overridable EntityData, the base damage stat and the buff
// controller; the combat steps (born, hurt, die, knock-back, ...) come with
// the player and combat code.
#include <cstdint>

#include "core/hotfix_behaviour.h"
#include "core/serialized_script.h"
#include "stats/stat_variable.h"

namespace game {

class BuffController;

class Entity : public HotfixBehaviour {
  ENGINE_CLASS(Entity, HotfixBehaviour)

  // Identifier of the entity's data row.
  int32_t entityId = 0;
  // The data row as stored on the entity (owned by its table); may be null.
  IData* _entityData = nullptr;
  StatIntVar baseDmg{10};
  // The entity's buff and event manager on the same object; subclasses
  // fill it at creation.
  BuffController* buffController = nullptr;

  // The entity's data row; the stats controller takes base values from it.
  virtual IData* EntityData() { return _entityData; }
};

}  // namespace game
