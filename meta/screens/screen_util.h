#pragma once
// Small helpers the menu screens share: a scene object named in a slot, the
// shell's last window closed, and a sprite shown on a UI image.
#include <string>
#include <string_view>

#include "engine/game_object.h"
#include "engine/sprite.h"
#include "engine/ui.h"
#include "ui/menu/ui_content.h"

namespace game {

// The scene object a slot value links (the object of a linked component);
// throws VarError like Widget when the value is no object.
engine::GameObject* SlotObject(const UIContent& owner, std::string_view name);
// Closes the last window of the menu shell, when there is one.
void CloseLastMenuWindow();
// Shows a sprite asset on image: by its address under the icon folders when
// it is found there, else as a plain rectangle of the sprite's colour. No
// sprite leaves the image empty.
void ShowSprite(engine::Image& image, const engine::Sprite* sprite);

}  // namespace game
