#pragma once
// Pages and windows of the menu shell are made of contents: templates whose
// root carries a UIContent. Its script slot names the class of the screen's
// logic object (an IUIContent), made by name when the template is loaded;
// the host forwards enter, pause, resume and exit to it.
//
// Screens hold no widget fields: they read every widget and setting as a
// named value of their slot (Get, Widget). A name the slot does not hold
// fails the operation that reads it: the error, naming the value, is
// logged by the content and the rest of that step is skipped.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/hotfix_behaviour.h"
#include "core/serialized_script.h"
#include "engine/game_object.h"
#include "engine/ui.h"

namespace game {

// One page or window group: the addresses of its templates, in load order.
struct UIGroupSetting : engine::Reflectable {
  ENGINE_CLASS(UIGroupSetting, engine::Reflectable)

  std::string groupName;
  std::vector<std::string> contentList;

  UIGroupSetting Clone() const;
};

class UIContent;

// A host of contents: a page or the window stack.
class IUIContainer {
 public:
  virtual ~IUIContainer() = default;
  virtual engine::RectTransform* Rect() const = 0;
  // The logic objects it hosts, in load order (live ones only).
  virtual std::vector<IUIContent*> contentList() const = 0;
  virtual void OnEnter(const std::string& contentName, const DynamicArgs& objects) = 0;
  virtual void OnPause() = 0;
  virtual void OnResume() = 0;
  virtual void OnExit() = 0;
};

class UIContent : public HotfixBehaviour {
  ENGINE_CLASS(UIContent, HotfixBehaviour)

  SerializedScript script;
  // The logic object; none when the class is not an IUIContent.
  std::unique_ptr<IUIContent> contentScript;

  // The page or window that loaded it; null before OnLoad or once it is gone.
  IUIContainer* Owner() const;

  void OnLoad(IUIContainer* owner);
  void OnEnter(const DynamicArgs& objects);
  void OnPause();
  void OnResume();
  void OnExit();

  // A named value of the slot; throws VarKeyNotFoundError naming it.
  VarValue Get(std::string_view name) const { return script.Get(name); }
  // A widget named in the slot: the component T on the linked object (or the
  // linked component itself). A missing name, a missing link or an object
  // without a T throws a VarError naming the value.
  template <class T>
  T* Widget(std::string_view name) const {
    engine::Object* obj = script.Get(name).AsObject();
    T* out = nullptr;
    if (auto* go = dynamic_cast<engine::GameObject*>(obj)) out = go->GetComponent<T>();
    else out = dynamic_cast<T*>(obj);
    if (!out) ThrowNoWidget(name, T::StaticClass().name());
    return out;
  }

 private:
  [[noreturn]] void ThrowNoWidget(std::string_view name, std::string_view type) const;
  // Runs a step of the logic object; a failure is logged with the step.
  template <class Fn>
  void Forward(const char* step, Fn fn);
  engine::Ref<engine::Component> owner_;
};

}  // namespace game
