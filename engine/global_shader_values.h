#pragma once
// Global shader values: named floats, vectors and colours that every shader
// can read, one set per engine (Engine::Service). A value a draw reads is
// taken from the renderer's property block, else its material, else these
// globals, else the shader's own default (the GL renderer's rule).
// Reading a value that was never set gives 0, as for materials.
#include <string_view>

#include "engine/material.h"

namespace engine {

class GlobalShaderValues : public ShaderValues {
 public:
  // The current engine's values.
  static GlobalShaderValues& Get();
};

// The value a renderer's draw sees for a float or colour: its block's, its
// material's, the global one, else the fallback.
float ResolveShaderFloat(const MaterialPropertyBlock* block, const Material* material, std::string_view name,
                         float fallback);
Color ResolveShaderColor(const MaterialPropertyBlock* block, const Material* material, std::string_view name,
                         Color fallback);

}  // namespace engine
