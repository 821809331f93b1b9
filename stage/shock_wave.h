#pragma once
// Full-screen image effects. A PostEffect sits on a camera; once that camera
// has drawn its image, the image goes to the screen through the effect's own
// copy of its material (the window backend draws it, while the effect is
// enabled; the camera's chain of passes is engine::ImageEffectChain). The
// shock wave is one: its shader reads "_time" (how far the
// ring has spread) and "_Center" (the viewport point it spreads from).
#include <memory>

#include "core/hotfix_behaviour.h"
#include "engine/material.h"
#include "engine/post_effect_settings.h"

namespace game {

class PostEffect : public HotfixBehaviour, public engine::ImageEffect {
  ENGINE_CLASS(PostEffect, HotfixBehaviour)

  engine::Ref<engine::Material> material;

  // The effect's own copy of material, made when the effect wakes; none
  // without a material. Setting replaces it.
  engine::Material* MatInstance() const { return matInstance_.get(); }
  void SetMatInstance(std::unique_ptr<engine::Material> instance) { matInstance_ = std::move(instance); }

  const engine::Material* ImageEffectMaterial() const override { return matInstance_.get(); }
  void Awake() override;

 private:
  std::unique_ptr<engine::Material> matInstance_;
};

// Fires the shock wave at its own position whenever it is enabled.
class ShockWave : public HotfixBehaviour {
  ENGINE_CLASS(ShockWave, HotfixBehaviour)

  float scale = 1;     // the end value of "_time"
  float time = 0.3f;   // seconds

  void OnEnable() override;
};

}  // namespace game
