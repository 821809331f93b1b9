#pragma once
// The standard easing functions. An ease maps the elapsed fraction t of a
// tween (0 at the start, 1 at the end) to the fraction of the change applied.
// Every ease gives 0 at t = 0 and 1 at t = 1; Elastic and Back overshoot in
// between.
//
// The formulas are the classic ones:
//   Sine   In 1 - cos(t·π/2)          Out sin(t·π/2)
//   Quad   In t²      Cubic In t³     Quart In t⁴     Quint In t⁵
//   Expo   In 2^(10(t-1)) (0 at t = 0), Out 1 - 2^(-10t) (1 at t = 1)
//   Circ   In 1 - √(1 - t²)
//   Back   In t²((s + 1)t - s), s = overshoot (1.70158 by default);
//          InOut uses s × 1.525
//   Elastic In -(a·2^(10(t-1))·sin((t - 1 - p/(2π)·asin(1/a))·2π/p)),
//          period p (0.3 by default, 0.45 for InOut), amplitude a (1 by
//          default; below 1 counts as 1)
//   Bounce Out: the four-parabola bounce with 7.5625 and 2.75
// Out forms are 1 - In(1 - t); InOut forms run In over the first half and
// Out over the second.
#include <string>
#include <string_view>

#include "engine/reflection.h"

namespace engine {

// Unset means "the default ease" wherever an ease is taken.
enum class Ease : int {
  Unset = 0,
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InElastic, OutElastic, InOutElastic,
  InBack, OutBack, InOutBack,
  InBounce, OutBounce, InOutBounce,
};

// The ease a tween gets when none (or Unset) is given.
constexpr Ease kDefaultEase = Ease::OutQuad;

// The shape of Back and Elastic.
struct EaseParams {
  float overshoot = 1.70158f;  // Back
  float amplitude = 1;         // Elastic; below 1 counts as 1
  float period = 0;            // Elastic; 0 picks 0.3 (InOut 0.45)
};

// The eased fraction for t in [0, 1] (t outside is clamped). Unset is the
// default ease.
float EaseValue(Ease ease, float t, const EaseParams& params = {});

// "OutQuad" and so on; the enumeration's number for a value outside it.
std::string EaseName(Ease ease);
// Reads a name written by EaseName (exact letter case); false, and `ease`
// unchanged, for anything else.
bool ParseEase(std::string_view name, Ease& ease);

}  // namespace engine

ENGINE_ENUM_NAMES(engine::Ease, {"Unset", 0}, {"Linear", 1}, {"InSine", 2}, {"OutSine", 3}, {"InOutSine", 4},
                  {"InQuad", 5}, {"OutQuad", 6}, {"InOutQuad", 7}, {"InCubic", 8}, {"OutCubic", 9},
                  {"InOutCubic", 10}, {"InQuart", 11}, {"OutQuart", 12}, {"InOutQuart", 13}, {"InQuint", 14},
                  {"OutQuint", 15}, {"InOutQuint", 16}, {"InExpo", 17}, {"OutExpo", 18}, {"InOutExpo", 19},
                  {"InCirc", 20}, {"OutCirc", 21}, {"InOutCirc", 22}, {"InElastic", 23}, {"OutElastic", 24},
                  {"InOutElastic", 25}, {"InBack", 26}, {"OutBack", 27}, {"InOutBack", 28}, {"InBounce", 29},
                  {"OutBounce", 30}, {"InOutBounce", 31})
