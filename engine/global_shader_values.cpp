/*
 * Resolves a named shader value for one draw by asking each source in turn and stopping at the
 * first that has the name, so a more specific source overrides the engine-wide one.
 */
#include "engine/global_shader_values.h"

#include "engine/engine.h"

namespace engine {

GlobalShaderValues& GlobalShaderValues::Get() { return Engine::Get().Service<GlobalShaderValues>(); }

float ResolveShaderFloat(const MaterialPropertyBlock* block, const Material* material, std::string_view name,
                         float fallback) {
  // Presence is tested before reading because an unset name reads as 0; a stored 0 therefore still
  // wins over later sources.
  if (block && block->HasFloat(name)) return block->GetFloat(name);
  if (material && material->HasFloat(name)) return material->GetFloat(name);
  const GlobalShaderValues& g = GlobalShaderValues::Get();
  return g.HasFloat(name) ? g.GetFloat(name) : fallback;
}

Color ResolveShaderColor(const MaterialPropertyBlock* block, const Material* material, std::string_view name,
                         Color fallback) {
  if (block && block->HasColor(name)) return block->GetColor(name);
  if (material && material->HasColor(name)) return material->GetColor(name);
  const GlobalShaderValues& g = GlobalShaderValues::Get();
  return g.HasColor(name) ? g.GetColor(name) : fallback;
}

}  // namespace engine
