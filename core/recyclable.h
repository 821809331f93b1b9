#pragma once
// Bases of pooled components. Each moves between spawned and despawned,
// guarded by isSpawned, so repeated notices change nothing:
//   SpawnReset   clears per-spawn state,
//   AfterSpawned starts per-spawn behaviour,
//   AfterDespawned releases what the spawn held; it runs exactly once per
//                despawn, whichever way the despawn came.
// An object placed in a scene (not spawned by a pool) runs the spawn steps
// when it starts, and its Despawn destroys it.
#include <string>

#include "core/hotfix_behaviour.h"
#include "engine/pool.h"

namespace game {

enum class EParentDespawnAction : int { None = 0, DespawnSelf = 1, ResetParent = 2 };

class RecyclableMainbody : public HotfixBehaviour {
  ENGINE_CLASS(RecyclableMainbody, HotfixBehaviour)

  // What this object does when a pooled parent of it is despawned.
  EParentDespawnAction parentDespawnAction = EParentDespawnAction::DespawnSelf;
  // The pool that spawned this object; empty for an object placed in a scene.
  std::string poolName;
  bool isSpawned = false;

  void Start() override;
  void OnSpawned(engine::Pool* pool) override;
  virtual void SpawnReset() {}
  virtual void AfterSpawned() {}
  virtual void Despawn();
  void OnDespawned(engine::Pool* pool) override;
  virtual void AfterDespawned() {}
};

// A component on a pooled object that follows its spawns and despawns.
class RecyclableAttachment : public HotfixBehaviour {
  ENGINE_CLASS(RecyclableAttachment, HotfixBehaviour)

  bool isSpawned = false;

  void Start() override;
  void OnSpawned(engine::Pool* pool) override;
  virtual void SpawnReset() {}
  virtual void AfterSpawned() {}
  void OnDespawned(engine::Pool* pool) override;
  virtual void AfterDespawned() {}
};

}  // namespace game
