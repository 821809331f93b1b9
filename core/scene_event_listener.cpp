/*
 * Runs the calls set in the scene when a named bus event arrives. Start subscribes with the
 * argument type that paramType selects, the matching OnMessage overload compares the argument if
 * there is one, and OnMessageEvent applies the enabled test, the limit and the delay. counter
 * carries the firings since the last reset from one event to the next.
 */
#include "core/scene_event_listener.h"

#include "core/my_utils.h"
#include "engine/engine.h"
#include "run/game_manager.h"

namespace game {

ENGINE_DEFINE_CLASS(EventListener, "EventListener") {
  c.Field("messageName", &EventListener::messageName);
  c.Field("paramType", &EventListener::paramType);
  c.Field("sValue", &EventListener::sValue);
  c.Field("iValue", &EventListener::iValue);
  c.Field("fValue", &EventListener::fValue);
  c.Field("oValue", &EventListener::oValue);
  c.Field("needCompareParam", &EventListener::needCompareParam);
  c.Field("count", &EventListener::count);
  c.Field("messageEvent", &EventListener::messageEvent);
  c.Field("eventInvokeDelay", &EventListener::eventInvokeDelay);
}

namespace {
// Scene objects may call these.
[[maybe_unused]] const bool kSceneMethods =
    engine::SceneMethods::Register("OnMessageEvent", &EventListener::OnMessageEvent) &&
    engine::SceneMethods::Register("TryAddListener", &EventListener::TryAddListener) &&
    engine::SceneMethods::Register("TryRemoveListener", &EventListener::TryRemoveListener);
}  // namespace

void EventListener::Start() {
  counter = 0;
  TryAddListener();
}

void EventListener::OnEnable() {
  counter = 0;
  // This path does not go through the bus, so paramType and needCompareParam play no part in it.
  // The reset comes first, or firings from the previous enabling would use up the limit.
  if (messageName == kOnEnable) OnMessageEvent();
}

void EventListener::TryAddListener() {
  if (isListenerAdded) return;
  isListenerAdded = true;
  engine::EventBus& bus = engine().events();
  // paramType is read only here: a change made while subscribed takes effect after
  // TryRemoveListener and another TryAddListener.
  switch (paramType) {
    case EParamType::String:
      subscription_ = bus.Subscribe<std::string>(
          messageName, std::function<void(std::string)>([this](std::string p) { OnMessage(p); }), this);
      break;
    case EParamType::Int:
      subscription_ = bus.Subscribe<int>(messageName, std::function<void(int)>([this](int p) { OnMessage(p); }), this);
      break;
    case EParamType::Float:
      subscription_ =
          bus.Subscribe<float>(messageName, std::function<void(float)>([this](float p) { OnMessage(p); }), this);
      break;
    case EParamType::SceneObject:
      subscription_ = bus.Subscribe<engine::GameObject*>(
          messageName,
          std::function<void(engine::GameObject*)>([this](engine::GameObject* p) { OnMessage(p); }), this);
      break;
    case EParamType::None:
    default:
      subscription_ = bus.Subscribe<>(messageName, std::function<void()>([this] { OnMessage(); }), this);
      break;
  }
}

void EventListener::TryRemoveListener() {
  if (!isListenerAdded) return;
  isListenerAdded = false;
  subscription_.Unsubscribe();
}

void EventListener::OnMessage() { OnMessageEvent(); }

void EventListener::OnMessage(const std::string& p) {
  if (!needCompareParam || p == sValue) OnMessageEvent();
}

void EventListener::OnMessage(int p) {
  if (!needCompareParam || p == iValue) OnMessageEvent();
}

void EventListener::OnMessage(float p) {
  if (!needCompareParam || p == fValue) OnMessageEvent();
}

void EventListener::OnMessage(engine::GameObject* p) {
  // An absent and a destroyed object count as the same.
  engine::GameObject* given = p && p->IsAlive() ? p : nullptr;
  if (!needCompareParam || given == oValue.get()) OnMessageEvent();
}

void EventListener::OnMessageEvent() {
  // Scene objects may call this method directly and so skip the argument comparison; the enabled
  // test and the limit sit here to cover them too.
  if (!enabled()) return;
  if (GameManager* gm = GameManager::Instance(); gm && gm->testFlag) engine::LogDebug(messageName);
  // With count 2, calls at counter 0 and 1 pass and the third stops at 2 >= 2. A count of 0 blocks
  // every call.
  if (count != -1 && counter >= count) return;
  if (eventInvokeDelay <= 0) {
    messageEvent.Invoke();
  } else {
    // The lambda holds its own copy of the event and not this, so the delayed run does not touch
    // the listener.
    MyUtils::Invoke(eventInvokeDelay, [event = messageEvent] { event.Invoke(); });
  }
  // A delayed run counts when it is scheduled: with count 1, a second event during the delay is
  // already refused.
  counter += 1;
  CheckCounter();
}

}  // namespace game
