/*
 * Checks the colour a gradient gives at a time t, with colour keys and alpha keys looked up
 * separately and then joined into one result. Gradients are built from key lists in code or read
 * from JSON through the engine's field reader, and both ways end in Evaluate. Covered are
 * blending, fixed steps, times outside the keys, missing keys and keys that share a time.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/gradient.h"

using engine::Color;
using engine::Gradient;
using engine::GradientAlphaKey;
using engine::GradientColorKey;
using engine::GradientMode;

namespace {

// Compares channel by channel within 1e-6, since blending leaves rounding errors. `where` names
// the case in the failure message.
void ExpectColor(Color got, Color want, const std::string& where) {
  EXPECT_NEAR(got.r, want.r, 1e-6) << where;
  EXPECT_NEAR(got.g, want.g, 1e-6) << where;
  EXPECT_NEAR(got.b, want.b, 1e-6) << where;
  EXPECT_NEAR(got.a, want.a, 1e-6) << where;
}

TEST(GradientTest, DefaultIsOpaqueWhite) {
  Gradient g;
  for (float t : {0.f, 0.5f, 1.f}) ExpectColor(g.Evaluate(t), Color::white(), "default");
}

TEST(GradientTest, BlendAndFixedModesReadColourAndAlphaKeysApart) {
  // Red at 0, green at 0.5, blue at 1; alpha 1 at 0.25 falling to 0 at 0.75.
  Gradient g({{Color::blue(), 1}, {Color::red(), 0}, {Color::green(), 0.5f}}, {{0, 0.75f}, {1, 0.25f}});
  struct Case {
    GradientMode mode;
    float t;
    Color want;
  };
  // Worked example for blending at 0.625: between green at 0.5 and blue at 1 that is 0.125 / 0.5 =
  // a quarter of the way, giving (0, 0.75, 0.25). Between the alpha keys it is 0.375 / 0.5 = three
  // quarters of the way from 1 to 0, giving 0.25.
  const Case cases[] = {
      {GradientMode::Blend, 0, {1, 0, 0, 1}},
      {GradientMode::Blend, 0.25f, {0.5f, 0.5f, 0, 1}},
      {GradientMode::Blend, 0.5f, {0, 1, 0, 0.5f}},
      {GradientMode::Blend, 0.625f, {0, 0.75f, 0.25f, 0.25f}},
      {GradientMode::Blend, 1, {0, 0, 1, 0}},
      {GradientMode::Blend, -3, {1, 0, 0, 1}},  // clamped
      {GradientMode::Blend, 7, {0, 0, 1, 0}},
      // Fixed: each key's value holds up to and including its own time.
      {GradientMode::Fixed, 0, {1, 0, 0, 1}},
      {GradientMode::Fixed, 0.25f, {0, 1, 0, 1}},
      {GradientMode::Fixed, 0.5f, {0, 1, 0, 0}},
      {GradientMode::Fixed, 0.51f, {0, 0, 1, 0}},
      {GradientMode::Fixed, 0.1f, {0, 1, 0, 1}},
      {GradientMode::Fixed, 0.8f, {0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    // Switches the mode on the same gradient, so both modes are read from the same keys.
    g.mode = c.mode;
    ExpectColor(g.Evaluate(c.t), c.want, "mode " + std::to_string(static_cast<int>(c.mode)) + " t " + std::to_string(c.t));
  }
  EXPECT_EQ(g.colorKeys.front().time, 0) << "keys are kept sorted";
}

TEST(GradientTest, OneKeyOrNoKeys) {
  Gradient g({{Color::red(), 0.5f}}, {});
  ExpectColor(g.Evaluate(0), Color::red(), "one key holds everywhere");
  ExpectColor(g.Evaluate(1), Color::red(), "one key holds everywhere");
  // Replaces both lists, so the red key is gone. The single alpha key at 0.3 holds at every time,
  // including 0.9.
  g.SetKeys({}, {{0.25f, 0.3f}});
  ExpectColor(g.Evaluate(0.9f), {1, 1, 1, 0.25f}, "no colour keys: white");
  ExpectColor(g.Evaluate(std::nanf("")), {1, 1, 1, 0.25f}, "NaN reads the start");
}

TEST(GradientTest, KeysOfEqualTimeStepSharply) {
  // Two keys share the time 0.5, red listed before blue. Sorting must keep that order, or the
  // value at exactly 0.5 would turn blue.
  Gradient g({{Color::red(), 0}, {Color::red(), 0.5f}, {Color::blue(), 0.5f}, {Color::blue(), 1}}, {});
  ExpectColor(g.Evaluate(0.49f), Color::red(), "before the step");
  ExpectColor(g.Evaluate(0.5f), Color::red(), "at the step the first key counts");
  ExpectColor(g.Evaluate(0.51f), Color::blue(), "after the step");
}

struct ThrowingReader : engine::FieldReadContext {
  [[noreturn]] void Fail(const std::string& message) override { throw std::runtime_error(Where() + ": " + message); }
  engine::Object* LoadAsset(std::string_view) override { throw std::runtime_error("no assets here"); }
  // Drops the callback: gradient data holds colours, numbers and a mode, with no object references
  // to resolve.
  void ResolveLater(std::string, std::function<bool(engine::Object*)>) override {}
};

TEST(GradientTest, ReadsFromData) {
  Gradient g;
  ThrowingReader reader;
  auto j = nlohmann::json::parse(R"({"colorKeys": [{"color": [0, 0, 0, 1], "time": 0}, {"color": [1, 1, 1], "time": 1}],
                                     "alphaKeys": [{"alpha": 0.5, "time": 0}], "mode": "Fixed"})");
  engine::ReadFields(&g, Gradient::StaticClass(), j, reader);
  EXPECT_EQ(g.mode, GradientMode::Fixed);
  // Fixed mode at 0.5 takes the next colour key, white at 1. That key gives no alpha, and the
  // result's alpha of 0.5 comes from the alpha keys.
  ExpectColor(g.Evaluate(0.5f), {1, 1, 1, 0.5f}, "read");
  auto bad = nlohmann::json::parse(R"({"colorKeys": [{"color": "red", "time": 0}]})");
  // The JSON library's own exceptions do not derive from std::runtime_error, so the bad colour has
  // to be reported through the reader for this to pass.
  EXPECT_THROW(engine::ReadFields(&g, Gradient::StaticClass(), bad, reader), std::runtime_error);
}

}  // namespace
