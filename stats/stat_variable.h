#pragma once
// Stats: a base value plus an ordered list of modifiers, folded into a final
// value that is cached until something changes. Components declare their
// stats as fields; the stats controller finds them by field name, buffs add
// and remove modifiers, gameplay reads Value().
//
// Everything runs on the caller's thread and changes the stat at once; the
// callbacks run inside the changing call (they fire even when old and new
// value are equal), so a callback that reads Value() sees the new value.
//
// Folding: the modifiers are sorted by ascending order (a stable sort, so
// modifiers of one order apply in the order they were added), then applied
// one by one. A modifier whose value or type the stat does not accept is
// skipped with an error in the log, once per recomputation; nothing throws.
// The arithmetic is 32-bit float throughout, except the final rounding of
// float stats (4 decimals, in double, halves to even).
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "core/typed_variable.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/reflection.h"
#include "stats/multicast.h"
#include "stats/stat_modifier.h"

namespace game {

class StatVariable : public engine::Reflectable {
  ENGINE_CLASS(StatVariable, engine::Reflectable)

  // True when the cached value no longer reflects base value and modifiers.
  bool isDirty = true;
  // Duplicates allowed: the same modifier twice counts twice.
  std::vector<StatModifierPtr> statModifiers;

  // The type of the stat's value.
  virtual const std::type_info& VarType() const = 0;
  // How messages name that type.
  virtual const char* VarTypeName() const = 0;

  // Sets the base value when value holds exactly the stat's value type (an
  // int given to a float stat is ignored, as is none); fires
  // OnBaseValueChange(old, new).
  virtual void SetBaseValue(const VarValue& value) { (void)value; }
  // Appends the modifier (also when it is in the list already); fires
  // OnModified(new), then OnModifierChange(old, new). An empty pointer is
  // refused with an error.
  virtual void AddModifier(const StatModifierPtr& mod) = 0;
  // Removes the first occurrence of that modifier object; false (and no
  // callback) when it is not in the list.
  virtual bool RemoveModifier(const StatModifierPtr& mod) = 0;
  // Removes every modifier whose source is source (null matches modifiers
  // without a source). No callbacks.
  virtual bool RemoveAllModifiersFromSource(const void* source);
  // No callbacks.
  virtual void RemoveAllModifiers();
  // -1, 0 or 1 by ascending order.
  virtual int CompareModifierOrder(const StatModifier& a, const StatModifier& b) const;

 protected:
  StatVariable() = default;
  // Stable, in place: the list is nearly always sorted already.
  void SortModifiers();
};

// Reads a dynamic value as T when it holds exactly T. No dynamic value holds
// a list of objects.
template <class T>
bool StatValueFrom(const VarValue& value, T& out) {
  VarKind kind = value.kind();
  if constexpr (std::is_same_v<T, int32_t>) {
    if (kind != VarKind::Int) return false;
    out = value.AsInt();
  } else if constexpr (std::is_same_v<T, float>) {
    if (kind != VarKind::Float) return false;
    out = value.AsFloat();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (kind != VarKind::Bool) return false;
    out = value.AsBool();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (kind != VarKind::String) return false;
    out = value.AsString();
  } else if constexpr (std::is_same_v<T, engine::Vector2>) {
    if (kind != VarKind::Vector2) return false;
    out = value.AsVector2();
  } else if constexpr (std::is_same_v<T, std::vector<int32_t>>) {
    if (kind != VarKind::ListInt) return false;
    out = value.AsListInt();
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    if (kind != VarKind::ListString) return false;
    out = value.AsListString();
  } else {
    (void)kind;
    (void)out;
    return false;
  }
  return true;
}

// Logs that an empty modifier was refused by the stat.
void LogEmptyModifier(const char* statType);

template <class T>
class StatVariableT : public StatVariable {
 public:
  T _baseValue{};
  T _value{};
  Multicast<T, T> OnBaseValueChange;  // (old, new)
  Multicast<T, T> OnModifierChange;   // (old, new)
  Multicast<T> OnModified;            // (new)
  // Weakens PercentAddWithResistance sums: the sum is scaled by
  // (1 - resistance).
  float resistance = 0;

  StatVariableT() = default;
  explicit StatVariableT(T baseValue) : _baseValue(std::move(baseValue)) {}

  const std::type_info& VarType() const override { return typeid(T); }

  // Read and write of the base value; the write marks the stat dirty and
  // fires nothing.
  virtual const T& BaseValue() const { return _baseValue; }
  virtual void BaseValue(T value) {
    _baseValue = std::move(value);
    isDirty = true;
  }
  // The final value, recomputed only when dirty. Writing it does nothing on
  // an ordinary stat.
  virtual const T& Value() {
    if (isDirty) {
      _value = CalculateFinalValue();
      isDirty = false;
    }
    return _value;
  }
  virtual void Value(T value) { (void)value; }

  void SetBaseValue(const VarValue& value) override {
    T typed{};
    if (!StatValueFrom(value, typed)) return;
    T old = Value();
    BaseValue(std::move(typed));
    isDirty = true;
    if (OnBaseValueChange) OnBaseValueChange(old, Value());
  }

  void AddModifier(const StatModifierPtr& mod) override {
    if (!RefuseEmpty(mod)) return;
    T old = Value();
    statModifiers.push_back(mod);
    isDirty = true;
    NotifyModifierChange(old);
  }

  bool RemoveModifier(const StatModifierPtr& mod) override {
    T old = Value();
    for (auto it = statModifiers.begin(); it != statModifiers.end(); ++it) {
      if (it->get() != mod.get()) continue;
      statModifiers.erase(it);
      isDirty = true;
      NotifyModifierChange(old);
      return true;
    }
    return false;
  }

  // Sorts the modifiers and folds them into the base value (through the
  // overridable BaseValue read).
  T CalculateFinalValue() {
    T base = BaseValue();
    SortModifiers();
    return CalculateFinalValue(base);
  }
  virtual T CalculateFinalValue(const T& baseValue) { return baseValue; }

  // Copying out of a template: the base and running values (references
  // remapped), the resistance and the modifiers; the copy keeps its own
  // callbacks and bounds.
  void CloneFrom(const StatVariableT& src, const engine::CloneContext& ctx) {
    engine::FieldTraits<T>::Copy(_baseValue, src._baseValue, ctx);
    engine::FieldTraits<T>::Copy(_value, src._value, ctx);
    resistance = src.resistance;
    statModifiers.clear();
    for (auto& m : src.statModifiers)
      if (m) statModifiers.push_back(std::make_shared<StatModifier>(*m));
    isDirty = true;
  }

 protected:
  // False (with an error) for an empty modifier pointer.
  bool RefuseEmpty(const StatModifierPtr& mod) const {
    if (mod) return true;
    LogEmptyModifier(VarTypeName());
    return false;
  }
  void NotifyModifierChange(const T& old) {
    if (OnModified) OnModified(Value());
    if (OnModifierChange) OnModifierChange(old, Value());
  }
};

// --- Numeric stats ---------------------------------------------------------

class StatIntVar : public StatVariableT<int32_t> {
  ENGINE_CLASS(StatIntVar, StatVariableT<int32_t>)
  using StatVariableT<int32_t>::CalculateFinalValue;

  // Clamp bounds, read through their own Value(); not owned. Without a
  // minimum the value never goes below 0.
  StatIntVar* MinValue = nullptr;
  StatIntVar* MaxValue = nullptr;

  StatIntVar() = default;
  StatIntVar(int32_t baseValue) : StatVariableT(baseValue) {}

  const char* VarTypeName() const override { return "int"; }
  // Folds in float, clamps, then rounds to the nearest int (halves to even).
  int32_t CalculateFinalValue(const int32_t& baseValue) override;
};

class StatFloatVar : public StatVariableT<float> {
  ENGINE_CLASS(StatFloatVar, StatVariableT<float>)
  using StatVariableT<float>::CalculateFinalValue;

  StatFloatVar* MinValue = nullptr;
  StatFloatVar* MaxValue = nullptr;

  StatFloatVar() = default;
  StatFloatVar(float baseValue) : StatVariableT(baseValue) {}

  const char* VarTypeName() const override { return "float"; }
  // Folds, clamps, then rounds to 4 decimals (in double, halves to even).
  float CalculateFinalValue(const float& baseValue) override;
};

// A pair of floats; each modifier value is one number applied to both.
class StatVector2Var : public StatVariableT<engine::Vector2> {
  ENGINE_CLASS(StatVector2Var, StatVariableT<engine::Vector2>)
  using StatVariableT<engine::Vector2>::CalculateFinalValue;

  StatVector2Var* MinValue = nullptr;
  StatVector2Var* MaxValue = nullptr;

  StatVector2Var() = default;
  StatVector2Var(engine::Vector2 baseValue) : StatVariableT(baseValue) {}

  const char* VarTypeName() const override { return "Vector2"; }
  engine::Vector2 CalculateFinalValue(const engine::Vector2& baseValue) override;
};

// --- Other stats -------------------------------------------------------------

// The last bool modifier in order decides, whatever its type.
class StatBoolVar : public StatVariableT<bool> {
  ENGINE_CLASS(StatBoolVar, StatVariableT<bool>)
  using StatVariableT<bool>::CalculateFinalValue;

  StatBoolVar() = default;
  StatBoolVar(bool baseValue) : StatVariableT(baseValue) {}

  const char* VarTypeName() const override { return "bool"; }
  bool CalculateFinalValue(const bool& baseValue) override;
};

// Add appends, Assign replaces.
class StatStringVar : public StatVariableT<std::string> {
  ENGINE_CLASS(StatStringVar, StatVariableT<std::string>)
  using StatVariableT<std::string>::CalculateFinalValue;

  StatStringVar() = default;
  StatStringVar(std::string baseValue) : StatVariableT(std::move(baseValue)) {}

  const char* VarTypeName() const override { return "string"; }
  std::string CalculateFinalValue(const std::string& baseValue) override;
};

// The result is always a new list: Add appends the modifier's elements,
// Assign replaces the result by a copy of the modifier's list.
class StatListIntVar : public StatVariableT<std::vector<int32_t>> {
  ENGINE_CLASS(StatListIntVar, StatVariableT<std::vector<int32_t>>)
  using StatVariableT<std::vector<int32_t>>::CalculateFinalValue;

  StatListIntVar() = default;
  StatListIntVar(std::vector<int32_t> baseValue) : StatVariableT(std::move(baseValue)) {}

  const char* VarTypeName() const override { return "List<int>"; }
  std::vector<int32_t> CalculateFinalValue(const std::vector<int32_t>& baseValue) override;
};

class StatListStringVar : public StatVariableT<std::vector<std::string>> {
  ENGINE_CLASS(StatListStringVar, StatVariableT<std::vector<std::string>>)
  using StatVariableT<std::vector<std::string>>::CalculateFinalValue;

  StatListStringVar() = default;
  StatListStringVar(std::vector<std::string> baseValue) : StatVariableT(std::move(baseValue)) {}

  const char* VarTypeName() const override { return "List<string>"; }
  std::vector<std::string> CalculateFinalValue(const std::vector<std::string>& baseValue) override;
};

// A list of engine objects (templates). Each modifier value is one object:
// Add appends it, RemoveObj removes its first occurrence, Assign makes the
// list just that object.
using ObjectList = std::vector<engine::Ref<engine::Object>>;
class StatListObjVar : public StatVariableT<ObjectList> {
  ENGINE_CLASS(StatListObjVar, StatVariableT<ObjectList>)
  using StatVariableT<ObjectList>::CalculateFinalValue;

  StatListObjVar() = default;
  StatListObjVar(ObjectList baseValue) : StatVariableT(std::move(baseValue)) {}

  const char* VarTypeName() const override { return "List<engine::Object>"; }
  ObjectList CalculateFinalValue(const ObjectList& baseValue) override;
};

// Declares one extra stat of a stats controller: its name and the class
// name of a stat class ("StatIntVar", "RuntimeStatFloatVar", ...).
class StatVarInfo : public engine::Reflectable {
  ENGINE_CLASS(StatVarInfo, engine::Reflectable)

  std::string name;
  std::string type;

  StatVarInfo() = default;
  StatVarInfo(std::string name, std::string type) : name(std::move(name)), type(std::move(type)) {}
};

// A new stat of the named stat class with its default base value; null when
// the name is no stat class that can be created.
std::unique_ptr<StatVariable> CreateStatByClassName(std::string_view className);

}  // namespace game
