/*
 * Turns an elapsed fraction into an eased fraction and converts ease values to and from their
 * names. EaseValue clamps the input once and then picks the formula, so the helpers for powers,
 * elastic and bounce can count on t from 0 to 1. Formulas that would miss 0 or 1 at an end return
 * that end outright. The name functions scan the reflected enumeration table, and nothing here
 * keeps state between calls.
 */
#include "engine/ease.h"

#include <cmath>

namespace engine {

namespace {

constexpr float kPi = mathf::PI;

float Pow2(float e) { return std::exp2(e); }

float OutBounce(float t) {
  constexpr float n1 = 7.5625f;
  constexpr float d1 = 2.75f;
  if (t < 1.0f / d1) return n1 * t * t;
  if (t < 2.0f / d1) {
    t -= 1.5f / d1;
    return n1 * t * t + 0.75f;
  }
  if (t < 2.5f / d1) {
    t -= 2.25f / d1;
    return n1 * t * t + 0.9375f;
  }
  t -= 2.625f / d1;
  return n1 * t * t + 0.984375f;
}

// The phase shift of the elastic sine for amplitude a and period p.
float ElasticShift(float& a, float p) {
  // The amplitude is raised in the caller's variable too, since the caller scales the sine by it;
  // asin(1 / a) has no value for a below 1.
  if (a < 1) {
    a = 1;
    return p / 4;
  }
  return p / (2 * kPi) * std::asin(1 / a);
}

float InElastic(float t, float a, float p) {
  // The decaying power is still 2^-10 at the start, so the formula alone would not give exactly 0.
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  if (p <= 0) p = 0.3f;
  float s = ElasticShift(a, p);
  return -(a * Pow2(10 * (t - 1)) * std::sin((t - 1 - s) * (2 * kPi) / p));
}

float OutElastic(float t, float a, float p) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  if (p <= 0) p = 0.3f;
  float s = ElasticShift(a, p);
  return a * Pow2(-10 * t) * std::sin((t - s) * (2 * kPi) / p) + 1;
}

float InOutElastic(float t, float a, float p) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  if (p <= 0) p = 0.45f;
  float s = ElasticShift(a, p);
  // u runs from -1 to 1, and both branches meet at 0.5 when u = 0.
  float u = 2 * t - 1;
  if (u < 0) return -0.5f * (a * Pow2(10 * u) * std::sin((u - s) * (2 * kPi) / p));
  return a * Pow2(-10 * u) * std::sin((u - s) * (2 * kPi) / p) * 0.5f + 1;
}

float P(float x, int n) {
  float r = 1;
  for (int i = 0; i < n; ++i) r *= x;
  return r;
}

// In, Out and InOut of a power ease.
float InPow(float t, int n) { return P(t, n); }
float OutPow(float t, int n) { return 1 - P(1 - t, n); }
float InOutPow(float t, int n) {
  // For n = 2, t = 0.25 gives 0.5² / 2 = 0.125 and t = 0.75 gives 1 - 0.125 = 0.875.
  if (t < 0.5f) return P(2 * t, n) / 2;
  return 1 - P(2 - 2 * t, n) / 2;
}

}  // namespace

float EaseValue(Ease ease, float t, const EaseParams& params) {
  if (!(t > 0)) t = 0;  // NaN counts as the start
  if (t > 1) t = 1;
  const float s = params.overshoot;
  switch (ease) {
    case Ease::Unset:
      // Recurses once only, because kDefaultEase is not Unset itself.
      return EaseValue(kDefaultEase, t, params);
    case Ease::Linear:
      return t;
    case Ease::InSine:
      // The cosine of the rounded π/2 is not exactly zero, hence the fixed end.
      return t >= 1 ? 1 : 1 - std::cos(t * kPi / 2);
    case Ease::OutSine:
      return std::sin(t * kPi / 2);
    case Ease::InOutSine:
      return t >= 1 ? 1 : -(std::cos(kPi * t) - 1) / 2;
    case Ease::InQuad: return InPow(t, 2);
    case Ease::OutQuad: return OutPow(t, 2);
    case Ease::InOutQuad: return InOutPow(t, 2);
    case Ease::InCubic: return InPow(t, 3);
    case Ease::OutCubic: return OutPow(t, 3);
    case Ease::InOutCubic: return InOutPow(t, 3);
    case Ease::InQuart: return InPow(t, 4);
    case Ease::OutQuart: return OutPow(t, 4);
    case Ease::InOutQuart: return InOutPow(t, 4);
    case Ease::InQuint: return InPow(t, 5);
    case Ease::OutQuint: return OutPow(t, 5);
    case Ease::InOutQuint: return InOutPow(t, 5);
    case Ease::InExpo:
      return t <= 0 ? 0 : t >= 1 ? 1 : Pow2(10 * t - 10);
    case Ease::OutExpo:
      return t >= 1 ? 1 : 1 - Pow2(-10 * t);
    case Ease::InOutExpo:
      if (t <= 0) return 0;
      if (t >= 1) return 1;
      return t < 0.5f ? Pow2(20 * t - 10) / 2 : (2 - Pow2(-20 * t + 10)) / 2;
    case Ease::InCirc:
      return 1 - std::sqrt(1 - t * t);
    case Ease::OutCirc:
      return std::sqrt(1 - (t - 1) * (t - 1));
    case Ease::InOutCirc:
      return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                      : (std::sqrt(1 - (2 - 2 * t) * (2 - 2 * t)) + 1) / 2;
    case Ease::InElastic:
      return InElastic(t, params.amplitude, params.period);
    case Ease::OutElastic:
      return OutElastic(t, params.amplitude, params.period);
    case Ease::InOutElastic:
      return InOutElastic(t, params.amplitude, params.period);
    case Ease::InBack:
      // Dips below zero first: with s = 1.70158, t = 0.5 gives about -0.088.
      return t >= 1 ? 1 : t * t * ((s + 1) * t - s);
    case Ease::OutBack: {
      if (t >= 1) return 1;
      float u = t - 1;
      return 1 + u * u * ((s + 1) * u + s);
    }
    case Ease::InOutBack: {
      float s2 = s * 1.525f;
      if (t >= 1) return 1;
      if (t < 0.5f) {
        float u = 2 * t;
        return u * u * ((s2 + 1) * u - s2) / 2;
      }
      float u = 2 * t - 2;
      return (u * u * ((s2 + 1) * u + s2) + 2) / 2;
    }
    case Ease::InBounce:
      return 1 - OutBounce(1 - t);
    case Ease::OutBounce:
      return OutBounce(t);
    case Ease::InOutBounce:
      return t < 0.5f ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2;
  }
  // Reached only by a number outside the enumeration, which then acts as Linear.
  return t;
}

std::string EaseName(Ease ease) {
  for (auto& [name, value] : EnumNames<Ease>::Get())
    if (value == static_cast<int>(ease)) return std::string(name);
  return std::to_string(static_cast<int>(ease));
}

// "Unset" parses like any other name, but the number EaseName writes for an unlisted value does
// not read back.
bool ParseEase(std::string_view name, Ease& ease) {
  for (auto& [n, value] : EnumNames<Ease>::Get())
    if (n == name) {
      ease = static_cast<Ease>(value);
      return true;
    }
  return false;
}

}  // namespace engine
