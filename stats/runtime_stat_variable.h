#pragma once
// Runtime stats: running quantities (current hit points, absorb points) that
// plain writes change as well as modifiers. Adding a modifier folds it into
// the current value at once (sorted, folded, clamped to the bounds and
// rounded like the stat's class) and keeps no modifier afterwards, so the
// value never returns to an earlier one when a buff ends. Every change is
// reported through OnModifierChange(old, new); OnModified never fires.
//
// The running value is the inherited _value; _baseValue is not used. Plain
// writes (Value(v), BaseValue(v)) are neither clamped nor rounded: the owner
// clamps what it writes.
#include "stats/stat_variable.h"

namespace game {

template <class Stat>
class RuntimeStat : public Stat {
 public:
  using T = std::remove_cvref_t<decltype(std::declval<Stat&>()._value)>;

  RuntimeStat() = default;
  explicit RuntimeStat(T value) { this->_value = std::move(value); }

  // The running value, never recomputed.
  const T& BaseValue() const override { return this->_value; }
  // Sets the running value; no callback.
  void BaseValue(T value) override { this->_value = std::move(value); }
  const T& Value() override { return this->_value; }
  // Sets the running value and fires OnModifierChange(old, new).
  void Value(T value) override {
    T old = this->_value;
    this->_value = std::move(value);
    if (this->OnModifierChange) this->OnModifierChange(old, this->_value);
  }

  // Folds this one modifier into the running value. A modifier the stat does
  // not accept is skipped with its message; the value is then stored again
  // (clamped and rounded by the fold) and the change still reported.
  void AddModifier(const StatModifierPtr& mod) override {
    if (!this->RefuseEmpty(mod)) return;
    T old = this->_value;
    this->statModifiers.push_back(mod);
    T next = this->CalculateFinalValue();
    this->_value = next;
    if (this->OnModifierChange) this->OnModifierChange(old, next);
    this->RemoveAllModifiers();
    this->isDirty = false;
  }
};

class RuntimeStatIntVar : public RuntimeStat<StatIntVar> {
  ENGINE_CLASS(RuntimeStatIntVar, StatIntVar)
  RuntimeStatIntVar() = default;
  RuntimeStatIntVar(int32_t value) : RuntimeStat(value) {}
};

class RuntimeStatFloatVar : public RuntimeStat<StatFloatVar> {
  ENGINE_CLASS(RuntimeStatFloatVar, StatFloatVar)
  RuntimeStatFloatVar() = default;
  RuntimeStatFloatVar(float value) : RuntimeStat(value) {}
};

class RuntimeStatBoolVar : public RuntimeStat<StatBoolVar> {
  ENGINE_CLASS(RuntimeStatBoolVar, StatBoolVar)
  RuntimeStatBoolVar() = default;
  RuntimeStatBoolVar(bool value) : RuntimeStat(value) {}
};

class RuntimeStatListIntVar : public RuntimeStat<StatListIntVar> {
  ENGINE_CLASS(RuntimeStatListIntVar, StatListIntVar)
  RuntimeStatListIntVar() = default;
  RuntimeStatListIntVar(std::vector<int32_t> value) : RuntimeStat(std::move(value)) {}
};

}  // namespace game
