#pragma once
// StatusClonePlayer: the status buff behind the clone ability. Each add
// raises the player's clone count (the stat named by the configuration,
// normally numOfClones) by one and spawns one more PlayerClone from "Misc".
// The clones then cycle for ever on a routine of the player: shown for
// appearTime + followTime (moving out, then following a trailing anchor and
// repeating the player's shots), hidden for disappearTime + disabledTime.
// Each add restarts the cycle in its shown phase; a remove only lowers the
// clone count, the clones stay.
//
// Parameters (all required): clonePrefab (a template with a PlayerClone),
// cloneMoveSpd, cloneRadius, angleBetweenClone, dmgAmount, appearTime,
// followTime, disappearTime, disabledTime. They are read at each add.
//
// The anchor trails the player's movement (opposite to it, cloneMoveSpd per
// unit moved) and never stands farther than cloneRadius from the player;
// cloneAngle is its signed angle from the player's up about the view axis.
#include <vector>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "stats/buff_logic.h"

namespace game {

class PlayerClone;
class PlayerController;

class StatusClonePlayer : public StatusBuffLogic {
  ENGINE_CLASS(StatusClonePlayer, StatusBuffLogic)

  bool isAppear = false;
  float timer = 0;
  std::vector<engine::Ref<PlayerClone>> clones;
  engine::Vector3 curClonePos{0, 0, 0};
  engine::RoutineHandle curRoutine;
  float cloneAngle = 0;
  float cloneDistance = 0;

  // The parameters of the latest add.
  float cloneMoveSpd = 0;
  float cloneRadius = 0;
  float angleBetweenClone = 0;
  float dmgAmount = 0;
  float appearTime = 0;
  float followTime = 0;
  float disappearTime = 0;
  float disabledTime = 0;

  // The owner's entity as the player; null otherwise.
  PlayerController* player() const;

  StatModifierPtr Setup(BuffController* owner, StatusBuff* config) override;
  void Apply() override;
  void Reset() override;

  // One step of the trailing anchor.
  void CalculateClonePos();

 private:
  engine::Routine CycleRoutine();
};

}  // namespace game
