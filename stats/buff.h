#pragma once
// Buff assets: the configurations designers attach to abilities, bullets,
// enemies, pick-ups, chapter events and the revive. In a content package:
//   {"type": "configuration", "class": "StatusBuff", "fields": {
//     "varName": "baseDmg", "modType": "Add",
//     "value": {"type": "Float", "value": "10"},
//     "script": {"scriptName": "StatusMod", "values": []}}}
//   {"type": "configuration", "class": "EventBuff", "fields": {
//     "eventName": "OnDeathEventB", "script": {"scriptName": "...", "values": [...]}}}
#include <string>

#include "core/hotfix_behaviour.h"
#include "core/serialized_script.h"
#include "core/typed_variable.h"
#include "stats/stat_modifier.h"

namespace game {

class Buff : public HotfixSO {
  ENGINE_CLASS(Buff, HotfixSO)

  // "<name> (<class>)", as messages name a buff.
  std::string ToString() const;

 protected:
  Buff() = default;
};

// A modifier on one stat of the owner, applied by the status buff logic that
// the script slot names (an IStatusBuff).
class StatusBuff : public Buff {
  ENGINE_CLASS(StatusBuff, Buff)

  // The target stat's name in the owner's stats.
  std::string varName;
  StatModType modType{};
  // The modifier value; numeric stats need a Float.
  TypedVariable value;
  SerializedScript script;
};

// A handler (an IEventBuff named by the script slot) that runs each time the
// owner's entity event of that name fires.
class EventBuff : public Buff {
  ENGINE_CLASS(EventBuff, Buff)

  std::string eventName;
  SerializedScript script;
};

}  // namespace game
