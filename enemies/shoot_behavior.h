#pragma once
// The handle through which the shooting tempo drives one shooter's tree: the
// tree variables "CanShoot" (bool), "StartDelay" and "WaitTime" (float).
// While the tempo drives the shooter the tree's own delays are zero and it
// fires only when the tempo raises "CanShoot"; when the shooter despawns its
// delays come back. A variable the tree lacks, or has with another kind,
// leaves its field empty, and Setup and Reset pass it by.
#include "engine/behavior_tree_variables.h"
#include "engine/object.h"

namespace game {

class BehaviorTree;

class ShootBehavior {
 public:
  engine::SharedVariableT<bool>* CanShoot = nullptr;
  engine::SharedVariableT<float>* startDelay = nullptr;
  engine::SharedVariableT<float>* waitTime = nullptr;
  float originalStartDelay = 0;
  float originalWaitTime = 0;

  explicit ShootBehavior(BehaviorTree* bt);

  // The shooter becomes active in its wave: "StartDelay" and "WaitTime" 0,
  // "CanShoot" false.
  void Setup();
  // The shooter despawns: the delays as they were made, "CanShoot" false.
  void Reset();

 private:
  // The fields point into this tree; nothing is touched once it is gone.
  engine::Ref<BehaviorTree> tree_;
};

}  // namespace game
