#pragma once
// The enemy entity. For now this holds only what the stats and buffs rely
// on: the enemy's own stats, its buff controller set up once at creation,
// and its buff list added anew each time the enemy is taken from its pool;
// movement, trees, death and despawn come with the enemies.
#include <vector>

#include "combat/entity.h"
#include "engine/object.h"
#include "stats/buff.h"
#include "stats/stat_variable.h"

namespace game {

class EnemyController : public Entity {
  ENGINE_CLASS(EnemyController, Entity)

  // Slows (PercentAddWithResistance) are weakened by its resistance.
  StatFloatVar moveSpeed;
  StatBoolVar isStunned{false};
  // Buffs the enemy gives itself on every spawn, in order.
  std::vector<engine::Ref<Buff>> buffList;

  // Creation: takes the buff controller of its own object and sets it up.
  void Awake() override;
  // Taken from its pool: resets the buff controller, then adds buffList.
  void OnSpawned(engine::Pool* pool) override;
};

}  // namespace game
