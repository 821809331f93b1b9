/*
 * Folds a stat's modifiers into its base value, with one CalculateFinalValue override for each
 * value type, and holds the list edits that do not depend on that type. Value() on a dirty stat
 * sorts the list through SortModifiers and then calls the override, so the folds take the order as
 * given and do not sort again. Int and float stats share FoldNumber, and the two plain list stats
 * share FoldList. Numeric folds read their bounds through the bound stats' own Value(), which may
 * recompute those first, so bounds must not lead back to the same stat: it is still dirty during
 * the fold and would recurse without end. The class definitions at the end register the fields for
 * reflection.
 */
#include "stats/stat_variable.h"

#include <cmath>
#include <limits>

#include "engine/log.h"

namespace game {

// --- StatVariable ----------------------------------------------------------

bool StatVariable::RemoveAllModifiersFromSource(const void* source) {
  size_t before = statModifiers.size();
  // Empty entries are kept. The size comparison below tells whether anything was removed, so a
  // call that matches nothing leaves the cached value valid.
  std::erase_if(statModifiers, [source](const StatModifierPtr& m) { return m && m->source == source; });
  if (statModifiers.size() == before) return false;
  isDirty = true;
  return true;
}

void StatVariable::RemoveAllModifiers() {
  statModifiers.clear();
  // Set even when the list was empty already, which costs one recomputation at the next read.
  isDirty = true;
}

int StatVariable::CompareModifierOrder(const StatModifier& a, const StatModifier& b) const {
  // The orders are compared, not subtracted, because the difference of two distant int32 values
  // could overflow.
  if (a.order < b.order) return -1;
  if (a.order > b.order) return 1;
  return 0;
}

void StatVariable::SortModifiers() {
  // Insertion sort: stable, no allocation, linear on a sorted list.
  auto& list = statModifiers;
  for (size_t i = 1; i < list.size(); ++i) {
    // A neighbour pair already in order is skipped, which makes the usual case one pass. An empty
    // entry is not compared and no modifier moves across it, so the stretches on either side are
    // sorted separately.
    if (!list[i] || !list[i - 1] || CompareModifierOrder(*list[i - 1], *list[i]) <= 0) continue;
    StatModifierPtr moving = std::move(list[i]);
    size_t j = i;
    // Strictly greater, so a modifier stops behind those of equal order and they keep the order
    // they were added in. With orders 1, 3, 2 the 2 is taken out, the 3 moves right, the 1 stops
    // the loop and the 2 lands between them.
    while (j > 0 && list[j - 1] && CompareModifierOrder(*list[j - 1], *moving) > 0) {
      list[j] = std::move(list[j - 1]);
      --j;
    }
    list[j] = std::move(moving);
  }
}

void LogEmptyModifier(const char* statType) {
  engine::LogError(std::string("An empty modifier cannot be added to a stat of ") + statType);
}

// --- Folding -----------------------------------------------------------------

namespace {

void WrongValue(const StatModifier& m, const char* wanted) {
  engine::LogError("Wrong Modify Variable Type " + m.ToString() + " is not " + wanted + "!");
}

void WrongType(const char* statType) { engine::LogError(std::string("Wrong Stat Modify Type On ") + statType + "!"); }

// Whether the modifier after index i exists and is a PercentAdd (its value is
// not looked at): then a running percentage sum carries on into it.
bool NextIsPercentAdd(const std::vector<StatModifierPtr>& mods, size_t i) {
  // Just the direct neighbour counts: an empty entry or another type in between ends the run, and
  // the percentages after it start a new sum.
  return i + 1 < mods.size() && mods[i + 1] && mods[i + 1]->modType == StatModType::PercentAdd;
}

// The fold of int and float stats, in float. S is the bound stats' class.
template <class S>
float FoldNumber(float v, const std::vector<StatModifierPtr>& mods, float resistance, S* minStat, S* maxStat,
                 const char* statType) {
  float sum = 0;  // pending percentage sum
  for (size_t i = 0; i < mods.size(); ++i) {
    if (!mods[i]) continue;
    const StatModifier& m = *mods[i];
    // Nothing is converted: an Int value is reported and skipped too, even on an int stat.
    if (m.modValue.kind() != VarKind::Float) {
      WrongValue(m, "Float");
      continue;
    }
    const float x = m.modValue.AsFloat();
    // Percent types carry whole percentages, so 25 becomes 0.25; Add, Mult and Assign use x as it
    // stands.
    const float p = x / 100.0f;
    switch (m.modType) {
      case StatModType::Add: v = v + x; break;
      case StatModType::PercentAdd:
        sum = sum + p;
        // The sum waits until the last PercentAdd of the run. On 100, PercentAdd 10 and 20 give
        // 100 * 1.3 = 130, while the same numbers as PercentMult compound to 100 * 1.1 * 1.2 =
        // 132.
        if (NextIsPercentAdd(mods, i)) break;
        v = v * (1.0f + sum);
        // Cleared once applied, or a later run would count these percentages again.
        sum = 0;
        break;
      case StatModType::PercentMult: v = v * (1.0f + p); break;
      case StatModType::Mult: v = v * x; break;
      case StatModType::Assign: v = x; break;
      case StatModType::PercentMax:
        // The percentage is taken of the bound, not of the running value: 50 with a maximum of 200
        // and a modifier of 10 becomes 50 + 0.1 * 200 = 70. Without a maximum the modifier has no
        // effect and logs nothing.
        if (maxStat) v = v + p * static_cast<float>(maxStat->Value());
        break;
      case StatModType::PercentMin:
        if (minStat) v = v + p * static_cast<float>(minStat->Value());
        break;
      case StatModType::PercentAddWithResistance:
        sum = sum + p;
        if (NextIsPercentAdd(mods, i)) break;  // applied by that PercentAdd, without resistance
        // A sum of 0.5 with resistance 0.2 gives a factor of 1 + 0.5 * 0.8 = 1.4, and resistance 1
        // cancels the change. Two modifiers of this type in a row are applied one after the other,
        // since just a following PercentAdd carries the sum on.
        v = v * (1.0f + sum * (1.0f - resistance));
        sum = 0;
        break;
      // RemoveObj and numbers outside the enumeration end here and leave v as it was.
      default: WrongType(statType); break;
    }
  }
  return v;
}

// Below the lower bound gives the lower bound, else above the upper bound
// the upper one: when the bounds cross, the lower one wins.
float Clamp(float v, float lower, float upper) {
  // NaN fails both comparisons and passes through unchanged.
  if (v < lower) return lower;
  if (v > upper) return upper;
  return v;
}

// Nearest int, halves to even; out of range saturates and NaN gives 0.
int32_t RoundToInt(float v) {
  // Follows the current rounding mode; in the default one 2.5 gives 2 and 3.5 gives 4.
  double d = std::nearbyint(static_cast<double>(v));
  // Tested before the range checks, which NaN would pass, because casting NaN to an int is
  // undefined.
  if (std::isnan(d)) return 0;
  // A cast out of range is undefined too, so the limits are returned directly. The comparison is
  // in double because float cannot hold 2147483647 exactly.
  if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(d);
}

// Four decimals computed in double, halves to even.
float RoundTo4Decimals(float v) {
  double d = static_cast<double>(v);
  // 1.23456 becomes 12345.6, then 12346, then 1.2346. Doubles from 1e16 up have no fraction left
  // to round, and infinities and NaN fail the test as well, so they stay as they are.
  if (std::fabs(d) < 1e16) d = std::nearbyint(d * 10000.0) / 10000.0;
  return static_cast<float>(d);
}

}  // namespace

int32_t StatIntVar::CalculateFinalValue(const int32_t& baseValue) {
  // The base goes through float even with no modifiers, so whole numbers are sure to be exact only
  // up to 16777216 in magnitude.
  float v = FoldNumber(static_cast<float>(baseValue), statModifiers, resistance, MinValue, MaxValue, VarTypeName());
  float lower = MinValue ? static_cast<float>(MinValue->Value()) : 0.0f;
  // Without a maximum the value serves as its own upper bound, so nothing is cut. The lower bound
  // still holds: base 10 with Add -25 folds to -15 and ends at 0.
  float upper = MaxValue ? static_cast<float>(MaxValue->Value()) : v;
  // Rounding comes last, so fractions survive between modifiers: 7 with PercentMult 50 is 10.5 and
  // gives 10.
  return RoundToInt(Clamp(v, lower, upper));
}

float StatFloatVar::CalculateFinalValue(const float& baseValue) {
  float v = FoldNumber(baseValue, statModifiers, resistance, MinValue, MaxValue, VarTypeName());
  float lower = MinValue ? MinValue->Value() : 0.0f;
  float upper = MaxValue ? MaxValue->Value() : v;
  return RoundTo4Decimals(Clamp(v, lower, upper));
}

// Follows the same steps as FoldNumber on both components, but has no case for
// PercentAddWithResistance, which is logged as a wrong type here.
engine::Vector2 StatVector2Var::CalculateFinalValue(const engine::Vector2& baseValue) {
  engine::Vector2 v = baseValue;
  float sum = 0;
  const auto& mods = statModifiers;
  for (size_t i = 0; i < mods.size(); ++i) {
    if (!mods[i]) continue;
    const StatModifier& m = *mods[i];
    if (m.modValue.kind() != VarKind::Float) {
      WrongValue(m, "Float");
      continue;
    }
    const float x = m.modValue.AsFloat();
    const float p = x / 100.0f;
    switch (m.modType) {
      case StatModType::Add: v = {v.x + x, v.y + x}; break;
      case StatModType::PercentAdd: {
        sum = sum + p;
        if (NextIsPercentAdd(mods, i)) break;
        // One factor from the whole run scales both components, so their ratio is kept.
        const float f = 1.0f + sum;
        v = {v.x * f, v.y * f};
        sum = 0;
        break;
      }
      case StatModType::PercentMult: {
        const float f = 1.0f + p;
        v = {v.x * f, v.y * f};
        break;
      }
      case StatModType::Mult: v = {v.x * x, v.y * x}; break;
      case StatModType::Assign: v = {x, x}; break;
      case StatModType::PercentMax:
        if (MaxValue) {
          const engine::Vector2 b = MaxValue->Value();
          // Each component takes its share of the same component of the bound: {1, 2} with a
          // maximum of {10, 20} and a modifier of 50 becomes {6, 12}.
          v = {v.x + b.x * p, v.y + b.y * p};
        }
        break;
      case StatModType::PercentMin:
        if (MinValue) {
          const engine::Vector2 b = MinValue->Value();
          v = {v.x + b.x * p, v.y + b.y * p};
        }
        break;
      default: WrongType(VarTypeName()); break;
    }
  }
  const engine::Vector2 lower = MinValue ? MinValue->Value() : engine::Vector2{0, 0};
  const bool hasMax = MaxValue != nullptr;
  const engine::Vector2 upper = hasMax ? MaxValue->Value() : v;
  // Each component is clamped by itself, so the ratio of x to y can change here. Unlike float
  // stats, the result is not rounded.
  return {Clamp(v.x, lower.x, upper.x), Clamp(v.y, lower.y, upper.y)};
}

bool StatBoolVar::CalculateFinalValue(const bool& baseValue) {
  bool v = baseValue;
  for (auto& mod : statModifiers) {
    if (!mod) continue;
    if (mod->modValue.kind() != VarKind::Bool) {
      WrongValue(*mod, "Bool");
      continue;
    }
    // The type is not looked at, so each valid modifier overwrites the one before; among equal
    // orders the one added last decides.
    v = mod->modValue.AsBool();
  }
  return v;
}

std::string StatStringVar::CalculateFinalValue(const std::string& baseValue) {
  std::string v = baseValue;
  for (auto& mod : statModifiers) {
    if (!mod) continue;
    if (mod->modValue.kind() != VarKind::String) {
      WrongValue(*mod, "String");
      continue;
    }
    switch (mod->modType) {
      // Drops the base and all text added so far, while later Adds still append: base "a" with Add
      // "b", Assign "c", Add "d" gives "cd".
      case StatModType::Assign: v = mod->modValue.AsString(); break;
      case StatModType::Add: v += mod->modValue.AsString(); break;
      default: WrongType(VarTypeName()); break;
    }
  }
  return v;
}

namespace {

// The kind passed in must be the one that holds a list of E, because the accessor below is chosen
// by E alone. The stat serves just to name its type in the log.
template <class E, class Stat>
std::vector<E> FoldList(const std::vector<E>& baseValue, const std::vector<StatModifierPtr>& mods, VarKind kind,
                        const char* wanted, const Stat& stat) {
  std::vector<E> v = baseValue;  // always a new list; the base is never changed
  for (auto& mod : mods) {
    if (!mod) continue;
    if (mod->modValue.kind() != kind) {
      WrongValue(*mod, wanted);
      continue;
    }
    const std::vector<E>* list = nullptr;
    // Decided at compile time, since the two accessors give lists of different types and just one
    // fits the pointer.
    if constexpr (std::is_same_v<E, int32_t>)
      list = &mod->modValue.AsListInt();
    else
      list = &mod->modValue.AsListString();
    switch (mod->modType) {
      // Elements are appended as they come, so duplicates stay.
      case StatModType::Add: v.insert(v.end(), list->begin(), list->end()); break;
      case StatModType::Assign: v = *list; break;
      default: WrongType(stat.VarTypeName()); break;
    }
  }
  return v;
}

}  // namespace

std::vector<int32_t> StatListIntVar::CalculateFinalValue(const std::vector<int32_t>& baseValue) {
  return FoldList(baseValue, statModifiers, VarKind::ListInt, "List<Int>", *this);
}

std::vector<std::string> StatListStringVar::CalculateFinalValue(const std::vector<std::string>& baseValue) {
  return FoldList(baseValue, statModifiers, VarKind::ListString, "List<String>", *this);
}

ObjectList StatListObjVar::CalculateFinalValue(const ObjectList& baseValue) {
  ObjectList v = baseValue;
  for (auto& mod : statModifiers) {
    if (!mod) continue;
    // A linked object that has been destroyed counts as no object.
    engine::Object* obj = mod->modValue.kind() == VarKind::Object ? mod->modValue.AsObject() : nullptr;
    // Covers both a value of another kind and a link whose object is gone; either way the list
    // stays as it is.
    if (!obj) {
      WrongValue(*mod, "engine::Object");
      continue;
    }
    switch (mod->modType) {
      case StatModType::Add: v.emplace_back(obj); break;
      case StatModType::RemoveObj:
        for (auto it = v.begin(); it != v.end(); ++it)
          if (it->get() == obj) {
            // Erasing invalidates the iterator, so the loop must end here; further copies of the
            // object stay. An object that is not in the list changes nothing and logs nothing.
            v.erase(it);
            break;
          }
        break;
      case StatModType::Assign: v = ObjectList{engine::Ref<engine::Object>(obj)}; break;
      default: WrongType(VarTypeName()); break;
    }
  }
  return v;
}

std::unique_ptr<StatVariable> CreateStatByClassName(std::string_view className) {
  const engine::ClassInfo* cls = engine::ClassRegistry::Instance().Find(className);
  // The name may belong to any registered class, so it is checked before anything is created:
  // StatVarInfo is registered below but is no stat, and gives null.
  if (!cls || cls->IsAbstract() || !cls->IsA(StatVariable::StaticClass())) return nullptr;
  // The caller owns the new stat.
  return engine::ClassRegistry::Cast<StatVariable>(cls->Create());
}

// --- Reflection --------------------------------------------------------------

ENGINE_DEFINE_CLASS(StatVariable, "StatVariable") {}

ENGINE_DEFINE_CLASS(StatIntVar, "StatIntVar") {
  // Each concrete class registers its own base value because the field's type differs; bounds,
  // modifiers and callbacks are not registered.
  c.Field<int32_t>("_baseValue", &StatIntVar::_baseValue);
  // Registered for int and float stats, whose shared fold is the one that reads it.
  c.Field<float>("resistance", &StatIntVar::resistance);
}
ENGINE_DEFINE_CLASS(StatFloatVar, "StatFloatVar") {
  c.Field<float>("_baseValue", &StatFloatVar::_baseValue);
  c.Field<float>("resistance", &StatFloatVar::resistance);
}
ENGINE_DEFINE_CLASS(StatVector2Var, "StatVector2Var") {
  c.Field<engine::Vector2>("_baseValue", &StatVector2Var::_baseValue);
}
ENGINE_DEFINE_CLASS(StatBoolVar, "StatBoolVar") { c.Field<bool>("_baseValue", &StatBoolVar::_baseValue); }
ENGINE_DEFINE_CLASS(StatStringVar, "StatStringVar") {
  c.Field<std::string>("_baseValue", &StatStringVar::_baseValue);
}
ENGINE_DEFINE_CLASS(StatListIntVar, "StatListIntVar") {
  c.Field<std::vector<int32_t>>("_baseValue", &StatListIntVar::_baseValue);
}
ENGINE_DEFINE_CLASS(StatListStringVar, "StatListStringVar") {
  c.Field<std::vector<std::string>>("_baseValue", &StatListStringVar::_baseValue);
}
ENGINE_DEFINE_CLASS(StatListObjVar, "StatListObjVar") {
  c.Field<ObjectList>("_baseValue", &StatListObjVar::_baseValue);
}
ENGINE_DEFINE_CLASS(StatVarInfo, "StatVarInfo") {
  c.Field("name", &StatVarInfo::name);
  c.Field("type", &StatVarInfo::type);
}

}  // namespace game
