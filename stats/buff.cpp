/*
 * Registers the buff asset classes with the engine and binds their fields to the names that
 * content packages use.
 */
#include "stats/buff.h"

namespace game {

// Without class info the class part falls back to "Buff", as in "Haste (Buff)".
std::string Buff::ToString() const {
  const engine::ClassInfo* cls = GetClassInfo();
  return name() + " (" + (cls ? cls->name() : std::string("Buff")) + ")";
}

ENGINE_DEFINE_CLASS(Buff, "Buff") {}

ENGINE_DEFINE_CLASS(StatusBuff, "StatusBuff") {
  c.Field("varName", &StatusBuff::varName);
  c.Field("modType", &StatusBuff::modType);
  c.Field("value", &StatusBuff::value);
  c.Field("script", &StatusBuff::script);
}

ENGINE_DEFINE_CLASS(EventBuff, "EventBuff") {
  c.Field("eventName", &EventBuff::eventName);
  c.Field("script", &EventBuff::script);
}

}  // namespace game
