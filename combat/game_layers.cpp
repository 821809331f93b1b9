#include "combat/game_layers.h"

#include "engine/engine.h"

namespace game {

void GameLayers::NameLayers() {
  engine::Engine* e = engine::Engine::Current();
  if (!e) return;
  engine::Physics2D& physics = e->physics();
  auto name = [&physics](int layer, const char* text) {
    if (physics.LayerToName(layer).empty() && physics.NameToLayer(text) < 0) physics.SetLayerName(layer, text);
  };
  name(Absorb, "Absorb");
  name(Player, "Player");
  name(Enemy, "Enemy");
  // Bullets act on bodies, the field and the bounds, never on each other:
  // their contacts with bullets are not looked for.
  if (physics.LayerToName(Bullet).empty() && physics.NameToLayer("Bullet") < 0) {
    physics.SetLayerName(Bullet, "Bullet");
    physics.IgnoreLayerCollision(Bullet, Bullet, true);
  }
}

int GameLayers::NameToLayer(std::string_view name) {
  NameLayers();
  engine::Engine* e = engine::Engine::Current();
  return e ? e->physics().NameToLayer(name) : -1;
}

}  // namespace game
