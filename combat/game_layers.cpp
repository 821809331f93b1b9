#include "combat/game_layers.h"

#include "engine/engine.h"

namespace game {

void GameLayers::NameLayers() {
  engine::Engine* e = engine::Engine::Current();
  if (!e) return;
  engine::Physics2D& physics = e->physics();
  if (physics.LayerToName(Absorb).empty() && physics.NameToLayer("Absorb") < 0) physics.SetLayerName(Absorb, "Absorb");
}

int GameLayers::NameToLayer(std::string_view name) {
  NameLayers();
  engine::Engine* e = engine::Engine::Current();
  return e ? e->physics().NameToLayer(name) : -1;
}

}  // namespace game
