#pragma once
// Touch steering: the HUD's large touch area turns the finger into the
// character's movement. While the finger is down the character runs towards
// a point near the finger (160 px above it, or at the offset it had when the
// finger went down) at a speed that ramps up over the player's acceleration
// curve; the aim point stays inside the viewport bounds. Once a step would
// overshoot, the character is put on the aim point, and after 0.1 s of
// standing there the ramp starts over. While the finger is up the character
// stands (and may absorb).
//
// The steering also keeps a sideways tilt that drives the animator's
// "Direction" and reports each frame's movement to the player
// (movementDelta). A lifted finger resets the timers only while the game
// runs: a paused game (time scale 0) changes nothing. A disabled button still
// counts its timers but does not steer. Every step does nothing while the run
// has no player.
#include "engine/math.h"
#include "ui/touch_button.h"

namespace game {

class PlayerController;

// Default and ConstantOffset are the same value.
enum class EMoveControlType : int { Default = 0, ConstantOffset = 0, OffsetFromTouch = 1 };

class MoveInput : public TouchButton {
  ENGINE_CLASS(MoveInput, TouchButton)

  EMoveControlType controlType = EMoveControlType::Default;
  // The area, in viewport units, that bounds the aim point.
  engine::Vector2 viewportBoundMin{0, 0};
  engine::Vector2 viewportBoundMax{1, 1};
  // Screen pixels.
  engine::Vector3 offsetConstantScreen{0, 160, 0};
  engine::Vector3 offsetFromTouchScreen{0, 0, 0};
  float moveTimer = 0;
  float stayTimer = 0;
  float currRotateAngle = 0;
  bool isRotateToDstAngle = false;
  float totalMovement = 0;

  // The run's player; null outside a run.
  PlayerController* player() const;
  // The button was released less than 0.1 s of real time ago.
  bool WasPressed() const { return ReleaseTime() < 0.1f; }
  engine::Vector3 OffsetScreen() const {
    return controlType == EMoveControlType::OffsetFromTouch ? offsetFromTouchScreen : offsetConstantScreen;
  }
  // The acceleration curve at the running time times the player's speed.
  float GetMoveSpeed() const;

  void OnFirstPressed();
  void OnPressed() {}
  void OnReleased() { totalMovement = 0; }
  // One frame of steering.
  void CheckMoveBtn();

  void Start() override;
  void Update() override;
};

}  // namespace game

ENGINE_ENUM_NAMES(game::EMoveControlType, {"Default", 0}, {"ConstantOffset", 0}, {"OffsetFromTouch", 1})
