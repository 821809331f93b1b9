#pragma once
// The marker on an enemy that lights while the player's targeting weapons
// aim at it: root is active exactly while the level's target list holds the
// enemy's Health. A pooled attachment of the enemy: each spawn takes the
// Health of its object or its parents anew, and the marker goes with its
// enemy (it is part of the enemy's object tree).
#include "core/recyclable.h"
#include "engine/game_object.h"

namespace game {

class Health;

class UIAimTarget : public RecyclableAttachment {
  ENGINE_CLASS(UIAimTarget, RecyclableAttachment)

  engine::Ref<engine::GameObject> root;  // the marker

  engine::Ref<Health> owner;

  void SetOwner(Health* value) { owner = value; }
  void UpdateView();
  // The level's target list holds the owner.
  bool IsTargeted();

  void Awake() override;
  void AfterSpawned() override;
  void Update() override;
};

}  // namespace game
