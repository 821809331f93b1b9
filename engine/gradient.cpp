/*
 * Samples a gradient by clamping the time, then running one shared key search and blend twice,
 * once for the colour keys' red, green and blue and once for the alpha keys. The search scans
 * whole lists, so keys written straight into the public fields work unsorted; SetKeys sorts them
 * anyway.
 */
#include "engine/gradient.h"

#include <algorithm>

namespace engine {

ENGINE_DEFINE_CLASS(GradientColorKey, "GradientColorKey") {
  c.Field("color", &GradientColorKey::color);
  c.Field("time", &GradientColorKey::time);
}

ENGINE_DEFINE_CLASS(GradientAlphaKey, "GradientAlphaKey") {
  c.Field("alpha", &GradientAlphaKey::alpha);
  c.Field("time", &GradientAlphaKey::time);
}

ENGINE_DEFINE_CLASS(Gradient, "Gradient") {
  c.Field("colorKeys", &Gradient::colorKeys);
  c.Field("alphaKeys", &Gradient::alphaKeys);
  c.Field("mode", &Gradient::mode);
}

namespace {

// The keys around t: the latest key at or before t (the last in the list
// among equal times) and the earliest at or after it (the first among equal
// times); either may be missing.
template <class Key>
void Around(const std::vector<Key>& keys, float t, const Key*& left, const Key*& right) {
  left = right = nullptr;
  for (const Key& k : keys) {
    if (k.time <= t && (!left || k.time >= left->time)) left = &k;
    if (k.time >= t && (!right || k.time < right->time)) right = &k;
  }
}

template <class Key, class Get>
auto Lookup(const std::vector<Key>& keys, float t, GradientMode mode, Get get) {
  const Key* left;
  const Key* right;
  Around(keys, t, left, right);
  // Callers must pass at least one key and a t that is not NaN, so that left and right are never
  // both null.
  if (!left) return get(*right);
  if (!right) return get(*left);
  if (mode == GradientMode::Fixed) return get(*right);
  // Both keys share t's time here, so the division below would be by zero. With two keys at 0.5
  // and t = 0.5, right is the first of them.
  if (right->time <= left->time) return get(*right);  // t is on a key
  // With keys at 0.2 and 0.6, t = 0.3 gives f = 0.25.
  float f = (t - left->time) / (right->time - left->time);
  auto a = get(*left);
  auto b = get(*right);
  return a + (b - a) * f;
}

}  // namespace

Gradient::Gradient() : colorKeys{{Color::white(), 0}, {Color::white(), 1}}, alphaKeys{{1, 0}, {1, 1}} {}

Gradient::Gradient(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys,
                   GradientMode mode)
    : mode(mode) {
  SetKeys(std::move(colorKeys), std::move(alphaKeys));
}

void Gradient::SetKeys(std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas) {
  auto byTime = [](const auto& a, const auto& b) { return a.time < b.time; };
  std::stable_sort(colors.begin(), colors.end(), byTime);
  std::stable_sort(alphas.begin(), alphas.end(), byTime);
  colorKeys = std::move(colors);
  alphaKeys = std::move(alphas);
}

Color Gradient::Evaluate(float t) const {
  // A NaN let through would match no key in Around, leaving Lookup with two null pointers.
  if (!(t >= 0)) t = 0;  // NaN reads the start
  if (t > 1) t = 1;
  Color out = Color::white();
  if (!colorKeys.empty()) {
    Vector3 rgb = Lookup(colorKeys, t, mode, [](const GradientColorKey& k) {
      return Vector3{k.color.r, k.color.g, k.color.b};
    });
    out.r = rgb.x;
    out.g = rgb.y;
    out.b = rgb.z;
  }
  out.a = alphaKeys.empty() ? 1.0f : Lookup(alphaKeys, t, mode, [](const GradientAlphaKey& k) { return k.alpha; });
  return out;
}

}  // namespace engine
