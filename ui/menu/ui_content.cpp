/*
 * Makes the logic object of a content from its script slot and passes the steps of its host on to
 * it. OnLoad has to run first, as it records the owner and fills contentScript; without a logic
 * object the later steps reach nothing. Standard exceptions end here as log entries, so a failing
 * screen does not break its host's loop.
 */
#include "ui/menu/ui_content.h"

#include <exception>

#include "engine/log.h"

namespace game {

ENGINE_DEFINE_CLASS(UIGroupSetting, "UIGroupSetting") {
  c.Field("groupName", &UIGroupSetting::groupName);
  c.Field("contentList", &UIGroupSetting::contentList);
}
ENGINE_DEFINE_CLASS(UIContent, "UIContent") { c.Field("script", &UIContent::script); }

UIGroupSetting UIGroupSetting::Clone() const {
  UIGroupSetting copy;
  copy.groupName = groupName;
  copy.contentList = contentList;
  return copy;
}

IUIContainer* UIContent::Owner() const { return dynamic_cast<IUIContainer*>(owner_.get()); }

void UIContent::ThrowNoWidget(std::string_view name, std::string_view type) const {
  throw VarError("the value \"" + std::string(name) + "\" of \"" + script.scriptName + "\" links no " +
                 std::string(type));
}

template <class Fn>
void UIContent::Forward(const char* step, Fn fn) {
  // No logic object is a normal state here: OnLoad has already logged a failed load, and an empty
  // slot is allowed.
  if (!contentScript) return;
  try {
    fn(*contentScript);
  } catch (const std::exception& ex) {
    engine::LogError("UI content \"" + script.scriptName + "\" (" + gameObject().name() + "): " + step +
                     " failed: " + ex.what());
  }
}

void UIContent::OnLoad(IUIContainer* owner) {
  engine::LogDebug("Load UI Content: " + script.scriptName);
  owner_ = dynamic_cast<engine::Component*>(owner);
  // The old object goes before the new one is made, so a failed load leaves none instead of the
  // previous screen's logic.
  contentScript.reset();
  try {
    contentScript = engine::ClassRegistry::Cast<IUIContent>(script.CreateType());
  } catch (const std::exception& ex) {
    engine::LogError("UI content \"" + script.scriptName + "\" (" + gameObject().name() +
                     "): its script does not load: " + ex.what());
    return;
  }
  // The owner is set before the host can forward a step. A null result is an error only when the
  // slot names a class.
  if (contentScript) contentScript->SetOwner(this);
  else if (!script.scriptName.empty())
    engine::LogError("UI content \"" + script.scriptName + "\" (" + gameObject().name() + ") is no screen logic");
}

void UIContent::OnEnter(const DynamicArgs& objects) {
  engine::LogDebug("OnEnter UI Content: " + script.scriptName);
  Forward("OnEnter", [&](IUIContent& c) { c.OnEnter(objects); });
}

void UIContent::OnPause() {
  Forward("OnPause", [](IUIContent& c) { c.OnPause(); });
}

void UIContent::OnResume() {
  Forward("OnResume", [](IUIContent& c) { c.OnResume(); });
}

void UIContent::OnExit() {
  Forward("OnExit", [](IUIContent& c) { c.OnExit(); });
}

}  // namespace game
