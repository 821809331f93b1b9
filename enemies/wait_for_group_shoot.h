#pragma once
// WaitForGroupShoot: holds a shooter's tree until the shooting tempo gives
// its beat. isShoot is bound in the tree asset to the variable "CanShoot",
// which the tempo raises (BulletTempoManager.GroupShoot); each beat lets the
// tree pass once (the task lowers it again). Without a tempo the task never
// waits.
//
// Whether the tempo drives the tree is decided when the tree loads and again
// each time the task starts, so within every life of a pooled enemy: one
// first spawned in a wave without a tempo waits for the beat when it comes
// back in a wave with one, and the other way round. (The spawner sets an
// enemy up before its wave's tempo is set; the tree starts running only once
// the enemy is activated, after that. Deciding only when the tree loads
// would leave the shooters of every tempo wave without the beat, firing on
// zeroed waits.)
#include "enemies/task_base.h"

namespace game {

class WaitForGroupShoot : public GameAction {
  ENGINE_CLASS(WaitForGroupShoot, GameAction)

  engine::SharedBool isShoot;
  bool isUsingGroupShoot = false;

  void OnAwake() override;
  void OnStart() override;
  engine::TaskStatus OnUpdate() override;

 private:
  void DecideGate();
};

}  // namespace game
