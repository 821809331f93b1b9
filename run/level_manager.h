#pragma once
// The run's level manager, a scene singleton of the level scene. For now it
// holds the registries of the run's enemies and the target searches built
// on them; the chapter events, the timeline, death, revive and the end of
// the run come with the run flow.
//
// - AllHealthList: every enemy born and not yet dead, in order of birth;
//   the enemy controller adds an enemy's Health at its birth and removes it
//   at its death. Callers may reorder it in place.
// - TargetList: the enemies the player's targeting weapons found last; they
//   empty and refill it, and an enemy's death removes it.
// Entries are weak: a destroyed Health reads as empty and is skipped.
#include <vector>

#include "core/singleton.h"
#include "engine/object.h"

namespace game {

class Health;

class LevelManager : public Singleton<LevelManager> {
  ENGINE_CLASS(LevelManager, Singleton<LevelManager>)

  using HealthList = std::vector<engine::Ref<Health>>;

  static LevelManager* Instance() { return _Instance(); }

  HealthList allHealthList;
  HealthList targetList;

  HealthList& AllHealthList() { return allHealthList; }
  HealthList& TargetList() { return targetList; }

  // Adds unless already listed.
  void TryAddToHealthList(Health* health);
  // Remove if listed.
  void TryRemoveFromHealthList(Health* health);
  void TryRemoveFromTargetList(Health* health);

  // A uniformly random entry of AllHealthList whose object is active in the
  // hierarchy (engine random integer over those); null when there is none.
  // The list is not changed.
  Health* GetRandomAliveEnemy() const;
  // A uniformly random entry of AllHealthList that is not in ignoreTarget
  // (when given), lies nearer than maxDistance to target's position
  // (distance 0 without a target), and is active and enabled. The random
  // index is drawn also when nothing qualifies; null then.
  Health* FindRandomTarget(const HealthList* ignoreTarget, float maxDistance,
                           const engine::Transform* target) const;
};

}  // namespace game
