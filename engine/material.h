#pragma once
// Materials and renderer property blocks: named float, vector and colour
// values that the renderer hands to the material's shader, plus a material's
// keywords. A property read that was never written gives 0 (a zero vector,
// a clear colour).
//
// A material is a data asset, so assets and renderers can reference it and
// tweens on it die with it. In data, a configuration of class "Material":
//   {"type": "configuration", "class": "Material", "fields": {
//    "shader": "Sprites/Fill", "floats": {"_FillPhase": 0},
//    "vectors": {"_Center": [0.5, 0.5, 0, 0]}, "colors": {"_FillColor": [1, 1, 1, 1]},
//    "keywords": ["GLOW_ON"]}}
// A property block is a plain value a renderer keeps beside its material: its
// values override the material's for that renderer only.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/math.h"
#include "engine/data_asset.h"
#include "engine/reflection.h"

namespace engine {

// Named values of one type, in the order they were first set.
template <class T>
class NamedValues {
 public:
  const T* Find(std::string_view name) const {
    for (auto& [n, v] : values_)
      if (n == name) return &v;
    return nullptr;
  }
  void Set(std::string_view name, const T& value) {
    for (auto& [n, v] : values_)
      if (n == name) {
        v = value;
        return;
      }
    values_.emplace_back(std::string(name), value);
  }
  bool Remove(std::string_view name) {
    for (auto it = values_.begin(); it != values_.end(); ++it)
      if (it->first == name) {
        values_.erase(it);
        return true;
      }
    return false;
  }
  void Clear() { values_.clear(); }
  bool empty() const { return values_.empty(); }
  size_t size() const { return values_.size(); }
  const std::vector<std::pair<std::string, T>>& entries() const { return values_; }
  bool operator==(const NamedValues& o) const { return values_ == o.values_; }

 private:
  std::vector<std::pair<std::string, T>> values_;
};

// The float, vector and colour values shared by materials and blocks.
struct ShaderValues {
  void SetFloat(std::string_view name, float value) { floatValues.Set(name, value); }
  void SetInt(std::string_view name, int value) { floatValues.Set(name, static_cast<float>(value)); }
  void SetVector(std::string_view name, Vector4 value) { vectorValues.Set(name, value); }
  void SetColor(std::string_view name, Color value) { colorValues.Set(name, value); }
  float GetFloat(std::string_view name) const;
  // The float rounded to the nearest whole number.
  int GetInt(std::string_view name) const;
  Vector4 GetVector(std::string_view name) const;
  Color GetColor(std::string_view name) const;
  bool HasFloat(std::string_view name) const { return floatValues.Find(name) != nullptr; }
  bool HasVector(std::string_view name) const { return vectorValues.Find(name) != nullptr; }
  bool HasColor(std::string_view name) const { return colorValues.Find(name) != nullptr; }
  // Any kind of value under this name.
  bool HasProperty(std::string_view name) const { return HasFloat(name) || HasVector(name) || HasColor(name); }

  NamedValues<float> floatValues;
  NamedValues<Vector4> vectorValues;
  NamedValues<Color> colorValues;
};

class Material : public DataAsset, public ShaderValues {
  ENGINE_CLASS(Material, DataAsset)

  Material() = default;
  explicit Material(std::string shader) : shader(std::move(shader)) {}

  // A new material with this one's shader, values and keywords, named
  // "<name> (Instance)": what a renderer makes when it needs its own.
  std::unique_ptr<Material> Instantiate() const;
  // Takes the shader, values and keywords of another material.
  void CopyPropertiesFrom(const Material& other);

  void EnableKeyword(std::string_view keyword);
  void DisableKeyword(std::string_view keyword);
  bool IsKeywordEnabled(std::string_view keyword) const;

  // The shader's name (drawing picks the program by it).
  std::string shader;
  // Enabled keywords, each once.
  std::vector<std::string> keywords;
};

// A renderer's own values on top of its material.
class MaterialPropertyBlock : public ShaderValues {
 public:
  void Clear();
  bool isEmpty() const { return floatValues.empty() && vectorValues.empty() && colorValues.empty(); }
  bool operator==(const MaterialPropertyBlock& o) const {
    return floatValues == o.floatValues && vectorValues == o.vectorValues && colorValues == o.colorValues;
  }
};

// In data, named values are an object of name to value.
template <class T>
struct FieldReader<NamedValues<T>> {
  static void Read(NamedValues<T>& v, const nlohmann::json& j, FieldReadContext& ctx) {
    if (!j.is_object()) ctx.Fail("expected an object of names to values, got " + JsonKind(j));
    v.Clear();
    for (auto it = j.begin(); it != j.end(); ++it) {
      FieldReadContext::Scope at(ctx, it.key());
      T value{};
      FieldReader<T>::Read(value, it.value(), ctx);
      v.Set(it.key(), value);
    }
  }
};

}  // namespace engine
