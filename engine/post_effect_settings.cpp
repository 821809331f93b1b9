/*
 * Registers the stock effect's settings as named fields and builds the ordered list of passes for
 * one camera's picture.
 */
#include "engine/post_effect_settings.h"

#include "engine/camera.h"

namespace engine {

ENGINE_DEFINE_CLASS(PostProcessing, "PostProcessing") {
  c.Field("bloom", &PostProcessing::bloom);
  c.Field("bloomAmount", &PostProcessing::bloomAmount);
  c.Field("bloomColor", &PostProcessing::bloomColor);
  c.Field("bloomDiffuse", &PostProcessing::bloomDiffuse);
  c.Field("bloomThreshold", &PostProcessing::bloomThreshold);
  c.Field("bloomSoftness", &PostProcessing::bloomSoftness);
  c.Field("lensDistortion", &PostProcessing::lensDistortion);
  c.Field("lensDistortionAmount", &PostProcessing::lensDistortionAmount);
  c.Field("vignette", &PostProcessing::vignette);
}

std::vector<ImageEffectPass> ImageEffectChain(const Camera& camera) {
  std::vector<ImageEffectPass> passes;
  GameObject& go = camera.gameObject();
  if (!go.activeInHierarchy()) return passes;
  for (const std::unique_ptr<Component>& c : go.components()) {
    if (!c->enabled()) continue;
    // Tested before ImageEffect, so a component that is both gives a single pass, carrying its
    // settings rather than a material.
    if (auto* pp = dynamic_cast<const PostProcessing*>(c.get())) {
      passes.push_back({pp, nullptr});
    } else if (auto* fx = dynamic_cast<const ImageEffect*>(c.get())) {
      // Each pass has exactly one pointer set. The pointers do not own what they point to, so the
      // list must not outlive the camera's components.
      if (const Material* m = fx->ImageEffectMaterial()) passes.push_back({nullptr, m});
    }
  }
  return passes;
}

}  // namespace engine
