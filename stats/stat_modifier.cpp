/*
 * Builds the text that log messages show for a modifier. StatModifier::ToString joins the type
 * name from StatModTypeName, the value text from DescribeVarValue and the order; the source is
 * left out. DescribeVarValue starts from the name of the value's kind and adds the content in the
 * form that kind needs, with JoinList putting list elements in brackets. Nothing here changes the
 * modifier.
 */
#include "stats/stat_modifier.h"

#include "engine/number_text.h"

namespace game {

std::string StatModTypeName(StatModType type) {
  // A linear search of the registered names; a type with no entry in that table falls through to
  // its number, so a default StatModType{} prints as "#0".
  for (auto& [name, value] : engine::EnumNames<StatModType>::Get())
    if (value == static_cast<int>(type)) return std::string(name);
  return "#" + std::to_string(static_cast<int32_t>(type));
}

namespace {

template <class List, class F>
std::string JoinList(const List& list, F&& f) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    // The separator goes before each element but the first, so an empty list gives "[]".
    if (i) out += ", ";
    out += f(list[i]);
  }
  return out + "]";
}

}  // namespace

std::string DescribeVarValue(const VarValue& value) {
  std::string kind = VarKindName(value.kind());
  switch (value.kind()) {
    case VarKind::None: return "none";
    case VarKind::Float: return kind + " " + engine::FormatFloat(value.AsFloat());
    case VarKind::Int: return kind + " " + std::to_string(value.AsInt());
    case VarKind::Bool: return kind + (value.AsBool() ? " True" : " False");
    case VarKind::String: return kind + " \"" + value.AsString() + "\"";
    case VarKind::ListInt:
      return kind + " " + JoinList(value.AsListInt(), [](int32_t i) { return std::to_string(i); });
    case VarKind::ListString:
      return kind + " " + JoinList(value.AsListString(), [](const std::string& s) { return "\"" + s + "\""; });
    case VarKind::Object: {
      engine::Object* obj = value.AsObject();
      // The object can be gone while the value still links to it, so the pointer is tested before
      // its name is read.
      return kind + (obj ? " \"" + obj->name() + "\"" : std::string(" (destroyed)"));
    }
    case VarKind::Vector2: {
      auto v = value.AsVector2();
      return kind + " (" + engine::FormatFloat(v.x) + ", " + engine::FormatFloat(v.y) + ")";
    }
    case VarKind::Vector3: {
      auto v = value.AsVector3();
      return kind + " (" + engine::FormatFloat(v.x) + ", " + engine::FormatFloat(v.y) + ", " +
             engine::FormatFloat(v.z) + ")";
    }
    // A kind without a case above still shows its name, without the value.
    default: return kind;
  }
}

std::string StatModifier::ToString() const {
  return "StatModifier(" + StatModTypeName(modType) + ", " + DescribeVarValue(modValue) + ", order " +
         std::to_string(order) + ")";
}

}  // namespace game
