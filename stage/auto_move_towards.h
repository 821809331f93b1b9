#pragma once
// A pooled mover that carries its object towards a target while the
// component is enabled: the player, or the HUD's level bar. Coins and sheep
// enable it to start the flight and poll IsArrived.
//
// - Each frame (unless arrived) it moves towards the target by
//   speedCurve(clamp(timer / speedDuration, 0, 1)) × speed × frame time, never
//   past the target, then counts the frame time.
// - Once within arriveDistance of the target it is arrived: arriveFx is
//   spawned from "Misc" at the target, and with isDespawnedOnArrival the
//   object despawns. Arrival holds until the next spawn reset.
// - The level bar's target is the play-plane point under the HUD's level
//   experience bar. Without a player (or a level bar) the target is the
//   world origin.
#include "core/recyclable.h"
#include "engine/animation_curve.h"
#include "engine/math.h"

namespace game {

class AutoMoveTowards : public RecyclableMainbody {
  ENGINE_CLASS(AutoMoveTowards, RecyclableMainbody)

  enum class Target : int { Player = 1, LevelBar = 2 };

  Target target = Target::Player;
  float speed = 10;
  engine::AnimationCurve speedCurve;
  float speedDuration = 1;
  float arriveDistance = 0;
  bool isDespawnedOnArrival = false;
  engine::Ref<engine::GameObject> arriveFx;
  float timer = 0;
  bool isArrived = false;

  bool IsArrived() const { return isArrived; }
  engine::Vector3 GetTargetPosition() const;
  // The player's scene object; null without a player.
  engine::GameObject* GetDefaultTarget() const;

  void SpawnReset() override;
  void Update() override;
};

}  // namespace game

ENGINE_ENUM_NAMES(game::AutoMoveTowards::Target, {"Player", 1}, {"LevelBar", 2})
