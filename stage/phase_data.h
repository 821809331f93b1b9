#pragma once
// One colour phase of the background stage: the fog and the shader colours
// the stage blends to. Trees carry phases in variables of the kind
// "BgPhase" (a SharedBgPhase).
#include <memory>

#include "engine/math.h"
#include "engine/reflection.h"

namespace game {

struct PhaseData : engine::Reflectable {
  ENGINE_CLASS(PhaseData, engine::Reflectable)

  float distanceFogDensity = 0.01f;
  engine::Color distanceFogColor{0, 0, 0, 0};
  float distanceFogAlpha = 0;
  float distanceFogScreenStart = 0;
  float heightFogLevel = -5;
  float heightFogRange = 20;
  float heightFogNoiseRange = 15;
  engine::Color heightFogColor{0, 0, 0, 0};
  engine::Color heightFogMidColor{0, 0, 0, 0};
  engine::Color heightFogFarColor{0, 0, 0, 0};
  engine::Color objMainColor{0, 0, 0, 0};
  engine::Color objColor1{0, 0, 0, 0};
  engine::Color objColor2{0, 0, 0, 0};
};

}  // namespace game
