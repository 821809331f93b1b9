/*
 * Takes a sheep from wandering to walking to minion, one state at a time, with CheckStat polled
 * from Update. Birth resets the state and subscribes to the end of the wave; a sheep that finds no
 * holder with room stays Free and polls again until OnWaveAllDead ends it. Despawn acts only while
 * IsInRun holds, and OnDespawned clears that flag and the subscription.
 */
#include "enemies/sheep_controller.h"

#include <cmath>

#include "combat/game_layers.h"
#include "combat/player_controller.h"
#include "core/msg_type.h"
#include "core/my_utils.h"
#include "core/sound_manager.h"
#include "enemies/behavior_tree_component.h"
#include "enemies/sheep_minion_controller.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "stage/auto_move_towards.h"

namespace game {

ENGINE_DEFINE_CLASS(SheepController, "SheepController") {
  c.Field("dropPrefab", &SheepController::dropPrefab);
  c.Field("sound", &SheepController::sound);
  c.Field("autoMoveTowards", &SheepController::autoMoveTowards);
}

namespace {

// Seconds a sheep cannot be hurt while it walks to the player.
constexpr float kWalkInvincibleTime = 3;

void SetMoverEnabled(const engine::Ref<AutoMoveTowards>& mover, bool value) {
  if (AutoMoveTowards* m = mover.get()) m->SetEnabled(value);
}

}  // namespace

PlayerController* SheepController::playerController() const { return dynamic_cast<PlayerController*>(owner.get()); }

SheepMinionController* SheepController::sheepMinionController() const {
  PlayerController* player = playerController();
  return player ? player->sheepMinionController.get() : nullptr;
}

void SheepController::Awake() {
  EnemyController::Awake();
  // Kept because the Minion step moves the object to the player's layer; Born puts this one back
  // when the pooled object is used again.
  defaultLayer = gameObject().layer();
  if (!autoMoveTowards) autoMoveTowards = GetComponent<AutoMoveTowards>();
  if (!autoMoveTowards)
    engine::LogError("sheep \"" + gameObject().name() + "\" has no AutoMoveTowards: it becomes a minion where it stands");
}

void SheepController::Born() {
  // Calls Entity's birth, not EnemyController's, which would register the sheep with the spawner
  // and the level.
  Entity::Born();
  inRun_ = true;
  stat = ESheepStat::Free;
  gameObject().SetLayer(defaultLayer);
  SetMoverEnabled(autoMoveTowards, false);
  Reset();
  waveAllDeadSub_ = engine().events().Subscribe<>(MsgType::EnemyWaveAllDead, [this] { OnWaveAllDead(); }, this);
  if (SoundManager* s = SoundManager::Instance()) s->Play(sound);
}

// The inherited Pause, UnPause, RestartTrees and Reappear ask this too, so they work on a sheep
// although it is on no list.
bool SheepController::IsInRun() const { return inRun_ && health && health->isSpawned; }

// --- Per frame -------------------------------------------------------------------------

void SheepController::Update() {
  if (engine::Transform* root = SpriteRoot()) {
    const engine::Vector3 dir = MyUtils::GetFacingDir(root->position());
    if (dir.sqrMagnitude() > 0) {
      // The tilt about the x axis that follows the facing direction's y and z: (0, -1, 1) gives
      // atan2(1, 1), 45 degrees.
      const float angle = std::atan2(-dir.y, dir.z) * engine::mathf::Rad2Deg;
      root->SetRotation(engine::Quaternion::AngleAxis(angle, engine::Vector3{1, 0, 0}));
    }
  }
  CheckStat();
}

void SheepController::CheckStat() {
  switch (stat) {
    case ESheepStat::Free: {
      SheepMinionController* minions = sheepMinionController();
      if (!minions || !minions->IsAvailable()) return;
      // The trees stop before the mover starts, so the two don't both steer the sheep.
      for (BehaviorTree* tree : Bts()) tree->DisableBehavior();
      minions->AddToReadyList(this);
      SetMoverEnabled(autoMoveTowards, true);
      if (health) health->InvincibleTimer(kWalkInvincibleTime);
      stat = ESheepStat::Ready;
      return;
    }
    case ESheepStat::Ready: {
      AutoMoveTowards* mover = autoMoveTowards.get();
      // Without a mover there is no arrival to wait for, and the sheep turns minion on the next
      // poll.
      if (mover && !mover->IsArrived()) return;
      if (SheepMinionController* minions = sheepMinionController()) minions->AddToSheepList(this);
      SetMoverEnabled(autoMoveTowards, false);
      const int playerLayer = GameLayers::NameToLayer("Player");
      if (playerLayer >= 0) gameObject().SetLayer(playerLayer);
      if (health) health->InvincibleTimer(0);
      if (engine::Transform* root = SpriteRoot()) {
        engine::Vector3 s = root->localScale();
        // Drops whatever mirroring the wandering left but keeps the size: -0.8 becomes 0.8 for a
        // sprite that faces right by default, and 0.8 becomes -0.8 for one that faces left.
        s.x = std::fabs(s.x) * (isDefaultFacingRight ? 1.f : -1.f);
        root->SetLocalScale(s);
      }
      stat = ESheepStat::Minion;
      return;
    }
    case ESheepStat::Minion:
      return;
  }
}

// --- Hits, death and despawn -----------------------------------------------------------

void SheepController::Hurt(int32_t, engine::GameObject*, const HurtInfo*) {}

void SheepController::Die(engine::GameObject* causer, const HurtInfo* hurtInfo) {
  if (isDead) return;
  // Skips EnemyController's death, which would report to the level's lists; only the shared ending
  // below is reused.
  Entity::Die(causer, hurtInfo);
  SetCollidersEnabled(false);
  StopTreesAndDespawnLater();
}

void SheepController::Despawn() {
  // Once per life: a delayed call that comes after another despawn finds
  // nothing to take away, and drops nothing.
  if (!IsInRun()) return;
  // Read before the object goes back to its pool, so the drop lands where the sheep stood. IsInRun
  // has already ruled out a null health.
  const engine::Vector3 at = transform().position();
  health->Despawn();
  if (engine::GameObject* drop = dropPrefab.get()) SpawnInMisc(*drop, at);
  SetMoverEnabled(autoMoveTowards, false);
  // A copy: the holder clears the sheep's callback while it runs.
  if (std::function<void(SheepController*)> callback = OnDespawn) callback(this);
}

void SheepController::OnDespawned(engine::Pool* pool) {
  EnemyController::OnDespawned(pool);
  inRun_ = false;
  waveAllDeadSub_.Unsubscribe();
}

void SheepController::OnWaveAllDead() {
  if (stat != ESheepStat::Free || isDead) return;
  SheepMinionController* minions = sheepMinionController();
  // With room in the holder the sheep is spared: its next CheckStat makes it Ready.
  if (minions && minions->IsAvailable()) return;
  Die(nullptr, nullptr);
}

}  // namespace game
