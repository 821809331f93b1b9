#pragma once
// Coins the absorb field pulls in, and the group that scatters a burst of
// them.
//
// AbsorbableCoin drifts down towards an open field before it is captured
// (faster while it is inside the field's horizontal span and above its
// lower edge, slowing otherwise). Its despawn only deactivates it, captured,
// so that its group can tell when all of its coins are gone; only its
// group's despawn (or a despawned parent) returns it to the pool.
//
// AbsorbableCoinGroup spawns one coin for each of its template's child
// coins at its own position, pops each out to that child's place after a
// random delay, makes them capturable once all may have arrived, and raises
// OnClear and despawns when every coin is captured and gone. Its despawn
// returns its coins to the pool, so coins whose delayed calls died with the
// group are not left spawned and hidden.
#include <vector>

#include "combat/absorbable.h"
#include "engine/math.h"
#include "stats/multicast.h"

namespace game {

class AbsorbableCoin : public Absorbable {
  ENGINE_CLASS(AbsorbableCoin, Absorbable)

  float distantAcceSpeed = 0;
  float distantDeceSpeed = 0;
  float distantCurrSpeed = 0;

  // The drift towards an open field.
  virtual void CheckMove();
  // Back to the pool for good (the group's despawn).
  void ReturnToPool();

  void Update() override;
  void AbsorbedEnd() override;
  void Despawn() override;
  void SpawnReset() override;
  void OnDespawned(engine::Pool* pool) override;

 private:
  bool returning_ = false;
};

class AbsorbableCoinGroup : public RecyclableMainbody {
  ENGINE_CLASS(AbsorbableCoinGroup, RecyclableMainbody)

  engine::Ref<engine::GameObject> prefab;
  // The template's child coins; only their positions are used.
  std::vector<engine::Ref<Absorbable>> coinList;
  float moveDuration = 0.2f;
  engine::Vector2 startDelayRange{0, 0};
  Multicast<> OnSpawn;
  Multicast<> OnClear;
  std::vector<engine::Ref<Absorbable>> coinInsts;

  void AfterSpawned() override;
  void AfterDespawned() override;
  void Update() override;
};

}  // namespace game
