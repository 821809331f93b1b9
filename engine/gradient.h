#pragma once
// Colour gradients: colour keys and alpha keys over the range 0..1, read by
// Evaluate. Colour and alpha are looked up separately, each from its own
// keys. In Blend mode the value between two keys is their linear blend; in
// Fixed mode each key's value holds from the previous key up to and
// including its own time. Before the first key the first key's value holds,
// after the last key the last one's. A gradient without colour keys is
// white, without alpha keys opaque.
//
// In data: {"colorKeys": [{"color": [1, 0, 0, 1], "time": 0}, ...],
//           "alphaKeys": [{"alpha": 1, "time": 0}, ...], "mode": "Blend"}
#include <vector>

#include "engine/math.h"
#include "engine/reflection.h"

namespace engine {

enum class GradientMode : int { Blend = 0, Fixed = 1 };

struct GradientColorKey : Reflectable {
  ENGINE_CLASS(GradientColorKey, Reflectable)
  GradientColorKey() = default;
  GradientColorKey(Color color, float time) : color(color), time(time) {}
  Color color = Color::white();  // its alpha is not used
  float time = 0;
};

struct GradientAlphaKey : Reflectable {
  ENGINE_CLASS(GradientAlphaKey, Reflectable)
  GradientAlphaKey() = default;
  GradientAlphaKey(float alpha, float time) : alpha(alpha), time(time) {}
  float alpha = 1;
  float time = 0;
};

class Gradient : public Reflectable {
  ENGINE_CLASS(Gradient, Reflectable)

  // White and opaque from 0 to 1.
  Gradient();
  Gradient(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys,
           GradientMode mode = GradientMode::Blend);

  // The colour at time t (clamped to 0..1). The keys need not be sorted; of
  // keys with equal times the first in the list holds at that time and the
  // last one blends onward, so two keys at one time make a sharp step.
  Color Evaluate(float t) const;

  // Replaces the keys, sorted by time (keys of equal time keep their order).
  void SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys);

  std::vector<GradientColorKey> colorKeys;
  std::vector<GradientAlphaKey> alphaKeys;
  GradientMode mode = GradientMode::Blend;
};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::GradientMode, {"Blend", 0}, {"Fixed", 1})
