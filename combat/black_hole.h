#pragma once
// A black hole: an explosion that, during its window, pulls the enemies in
// its circle toward its centre and holds their behaviour-tree movement, and
// deals its damage once, when it despawns, to everything in its circle. At
// the despawn the pulled enemies move under their trees again.
#include <vector>

#include "combat/explosion.h"
#include "engine/animation_curve.h"

namespace game {

class EnemyController;

class BlackHoleController : public ExplosionController {
  ENGINE_CLASS(BlackHoleController, ExplosionController)

  std::vector<engine::Ref<EnemyController>> effectedEnemies;
  // Pull factor by the distance from the centre as a fraction of the radius.
  engine::AnimationCurve absorbCurve = engine::AnimationCurve::Constant(0, 1, 1);
  float absorbSpd = 10;
  engine::Ref<engine::GameObject> despawnFx;

  void CheckExplosion() override;
  void Despawn() override;
  void AfterDespawned() override;

 private:
  void ReleaseEnemies();
};

}  // namespace game
