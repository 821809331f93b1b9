/*
 * Moves a coin from state to state through callbacks and polling. Init arms the enemy's death
 * event, that event calls Drop, the end of the burst tween calls MoveToPlayer, and Update then
 * watches the mover until it reports arrival. The level gets one count in Drop and one in Update.
 * StopListening is shared by Init and both despawn paths, so a pooled coin holds no listener from
 * its earlier use.
 */
#include "combat/coin.h"

#include <exception>

#include "combat/health.h"
#include "core/entity_rows.h"
#include "enemies/enemy_controller.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "run/core_game_level.h"
#include "stage/auto_move_towards.h"

namespace game {

ENGINE_DEFINE_CLASS(CollectibleCoin, "CollectibleCoin") {
  c.Field("coinDisplay", &CollectibleCoin::coinDisplay);
  c.Field("onCollectFx", &CollectibleCoin::onCollectFx);
  c.Field("dropRadiusRange", &CollectibleCoin::dropRadiusRange);
  c.Field("dropTime", &CollectibleCoin::dropTime);
  c.Field("attachToPlayerSpd", &CollectibleCoin::attachToPlayerSpd);
  c.Field("autoMoveTowards", &CollectibleCoin::autoMoveTowards);
}

namespace {

// Coins of mini bosses and bosses travel unseen. A row that cannot tell
// its type shows the coin.
bool IsBossRow(EnemyController* enemy) {
  // The cast gives null for a missing enemy's row or a row of another type, and both count as "not
  // a boss".
  auto* row = enemy ? dynamic_cast<EnemyData*>(enemy->EntityData()) : nullptr;
  if (!row) return false;
  try {
    const EEnemyType type = row->enemyType();
    return type == EEnemyType::MiniBoss || type == EEnemyType::Boss;
  } catch (const std::exception& ex) {
    engine::LogError(std::string("coin: ") + ex.what());
    return false;
  }
}

}  // namespace

EnemyController* CollectibleCoin::dropEnemyEntity() const {
  Health* enemy = dropEnemy.get();
  return enemy ? dynamic_cast<EnemyController*>(enemy->OwnerEntity()) : nullptr;
}

void CollectibleCoin::Init(Health* enemy) {
  // Must come before the new binding: the old enemy's death would otherwise still call Drop, and
  // the coin would burst early from the new enemy.
  StopListening();
  dropEnemy = enemy;
  if (enemy) {
    listenedEnemy_ = enemy;
    deathListener_ = enemy->OnDeathEvent().Add([this] { Drop(); }, this);
  }
  curCoinState = CoinState::WaitForDrop;
  if (engine::GameObject* display = coinDisplay.get()) display->SetActive(false);
}

void CollectibleCoin::Drop() {
  Health* enemy = dropEnemy.get();
  // A coin drops once: counting it again would hold the wave's coins
  // uncleared for ever.
  if (!enemy || curCoinState != CoinState::WaitForDrop) return;
  if (CoreGameLevel* level = CoreGameLevel::Instance()) level->AddCurrCoinDropNum(1);
  curCoinState = CoinState::Dropping;
  engine::Random& random = engine().random();
  // The angle turns the up vector about z: 0 is straight up and 90 is left. With distance 1.5 and
  // angle 90 the coin lands 1.5 units left of the body.
  const float angle = static_cast<float>(random.Range(0, 360));
  const float distance = random.Range(dropRadiusRange.x, dropRadiusRange.y);
  const engine::Vector3 from = enemy->transform().position();
  const engine::Vector3 dir = engine::Quaternion::AngleAxis(angle, {0, 0, 1}) * engine::Vector3{0, 1, 0};
  transform().SetPosition(from);
  dropTween = engine::tweens::Move(transform(), from + dir * distance, dropTime).OnComplete([this] { MoveToPlayer(); });
  if (engine::GameObject* display = coinDisplay.get()) display->SetActive(!IsBossRow(dropEnemyEntity()));
}

void CollectibleCoin::MoveToPlayer() {
  // A call during the burst ends the burst early. The handle is emptied before Complete, so if
  // completing runs the OnComplete callback, the nested MoveToPlayer finds no running tween and
  // does not recurse.
  if (dropTween.IsPlaying()) {
    engine::Tween running = dropTween;
    dropTween = {};
    running.Complete();
  }
  dropTween = {};
  curCoinState = CoinState::MoveToPlayer;
  if (AutoMoveTowards* mover = autoMoveTowards.get()) mover->SetEnabled(true);
}

void CollectibleCoin::Update() {
  if (!isSpawned || curCoinState != CoinState::MoveToPlayer) return;
  AutoMoveTowards* mover = autoMoveTowards.get();
  // Without a mover the coin never counts as arrived and stays in this state until something else
  // despawns it.
  if (!mover || !mover->IsArrived()) return;
  if (CoreGameLevel* level = CoreGameLevel::Instance()) level->AddCurrCoinNum(1);
  Despawn();
}

void CollectibleCoin::AfterSpawned() {
  RecyclableMainbody::AfterSpawned();
  if (AutoMoveTowards* mover = autoMoveTowards.get()) mover->SetEnabled(false);
}

void CollectibleCoin::Despawn() {
  // A second call ends here, so the collect effect is spawned once per life. The effect comes
  // before the base call, while the coin's position still holds.
  if (!isSpawned) return;
  StopListening();
  if (engine::GameObject* fx = onCollectFx.get()) SpawnInMisc(*fx, transform().position());
  RecyclableMainbody::Despawn();
}

// However the coin left (also with a despawned parent), it no longer
// listens to its enemy or bursts.
void CollectibleCoin::AfterDespawned() {
  RecyclableMainbody::AfterDespawned();
  StopListening();
  // The tween's callback captures this coin, so it must not outlive the coin's stay in the scene.
  dropTween.Kill();
  dropTween = {};
}

void CollectibleCoin::StopListening() {
  // If the enemy is already gone the reference is null and there is nothing to remove. Clearing
  // both fields makes repeated calls harmless.
  if (Health* enemy = listenedEnemy_.get()) enemy->OnDeathEvent().Remove(deathListener_);
  listenedEnemy_ = nullptr;
  deathListener_ = 0;
}

}  // namespace game
