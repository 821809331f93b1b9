#pragma once
// A pooled object that goes back to its pool despawnTime seconds (scaled
// time) after each spawn; a despawnTime of 0 or less keeps it out for good.
// Effects spawned from "Misc" carry it.
#include "core/recyclable.h"

namespace game {

class AutoDespawn : public RecyclableMainbody {
  ENGINE_CLASS(AutoDespawn, RecyclableMainbody)

  float despawnTime = 1;
  float timer = 0;

  void AfterSpawned() override;
  void Update() override;
};

}  // namespace game
