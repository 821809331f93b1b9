#pragma once
// One change to a stat: a value, how it is applied, and when (ascending
// order). Modifiers are shared by reference: a stat finds the one to remove
// by identity, and one modifier may sit in a stat's list more than once.
#include <cstdint>
#include <memory>
#include <string>

#include "core/typed_variable.h"
#include "engine/free_list.h"
#include "engine/reflection.h"

namespace game {

// Stored in assets; the numbers never change. 0 names no type.
enum class StatModType : int32_t {
  Add = 1,
  // Percentages of consecutive PercentAdd modifiers are summed, then applied
  // once.
  PercentAdd = 2,
  PercentMult = 3,
  Mult = 4,
  Assign = 5,
  // value + percent of the maximum stat's value.
  PercentMax = 6,
  PercentMin = 7,
  // Lists of objects only.
  RemoveObj = 8,
  // Like PercentAdd, the sum weakened by the stat's resistance.
  PercentAddWithResistance = 9,
};

// "Add", "PercentAdd", ...; a number outside the enumeration gives "#<n>".
std::string StatModTypeName(StatModType type);

// How messages show a dynamic value: its kind and its value.
std::string DescribeVarValue(const VarValue& value);

class StatModifier {
 public:
  StatModType modType{};
  // Float for numeric stats; bool, string, int list, string list or one
  // engine object as the target stat requires.
  VarValue modValue;
  int32_t order = 0;
  // Whoever owns the modifier; compared by identity only.
  const void* source = nullptr;

  StatModifier(VarValue modValue, StatModType modType, int32_t order = 0, const void* source = nullptr)
      : modType(modType), modValue(std::move(modValue)), order(order), source(source) {}

  // The text form messages use.
  std::string ToString() const;
};

using StatModifierPtr = std::shared_ptr<StatModifier>;

inline StatModifierPtr MakeStatModifier(VarValue modValue, StatModType modType, int32_t order = 0,
                                        const void* source = nullptr) {
  // From the free lists: enemies get their level modifiers again at every
  // spawn.
  return std::allocate_shared<StatModifier>(engine::detail::FreeListAllocator<StatModifier>{}, std::move(modValue),
                                            modType, order, source);
}

}  // namespace game

ENGINE_ENUM_NAMES(game::StatModType, {"Add", 1}, {"PercentAdd", 2}, {"PercentMult", 3}, {"Mult", 4}, {"Assign", 5},
                  {"PercentMax", 6}, {"PercentMin", 7}, {"RemoveObj", 8}, {"PercentAddWithResistance", 9})
