/*
 * Looks up, copies and edits the values that feed a shader. Each getter searches only the list of
 * its own kind, so a float and a colour may share a name. Instantiate builds on
 * CopyPropertiesFrom, which leaves the asset name to its caller.
 */
#include "engine/material.h"

#include <algorithm>

namespace engine {

ENGINE_DEFINE_CLASS(Material, "Material") {
  c.Field("shader", &Material::shader);
  c.Field<NamedValues<float>>("floats", &Material::floatValues);
  c.Field<NamedValues<Vector4>>("vectors", &Material::vectorValues);
  c.Field<NamedValues<Color>>("colors", &Material::colorValues);
  c.Field("keywords", &Material::keywords);
}

float ShaderValues::GetFloat(std::string_view name) const {
  const float* v = floatValues.Find(name);
  return v ? *v : 0.0f;
}

// Halves go to the even neighbour: a stored 2.5 reads as 2 and 3.5 as 4.
int ShaderValues::GetInt(std::string_view name) const { return mathf::RoundToInt(GetFloat(name)); }

Vector4 ShaderValues::GetVector(std::string_view name) const {
  const Vector4* v = vectorValues.Find(name);
  return v ? *v : Vector4::zero();
}

Color ShaderValues::GetColor(std::string_view name) const {
  const Color* v = colorValues.Find(name);
  return v ? *v : Color::clear();
}

std::unique_ptr<Material> Material::Instantiate() const {
  auto copy = std::make_unique<Material>();
  copy->CopyPropertiesFrom(*this);
  copy->SetName(name() + " (Instance)");
  return copy;
}

// Replaces the lists rather than merging them, so a value that only this material had is gone
// afterwards.
void Material::CopyPropertiesFrom(const Material& other) {
  if (&other == this) return;
  shader = other.shader;
  floatValues = other.floatValues;
  vectorValues = other.vectorValues;
  colorValues = other.colorValues;
  keywords = other.keywords;
}

void Material::EnableKeyword(std::string_view keyword) {
  // The check keeps the list free of duplicates.
  if (!IsKeywordEnabled(keyword)) keywords.emplace_back(keyword);
}

void Material::DisableKeyword(std::string_view keyword) {
  // An absent keyword changes nothing; the others keep their order.
  keywords.erase(std::remove(keywords.begin(), keywords.end(), keyword), keywords.end());
}

bool Material::IsKeywordEnabled(std::string_view keyword) const {
  return std::find(keywords.begin(), keywords.end(), keyword) != keywords.end();
}

void MaterialPropertyBlock::Clear() {
  floatValues.Clear();
  vectorValues.Clear();
  colorValues.Clear();
}

}  // namespace engine
