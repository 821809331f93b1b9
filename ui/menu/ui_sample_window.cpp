/*
 * Fills the title and wires the close button when the window is entered, provided SetOwner has
 * given it a slot.
 */
#include "ui/menu/ui_sample_window.h"

#include <any>
#include <string>

#include "engine/ui_input_field.h"
#include "ui/menu/meta_game_ui.h"
#include "ui/menu/ui_button.h"
#include "ui/menu/ui_content.h"

namespace game {

ENGINE_DEFINE_CLASS(UISampleWindow, "UISampleWindow") {}

void UISampleWindow::OnEnter(const DynamicArgs& objects) {
  if (!owner_) return;
  auto* title = owner_->Widget<engine::Text>("title");
  owner_->Widget<engine::InputField>("input");
  auto* close = owner_->Widget<UIButton>("closeButton");
  if (!objects.empty())
    if (const auto* text = std::any_cast<std::string>(&objects.front())) title->text = *text;
  // Captures nothing and looks the shell up at the press, so the callback holds no pointer to this
  // window.
  close->Setup([] {
    if (MetaGameUI* shell = MetaGameUI::Instance()) shell->CloseLastWindow();
  });
}

}  // namespace game
