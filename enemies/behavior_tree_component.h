#pragma once
// The game's behaviour-tree component, on enemies, static enemies, some
// pick-ups and story objects. It is the runtime's tree component with the
// link to the enemy on the same object:
// - `speed` (the runtime's time factor, BehaviorTreeComponent::speed) is the
//   time and movement factor the game's tasks apply; the enemy sets it;
// - the enemy's move-speed stat is mirrored into the tree variable
//   "MoveSpeed" from the tree's start on, at every change of the stat (its
//   base value or its modifiers), slows and speed-ups included;
// - CanBtMove reads and writes the enemy's move permission (always true,
//   and not writable, without an enemy).
// The enemy is reached through BtEnemyLink (enemies/bt_enemy_link.h).
#include <any>
#include <cstdint>
#include <string_view>

#include "engine/behavior_tree.h"
#include "engine/object.h"

namespace game {

class EnemyController;
class StatFloatVar;
class BtEnemyLink;

class BehaviorTree : public engine::BehaviorTreeComponent {
  ENGINE_CLASS(BehaviorTree, engine::BehaviorTreeComponent)

  // This tree's variable "MoveSpeed", found when the tree starts; null when
  // it has none.
  engine::SharedVariable* btMoveSpd = nullptr;
  // The enemy on the same scene object, found at creation (or at the first
  // question, when the tree is loaded before it is created, from a component
  // created before it); empty on trees of other objects.
  mutable engine::Ref<EnemyController> _enemyController;

  EnemyController* enemyController() const;
  // The link to the enemy on this object; null without one.
  BtEnemyLink* enemyLink() const;
  // The enemy's moveSpeed stat; null without an enemy.
  StatFloatVar* moveSpeed() const;
  bool CanBtMove() const;
  void SetCanBtMove(bool value);

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // Writes the stat's current value into "MoveSpeed" (when the tree has it).
  void OnMoveSpeedChanged(float oldValue, float newValue);
  // The value of the variable of that exact name; false and an empty value
  // when the tree has none.
  bool TryGetVar(std::string_view name, std::any& value);
  // For the authoring tools (the game never calls it): rebuilds the named
  // overrides of every sub-tree reference of this tree from the variables of
  // the trees it refers to, and adds to this tree those it lacks.
  void AddSubTreeVariables();

 private:
  void FindEnemy() const;
  mutable bool enemyFound_ = false;
  mutable engine::Ref<engine::Component> link_;
  mutable BtEnemyLink* linkCast_ = nullptr;  // link_ as the link, valid while link_ lives
  StatFloatVar* boundStat_ = nullptr;
  uint64_t baseChangeId_ = 0;
  uint64_t modifierChangeId_ = 0;
};

}  // namespace game
