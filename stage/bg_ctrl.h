#pragma once
// The background stage's controller, the level scene's singleton. The main
// camera tells it every frame how far the camera has drifted sideways.
#include "core/singleton.h"
#include "run/chapter_config.h"

namespace game {

class BgCtrl : public Singleton<BgCtrl> {
  ENGINE_CLASS(BgCtrl, Singleton<BgCtrl>)

  static BgCtrl* Instance() { return _Instance(); }

  // The main camera's sideways position as a fraction of its largest drift
  // (about −1 .. 1).
  float horizontalRaito = 0;

  void UpdateCameraX(float ratio) { horizontalRaito = ratio; }

  // The chapter's background, given by the run start-up (none: an empty
  // stage). The sections, cameras and phases it describes come with the
  // stage.
  engine::Ref<BackgroundConfig> bgConfig;
  void Init(BackgroundConfig* config) { bgConfig = config; }
};

}  // namespace game
