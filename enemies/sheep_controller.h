#pragma once
// A sheep: an enemy that a hit of the player made out of another enemy (the
// shift event buff spawns it and gives it the player as Owner). It wanders
// under its own trees while it is Free; as soon as the owner's sheep-minion
// holder has room it stops its trees, becomes Ready and walks to the player
// with its mover (invincible for 3 s); on arrival it becomes one of the
// player's minions, on the player's collision layer under the holder's
// sheep parent. A sheep still Free when its wave is all dead and that finds
// no room dies.
//
// Unlike an ordinary enemy a sheep reports nothing to the spawner or the
// level: not its birth, not its death, not its despawn. It takes no hit
// feedback and broadcasts no EnemyDie. It spawns its drop from "Misc" when
// it despawns and then calls OnDespawn (set by the holder, which forgets it).
#include <functional>
#include <string>

#include "enemies/enemy_controller.h"
#include "engine/event_bus.h"
#include "stats/buff_links.h"

namespace game {

class AutoMoveTowards;
class PlayerController;
class SheepMinionController;

enum class ESheepStat : int { Free = 0, Ready = 1, Minion = 2 };

class SheepController : public EnemyController, public IBuffSheep {
  ENGINE_CLASS(SheepController, EnemyController)

  // --- Designer fields ---
  // Spawned from "Misc" where the sheep despawns, when set.
  engine::Ref<engine::GameObject> dropPrefab;
  // Played at birth.
  std::string sound = "sheep";
  // Carries the sheep to the player; found on the sheep's object when unset.
  engine::Ref<AutoMoveTowards> autoMoveTowards;

  // --- State ---
  // Set by the minion holder; called with the sheep when it despawns.
  std::function<void(SheepController*)> OnDespawn;
  engine::Ref<Entity> owner;
  ESheepStat stat = ESheepStat::Free;
  // The object's collision layer at creation.
  int defaultLayer = 0;

  Entity* Owner() const { return owner.get(); }
  void Owner(Entity* value) { owner = value; }
  ESheepStat Stat() const { return stat; }
  // The owner as the player; null when the owner is none or not the player.
  PlayerController* playerController() const;
  // That player's sheep-minion holder, or null.
  SheepMinionController* sheepMinionController() const;

  // The per-frame state step: Free -> Ready when the holder has room,
  // Ready -> Minion on arrival.
  void CheckStat();
  // Listener of EnemyWaveAllDead: a Free sheep without room dies.
  virtual void OnWaveAllDead();

  // --- Enemy steps ---
  void Awake() override;
  void Born() override;
  void Hurt(int32_t damage, engine::GameObject* causer, const HurtInfo* hurtInfo) override;
  void Die(engine::GameObject* causer, const HurtInfo* hurtInfo) override;
  void Update() override;
  void Despawn() override;
  void OnDespawned(engine::Pool* pool) override;
  // Spawned and not yet despawned (a sheep is never on the run's lists).
  bool IsInRun() const override;

  // --- IBuffSheep ---
  void SetSheepOwner(Entity* value) override { Owner(value); }

 private:
  engine::Subscription waveAllDeadSub_;
  bool inRun_ = false;
};

}  // namespace game

ENGINE_ENUM_NAMES(game::ESheepStat, {"Free", 0}, {"Ready", 1}, {"Minion", 2})
