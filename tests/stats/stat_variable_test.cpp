/*
 * Checks how stats turn a base value and a list of modifiers into a final value, and what they
 * report on the way. Most folding rules are rows of a table: a row is built into a real stat, its
 * modifiers are added, and the value, the logged errors and the change callbacks are compared with
 * the row. Ordinary stats keep their modifiers and recompute a cached value when they are dirty,
 * while runtime stats apply a modifier at once and forget it. The tests after the table cover
 * callbacks, removal, caching and sorting one at a time, and the last ones cover the multicast
 * lists behind the callbacks and the creation of stats by class name.
 */
#include "stats/stat_variable.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/content.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/number_text.h"
#include "stats/runtime_stat_variable.h"

namespace {

using engine::Vector2;
using game::MakeStatModifier;
using game::StatModType;
using game::VarKind;
using game::VarValue;
using T = StatModType;

// Text of a value for comparisons and failure messages.
std::string Show(const VarValue& v) {
  switch (v.kind()) {
    case VarKind::Float: return "float " + engine::FormatFloat(v.AsFloat());
    case VarKind::Vector2:
      return "(" + engine::FormatFloat(v.AsVector2().x) + ", " + engine::FormatFloat(v.AsVector2().y) + ")";
    default: return game::DescribeVarValue(v);
  }
}

// The kinds must match before the contents count, so a float 5 and an int 5 differ. Kinds without
// a case, such as a single object, compare as different even from themselves, which is why object
// lists are compared through their names.
bool Same(const VarValue& a, const VarValue& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case VarKind::None: return true;
    case VarKind::Float: return a.AsFloat() == b.AsFloat();  // to the last bit
    case VarKind::Int: return a.AsInt() == b.AsInt();
    case VarKind::Bool: return a.AsBool() == b.AsBool();
    case VarKind::String: return a.AsString() == b.AsString();
    case VarKind::Vector2: return a.AsVector2().x == b.AsVector2().x && a.AsVector2().y == b.AsVector2().y;
    case VarKind::ListInt: return a.AsListInt() == b.AsListInt();
    case VarKind::ListString: return a.AsListString() == b.AsListString();
    default: return false;
  }
}

// These helpers fix the kind of a value, and the kind matters: F(5) is a valid amount for a
// numeric stat, while I(5) is refused with an error.
VarValue Ints(std::vector<int32_t> v) { return VarValue(std::move(v)); }
VarValue Strs(std::vector<std::string> v) { return VarValue(std::move(v)); }
VarValue F(float f) { return VarValue(f); }
VarValue I(int32_t i) { return VarValue(i); }
VarValue V2(float x, float y) { return VarValue(Vector2{x, y}); }

enum class Kind { Int, Float, Vec2, Bool, String, ListInt, ListString, ListObj, RtInt, RtFloat, RtBool, RtListInt };

// A lower order is folded first. The type may lie outside the named values, as in the rows with
// type 0 and 42, to see how a stat refuses it.
struct Mod {
  VarValue value;
  StatModType type;
  int32_t order = 0;
};

// Rows are written as positional lists, so inserting or moving a field shifts the meaning of the
// existing rows. New fields belong at the end, with a default.
struct FoldCase {
  std::string name;
  Kind kind;
  VarValue base;  // object lists: the names of the objects
  std::vector<Mod> mods;
  VarValue expected;  // object lists: the names of the objects
  std::vector<std::string> errors = {};  // every error of one recomputation, in order
  VarValue min = {};                     // none: no minimum stat
  VarValue max = {};                     // none: no maximum stat
  float resistance = 0;
  // Runtime stats: the (old, new) of every OnModifierChange, one per add.
  std::vector<std::pair<VarValue, VarValue>> changes = {};
};

// For a runtime stat the errors are those of the last add only, and for an ordinary stat the
// changes stay empty, because Run clears what came before.
struct Outcome {
  VarValue value;
  std::vector<std::string> errors;
  std::vector<std::pair<VarValue, VarValue>> changes;
};

class StatFoldTest : public ::testing::Test {
 protected:
  engine::Engine e;
  engine::LogCapture log;
  // Owns the objects for the length of a test, so the pointers handed out by Obj stay valid while
  // stats refer to them.
  std::map<std::string, std::unique_ptr<engine::TextAsset>> objects;

  // The same name gives the same object each time. RemoveObj looks for the object itself, so the A
  // in a base list and the A in a modifier have to be one and the same.
  engine::Object* Obj(const std::string& name) {
    auto& slot = objects[name];
    if (!slot) {
      slot = std::make_unique<engine::TextAsset>();
      slot->SetName(name);
    }
    return slot.get();
  }

  // Turns a row's value into the type the stat holds. No value becomes an empty or zero value, and
  // object lists are looked up by name. A row whose value has the wrong kind fails the test here
  // instead of quietly running with a default.
  template <class V>
  V Typed(const VarValue& v) {
    if constexpr (std::is_same_v<V, game::ObjectList>) {
      game::ObjectList list;
      if (!v.IsNone())
        for (auto& n : v.AsListString()) list.emplace_back(Obj(n));
      return list;
    } else {
      V out{};
      if (!v.IsNone()) {
        EXPECT_TRUE(game::StatValueFrom(v, out)) << "row value " << Show(v);
      }
      return out;
    }
  }
  // The way back from Typed: results become dynamic values again, with objects replaced by their
  // names, so that Same and Show can handle them.
  template <class V>
  static VarValue Dynamic(const V& v) {
    if constexpr (std::is_same_v<V, game::ObjectList>) {
      std::vector<std::string> names;
      for (auto& r : v) names.push_back(r ? r->name() : "(none)");
      return VarValue(names);
    } else {
      return VarValue(v);
    }
  }

  // Builds the stat of the row, adds its modifiers and reads the value. An
  // ordinary stat is read once after all adds (the errors are those of that
  // recomputation); a runtime stat folds each add at once.
  template <class S, class Bound, bool Runtime>
  Outcome Run(const FoldCase& c) {
    using V = std::remove_cvref_t<decltype(std::declval<S&>()._value)>;
    Outcome out;
    S stat;
    // Bound is void* for stats that have no limits. The block below is then left out entirely, so
    // such stats need no MinValue or MaxValue, and a limit given in their row would have no
    // effect.
    [[maybe_unused]] Bound minStat{}, maxStat{};
    if constexpr (!std::is_same_v<Bound, void*>) {
      // The pointer stays null when the row has no limit. That is not the same as a limit of 0:
      // percentages of a missing limit change nothing.
      if (!c.min.IsNone()) {
        minStat.BaseValue(Typed<V>(c.min));
        stat.MinValue = &minStat;
      }
      if (!c.max.IsNone()) {
        maxStat.BaseValue(Typed<V>(c.max));
        stat.MaxValue = &maxStat;
      }
    }
    // Base, limits and resistance must all be in place before the first add, because a runtime
    // stat folds the modifier with whatever it finds at that moment.
    stat.resistance = c.resistance;
    // For a runtime stat, writing the value fires OnModifierChange, so this is done before
    // subscribing. Otherwise the starting value would appear as a change.
    if constexpr (Runtime)
      stat.Value(Typed<V>(c.base));
    else
      stat.BaseValue(Typed<V>(c.base));
    stat.OnModifierChange.Add(
        [&](V o, V n) { out.changes.emplace_back(Dynamic(o), Dynamic(n)); });
    for (auto& m : c.mods) {
      // Cleared before each add, so that for a runtime stat the log holds just the errors of the
      // last one.
      log.Clear();
      stat.AddModifier(MakeStatModifier(m.value, m.type, m.order));
    }
    // Adding may already have computed and cached the value and logged its errors. Clearing the
    // log and setting isDirty forces one fresh recomputation in the read below. Without the flag,
    // the read would return the cached value and the expected errors would be missing.
    if constexpr (!Runtime) {
      out.changes.clear();
      log.Clear();
      stat.isDirty = true;
    }
    // The value has to be read before the log, since reading is what runs the fold of an ordinary
    // stat and produces its errors.
    out.value = Dynamic(stat.Value());
    out.errors = log.Texts(engine::LogLevel::Error);
    return out;
  }

  // Picks the stat class for the row. A runtime stat is limited by ordinary stats, such as a
  // current value held below a maximum that has modifiers of its own.
  Outcome Run(const FoldCase& c) {
    switch (c.kind) {
      case Kind::Int: return Run<game::StatIntVar, game::StatIntVar, false>(c);
      case Kind::Float: return Run<game::StatFloatVar, game::StatFloatVar, false>(c);
      case Kind::Vec2: return Run<game::StatVector2Var, game::StatVector2Var, false>(c);
      case Kind::Bool: return Run<game::StatBoolVar, void*, false>(c);
      case Kind::String: return Run<game::StatStringVar, void*, false>(c);
      case Kind::ListInt: return Run<game::StatListIntVar, void*, false>(c);
      case Kind::ListString: return Run<game::StatListStringVar, void*, false>(c);
      case Kind::ListObj: return Run<game::StatListObjVar, void*, false>(c);
      case Kind::RtInt: return Run<game::RuntimeStatIntVar, game::StatIntVar, true>(c);
      case Kind::RtFloat: return Run<game::RuntimeStatFloatVar, game::StatFloatVar, true>(c);
      case Kind::RtBool: return Run<game::RuntimeStatBoolVar, void*, true>(c);
      case Kind::RtListInt: return Run<game::RuntimeStatListIntVar, void*, true>(c);
    }
    // Reached only by a value outside the enum. The empty result then differs from what the row
    // expects, so the row fails.
    return {};
  }
};

const std::string kNotFloat = " is not Float!";

std::string WrongType(const std::string& type) { return "Wrong Stat Modify Type On " + type + "!"; }
// The errors are compared as whole strings, so mod has to be the modifier's description exactly as
// the stat prints it, with type, value and order.
std::string WrongValue(const std::string& mod, const std::string& wanted) {
  return "Wrong Modify Variable Type " + mod + " is not " + wanted + "!";
}

// The rows fix one rule each. Numeric stats check a modifier's value before its type, and a
// refused modifier is skipped with an error while the others still apply. PercentMax and
// PercentMin add a share of the limit, not of the value: 10 percent of a maximum of 200 turns 10
// into 30, and 100 percent of a minimum of 5 turns 10 into 15.
TEST_F(StatFoldTest, EveryModifierTypeOnEveryStatKind) {
  // Neighbouring PercentAdd modifiers are summed before they apply: 10 and 20 turn 10 into 13.
  // With resistance 0.5, a resisted -50 turns 100 into 100 * (1 - 0.25) = 75, and two resisted -20
  // apply in turn, 100 * 0.9 * 0.9 = 81. The order matters in mixed runs: a resisted -50 followed
  // by PercentAdd -10 is summed without resistance to -60 and gives 40, whereas the other way
  // round gives 90 * 0.75 = 67.5.
  const std::vector<FoldCase> cases = {
      // --- int ---
      {"int Add", Kind::Int, I(10), {{F(5), T::Add}}, I(15)},
      {"int Add below zero stops at 0 without a minimum", Kind::Int, I(10), {{F(-15), T::Add}}, I(0)},
      {"int PercentAdd 30 and 20 are summed: 4.5 rounds to even 4", Kind::Int, I(3),
       {{F(30), T::PercentAdd}, {F(20), T::PercentAdd}}, I(4)},
      {"int PercentMult 25: 12.5 rounds to 12", Kind::Int, I(10), {{F(25), T::PercentMult}}, I(12)},
      {"int PercentMult 50: 7.5 rounds to 8", Kind::Int, I(5), {{F(50), T::PercentMult}}, I(8)},
      {"int Mult 1.5: 10.5 rounds to 10", Kind::Int, I(7), {{F(1.5f), T::Mult}}, I(10)},
      {"int Assign", Kind::Int, I(7), {{F(3), T::Assign}}, I(3)},
      {"int PercentMax of the maximum stat", Kind::Int, I(10), {{F(10), T::PercentMax}}, I(30), {}, {}, I(200)},
      {"int PercentMin of the minimum stat", Kind::Int, I(10), {{F(100), T::PercentMin}}, I(15), {}, I(5)},
      {"int PercentMin without a minimum stat changes nothing", Kind::Int, I(10), {{F(50), T::PercentMin}}, I(10),
       {}, {}, I(100)},
      {"int PercentMax without a maximum stat changes nothing", Kind::Int, I(10), {{F(50), T::PercentMax}}, I(10)},
      {"int PercentAddWithResistance", Kind::Int, I(100), {{F(-50), T::PercentAddWithResistance}}, I(75), {}, {}, {},
       0.5f},
      {"int RemoveObj is refused", Kind::Int, I(10), {{F(1), T::RemoveObj}}, I(10), {WrongType("int")}},
      {"int type 0 is refused", Kind::Int, I(10), {{F(1), StatModType{0}}}, I(10), {WrongType("int")}},
      {"int type 42 is refused", Kind::Int, I(10), {{F(1), StatModType{42}}}, I(10), {WrongType("int")}},
      {"int int-valued modifier is refused", Kind::Int, I(10), {{I(5), T::Add}}, I(10),
       {WrongValue("StatModifier(Add, int 5, order 0)", "Float")}},
      {"int value is checked before type", Kind::Int, I(10), {{I(5), T::RemoveObj}}, I(10),
       {WrongValue("StatModifier(RemoveObj, int 5, order 0)", "Float")}},
      {"int maximum clamps", Kind::Int, I(50), {}, I(40), {}, {}, I(40)},
      {"int minimum clamps", Kind::Int, I(1), {}, I(5), {}, I(5)},
      {"int 2.5 rounds to 2", Kind::Int, I(2), {{F(0.5f), T::Add}}, I(2)},
      {"int 3.5 rounds to 4", Kind::Int, I(3), {{F(0.5f), T::Add}}, I(4)},
      // --- float ---
      {"float Add below zero stops at 0", Kind::Float, F(10), {{F(-15), T::Add}}, F(0)},
      {"float PercentAdd 10 and 20 give 13", Kind::Float, F(10), {{F(10), T::PercentAdd}, {F(20), T::PercentAdd}},
       F(13)},
      {"float PercentAdd 10 then PercentMult 20 give 13.2", Kind::Float, F(10),
       {{F(10), T::PercentAdd}, {F(20), T::PercentMult}}, F(13.2f)},
      {"float Mult 1.5 (order 0) then Add 1 (order 1) give 16, whatever the add order", Kind::Float, F(10),
       {{F(1), T::Add, 1}, {F(1.5f), T::Mult, 0}}, F(16)},
      {"float equal orders keep the order they were added in", Kind::Float, F(0),
       {{F(1), T::Assign, 0}, {F(2), T::Assign, 0}, {F(3), T::Assign, -1}}, F(2)},
      {"float Assign", Kind::Float, F(10), {{F(2.5f), T::Assign}}, F(2.5f)},
      {"float PercentMax", Kind::Float, F(1), {{F(25), T::PercentMax}}, F(3), {}, {}, F(8)},
      {"float PercentMin", Kind::Float, F(3), {{F(-50), T::PercentMin}}, F(2), {}, F(2)},
      {"float resistance: PercentAddWithResistance -50 gives 75", Kind::Float, F(100),
       {{F(-50), T::PercentAddWithResistance}}, F(75), {}, {}, {}, 0.5f},
      {"float resistance: with resistance -50 then PercentAdd -10 give 40 (summed, no resistance)", Kind::Float,
       F(100), {{F(-50), T::PercentAddWithResistance}, {F(-10), T::PercentAdd}}, F(40), {}, {}, {}, 0.5f},
      {"float resistance: PercentAdd -10 then with resistance -50 give 67.5", Kind::Float, F(100),
       {{F(-10), T::PercentAdd}, {F(-50), T::PercentAddWithResistance}}, F(67.5f), {}, {}, {}, 0.5f},
      {"float two resisted slows apply one after the other", Kind::Float, F(100),
       {{F(-20), T::PercentAddWithResistance}, {F(-20), T::PercentAddWithResistance}}, F(81), {}, {}, {}, 0.5f},
      {"float a PercentAdd run ends at a skipped member: its sum stays pending", Kind::Float, F(100),
       {{F(10), T::PercentAdd}, {I(20), T::PercentAdd}, {F(5), T::Add}}, F(105),
       {WrongValue("StatModifier(PercentAdd, int 20, order 0)", "Float")}},
      {"float a pending sum is applied by the next PercentAdd", Kind::Float, F(100),
       {{F(10), T::PercentAdd}, {I(20), T::PercentAdd}, {F(5), T::Add}, {F(20), T::PercentAdd}}, F(136.5f),
       {WrongValue("StatModifier(PercentAdd, int 20, order 0)", "Float")}},
      {"float minimum 10 beats maximum 8", Kind::Float, F(5), {{F(1), T::Add}}, F(10), {}, F(10), F(8)},
      {"float maximum clamps", Kind::Float, F(5), {{F(10), T::Add}}, F(8), {}, {}, F(8)},
      {"float rounds to 4 decimals", Kind::Float, F(0), {{F(0.123456f), T::Add}}, F(0.1235f)},
      {"float the fifth decimal goes", Kind::Float, F(1), {{F(1.00001f), T::Mult}}, F(1)},
      {"float RemoveObj is refused", Kind::Float, F(10), {{F(1), T::RemoveObj}}, F(10), {WrongType("float")}},
      {"float bool value is refused", Kind::Float, F(10), {{VarValue(true), T::Add}}, F(10),
       {WrongValue("StatModifier(Add, bool True, order 0)", "Float")}},
      {"float no value is refused", Kind::Float, F(10), {{VarValue(), T::Add}}, F(10),
       {WrongValue("StatModifier(Add, none, order 0)", "Float")}},
      // --- 2D vector ---
      {"vector without modifiers stays", Kind::Vec2, V2(3, 5), {}, V2(3, 5)},
      {"vector Add adds to both", Kind::Vec2, V2(3, 5), {{F(1), T::Add}}, V2(4, 6)},
      {"vector PercentAdd 25 and 25 are summed", Kind::Vec2, V2(4, 8),
       {{F(25), T::PercentAdd}, {F(25), T::PercentAdd}}, V2(6, 12)},
      {"vector PercentMult", Kind::Vec2, V2(4, 8), {{F(50), T::PercentMult}}, V2(6, 12)},
      {"vector Mult", Kind::Vec2, V2(4, 8), {{F(2), T::Mult}}, V2(8, 16)},
      {"vector Assign", Kind::Vec2, V2(4, 8), {{F(7), T::Assign}}, V2(7, 7)},
      {"vector PercentMax", Kind::Vec2, V2(4, 8), {{F(50), T::PercentMax}}, V2(9, 18), {}, {}, V2(10, 20)},
      {"vector PercentMin", Kind::Vec2, V2(4, 8), {{F(50), T::PercentMin}}, V2(5, 10), {}, V2(2, 4)},
      {"vector clamps each component", Kind::Vec2, V2(-1, 30), {}, V2(0, 20), {}, {}, V2(10, 20)},
      {"vector no rounding", Kind::Vec2, V2(0, 0), {{F(0.123456f), T::Add}}, V2(0.123456f, 0.123456f)},
      {"vector PercentAddWithResistance is refused", Kind::Vec2, V2(4, 8), {{F(10), T::PercentAddWithResistance}},
       V2(4, 8), {WrongType("Vector2")}},
      {"vector RemoveObj is refused", Kind::Vec2, V2(4, 8), {{F(10), T::RemoveObj}}, V2(4, 8), {WrongType("Vector2")}},
      {"vector int value is refused", Kind::Vec2, V2(4, 8), {{I(1), T::Add}}, V2(4, 8),
       {WrongValue("StatModifier(Add, int 1, order 0)", "Float")}},
      // --- bool ---
      {"bool the last bool modifier decides", Kind::Bool, VarValue(false),
       {{VarValue(true), T::Assign, 0}, {VarValue(false), T::Assign, 1}}, VarValue(false)},
      {"bool any type sets it", Kind::Bool, VarValue(false), {{VarValue(true), T::RemoveObj}}, VarValue(true)},
      {"bool type 0 sets it too", Kind::Bool, VarValue(false), {{VarValue(true), StatModType{0}}}, VarValue(true)},
      {"bool float value is refused", Kind::Bool, VarValue(true), {{F(0), T::Assign}}, VarValue(true),
       {WrongValue("StatModifier(Assign, float 0, order 0)", "Bool")}},
      // --- string ---
      {"string Add appends", Kind::String, VarValue("ab"), {{VarValue("cd"), T::Add}}, VarValue("abcd")},
      {"string Add on empty base", Kind::String, VarValue(""), {{VarValue("x"), T::Add}}, VarValue("x")},
      {"string Assign then Add", Kind::String, VarValue("ab"),
       {{VarValue("z"), T::Assign, 0}, {VarValue("!"), T::Add, 1}}, VarValue("z!")},
      {"string Mult is refused", Kind::String, VarValue("ab"), {{VarValue("q"), T::Mult}}, VarValue("ab"),
       {WrongType("string")}},
      {"string int value is refused", Kind::String, VarValue("ab"), {{I(3), T::Add}}, VarValue("ab"),
       {WrongValue("StatModifier(Add, int 3, order 0)", "String")}},
      // --- lists ---
      {"int list Add appends every element", Kind::ListInt, Ints({1, 2}), {{Ints({3, 4}), T::Add}},
       Ints({1, 2, 3, 4})},
      {"int list Assign then Add", Kind::ListInt, Ints({1, 2}), {{Ints({9}), T::Assign, 0}, {Ints({1}), T::Add, 1}},
       Ints({9, 1})},
      {"int list empty base", Kind::ListInt, VarValue(), {{Ints({5}), T::Add}}, Ints({5})},
      {"int list PercentAdd is refused", Kind::ListInt, Ints({1}), {{Ints({2}), T::PercentAdd}}, Ints({1}),
       {WrongType("List<int>")}},
      {"int list string list value is refused", Kind::ListInt, Ints({1}), {{Strs({"a"}), T::Add}}, Ints({1}),
       {WrongValue("StatModifier(Add, string list [\"a\"], order 0)", "List<Int>")}},
      {"string list Add and Assign", Kind::ListString, Strs({"a"}),
       {{Strs({"b"}), T::Add, 0}, {Strs({"c", "d"}), T::Assign, 1}, {Strs({"e"}), T::Add, 2}},
       Strs({"c", "d", "e"})},
      {"string list Mult is refused", Kind::ListString, Strs({"a"}), {{Strs({"b"}), T::Mult}}, Strs({"a"}),
       {WrongType("List<string>")}},
      {"string list int list value is refused", Kind::ListString, Strs({"a"}), {{Ints({1}), T::Add}}, Strs({"a"}),
       {WrongValue("StatModifier(Add, int list [1], order 0)", "List<String>")}},
      // --- runtime ---
      {"runtime int at 42: PercentMax 2.5 of 100 gives 44.5, rounded to 44", Kind::RtInt, I(42),
       {{F(2.5f), T::PercentMax}}, I(44), {}, {}, I(100), 0, {{I(42), I(44)}}},
      {"runtime int 40 of 100: Add 80 stops at the maximum", Kind::RtInt, I(40), {{F(80), T::Add}}, I(100), {}, {},
       I(100), 0, {{I(40), I(100)}}},
      {"runtime int 40 of 100: PercentMax -50 stops at 0", Kind::RtInt, I(40), {{F(-50), T::PercentMax}}, I(0), {}, {},
       I(100), 0, {{I(40), I(0)}}},
      {"runtime int at 3: Add 0.5 gives 4", Kind::RtInt, I(3), {{F(0.5f), T::Add}}, I(4), {}, {}, {}, 0,
       {{I(3), I(4)}}},
      {"runtime int at 2: Add 0.5 gives 2", Kind::RtInt, I(2), {{F(0.5f), T::Add}}, I(2), {}, {}, {}, 0,
       {{I(2), I(2)}}},
      {"runtime int folds each add alone", Kind::RtInt, I(10), {{F(50), T::PercentAdd}, {F(50), T::PercentAdd}},
       I(22), {}, {}, {}, 0, {{I(10), I(15)}, {I(15), I(22)}}},
      {"runtime int bad modifier still reports the change", Kind::RtInt, I(7), {{I(1), T::Add}}, I(7),
       {WrongValue("StatModifier(Add, int 1, order 0)", "Float")}, {}, {}, 0, {{I(7), I(7)}}},
      {"runtime float", Kind::RtFloat, F(1.5f), {{F(1), T::Add}}, F(2.5f), {}, {}, {}, 0, {{F(1.5f), F(2.5f)}}},
      {"runtime bool", Kind::RtBool, VarValue(false), {{VarValue(true), T::Assign}}, VarValue(true), {}, {}, {}, 0,
       {{VarValue(false), VarValue(true)}}},
      {"runtime int list", Kind::RtListInt, Ints({1}), {{Ints({2}), T::Add}}, Ints({1, 2}), {}, {}, {}, 0,
       {{Ints({1}), Ints({1, 2})}}},
  };

  for (const FoldCase& c : cases) {
    // Puts the row's name into each failure message, because all rows fail at the same few lines.
    SCOPED_TRACE(c.name);
    Outcome out = Run(c);
    // The value is compared after clamping and rounding. Ints round halves to the even neighbour,
    // so 12.5 gives 12 and 7.5 gives 8. Floats keep four decimals, and vectors are not rounded.
    // Without a minimum stat the lower limit is 0. When the limits cross, the minimum wins: a
    // minimum of 10 and a maximum of 8 give 10.
    EXPECT_TRUE(Same(out.value, c.expected)) << "got " << Show(out.value) << ", want " << Show(c.expected);
    // A skipped modifier can still affect the sum around it. With PercentAdd 10, a refused
    // PercentAdd and Add 5, the 10 stays pending and 100 becomes 105. If a PercentAdd 20 follows,
    // it takes the pending 10 along, and 105 * 1.3 gives 136.5.
    EXPECT_EQ(out.errors, c.errors);
    // Ordinary rows expect no changes, as Run drops them. A runtime row expects one per add: two
    // PercentAdd of 50 go from 10 to 15 and from 15 to 22 (22.5 rounded), instead of being summed
    // to 100 percent. The assertion protects the indexing below, but it also ends the test, so
    // later rows do not run after a mismatch.
    ASSERT_EQ(out.changes.size(), c.changes.size());
    for (size_t i = 0; i < c.changes.size(); ++i) {
      EXPECT_TRUE(Same(out.changes[i].first, c.changes[i].first) && Same(out.changes[i].second, c.changes[i].second))
          << "change " << i << ": got " << Show(out.changes[i].first) << " -> " << Show(out.changes[i].second);
    }
  }
}

TEST_F(StatFoldTest, ObjectLists) {
  // These come from the same Obj that Typed uses for the base lists, so the modifiers name the
  // very objects in the list and not lookalikes.
  VarValue a(Obj("A")), b(Obj("B"));
  const std::vector<FoldCase> cases = {
      {"Assign A then Add B", Kind::ListObj, Strs({"X"}), {{a, T::Assign, 0}, {b, T::Add, 1}}, Strs({"A", "B"})},
      {"Add B then RemoveObj B gives the base", Kind::ListObj, Strs({"A"}), {{b, T::Add, 0}, {b, T::RemoveObj, 1}},
       Strs({"A"})},
      {"RemoveObj removes the first occurrence only", Kind::ListObj, Strs({"A", "B", "A"}), {{a, T::RemoveObj}},
       Strs({"B", "A"})},
      {"RemoveObj of an absent object changes nothing", Kind::ListObj, Strs({"A"}), {{b, T::RemoveObj}},
       Strs({"A"})},
      {"Mult is refused", Kind::ListObj, Strs({"A"}), {{b, T::Mult}}, Strs({"A"}), {WrongType("List<engine::Object>")}},
      {"a float is refused", Kind::ListObj, Strs({"A"}), {{F(1), T::Add}}, Strs({"A"}),
       {WrongValue("StatModifier(Add, float 1, order 0)", "engine::Object")}},
  };
  // Changes are not compared here, because object lists have no runtime row and Run clears them
  // for ordinary stats.
  for (const FoldCase& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome out = Run(c);
    EXPECT_TRUE(Same(out.value, c.expected)) << "got " << Show(out.value) << ", want " << Show(c.expected);
    EXPECT_EQ(out.errors, c.errors);
  }
}

TEST_F(StatFoldTest, ObjectListResultIsANewListAndTheBaseStays) {
  game::StatListObjVar stat(game::ObjectList{engine::Ref<engine::Object>(Obj("A"))});
  stat.AddModifier(MakeStatModifier(VarValue(Obj("B")), T::Add));
  // The fold works on a copy of the base list. If it appended to the base itself, each
  // recomputation would add B once more.
  EXPECT_EQ(stat.Value().size(), 2u);
  EXPECT_EQ(stat.BaseValue().size(), 1u);
}

// --- Callbacks and bookkeeping ---------------------------------------------

struct StatTest : ::testing::Test {
  engine::Engine e;
  engine::LogCapture log;
};

// Both callbacks come after the value has changed: reading the stat from inside OnModifierChange
// already gives the new number, on adding as well as on removing.
TEST_F(StatTest, OnModifiedFiresBeforeOnModifierChangeWithTheNewValue) {
  game::StatIntVar stat(10);
  std::vector<std::string> calls;
  stat.OnModified.Add([&](int32_t v) { calls.push_back("modified " + std::to_string(v)); });
  stat.OnModifierChange.Add([&](int32_t o, int32_t n) {
    calls.push_back("change " + std::to_string(o) + "->" + std::to_string(n) + " reads " +
                    std::to_string(stat.Value()));
  });
  // The pointer is kept, since RemoveModifier needs the modifier that was added.
  auto mod = MakeStatModifier(F(5), T::Add);
  stat.AddModifier(mod);
  EXPECT_TRUE(stat.RemoveModifier(mod));
  EXPECT_EQ(calls, (std::vector<std::string>{"modified 15", "change 10->15 reads 15", "modified 10",
                                             "change 15->10 reads 10"}));
}

TEST_F(StatTest, RemovingAnAbsentModifierReturnsFalseWithoutCallbacks) {
  game::StatFloatVar stat(1.f);
  int calls = 0;
  stat.OnModified.Add([&](float) { ++calls; });
  stat.OnModifierChange.Add([&](float, float) { ++calls; });
  EXPECT_FALSE(stat.RemoveModifier(MakeStatModifier(F(1), T::Add)));
  EXPECT_EQ(calls, 0);
}

// The list may hold one modifier more than once, and each entry counts: 10 + 10 + 10 gives 30. A
// remove takes out a single entry and leaves 20.
TEST_F(StatTest, TheSameModifierTwiceCountsTwiceAndOneRemoveTakesOneCopy) {
  game::StatIntVar stat(10);
  auto mod = MakeStatModifier(F(10), T::Add);
  stat.AddModifier(mod);
  stat.AddModifier(mod);
  EXPECT_EQ(stat.Value(), 30);
  EXPECT_TRUE(stat.RemoveModifier(mod));
  EXPECT_EQ(stat.Value(), 20);
  EXPECT_EQ(stat.statModifiers.size(), 1u);
}

TEST_F(StatTest, BulkRemovalsFireNothingAndLeaveTheClampedBase) {
  game::StatIntVar stat(-5);  // below the implicit minimum 0
  int calls = 0;
  stat.OnModified.Add([&](int32_t) { ++calls; });
  stat.OnModifierChange.Add([&](int32_t, int32_t) { ++calls; });
  int owner = 0;
  // Pushed straight into the list, past AddModifier, so no callback runs and the stat is not told
  // about the new entries. The address of owner serves as the source to search for.
  stat.statModifiers.push_back(MakeStatModifier(F(1), T::Add, 0, &owner));
  stat.statModifiers.push_back(MakeStatModifier(F(2), T::Add));
  stat.statModifiers.push_back(MakeStatModifier(F(3), T::Add, 0, &owner));
  EXPECT_TRUE(stat.RemoveAllModifiersFromSource(&owner));
  EXPECT_EQ(stat.statModifiers.size(), 1u);
  // The first call took both entries of this owner, so there is nothing left to remove and the
  // answer is false.
  EXPECT_FALSE(stat.RemoveAllModifiersFromSource(&owner));
  EXPECT_TRUE(stat.RemoveAllModifiersFromSource(nullptr));  // no source matches no source
  stat.AddModifier(MakeStatModifier(F(9), T::Add));
  // The add just above fires both callbacks, so the counter starts again from 0 and covers only
  // the bulk removal.
  calls = 0;
  stat.RemoveAllModifiers();
  // The base of -5 is clamped to 0. A value still cached from the add would show 4, so this also
  // proves that the bulk removal leads to a recomputation.
  EXPECT_EQ(stat.Value(), 0);
  EXPECT_EQ(calls, 0);
}

TEST_F(StatTest, SetBaseValueTakesOnlyTheExactType) {
  game::StatFloatVar stat(1.f);
  std::vector<std::pair<float, float>> changes;
  stat.OnBaseValueChange.Add([&](float o, float n) { changes.emplace_back(o, n); });
  // Nothing is converted, not even an int to a float. The three wrong kinds are ignored without a
  // callback, and the check of the log at the end shows that they are not reported either.
  stat.SetBaseValue(I(3));  // an int on a float stat
  stat.SetBaseValue(VarValue());
  stat.SetBaseValue(VarValue("2"));
  EXPECT_EQ(stat.BaseValue(), 1.f);
  EXPECT_TRUE(changes.empty());
  stat.AddModifier(MakeStatModifier(F(1), T::Add));
  stat.SetBaseValue(F(4));
  // The callback reports final values and not base values: with the +1 modifier, a base going from
  // 1 to 4 is seen as 2 to 5.
  EXPECT_EQ(changes, (std::vector<std::pair<float, float>>{{2.f, 5.f}}));

  game::StatListIntVar list;
  list.SetBaseValue(Ints({1, 2}));
  EXPECT_EQ(list.Value(), (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(StatTest, BaseValueWriteMarksDirtyWithoutCallback) {
  game::StatIntVar stat(1);
  int calls = 0;
  stat.OnBaseValueChange.Add([&](int32_t, int32_t) { ++calls; });
  EXPECT_EQ(stat.Value(), 1);
  // Unlike SetBaseValue, this write tells no subscriber. It only makes the next read compute
  // afresh, so code that relies on OnBaseValueChange has to use the other call.
  stat.BaseValue(7);
  EXPECT_EQ(stat.Value(), 7);
  EXPECT_EQ(calls, 0);
  stat.Value(99);  // no effect on an ordinary stat
  EXPECT_EQ(stat.Value(), 7);
}

TEST_F(StatTest, BoundsAndModifierValuesChangedInPlaceWaitForTheNextRecomputation) {
  game::StatIntVar max(100);
  game::StatIntVar stat(150);
  stat.MaxValue = &max;
  EXPECT_EQ(stat.Value(), 100);
  // A stat does not watch its limits. Raising the maximum leaves the cached 100 in place until
  // something else makes the stat dirty.
  max.BaseValue(120);
  EXPECT_EQ(stat.Value(), 100);  // cached
  auto mod = MakeStatModifier(F(-10), T::Add);
  stat.AddModifier(mod);
  EXPECT_EQ(stat.Value(), 120);  // recomputed: 140 clamped to the new maximum
  // Editing a modifier that is already in the list goes unnoticed as well. Whoever does so has to
  // set isDirty, after which 150 - 50 gives 100, now below the maximum of 120.
  mod->modValue = F(-50);
  EXPECT_EQ(stat.Value(), 120);  // not marked dirty
  stat.isDirty = true;
  EXPECT_EQ(stat.Value(), 100);
}

TEST_F(StatTest, ABadModifierIsReportedAtEveryRecomputation) {
  game::StatIntVar stat(1);
  stat.AddModifier(MakeStatModifier(I(1), T::Add));
  // Drops whatever the add itself logged, so the count at the end belongs to the two reads alone.
  log.Clear();
  // One dirty mark pays for one recomputation: the first read folds and reports the bad modifier,
  // and the second finds the stat clean.
  stat.isDirty = true;
  stat.Value();
  stat.Value();  // cached: no recomputation, no message
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
}

TEST_F(StatTest, AnEmptyModifierIsRefused) {
  game::StatIntVar stat(1);
  game::RuntimeStatIntVar cur(1);
  // Both families of stats log one error for a null modifier and go on with their value unchanged,
  // hence a count of 2 at the end.
  stat.AddModifier(nullptr);
  cur.AddModifier(nullptr);
  EXPECT_TRUE(stat.statModifiers.empty());
  EXPECT_EQ(stat.Value(), 1);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 2u);
}

TEST_F(StatTest, CompareModifierOrder) {
  game::StatIntVar stat;
  game::StatModifier a(F(0), T::Add, 1), b(F(0), T::Add, 2);
  // The result depends on the order fields: -1 when the first comes earlier, 1 when it comes later
  // and 0 when they are equal.
  EXPECT_EQ(stat.CompareModifierOrder(a, b), -1);
  EXPECT_EQ(stat.CompareModifierOrder(b, a), 1);
  EXPECT_EQ(stat.CompareModifierOrder(a, a), 0);
}

TEST_F(StatTest, SortingIsStableAndInPlace) {
  game::StatIntVar stat;
  std::vector<game::StatModifierPtr> mods;
  // The orders run 0, 1, 2, 0, 1, 2 and so on, since (i * 7) % 3 equals i % 3. The value records
  // the position at which the modifier was added.
  for (int i = 0; i < 12; ++i) mods.push_back(MakeStatModifier(F(float(i)), T::Assign, (i * 7) % 3));
  for (auto& m : mods) stat.AddModifier(m);
  // The value is read first, so that the list is looked at after a full fold. By then
  // statModifiers itself has to be sorted, not just a copy of it.
  stat.Value();
  ASSERT_EQ(stat.statModifiers.size(), mods.size());
  for (size_t i = 1; i < stat.statModifiers.size(); ++i) {
    auto& p = *stat.statModifiers[i - 1];
    auto& q = *stat.statModifiers[i];
    // Within one order the values must rise, which means the order of adding was kept. The whole
    // list should read 0, 3, 6, 9, then 1, 4, 7, 10, then 2, 5, 8, 11.
    EXPECT_TRUE(p.order < q.order || (p.order == q.order && p.modValue.AsFloat() < q.modValue.AsFloat()));
  }
}

// --- Runtime stats -------------------------------------------------------------

TEST_F(StatTest, RuntimePlainWritesAreNotClampedAndReportTheChange) {
  game::StatIntVar maxHp(100);
  game::RuntimeStatIntVar cur(40);
  cur.MaxValue = &maxHp;
  std::vector<std::pair<int32_t, int32_t>> changes;
  int modified = 0;
  cur.OnModifierChange.Add([&](int32_t o, int32_t n) { changes.emplace_back(o, n); });
  cur.OnModified.Add([&](int32_t) { ++modified; });
  // A plain write may exceed the maximum of 100. The limits apply when a modifier is folded, so a
  // caller that writes directly has to clamp the number itself.
  cur.Value(150);
  EXPECT_EQ(cur.Value(), 150);
  cur.BaseValue(-3);  // no callback, no clamp
  EXPECT_EQ(cur.Value(), -3);
  // For a runtime stat, the base value and the value are the same number, so writing one changes
  // the other.
  EXPECT_EQ(cur.BaseValue(), -3);
  auto mod = MakeStatModifier(F(10), T::PercentMax);
  cur.AddModifier(mod);
  // 10 percent of the maximum of 100 is 10, and -3 + 10 gives 7.
  EXPECT_EQ(cur.Value(), 7);
  // The modifier was folded into the value and not kept, so there is nothing to remove and its
  // effect cannot be undone this way. The 7 stays.
  EXPECT_FALSE(cur.RemoveModifier(mod));
  EXPECT_FALSE(cur.RemoveAllModifiersFromSource(nullptr));
  EXPECT_EQ(cur.Value(), 7);
  EXPECT_TRUE(cur.statModifiers.empty());
  EXPECT_FALSE(cur.isDirty);
  // The write of -3 left no entry of its own but shows up as the old value of the next change.
  EXPECT_EQ(changes, (std::vector<std::pair<int32_t, int32_t>>{{40, 150}, {-3, 7}}));
  // OnModified stays silent on a runtime stat, so listeners there have to use OnModifierChange.
  EXPECT_EQ(modified, 0);
}

TEST_F(StatTest, RuntimeSameModifierTwiceAppliesTwice) {
  game::RuntimeStatIntVar ap(0);
  auto mod = MakeStatModifier(F(3), T::Add);
  ap.AddModifier(mod);
  ap.AddModifier(mod);
  EXPECT_EQ(ap.Value(), 6);
}

TEST_F(StatTest, RuntimeSetBaseValueReportsOldAndNew) {
  game::RuntimeStatIntVar cur(5);
  std::vector<std::pair<int32_t, int32_t>> changes;
  cur.OnBaseValueChange.Add([&](int32_t o, int32_t n) { changes.emplace_back(o, n); });
  // A float on an int stat is ignored, so only the second call leaves an entry in the list.
  cur.SetBaseValue(F(9.f));  // wrong type
  cur.SetBaseValue(I(9));
  EXPECT_EQ(cur.Value(), 9);
  EXPECT_EQ(changes, (std::vector<std::pair<int32_t, int32_t>>{{5, 9}}));
}

TEST_F(StatTest, ReplacingARuntimeStatDropsItsSubscriptions) {
  game::RuntimeStatIntVar ap(30);
  int calls = 0;
  ap.OnModifierChange.Add([&](int32_t, int32_t) { ++calls; });
  // The assignment replaces the handlers along with the value. Code that resets a stat in this way
  // has to subscribe again afterwards.
  ap = game::RuntimeStatIntVar(0);
  // With the old handler still attached, this write would have been counted, because a plain write
  // to a runtime stat reports a change.
  ap.Value(5);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(ap.Value(), 5);
}

// --- Multicast -----------------------------------------------------------------

TEST(MulticastTest, ACallRunsOverTheListAsItWasWhenItBegan) {
  game::Multicast<int> m;
  std::vector<std::string> calls;
  uint64_t second = 0;
  // The handler captures both ids by reference and reads them only when it runs. By then Add has
  // returned and first and second are filled in.
  uint64_t first = m.Add([&](int v) {
    calls.push_back("first " + std::to_string(v));
    m.Remove(first);   // itself
    m.Remove(second);  // one not yet run: it still runs in this call
    // A handler added during a call waits for the next one, so nested adding cannot lengthen the
    // running call.
    m.Add([&](int w) { calls.push_back("added " + std::to_string(w)); });
  });
  second = m.Add([&](int v) { calls.push_back("second " + std::to_string(v)); });
  m.Invoke(1);
  m.Invoke(2);
  // The first call still runs the removed second handler, because it works on the list as it stood
  // at the start. The second call finds only the handler added meanwhile.
  EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "second 1", "added 2"}));
  EXPECT_EQ(m.size(), 1u);
}

TEST(MulticastTest, RemoveLastTakesTheMostRecentOfAKey) {
  game::Multicast<> m;
  int a = 0, b = 0;
  std::string order;
  m.Add([&] { order += "a1 "; }, &a);
  m.Add([&] { order += "b "; }, &b);
  m.Add([&] { order += "a2 "; }, &a);
  // Of the two handlers with the key &a, the later one goes, and the rest keep their order.
  EXPECT_TRUE(m.RemoveLast(&a));
  m.Invoke();
  EXPECT_EQ(order, "a1 b ");
  EXPECT_EQ(m.Count(&a), 1u);
  EXPECT_TRUE(m.RemoveLast(&a));
  // Both entries of the key are used up, so a further removal finds nothing and says so.
  EXPECT_FALSE(m.RemoveLast(&a));
  // Handler b is still in the list at this point, and Clear removes it whatever its key.
  m.Clear();
  EXPECT_FALSE(m.IsSet());
}

// A copy starts with the same handlers; from then on each list changes alone.
TEST(MulticastTest, ACopyChangesApartFromItsOriginal) {
  game::Multicast<> m;
  std::string order;
  const uint64_t a = m.Add([&] { order += "a "; });
  game::Multicast<> copy = m;
  copy.Add([&] { order += "b "; });
  // The id came from the original, and removing it there leaves the copied handler alone, so the
  // copy still prints a.
  m.Remove(a);
  m.Add([&] { order += "c "; });
  m.Invoke();
  order += "| ";
  copy.Invoke();
  EXPECT_EQ(order, "c | a b ");
}

// --- Reflection ------------------------------------------------------------------

TEST_F(StatTest, StatClassesAreCreatedByName) {
  auto s = game::CreateStatByClassName("RuntimeStatIntVar");
  ASSERT_NE(s, nullptr);
  // The pointer has the common base type, so the cast checks that the name led to the right class
  // and not just to some stat.
  EXPECT_NE(dynamic_cast<game::RuntimeStatIntVar*>(s.get()), nullptr);
  EXPECT_TRUE(s->VarType() == typeid(int32_t));
  EXPECT_EQ(game::CreateStatByClassName("StatVariable"), nullptr);  // abstract
  EXPECT_EQ(game::CreateStatByClassName("StatVarInfo"), nullptr);   // no stat
  EXPECT_EQ(game::CreateStatByClassName("NoSuchStat"), nullptr);
}

}  // namespace
