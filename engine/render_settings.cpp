/*
 * Looks the settings up in the current engine, so no global copy exists.
 */
#include "engine/render_settings.h"

#include "engine/engine.h"

namespace engine {

RenderSettings& RenderSettings::Get() { return Engine::Get().Service<RenderSettings>(); }

}  // namespace engine
