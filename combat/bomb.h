#pragma once
// A bomb: an explosion with a warning before its window. The warning starts
// initialDelay seconds after the spawn (strictly after it: with no initial
// delay there is no warning at all) and lasts warningTime: the renderers
// flash red, the sprite root shakes and a red area grows to the blast
// radius × waringAreaRatio. The window opens at initialDelay + warningTime.
#include <vector>

#include "combat/explosion.h"
#include "engine/renderer.h"
#include "engine/tween.h"

namespace game {

class BombController : public ExplosionController {
  ENGINE_CLASS(BombController, ExplosionController)

  // Every renderer of the object and its children when left empty.
  std::vector<engine::Ref<engine::Renderer>> rds;
  // The child "SpriteRoot" (or the object itself) when left empty.
  engine::Ref<engine::GameObject> spriteRoot;
  float warningTime = 1;
  float waringAreaRatio = 0;
  engine::Ref<engine::SpriteRenderer> warningArea;
  float warningDelay = 0;

  // The three parts of the warning, in the order they start.
  void StartWarning();

  void Awake() override;
  void SpawnReset() override;
  void CheckTimers() override;
  void AfterDespawned() override;

 private:
  engine::Tween flashTween_, shakeTween_, areaTween_;
};

// The bomb of an air attack: a bomb in all but its type.
class AirBombController : public BombController {
  ENGINE_CLASS(AirBombController, BombController)
};

}  // namespace game
