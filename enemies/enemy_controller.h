#pragma once
// The enemy entity. For now this holds only what the stats and buffs rely
// on: the enemy's own stats, its hit points (their owner set at creation),
// its buff controller set up once at creation, its buff list added anew each
// time the enemy is taken from its pool (at normal speed), and the effects
// buffs put on it (flashes, pausing, speed); movement, trees, death and
// despawn come with the enemies.
#include <cstdint>
#include <vector>

#include "combat/entity.h"
#include "engine/animation_curve.h"
#include "engine/animator.h"
#include "engine/ease.h"
#include "engine/material.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/renderer.h"
#include "engine/tween.h"
#include "stats/buff.h"
#include "stats/stat_variable.h"

namespace game {

class BehaviorTree;

class EnemyController : public Entity {
  ENGINE_CLASS(EnemyController, Entity)

  // Slows (PercentAddWithResistance) are weakened by its resistance.
  StatFloatVar moveSpeed;
  StatBoolVar isStunned{false};
  // Buffs the enemy gives itself on every spawn, in order.
  std::vector<engine::Ref<Buff>> buffList;

  // Template of the child enemy a dividing death spawns, or none.
  engine::Ref<engine::GameObject> childPrefab;
  // Seconds from death to despawn; event buffs may raise it.
  float despawnDelay = 0;

  // Creation: takes the buff controller of its own object and sets it up.
  void Awake() override;
  // Taken from its pool: resets the buff controller, then adds buffList.
  void OnSpawned(engine::Pool* pool) override;

  // --- Effects on the enemy (enemies/enemy_effects.cpp) ---
  // Whether movement tasks may move the enemy.
  bool canBtMove = true;
  // The speed factor last given to SetSpeed.
  float speed = 1;
  // Found at creation: the trees on the enemy's own object, every renderer
  // on the sprite root or below it, the first animator there.
  std::vector<engine::Ref<BehaviorTree>> bts;
  std::vector<engine::Ref<engine::Renderer>> rds;
  engine::Ref<engine::Animator> anim;
  engine::Tween currFlashTween;
  // The priority of the last accepted flash; only a new instance starts
  // at -1.
  int32_t currFlashPriority = -1;

  std::vector<BehaviorTree*> Bts() const;
  engine::Animator* Anim() const { return anim.get(); }
  float Speed() const { return speed; }
  // Finds the trees, renderers and animator (part of creation).
  void FindEffectParts();
  // Fills every renderer with color and fades the fill out over duration;
  // a priority below the last accepted one refuses the flash (empty
  // tween). The fill colour returns to white when the fade completes.
  engine::Tween Flash(float duration, engine::Color color, engine::Ease ease, int32_t priority);
  engine::Tween Flash(float duration, engine::Color color, const engine::AnimationCurve& curve, int32_t priority);
  // Nothing for a dead enemy; else its trees stop (disabled) and every
  // routine running on the enemy stops.
  void Pause();
  // Nothing for a dead enemy; else its trees are enabled and restarted
  // from their roots, and tree movement is allowed again.
  void UnPause();
  // The speed factor of the trees and the animator; 1 normal, 0 frozen.
  void SetSpeed(float value);
  // The value of baseDmg, whatever the damage type.
  int32_t GetBaseDmg(DmgType dmgType) override;

 private:
  std::vector<engine::Material*> FlashMaterials(engine::Color color);
  engine::Tween RememberFlash(engine::Tween tween, int32_t priority);
};

}  // namespace game
