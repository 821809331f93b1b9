/*
 * Gives a screen effect its own copy of its material on waking, and hands a wave's position, scale
 * and time to the camera controller on enabling.
 */
#include "stage/shock_wave.h"

#include "stage/camera_controller.h"

namespace game {

ENGINE_DEFINE_CLASS(PostEffect, "PostEffect") { c.Field("material", &PostEffect::material); }

ENGINE_DEFINE_CLASS(ShockWave, "ShockWave") {
  c.Field("scale", &ShockWave::scale);
  c.Field("time", &ShockWave::time);
}

void PostEffect::Awake() {
  if (engine::Material* m = material.get()) matInstance_ = m->Instantiate();
}

// Without a camera instance the wave is dropped, not queued.
void ShockWave::OnEnable() {
  if (SimpleCameraController* cam = SimpleCameraController::Instance())
    cam->Shockwave(transform().position(), scale, time);
}

}  // namespace game
