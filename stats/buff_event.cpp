/*
 * Keeps one handler object per attached event buff beside the list of subscriptions that Invoke
 * fires. AddBuff looks for an existing handler, makes and sets one up when there is none, then
 * subscribes it; RemoveBuff and Clear work on both the handler list and Event. The handler's
 * address is the key that ties the two together.
 */
#include "stats/buff_event.h"

#include <exception>

#include "engine/log.h"

namespace game {

IEventBuff* BuffEvent::Find(const EventBuff* buff) const {
  for (auto& [asset, handler] : buffs)
    if (asset == buff) return handler.get();
  return nullptr;
}

void BuffEvent::AddBuff(EventBuff* buff) {
  if (!buff) {
    engine::LogError("An empty event buff cannot be added");
    return;
  }
  std::shared_ptr<IEventBuff> handler;
  for (auto& [asset, h] : buffs)
    if (asset == buff) handler = h;
  // Each failure in here returns before this call stores anything, so a buff of the wrong class
  // gets no entry and no subscription, and a later add starts again from CreateType.
  if (!handler) {
    try {
      handler = engine::ClassRegistry::Cast<IEventBuff>(buff->script.CreateType());
    } catch (const std::exception& e) {
      engine::LogError("event buff " + buff->ToString() + ": " + e.what());
    }
    if (!handler) {
      engine::LogError("buff is not type of IEventBuff");
      return;
    }
    try {
      handler->Setup(owner, buff);
    } catch (const std::exception& e) {
      engine::LogError("event buff " + buff->ToString() + " failed to set up: " + e.what());
      return;
    }
    // Setup may itself have attached this buff here; that attachment stands.
    if (Find(buff)) return;
    buffs.emplace_back(buff, handler);
  }
  // The subscription keeps its handler alive, so a handler removed while it
  // runs finishes safely.
  Event.Add(
      [handler, asset = engine::Ref<EventBuff>(buff)](const DynamicArgs& objs) {
        try {
          handler->Callback(objs);
        } catch (const std::exception& e) {
          engine::LogError("event buff " + (asset ? asset->ToString() : std::string("(destroyed)")) +
                           " failed: " + e.what());
        }
      },
      handler.get());
}

void BuffEvent::RemoveBuff(EventBuff* buff) {
  for (auto it = buffs.begin(); it != buffs.end(); ++it) {
    if (it->first != buff) continue;
    // The subscription goes first because its key is read from the entry that erase destroys.
    Event.RemoveLast(it->second.get());
    buffs.erase(it);
    return;
  }
  engine::LogError((buff ? buff->ToString() : std::string("null")) + " to remove is not exist");
}

void BuffEvent::Clear() {
  Event.Clear();
  buffs.clear();
}

void BuffEvent::Invoke(const DynamicArgs& objs) { Event.Invoke(objs); }

}  // namespace game
