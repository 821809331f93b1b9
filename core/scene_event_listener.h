#pragma once
// Wires an event of the global event bus to calls set in the scene, without
// code: the listener subscribes to one event name when it first starts,
// optionally compares the event's argument with a set value, and then runs
// its calls, at once or after a delay of game time, at most `count` times
// per enabling (-1: no limit). The name "OnEnable" fires at every enabling.
//
// The subscription lasts from the first start until TryRemoveListener, across
// disabling and enabling; it is owned by the component, so a destroyed
// listener never hears another event. While disabled the listener ignores its
// events without counting them. A delayed run, once scheduled, happens even
// if the limit is reached meanwhile or the listener is disabled.
//
// Argument types on the bus: a string event carries std::string, a scene
// object event engine::GameObject*.
#include <string>

#include "core/hotfix_behaviour.h"
#include "engine/event_bus.h"
#include "engine/scene_event.h"

namespace game {

enum class EParamType : int { None = 0, String = 1, Int = 2, Float = 3, SceneObject = 4 };

class EventListener : public HotfixBehaviour {
  ENGINE_CLASS(EventListener, HotfixBehaviour)

  static constexpr const char* kOnEnable = "OnEnable";

  std::string messageName;
  EParamType paramType = EParamType::None;
  std::string sValue;
  int iValue = 0;
  float fValue = 0;
  engine::Ref<engine::GameObject> oValue;
  bool needCompareParam = true;
  int count = 1;
  engine::SceneEvent messageEvent;
  float eventInvokeDelay = 0;
  int counter = 0;
  bool isListenerAdded = false;

  void TryAddListener();
  void TryRemoveListener();
  void OnMessageEvent();
  // After each counted firing.
  virtual void CheckCounter() {}

  void OnMessage();
  void OnMessage(const std::string& p);
  void OnMessage(int p);
  void OnMessage(float p);
  void OnMessage(engine::GameObject* p);

  void Start() override;
  void OnEnable() override;

 private:
  engine::Subscription subscription_;
};

}  // namespace game

ENGINE_ENUM_NAMES(game::EParamType, {"None", 0}, {"String", 1}, {"Int", 2}, {"Float", 3}, {"SceneObject", 4})
