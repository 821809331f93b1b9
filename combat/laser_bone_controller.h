#pragma once
// The counter laser's damager: a rope-like chain of bones (engine
// BonePhysics) that swings behind the laser's root while the laser follows
// the player. Every frame each bone but the tip hurts, through the damage
// interval, every collider on targetLayer within its circle that carries a
// Health: nearest(dmgMulti × dmgBase) as Other damage. The circle's radius
// is scaleCurve at the bone's place along the chain (0 at the root, 1 at the
// tip) times scaleMulti. A chain of one bone hurts nothing.
#include <cstdint>
#include <vector>

#include "combat/damager.h"
#include "engine/animation_curve.h"
#include "engine/object.h"
#include "engine/physics2d.h"
#include "engine/rope.h"

namespace game {

class LaserBoneController : public RecyclableDamager {
  ENGINE_CLASS(LaserBoneController, RecyclableDamager)

  engine::Ref<engine::BonePhysics> bonePhysics;
  // The root, then each first child down to a transform without children;
  // built after the first spawn and kept.
  std::vector<engine::Transform*> boneChain;
  engine::LayerMask targetLayer;
  float dmgMulti = 0.1f;
  // Set by the laser weapon at spawn.
  int32_t dmgBase = 1;
  float scaleMulti = 1;
  engine::AnimationCurve scaleCurve = engine::AnimationCurve::Linear(0, 1, 1, 1);

  // Rebuilds boneChain from bonePhysics's root (this object without one).
  void BuildBoneChain();
  // The damage circle's radius of bone index.
  float BoneRadius(size_t index) const;

  void SpawnReset() override { RecyclableDamager::SpawnReset(); }
  void AfterSpawned() override;
  void CheckTimers() override;
};

}  // namespace game
