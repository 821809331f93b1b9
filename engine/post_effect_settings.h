#pragma once
// Image effects on a camera: once the camera has drawn its picture, the
// picture goes through each enabled image effect on the camera's object, in
// component order, before it reaches the screen. Headless nothing is drawn;
// the effects hold the same state, and ImageEffectChain says what the GL
// renderer will apply.
//
// PostProcessing is the stock effect: bloom, lens distortion and vignette
// with the settings below. The GL renderer draws it as
//   bloom:      pixels brighter than bloomThreshold (soft knee bloomSoftness)
//               are blurred over bloomDiffuse (a radius in 1/10 of the
//               picture's height), tinted by bloomColor and added × bloomAmount,
//               as linear light, so bloom only ever brightens;
//   distortion: the picture is sampled at uv' = c + (uv − c)(1 + k r²) with
//               c the centre, r the distance from it (1 at the corners) and
//               k = distortionAmount; for k > 0 divided by 1 + k, so the
//               corners stay in the picture;
//   vignette:   the corners darken smoothly towards black.
// ImageEffect passes draw the picture through their material's full-screen
// shader (gl_renderer.h's kImageEffectShaders).
// An effect's settings are described fields, so clips can animate them.
#include <vector>

#include "engine/game_object.h"
#include "engine/material.h"
#include "engine/math.h"

namespace engine {

class Camera;

// What a component implements to be drawn as a full-screen pass through a
// material (the picture so far is its main texture, "_MainTex").
class ImageEffect {
 public:
  virtual ~ImageEffect() = default;
  // The material of the pass; null: the pass is skipped.
  virtual const Material* ImageEffectMaterial() const = 0;
};

class PostProcessing : public Component {
  ENGINE_CLASS(PostProcessing, Component)

  bool bloom = false;
  float bloomAmount = 0;
  Color bloomColor = Color::white();
  float bloomDiffuse = 0;
  float bloomThreshold = 0;
  float bloomSoftness = 0;
  bool lensDistortion = false;
  float lensDistortionAmount = 0;
  bool vignette = false;

  // Whether any of the three effects would change the picture.
  bool HasVisibleEffect() const { return bloom || lensDistortion || vignette; }
};

// One pass of a camera's chain: the stock effect's settings, or a material.
struct ImageEffectPass {
  const PostProcessing* postProcessing = nullptr;
  const Material* material = nullptr;
};

// The passes the camera's picture goes through, in order: every enabled
// PostProcessing and every enabled ImageEffect with a material on the
// camera's object, in component order; none when the object is inactive.
std::vector<ImageEffectPass> ImageEffectChain(const Camera& camera);

}  // namespace engine
