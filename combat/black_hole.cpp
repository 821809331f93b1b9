/*
 * Pulls enemies in while the hole is open and settles its damage at the end. CheckExplosion
 * replaces the base hit test with a pull and notes each caught enemy in effectedEnemies, and
 * Despawn then runs the base test once for the damage. That list is the shared state:
 * ReleaseEnemies empties it and gives the enemies their movement back.
 */
#include "combat/black_hole.h"

#include <algorithm>

#include "enemies/enemy_controller.h"
#include "engine/collider2d.h"
#include "engine/engine.h"

namespace game {

ENGINE_DEFINE_CLASS(BlackHoleController, "BlackHoleController") {
  c.Field("absorbCurve", &BlackHoleController::absorbCurve);
  c.Field("absorbSpd", &BlackHoleController::absorbSpd);
  c.Field("despawnFx", &BlackHoleController::despawnFx);
}

void BlackHoleController::CheckExplosion() {
  const ExplosionConfig& cfg = Config();
  const engine::Vector3 center = GetCenterPosition();
  const float r = radius();
  const float dt = engine().time().deltaTime;
  for (engine::Collider2D* collider : engine().physics().OverlapCircleAll({center.x, center.y}, r, cfg.targetLayer)) {
    auto* enemy = collider->gameObject().GetComponent<EnemyController>();
    if (!enemy) continue;
    enemy->canBtMove = false;
    // An enemy is caught again on later calls, so the search keeps it in the list once.
    if (std::none_of(effectedEnemies.begin(), effectedEnemies.end(), [enemy](auto& e) { return e.get() == enemy; }))
      effectedEnemies.emplace_back(enemy);
    const float t = RimFraction(center, *collider, r);
    const engine::Vector3 boundsCenter = collider->bounds().center;
    engine::Vector3 pull = center - boundsCenter;
    pull.z = 0;
    const engine::Vector3 step = pull.normalized() * (absorbCurve.Evaluate(t) * absorbSpd * dt);
    engine::Transform& et = enemy->transform();
    et.SetPosition(et.position() + et.TransformDirection(step));
  }
}

void BlackHoleController::Despawn() {
  // A second call after the hole has gone must not deal the damage again.
  if (!isSpawned) return;
  // The qualified name skips the pulling override above and reaches the base damage.
  ExplosionController::CheckExplosion();
  const engine::Vector3 at = transform().position();
  ExplosionController::Despawn();
  ReleaseEnemies();
  if (engine::GameObject* fx = despawnFx.get())
    if (engine::Pool* misc = engine().pools().Find("Misc")) misc->Spawn(*fx, at, fx->transform().rotation());
}

// However the black hole leaves, its enemies move again.
void BlackHoleController::AfterDespawned() {
  ExplosionController::AfterDespawned();
  ReleaseEnemies();
}

// Runs from both Despawn and AfterDespawned; the second run finds an empty list. Enemies destroyed
// meanwhile read as null and are skipped.
void BlackHoleController::ReleaseEnemies() {
  for (const engine::Ref<EnemyController>& enemy : effectedEnemies)
    if (EnemyController* e = enemy.get()) e->canBtMove = true;
  effectedEnemies.clear();
}

}  // namespace game
