#pragma once
// The coin an enemy carries. The enemy spawner spawns the enemy's coins at
// it and binds each to the enemy's Health (Init); the coin waits hidden
// until that enemy dies, bursts out to a random point around the body, then
// flies to its target with its AutoMoveTowards. The run-level keeper counts
// a coin as dropped the moment its enemy dies and as collected when it
// arrives (which grants its experience), so between the two the wave's coins
// are not clear.
//
// - Coins of mini bosses and bosses travel unseen.
// - A coin whose enemy never dies stays hidden where it was spawned until it
//   is despawned otherwise; every despawn stops listening to the enemy.
// - The coin listens to the enemy's Health and owns nothing of it.
#include <cstdint>

#include "core/recyclable.h"
#include "engine/math.h"
#include "engine/tween.h"

namespace game {

class AutoMoveTowards;
class EnemyController;
class Health;

enum class CoinState : int { WaitForDrop = 0, Dropping = 1, MoveToPlayer = 2 };

class CollectibleCoin : public RecyclableMainbody {
  ENGINE_CLASS(CollectibleCoin, RecyclableMainbody)

  engine::Ref<engine::GameObject> coinDisplay;
  engine::Ref<engine::GameObject> onCollectFx;
  // Distance range (min, max) of the burst from the enemy.
  engine::Vector2 dropRadiusRange{1, 2};
  float dropTime = 0.3f;
  float attachToPlayerSpd = 0;
  engine::Ref<AutoMoveTowards> autoMoveTowards;
  engine::Ref<Health> dropEnemy;
  CoinState curCoinState = CoinState::WaitForDrop;
  engine::Tween dropTween;

  // The owner of dropEnemy as an enemy; null otherwise.
  EnemyController* dropEnemyEntity() const;

  void Init(Health* enemy);
  // The enemy died.
  void Drop();
  // The burst is over: the mover takes the coin to its target.
  void MoveToPlayer();

  void Update() override;
  void AfterSpawned() override;
  void Despawn() override;
  void AfterDespawned() override;

 private:
  void StopListening();
  engine::Ref<Health> listenedEnemy_;
  uint64_t deathListener_ = 0;
};

}  // namespace game

ENGINE_ENUM_NAMES(game::CoinState, {"WaitForDrop", 0}, {"Dropping", 1}, {"MoveToPlayer", 2})
