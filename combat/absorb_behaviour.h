#pragma once
// The absorb field: a trigger area on the layer "Absorb" attached to an
// entity, with its AP store, its pick-up store and its timing.
//
// - Every frame (not while paused) the field asks its entity whether it is
//   absorbing; on the rising edge it opens (collider enabled, timers reset,
//   the field routine started, the sound "inhale"), on the falling edge it
//   closes (AbsorbEnd: the in-flight list emptied, "OnAbsorbEnd" with the AP
//   in shots, collider disabled, the inhale stopped). The AP is not spent
//   here; the attack state machine spends it.
// - The field routine closes the collider by itself after maxAbsorbTime
//   plus extraAbsorbTime ("Start", then "End", on the field's animator; or
//   "Stop" when absorbing stops first). The entity goes on absorbing with the
//   field closed until the next touch, and absorbables in flight go on
//   flying.
// - An absorbable that touches the open field broadcasts BeAbsorbedBegin;
//   the field credits it at once: AP + ceil(absorbMulti × addAp), clamped to
//   [0, maxAp] (float arithmetic, so the multiplier scales spending too),
//   and a pick-up adds pickUpMulti × its count of its pick-up weapon.
//   Messages for another field's collider are ignored.
// - AP counted in shots is AP / oneShotAp in integer division, 0 when
//   oneShotAp is 0.
// - Disabling the component closes the collider; while it is disabled the
//   player cannot absorb.
//
// PlayerAbsorbBehaviour adds the HUD's absorb display, the per-wave absorb
// statistics and a haptic tap per capture (when vibration is on).
// AbsorbObject is the visible ball of stored energy at the character.
#include <cstdint>
#include <utility>
#include <vector>

#include "core/hotfix_behaviour.h"
#include "engine/animator.h"
#include "engine/collider2d.h"
#include "engine/event_bus.h"
#include "engine/math.h"
#include "engine/routine.h"
#include "stats/buff_event.h"
#include "stats/runtime_stat_variable.h"
#include "stats/stat_variable.h"

namespace game {

class Absorbable;
class Entity;
class PlayerAttack;
class WeaponConfig;

class AbsorbBehaviour : public HotfixBehaviour {
  ENGINE_CLASS(AbsorbBehaviour, HotfixBehaviour)

  // The field's trigger area (a polygon), on the layer "Absorb"; enabled
  // only while the field is open.
  engine::Ref<engine::PolygonCollider2D> absorbCol;
  // The field's visual: triggers "Start", "End" and "Stop".
  engine::Ref<engine::Animator> absorbAnimator;
  float extraAbsorbTime = 0.3f;
  StatIntVar maxAp{10000};
  StatFloatVar maxAbsorbTime{4.2f};
  StatIntVar oneShotAp{100};
  StatFloatVar absorbMulti{1};
  StatIntVar pickUpMulti{1};
  RuntimeStatIntVar currAp{0};
  BuffEvent OnAbsorbPickUp;  // ()
  BuffEvent OnAbsorbBullet;  // (amount as passed to Add, AP after the change)
  BuffEvent OnAbsorbEnd;     // (AP in shots)
  Entity* ownerEntity = nullptr;
  engine::Vector3 leftBound;
  engine::Vector3 rightBound;
  // Pick-up weapon configurations held, with their counts (always above 0),
  // in the order they were first added.
  std::vector<std::pair<const HotfixSO*, int32_t>> pickUps;
  float absorbTimer = 0;
  int32_t absorbCounter = 0;
  bool isPrevAbsorbing = false;
  // The object of the playing "inhale" sound.
  engine::Ref<engine::GameObject> inhaleSound;
  // Captured by this field and still in flight (not owned).
  std::vector<engine::Ref<Absorbable>> absorbableList;

  // --- Read-only values ---
  float totalAmount();
  float totalApparentAmount();
  int32_t totalPickups() const { return static_cast<int32_t>(pickUps.size()); }
  bool IsAbsorbing() const;
  Entity* OwnerEntity() const { return ownerEntity; }
  void OwnerEntity(Entity* owner) { ownerEntity = owner; }
  engine::Vector3 LeftBound() const;
  engine::Vector3 RightBound() const;
  float MaxAbsorbTime() { return maxAbsorbTime.Value() + extraAbsorbTime; }
  float AbsorbTimer() const { return absorbTimer; }
  // AP / oneShotAp in integer division; 0 when oneShotAp is 0.
  int32_t ShotsOf(int32_t ap);
  int32_t CurrShots() { return ShotsOf(currAp.Value()); }

  // --- Overridable operations ---
  virtual void CheckAction();
  virtual void Add(int32_t add);
  virtual bool IsFull();
  virtual void AbsorbBegin();
  virtual void AbsorbEnd();
  virtual void AddAbsorbable(Absorbable* absorbable);
  virtual void AddAp(int32_t addAp);

  void AddPickUp(const HotfixSO* pickUpConfig);
  void CostPickUp(const HotfixSO* pickUpConfig);
  bool HasPickUp(const HotfixSO* pickUpConfig) const;
  bool IsPickUpEmpty() const { return pickUps.empty(); }
  std::vector<const HotfixSO*> GetPickUps() const;
  int32_t PickUpCount(const HotfixSO* pickUpConfig) const;
  void CheckAbsorbableList() { absorbableList.clear(); }

  void OnBeAbsorbedBegin(Absorbable* absorbable, engine::GameObject* entity);
  void OnBeAbsorbedEnd(Absorbable* absorbable, engine::GameObject* entity);

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;

 private:
  engine::Routine FieldRoutine();
  engine::Subscription beginSub_, endSub_;
  engine::RoutineHandle fieldRoutine_;
};

class PlayerAbsorbBehaviour : public AbsorbBehaviour {
  ENGINE_CLASS(PlayerAbsorbBehaviour, AbsorbBehaviour)

  void AbsorbBegin() override;
  void AbsorbEnd() override;
  void AddAbsorbable(Absorbable* absorbable) override;
  void AddAp(int32_t addAp) override;
};

// The ball of stored energy: it grows with the AP that has arrived and
// shows the counter weapon the AP reaches. While its field absorbs, the
// first time the AP reaches a counter weapon the weapon's absorbObjectFx is
// spawned from the pool "Misc" under the ball's first child (or the ball
// itself when it has none) and kept; of the effects kept only the current
// weapon's is active, none without a current weapon. Later absorbs use the
// same effects again.
class AbsorbObject : public HotfixBehaviour {
  ENGINE_CLASS(AbsorbObject, HotfixBehaviour)

  // Found in the parents at creation when unset.
  AbsorbBehaviour* absorbBehaviour = nullptr;
  engine::Ref<PlayerAttack> playerAttack;
  // Lower and upper bound of the scale.
  engine::Vector2 scaleRange{0, engine::mathf::Infinity};
  float scaleUnit = 1;
  // One effect per counter weapon met so far, in the order met (empty where
  // a weapon's effect could not be made).
  std::vector<std::pair<const WeaponConfig*, engine::Ref<engine::GameObject>>> weaponFxDict;

  void CheckWeaponFx();

  void Awake() override;
  void Update() override;
};

}  // namespace game
