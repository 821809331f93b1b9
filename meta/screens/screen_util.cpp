/*
 * Lets menu screens resolve linked slot objects, close the shell's last window and put sprites on
 * images.
 */
#include "meta/screens/screen_util.h"

#include "engine/content.h"
#include "engine/engine.h"
#include "ui/menu/meta_game_ui.h"

namespace game {

engine::GameObject* SlotObject(const UIContent& owner, std::string_view name) {
  engine::Object* obj = owner.Get(name).AsObject();
  // A null value passes both casts and ends in the throw too.
  if (auto* go = dynamic_cast<engine::GameObject*>(obj)) return go;
  if (auto* c = dynamic_cast<engine::Component*>(obj)) return &c->gameObject();
  throw VarError("the value \"" + std::string(name) + "\" links no scene object");
}

void CloseLastMenuWindow() {
  if (MetaGameUI* shell = MetaGameUI::Instance()) shell->CloseLastWindow();
}

void ShowSprite(engine::Image& image, const engine::Sprite* sprite) {
  image.sprite.clear();
  if (!sprite) return;
  // The icon folder is tried first, so its asset wins over one of the same name in the parent
  // folder.
  for (const char* folder : {"Assets/Sprites/Icons/", "Assets/Sprites/"}) {
    const std::string address = folder + sprite->name() + ".asset";
    if (engine::Engine::Get().content().Exists(address)) {
      image.sprite = address;
      return;
    }
  }
  image.color = sprite->color;
}

}  // namespace game
