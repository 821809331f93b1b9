#pragma once
// Effect components that move, turn or place their object each frame.
//   AutoDirection     after all frame updates turns its up axis along the
//                     way it moved since the last recorded position (nothing
//                     when it did not move); the first frame only records.
//   AutoFlip          after all frame updates mirrors its local scale x to
//                     face the way it moved once the x has changed by more
//                     than 0.1 from the recorded position.
//   AutoFollowTarget  after all frame updates copies the chosen parts of the
//                     target's world position and Euler angles.
//   AutoMove          bobs about its start position: each accumulator grows
//                     by its velocity per frame (not per second), position =
//                     start + sin(accumulator) × amplitude per axis.
//   AutoMoveLoop      carries `target` along the path points in turn at
//                     `speed`, back to the first after the last; each leg
//                     takes its ends when it begins.
//   AutoRotate        turns by RotationSpeed × rotateDir degrees per second
//                     in its own or in world space, from defaultRotation set
//                     when enabled (rotateDir ±1 at random with
//                     useRandomDir).
//   AutoViewport      stands at a viewport point of the main camera on the
//                     play plane plus an offset, placed again whenever the
//                     camera has moved.
//   AutoFaceBgCamera  turns its forward axis away from the background camera
//   AutoFaceCamera    (the main camera), x dropped unless rotateX.
//   AutoFacing        turns spriteRoot's forward axis along the facing
//                     direction from the main camera.
#include <vector>

#include "core/hotfix_behaviour.h"
#include "engine/math.h"

namespace game {

class AutoDirection : public HotfixBehaviour {
  ENGINE_CLASS(AutoDirection, HotfixBehaviour)
  engine::Vector3 prevPos{engine::mathf::Infinity, engine::mathf::Infinity, engine::mathf::Infinity};
  void LateUpdate() override;
};

class AutoFlip : public HotfixBehaviour {
  ENGINE_CLASS(AutoFlip, HotfixBehaviour)
  bool isDefaultFacingRight = false;
  engine::Vector3 prevPos{engine::mathf::Infinity, engine::mathf::Infinity, engine::mathf::Infinity};
  void LateUpdate() override;
};

class AutoFollowTarget : public HotfixBehaviour {
  ENGINE_CLASS(AutoFollowTarget, HotfixBehaviour)
  engine::Ref<engine::GameObject> target;
  bool followPosX = false, followPosY = false, followPosZ = false;
  bool followRotX = false, followRotY = false, followRotZ = false;
  void LateUpdate() override;
};

// A plain component.
class AutoMove : public engine::Component {
  ENGINE_CLASS(AutoMove, engine::Component)
  float m_AmplitudeX = 3, m_AmplitudeY = 3, m_AmplitudeZ = 3;
  float m_VelocityX = 0.08f, m_VelocityY = 0.08f, m_VelocityZ = 0.08f;
  float m_AccumulatorX = 0, m_AccumulatorY = 0, m_AccumulatorZ = 0;
  engine::Vector3 m_Orig{0, 0, 0};
  void Start() override;
  void Update() override;
};

class AutoMoveLoop : public HotfixBehaviour {
  ENGINE_CLASS(AutoMoveLoop, HotfixBehaviour)
  engine::Ref<engine::GameObject> target;
  std::vector<engine::Ref<engine::GameObject>> path;
  float speed = 5;
  engine::Vector3 src{0, 0, 0}, dst{0, 0, 0};
  float timer = 0;
  float duration = 1;
  int index = 0;
  // Begins leg currIndex: from that path point to the next.
  void CheckPath(int currIndex);
  void OnEnable() override;
  void Update() override;
};

enum class RotationSpace : int { World = 0, Self = 1 };

class AutoRotate : public HotfixBehaviour {
  ENGINE_CLASS(AutoRotate, HotfixBehaviour)
  RotationSpace rotationSpace = RotationSpace::Self;
  engine::Vector3 rotationSpeed{100, 0, 0};  // degrees per second
  engine::Vector3 defaultRotation{0, 0, 0};  // Euler degrees
  bool useRandomDir = false;
  int rotateDir = 1;
  void OnEnable() override;
  void Update() override;
};

class AutoViewport : public HotfixBehaviour {
  ENGINE_CLASS(AutoViewport, HotfixBehaviour)
  engine::Vector3 viewport{0.5f, 0.5f, 0};
  engine::Vector3 offset{0, 0, 0};
  engine::Vector3 cameraPos{0, 0, 0};
  void UpdatePosition();
  void Start() override;
  void Update() override;
};

class AutoFaceBgCamera : public HotfixBehaviour {
  ENGINE_CLASS(AutoFaceBgCamera, HotfixBehaviour)
  bool rotateX = false;
  engine::Ref<engine::GameObject> camTransform;
  void Start() override;
  void Update() override;
};

class AutoFaceCamera : public HotfixBehaviour {
  ENGINE_CLASS(AutoFaceCamera, HotfixBehaviour)
  bool rotateX = false;
  engine::Ref<engine::GameObject> camTransform;
  void Start() override;
  void Update() override;
};

class AutoFacing : public HotfixBehaviour {
  ENGINE_CLASS(AutoFacing, HotfixBehaviour)
  engine::Ref<engine::GameObject> spriteRoot;
  void Awake() override;
  void Update() override;
};

}  // namespace game

ENGINE_ENUM_NAMES(game::RotationSpace, {"World", 0}, {"Self", 1})
