#include "stats/runtime_stat_variable.h"

namespace game {

// In data a runtime stat is given its running value.
ENGINE_DEFINE_CLASS(RuntimeStatIntVar, "RuntimeStatIntVar") {
  c.Field<int32_t>("_value", &RuntimeStatIntVar::_value);
}
ENGINE_DEFINE_CLASS(RuntimeStatFloatVar, "RuntimeStatFloatVar") {
  c.Field<float>("_value", &RuntimeStatFloatVar::_value);
}
ENGINE_DEFINE_CLASS(RuntimeStatBoolVar, "RuntimeStatBoolVar") {
  c.Field<bool>("_value", &RuntimeStatBoolVar::_value);
}
ENGINE_DEFINE_CLASS(RuntimeStatListIntVar, "RuntimeStatListIntVar") {
  c.Field<std::vector<int32_t>>("_value", &RuntimeStatListIntVar::_value);
}

}  // namespace game
