/*
 * Checks that materials and property blocks store values by name, that an instance shares nothing
 * with its source, and that JSON fields either load or fail with an exception. Most tests work on
 * a bare Material. The last one also needs an Engine, whose Step advances the tweens bound to the
 * material. ThrowingReader turns a read failure into an exception so that a test can expect it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/engine.h"
#include "engine/material.h"

using engine::Color;
using engine::Material;
using engine::MaterialPropertyBlock;
using engine::Vector4;

namespace {

TEST(MaterialTest, NamedValuesOfEachKindAreKeptApart) {
  Material m("Sprites/Fill");
  m.SetFloat("_FillPhase", 0.5f);
  m.SetColor("_FillColor", Color::red());
  m.SetVector("_Center", {0.25f, 0.75f, 0, 0});
  m.SetInt("_Count", 3);
  EXPECT_FLOAT_EQ(m.GetFloat("_FillPhase"), 0.5f);
  EXPECT_EQ(m.GetColor("_FillColor"), Color::red());
  EXPECT_EQ(m.GetVector("_Center"), (Vector4{0.25f, 0.75f, 0, 0}));
  EXPECT_EQ(m.GetInt("_Count"), 3);
  EXPECT_TRUE(m.HasProperty("_Center"));
  EXPECT_FALSE(m.HasFloat("_Center"));
  // Never written: zero values.
  EXPECT_EQ(m.GetFloat("_Missing"), 0);
  // A name read as another kind gives that kind's zero value, with no conversion: _FillPhase holds
  // a float, so its color is clear.
  EXPECT_EQ(m.GetColor("_FillPhase"), Color::clear());
  EXPECT_EQ(m.GetVector("_FillColor"), Vector4::zero());
  m.SetFloat("_FillPhase", 1);
  // The two entries are _FillPhase, written twice, and _Count: ints share the table of floats.
  EXPECT_EQ(m.floatValues.size(), 2u) << "setting again replaces";
}

TEST(MaterialTest, KeywordsAreASet) {
  Material m;
  m.EnableKeyword("GLOW_ON");
  m.EnableKeyword("GLOW_ON");
  m.EnableKeyword("GRAY");
  EXPECT_TRUE(m.IsKeywordEnabled("GLOW_ON"));
  EXPECT_EQ(m.keywords.size(), 2u);
  m.DisableKeyword("GLOW_ON");
  // Disabling a keyword that was never enabled must do nothing.
  m.DisableKeyword("NEVER_SET");
  EXPECT_FALSE(m.IsKeywordEnabled("GLOW_ON"));
  EXPECT_TRUE(m.IsKeywordEnabled("GRAY"));
}

TEST(MaterialTest, AnInstanceIsAnIndependentCopy) {
  Material m("Sprites/Fill");
  m.SetName("Enemy");
  m.SetFloat("_FillPhase", 0.25f);
  m.EnableKeyword("GLOW_ON");
  auto copy = m.Instantiate();
  EXPECT_EQ(copy->name(), "Enemy (Instance)");
  EXPECT_EQ(copy->shader, "Sprites/Fill");
  EXPECT_FLOAT_EQ(copy->GetFloat("_FillPhase"), 0.25f);
  EXPECT_TRUE(copy->IsKeywordEnabled("GLOW_ON"));
  copy->SetFloat("_FillPhase", 1);
  EXPECT_FLOAT_EQ(m.GetFloat("_FillPhase"), 0.25f);
  EXPECT_NE(copy->instanceId(), m.instanceId());
}

TEST(MaterialTest, PropertyBlocks) {
  MaterialPropertyBlock block;
  EXPECT_TRUE(block.isEmpty());
  // A written 0 still counts as an entry: emptiness depends on what was set, not on the numbers.
  block.SetFloat("_Attract_Rate", 0);
  EXPECT_FALSE(block.isEmpty());
  MaterialPropertyBlock other = block;
  EXPECT_EQ(other, block);
  other.SetVector("_Pos", {1, 2, 0, 0});
  EXPECT_FALSE(other == block);
  other.Clear();
  EXPECT_TRUE(other.isEmpty());
}

// Asset loads throw and deferred references are dropped, so data read through this context must
// hold plain values only.
struct ThrowingReader : engine::FieldReadContext {
  [[noreturn]] void Fail(const std::string& message) override { throw std::runtime_error(Where() + ": " + message); }
  engine::Object* LoadAsset(std::string_view) override { throw std::runtime_error("no assets here"); }
  void ResolveLater(std::string, std::function<bool(engine::Object*)>) override {}
};

TEST(MaterialTest, ReadsFromData) {
  Material m;
  ThrowingReader reader;
  auto j = nlohmann::json::parse(R"({"shader": "Sprites/Fill", "floats": {"_FillPhase": 0.5},
      "vectors": {"_Center": [0.5, 0.5, 0, 0]}, "colors": {"_FillColor": [1, 1, 1, 1]}, "keywords": ["GLOW_ON"]})");
  engine::ReadFields(&m, Material::StaticClass(), j, reader);
  EXPECT_EQ(m.shader, "Sprites/Fill");
  EXPECT_FLOAT_EQ(m.GetFloat("_FillPhase"), 0.5f);
  EXPECT_EQ(m.GetVector("_Center"), (Vector4{0.5f, 0.5f, 0, 0}));
  EXPECT_EQ(m.GetColor("_FillColor"), Color::white());
  EXPECT_TRUE(m.IsKeywordEnabled("GLOW_ON"));
  // Three malformed shapes: a list in place of named floats, text in place of a number, and a
  // vector with two components. A fresh Material per case keeps one case from affecting the next.
  for (const char* bad : {R"({"floats": [1]})", R"({"floats": {"_A": "x"}})", R"({"vectors": {"_V": [1, 2]}})"}) {
    Material fresh;
    EXPECT_THROW(engine::ReadFields(&fresh, Material::StaticClass(), nlohmann::json::parse(bad), reader),
                 std::runtime_error)
        << bad;
  }
  EXPECT_TRUE(Material::StaticClass().IsA(engine::DataAsset::StaticClass())) << "loadable as a configuration";
}

TEST(MaterialTest, TweensOfAMaterialDieWithIt) {
  engine::Engine engine;
  auto m = std::make_unique<Material>();
  m->SetColor("_FillColor", Color::white());
  // Both tweens run linearly for 1 second, so the 0.25 step takes alpha from 1 to 0.75. _Center
  // was never written and starts at zero, which gives 0.25 in x and y.
  engine::Tween fade = engine::tweens::MaterialFade(*m, "_FillColor", 0, 1).SetEase(engine::Ease::Linear);
  engine::tweens::MaterialVector(*m, "_Center", {1, 1, 0, 0}, 1).SetEase(engine::Ease::Linear);
  engine.Step(0.25f);
  EXPECT_EQ(m->GetColor("_FillColor"), (Color{1, 1, 1, 0.75f}));
  EXPECT_EQ(m->GetVector("_Center"), (Vector4{0.25f, 0.25f, 0, 0}));
  EXPECT_EQ(fade.target(), m.get());
  m.reset();
  engine.Step(0.25f);  // would write into freed memory if the tweens lived on
  EXPECT_FALSE(fade.IsActive());
  EXPECT_EQ(engine.tweens().ActiveCount(), 0);
}

}  // namespace
