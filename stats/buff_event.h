#pragma once
// A named entity event (OnHpChange, OnDeathEventB, OnHitTarget, ...): a field
// of type BuffEvent on a component; the buff controller finds it by its field
// name. Event buffs attach their handlers to it.
//
// Each event buff asset gets one handler object per event (Setup once);
// every add subscribes that object's Callback once more, so an asset added n
// times runs its handler n times per firing. Firing runs the handlers in
// subscription order over the list as it was when the firing began, so a
// handler may add or remove buffs (its own included) while it runs.
#include <memory>
#include <utility>
#include <vector>

#include "core/serialized_script.h"
#include "engine/reflection.h"
#include "stats/buff.h"
#include "stats/multicast.h"

namespace game {

class Entity;

// The handler type of an entity event: one array of dynamic values.
using GenericEvent = Multicast<const DynamicArgs&>;

class BuffEvent {
 public:
  GenericEvent Event;
  // Event buff asset (by identity) to its handler object, in the order they
  // were attached.
  std::vector<std::pair<EventBuff*, std::shared_ptr<IEventBuff>>> buffs;
  Entity* owner = nullptr;

  BuffEvent() = default;
  explicit BuffEvent(Entity* owner) : owner(owner) {}

  // Makes the buff's handler on its first add (the script slot's class must
  // be an IEventBuff, else "buff is not type of IEventBuff" is logged and
  // nothing changes), then subscribes it once more.
  void AddBuff(EventBuff* buff);
  // Removes the handler's most recent subscription and forgets the handler
  // object; any other subscriptions of it stay until the event is cleared.
  // A buff that is not attached logs "<buff> to remove is not exist".
  void RemoveBuff(EventBuff* buff);
  // Drops every subscription and handler; the handlers are not told.
  void Clear();
  // Calls every subscription with the same arguments. A handler that throws
  // is logged and the others still run.
  void Invoke(const DynamicArgs& objs);

  // The handler object of an attached buff, or null.
  IEventBuff* Find(const EventBuff* buff) const;

  // A component copied from a template starts with an empty event.
  void CloneFrom(const BuffEvent&, const engine::CloneContext&) {}
};

}  // namespace game
