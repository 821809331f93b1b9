#pragma once
// The level's camera set-up as the game builds it, for tests: a "Rig" holding
// the tagged "MainCamera" with its controller, and the "UtilityCamera" the
// controller measures with, both at z -17 looking at the play plane.
#include "engine/camera.h"
#include "engine/engine.h"
#include "stage/camera_controller.h"

namespace testing_support {

struct CameraRig {
  engine::GameObject* rig = nullptr;
  engine::GameObject* mainObject = nullptr;
  engine::Camera* mainCam = nullptr;
  engine::Camera* utilCam = nullptr;
  game::SimpleCameraController* controller = nullptr;
};

inline CameraRig MakeCameraRig(engine::Engine& e) {
  CameraRig r;
  r.rig = e.CreateGameObject("Rig");
  r.mainObject = e.CreateGameObject("MainCamera", &r.rig->transform());
  r.mainObject->SetTag("MainCamera");
  r.mainObject->transform().SetPosition({0, 0, -17});
  r.mainCam = r.mainObject->AddComponent<engine::Camera>();
  engine::GameObject* util = e.CreateGameObject("UtilityCamera");
  util->transform().SetPosition({0, 0, -17});
  r.utilCam = util->AddComponent<engine::Camera>();
  r.controller = r.mainObject->AddComponent<game::SimpleCameraController>();
  r.controller->utilityCamera = r.utilCam;
  return r;
}

}  // namespace testing_support
