#pragma once
// The message panel of the menu screens: a title, a few text lines and any
// number of buttons that call back with their index. Button 0 closes the
// panel; the others leave it open. With hideOnClick, any touch while the
// panel is shown acts as button 0.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/hotfix_behaviour.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "ui/menu/ui_button.h"

namespace game {

class UIMessage : public HotfixBehaviour {
  ENGINE_CLASS(UIMessage, HotfixBehaviour)

  engine::Ref<engine::Text> titleLabel;  // optional
  std::vector<engine::Ref<engine::Text>> contentList;
  std::function<void(int32_t)> callback;
  // A button's index is its place in the list.
  std::vector<engine::Ref<UIButton>> buttons;
  bool hideOnClick = false;

  // Fills the title and lines (lines without a string are hidden), sets the
  // buttons up to call Callback(i) and activates the panel.
  void Show(const std::string& title, const std::vector<std::string>& content, std::function<void(int32_t)> call,
            bool hideIfAnyClick = false);
  // Calls back with index; index 0 then hides the panel.
  void Callback(int32_t index);
  void Hide();
  // Callback(0) when the primary pointer is held down and the panel is active.
  void HideIfClicked(engine::RectTransform* panel);

  void Update() override;
};

}  // namespace game
