#pragma once
// The scene's render settings: distance fog and the shadow distance. One set
// per engine (Engine::Service), as the scene's lighting settings are one set
// per loaded scene. Headless they are plain state; the GL renderer reads them
// when it draws meshes:
//   fog factor f (1: no fog, 0: all fog) at eye distance d:
//     Linear:             (fogEndDistance − d) / (fogEndDistance − fogStartDistance)
//     Exponential:        exp(−fogDensity · d)
//     ExponentialSquared: exp(−(fogDensity · d)²)
//   colour = lerp(fogColor, surface colour, clamp(f, 0, 1)), only while fog is on.
#include "engine/math.h"
#include "engine/reflection.h"

namespace engine {

enum class FogMode : int { Linear = 1, Exponential = 2, ExponentialSquared = 3 };

struct RenderSettings {
  bool fog = false;
  FogMode fogMode = FogMode::Linear;
  float fogDensity = 0.01f;
  Color fogColor{0.5f, 0.5f, 0.5f, 1};
  float fogStartDistance = 0;
  float fogEndDistance = 300;
  // How far from the camera shadows are drawn.
  float shadowDistance = 150;

  // The current engine's settings.
  static RenderSettings& Get();
};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::FogMode, {"Linear", 1}, {"Exponential", 2}, {"ExponentialSquared", 3})
