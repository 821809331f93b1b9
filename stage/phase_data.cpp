/*
 * Registers the fog and shader-colour values of one background phase with the engine's reflection,
 * each under its member's name. The names are separate strings, so renaming a member leaves its
 * registered name unchanged until the string is edited too.
 */
#include "stage/phase_data.h"

namespace game {

ENGINE_DEFINE_CLASS(PhaseData, "PhaseData") {
  c.Field("distanceFogDensity", &PhaseData::distanceFogDensity);
  c.Field("distanceFogColor", &PhaseData::distanceFogColor);
  c.Field("distanceFogAlpha", &PhaseData::distanceFogAlpha);
  c.Field("distanceFogScreenStart", &PhaseData::distanceFogScreenStart);
  c.Field("heightFogLevel", &PhaseData::heightFogLevel);
  c.Field("heightFogRange", &PhaseData::heightFogRange);
  c.Field("heightFogNoiseRange", &PhaseData::heightFogNoiseRange);
  c.Field("heightFogColor", &PhaseData::heightFogColor);
  c.Field("heightFogMidColor", &PhaseData::heightFogMidColor);
  c.Field("heightFogFarColor", &PhaseData::heightFogFarColor);
  c.Field("objMainColor", &PhaseData::objMainColor);
  c.Field("objColor1", &PhaseData::objColor1);
  c.Field("objColor2", &PhaseData::objColor2);
}

}  // namespace game
