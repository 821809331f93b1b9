/*
 * Tracks whether a pooled component is in use and runs its spawn and despawn hooks once per change
 * of isSpawned. Start and the pool's notices both lead into OnSpawned, while Despawn hands the
 * object back to the pool named in poolName, or destroys it when that is empty. Notices for
 * objects nested under another pooled object are sorted out in OnDespawned.
 */
#include "core/recyclable.h"

#include "engine/engine.h"

namespace game {

ENGINE_DEFINE_CLASS(RecyclableMainbody, "RecyclableMainbody") {
  c.Field("parentDespawnAction", &RecyclableMainbody::parentDespawnAction);
}
ENGINE_DEFINE_CLASS(RecyclableAttachment, "RecyclableAttachment") {}

void RecyclableMainbody::Start() { OnSpawned(nullptr); }

void RecyclableMainbody::OnSpawned(engine::Pool* pool) {
  if (isSpawned) return;
  isSpawned = true;
  SpawnReset();
  poolName = pool ? pool->poolName() : std::string();
  AfterSpawned();
}

void RecyclableMainbody::Despawn() {
  if (!isSpawned) return;
  // Cleared before the pool is called, so an OnDespawned notice that follows finds nothing left to
  // do and AfterDespawned is not run twice.
  isSpawned = false;
  AfterDespawned();
  if (poolName.empty()) {
    engine().Destroy(&gameObject());
  } else {
    engine().pools().Get(poolName).Despawn(gameObject());
  }
}

void RecyclableMainbody::OnDespawned(engine::Pool* pool) {
  if (!poolName.empty()) {
    engine::Pool& own = engine().pools().Get(poolName);
    bool isOwnInstance = own.GetPrefab(gameObject()) != nullptr;
    bool despawnedDirectly = pool && pool->despawningInstance() == &gameObject();
    // A pooled child of another pooled object being despawned.
    if (isOwnInstance && !despawnedDirectly) {
      switch (parentDespawnAction) {
        case EParentDespawnAction::ResetParent:
          // The object only moves under its own pool's root: isSpawned stays true and
          // AfterDespawned does not run.
          if (engine::GameObject* root = own.root()) transform().SetParent(&root->transform(), true);
          return;
        case EParentDespawnAction::DespawnSelf:
          Despawn();
          return;
        case EParentDespawnAction::None:
          break;
      }
    }
  }
  if (isSpawned) {
    isSpawned = false;
    AfterDespawned();
  }
}

void RecyclableAttachment::Start() { OnSpawned(nullptr); }

void RecyclableAttachment::OnSpawned(engine::Pool*) {
  if (isSpawned) return;
  isSpawned = true;
  SpawnReset();
  AfterSpawned();
}

void RecyclableAttachment::OnDespawned(engine::Pool*) {
  if (isSpawned) {
    isSpawned = false;
    AfterDespawned();
  }
}

}  // namespace game
