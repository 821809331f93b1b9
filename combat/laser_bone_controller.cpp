/*
 * Turns a swinging chain of transforms into a row of damage circles. The chain is built after the
 * first spawn; CheckTimers then walks it, sizes each circle through BoneRadius and asks the damage
 * interval before it hurts a Health. An empty chain makes CheckTimers stop after the base class's
 * work.
 */
#include "combat/laser_bone_controller.h"

#include "combat/health.h"
#include "engine/collider2d.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace game {

ENGINE_DEFINE_CLASS(LaserBoneController, "LaserBoneController") {
  c.Field("bonePhysics", &LaserBoneController::bonePhysics);
  c.Field("targetLayer", &LaserBoneController::targetLayer);
  c.Field("dmgMulti", &LaserBoneController::dmgMulti);
  c.Field("dmgBase", &LaserBoneController::dmgBase);
  c.Field("scaleMulti", &LaserBoneController::scaleMulti);
  c.Field("scaleCurve", &LaserBoneController::scaleCurve);
}

// Follows the first child at each level, so side branches never join the chain. The transforms are
// pointed to, not owned.
void LaserBoneController::BuildBoneChain() {
  boneChain.clear();
  engine::BonePhysics* bones = bonePhysics.get();
  for (engine::Transform* t = bones ? bones->RootTransform() : &transform(); t;
       t = t->childCount() > 0 ? t->GetChild(0) : nullptr)
    boneChain.push_back(t);
}

void LaserBoneController::AfterSpawned() {
  RecyclableDamager::AfterSpawned();
  if (boneChain.empty()) BuildBoneChain();
}

float LaserBoneController::BoneRadius(size_t index) const {
  const size_t count = boneChain.size();
  // With five bones, index 2 sits at 2 / 4 = 0.5 on the curve. A lone bone takes 0, which avoids a
  // division by zero.
  const float t = count > 1 ? static_cast<float>(index) / static_cast<float>(count - 1) : 0.0f;
  return scaleCurve.Evaluate(t) * scaleMulti;
}

void LaserBoneController::CheckTimers() {
  RecyclableDamager::CheckTimers();
  if (boneChain.size() < 2) return;
  engine::Physics2D& physics = engine().physics();
  for (size_t i = 0; i + 1 < boneChain.size(); ++i) {
    const engine::Vector3 at = boneChain[i]->position();
    for (engine::Collider2D* col : physics.OverlapCircleAll({at.x, at.y}, BoneRadius(i), targetLayer)) {
      Health* target = col ? col->GetComponent<Health>() : nullptr;
      if (!target || !CheckDamageInterval(target)) continue;
      // At the default dmgMulti of 0.1, a dmgBase of 30 deals 3.
      const int32_t damage = engine::mathf::RoundToInt(dmgMulti * static_cast<float>(dmgBase));
      const HurtInfo info = HurtInfo::Plain(this, damage, DmgType::Other);
      target->Hurt(damage, &gameObject(), &info);
      engine::LogDebug(gameObject().name() + " deal " + std::to_string(damage) + " dmg to " +
                       target->gameObject().name());
    }
  }
}

}  // namespace game
