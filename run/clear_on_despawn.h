#pragma once
// On a boss: its music plays while it lives, and at its dying wish every
// other enemy dies, the previous music comes back and the level timeline
// drops every pending callback (enemy activations among them).
#include <string>

#include "core/recyclable.h"

namespace game {

class Health;

class ClearOnDespawn : public RecyclableMainbody {
  ENGINE_CLASS(ClearOnDespawn, RecyclableMainbody)

  // The boss; the Health on the same object when unset.
  engine::Ref<Health> owner;
  std::string bgmName = "bgm_boss";

  void Awake() override;
  void AfterSpawned() override;
  // The boss's dying wish.
  void OnDespawn();
};

}  // namespace game
