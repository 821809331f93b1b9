#pragma once
// The game's named physics layers. Templates give an object's layer by its
// number; code looks layers up by name. The names are given to the current
// physics world the first time the game asks for a layer, unless the world
// names them already.
#include <string_view>

namespace game {

struct GameLayers {
  // The absorb field's collider.
  static constexpr int Absorb = 8;
  // The player's body, the enemies' bodies and every bullet. Bullets sit on
  // a layer of their own so their rays never meet bullets; their
  // configurations name what they hit by these numbers.
  static constexpr int Player = 9;
  static constexpr int Enemy = 10;
  static constexpr int Bullet = 11;

  // Names the game's layers in the current engine's world (once per world;
  // a layer that has a name already keeps it). Naming the bullet layer also
  // keeps bullets from meeting bullets.
  static void NameLayers();
  // The number of the named layer after NameLayers; -1 for a name no layer has.
  static int NameToLayer(std::string_view name);
};

}  // namespace game
