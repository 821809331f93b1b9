#pragma once
// The enemy entity: the component that makes a pooled scene object an enemy.
// It sits beside the enemy's Health, its BuffController, its behaviour trees
// and, for bosses and other phased enemies, a BtGroupController.
//
// - Creation (once per instance): finds its hit points, trees, renderers,
//   animator, colliders, buff controller and tree groups, and remembers the
//   first value of every tree variable (key "{index}{tree name}-{variable}").
// - Birth (each spawn, called by Health): Reset, then registration with the
//   spawner and the level's health list. Reset restores the tree variables,
//   the speed, the buffs of buffList and the tree groups.
// - Hits flash the renderers and show floating numbers; knock-back pushes the
//   enemy inside the screen for a quarter second.
// - Death leaves the level's lists, stops the trees and despawns after
//   despawnDelay (at once when the object is inactive). With tree groups
//   whose end group has trees, the last wish plays that group first and the
//   enemy stays alive at zero hit points until it ends.
// - Despawn tells the spawner and returns the object to its pool. An enemy
//   despawned without dying (a bound check, a despawn task, a pool cleared)
//   leaves the level's lists and the spawner's counts as a death would.
// - Pause / UnPause / Reappear / SetSpeed let trees and the run flow hold,
//   resume, re-place and slow the enemy; a dead or pooled enemy is left alone.
//
// The trees reach it through BtEnemyLink (move permission, move-speed stat,
// movement with flipping).
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "combat/entity.h"
#include "enemies/bt_enemy_link.h"
#include "engine/animation_curve.h"
#include "engine/animator.h"
#include "engine/collider2d.h"
#include "engine/ease.h"
#include "engine/material.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/renderer.h"
#include "engine/scene_event.h"
#include "engine/tween.h"
#include "stats/buff.h"
#include "stats/stat_variable.h"

namespace game {

class BehaviorTree;
class BtGroupController;
class EnemyData;
class UIHpBar;

class EnemyController : public Entity, public BtEnemyLink {
  ENGINE_CLASS(EnemyController, Entity)

  // --- Designer fields ---
  // Slows (PercentAddWithResistance) are weakened by its resistance.
  StatFloatVar moveSpeed;
  StatBoolVar isStunned{false};
  // Shown by the spawner ahead of the enemy's arrival.
  engine::Ref<engine::GameObject> spawnFx;
  // Seconds from death to despawn; event buffs may raise it.
  float despawnDelay = 0;
  bool isFlashOnHurt = true;
  // Mirror the visuals by the sign of horizontal / vertical movement.
  bool flipXWhenMove = false;
  bool isDefaultFacingRight = false;
  bool flipYWhenMove = false;
  bool isDefaultFacingDown = false;
  // Buffs the enemy gives itself on every spawn, in order.
  std::vector<engine::Ref<Buff>> buffList;
  // Template of the child enemy a dividing death spawns, or none.
  engine::Ref<engine::GameObject> childPrefab;
  std::string dyingWishSound;
  // Invoked with the last wish.
  engine::SceneEvent onDyingWishEvent;

  // --- State ---
  // Whether movement tasks may move the enemy.
  bool canBtMove = true;
  // The speed factor last given to SetSpeed.
  float speed = 1;
  bool _isAbsorbing = false;
  bool _isCounterShooting = false;
  // Found at creation: the trees on the enemy's own object, every renderer
  // on the sprite root or below it, the first animator there, the colliders
  // on the enemy's own object.
  std::vector<engine::Ref<BehaviorTree>> bts;
  std::vector<engine::Ref<engine::Renderer>> rds;
  std::vector<engine::Ref<engine::Collider2D>> cols;
  engine::Ref<engine::Animator> anim;
  // First value of every tree variable, by key.
  std::map<std::string, std::any> defaultVarDict;
  engine::Ref<BtGroupController> btGroup;
  // The first health bar on the enemy or its children; anchor of its
  // damage numbers.
  engine::Ref<UIHpBar> hpBar;
  engine::Vector3 bornPos{0, 0, 0};
  bool isDyingWishMade = false;
  engine::Tween currFlashTween;
  // The priority of the last accepted flash; only a new instance starts
  // at -1.
  int32_t currFlashPriority = -1;
  engine::Sequence scaleTween;
  // The squash of a hit (three legs to and fro, back to 1) and the white
  // flash of a hurt, played in LateUpdate, where the frame's tweens would
  // have moved, so that a storm of hits makes no new tweens. The flash
  // ends like a flash tween: the fill phase at 0, the fill colours white.
  struct Squash {
    bool running = false;
    int leg = 0;
    float elapsed = 0;  // in the current leg
    float s = 1;
    float time = 1;
    engine::Vector3 from{1, 1, 1};
  };
  struct HurtFlash {
    bool running = false;
    bool started = false;
    float elapsed = 0;
    float duration = 0;
    engine::Ease ease = engine::Ease::OutQuad;
    std::vector<float> from;  // each material's fill phase at the first move
  };
  // The squash last worked out from a hit's scale, the row's weight and the
  // collider size, kept for the next hit that brings the same three.
  struct SquashInputs {
    bool known = false;
    float scaleX = 0, weight = 0, size = 0, squash = 1;
  };
  SquashInputs lastSquash_;
  Squash squash_;
  HurtFlash hurtFlash_;
  void StartHurtFlash(float duration, engine::Color color, engine::Ease ease);
  void AdvanceSquash(float dt);
  void AdvanceHurtFlash(float dt);
  void FinishHitEffects();
  void LateUpdate() override;

  // --- Properties ---
  bool CanBtMove() const { return canBtMove; }
  void CanBtMove(bool value) { canBtMove = value; }
  float Speed() const { return speed; }
  void Speed(float value) { speed = value; }
  bool isAbsorbing() const { return _isAbsorbing; }
  void isAbsorbing(bool value) { _isAbsorbing = value; }
  bool isCounterShooting() const { return _isCounterShooting; }
  void isCounterShooting(bool value) { _isCounterShooting = value; }
  std::vector<BehaviorTree*> Bts() const;
  std::vector<engine::Renderer*> Rds() const;
  engine::Animator* Anim() const { return anim.get(); }
  engine::SceneEvent& OnDyingWishEvent() { return onDyingWishEvent; }
  bool IsDyingWishMade() const { return isDyingWishMade; }
  BtGroupController* BtGroup() const { return btGroup.get(); }
  // The row as an EnemyData; null without a row or for a row of another kind.
  EnemyData* GetEnemyData();
  // The row's weight (1 without a row) and slow resistance (0 without one).
  float EnemyWeight();
  float SlowResistance();
  // Key of a tree variable in defaultVarDict.
  static std::string DefaultVarKey(size_t treeIndex, const std::string& treeName, const std::string& varName);

  // --- Entity steps ---
  // The EnemyData row of entityId, looked up again when the id changed; a
  // missing row is logged ("Cannot find character with id: {0}").
  IData* EntityData() override;
  void Awake() override;
  void Born() override;
  void Hurt(int32_t damage, engine::GameObject* causer, const HurtInfo* hurtInfo) override;
  void Die(engine::GameObject* causer, const HurtInfo* hurtInfo) override;
  void TweenScale(float scaleX, float time, bool checkWeight) override;
  bool IsAbsorbing() override { return _isAbsorbing; }
  bool IsCounterShooting() override { return _isCounterShooting; }
  // The value of baseDmg, whatever the damage type.
  int32_t GetBaseDmg(DmgType dmgType) override;
  void Knockback(engine::Vector3 force) override;
  bool LastDyingWishes() override;
  // Tilts the sprite root toward the main camera.
  void Update() override;
  // Tells the spawner, then returns the object to its pool.
  virtual void Despawn();
  virtual void Reset();
  // The pool's despawn notice: an enemy taken back without Despawn still
  // leaves the run's lists; its delayed calls stop.
  void OnDespawned(engine::Pool* pool) override;

  // --- Operations ---
  // Nothing for a dead or pooled enemy; with tree groups the groups pause,
  // else every tree pauses; every routine running on the enemy stops.
  void Pause();
  // Nothing for a dead or pooled enemy; with tree groups the next normal
  // group plays, else every tree is enabled and restarted from its root;
  // tree movement is allowed again.
  void UnPause();
  // Restarts the trees from their roots: with tree groups only the playing
  // group's, else every tree (enabled first). Nothing for a dead or pooled
  // enemy.
  void RestartTrees();
  // Back at the birth position, active and unpaused; only for an enemy that
  // was paused while hidden in this life and has not died or been despawned
  // since (an unpause while it was hidden does not keep it away).
  void Reappear();
  // Moves by a world delta and flips the visuals by the movement's sign.
  void Move(engine::Vector3 delta);
  // The speed factor of the trees and the animator; 1 normal, 0 frozen.
  void SetSpeed(float value);
  void SetCollidersEnabled(bool value);
  void SetVisible(bool value);
  // Fills every renderer with color and fades the fill out over duration;
  // a priority below the last accepted one refuses the flash (empty
  // tween). The fill colour returns to white when the fade completes.
  engine::Tween Flash(float duration, engine::Color color, engine::Ease ease, int32_t priority);
  engine::Tween Flash(float duration, engine::Color color, const engine::AnimationCurve& curve, int32_t priority);
  // The largest width x height of the colliders' world bounds, at least 2.
  float GetColliderSize() const;
  // Component-wise max / min of the position and the colliders' bounds.
  engine::Vector3 GetBoundMax() const;
  engine::Vector3 GetBoundMin() const;
  // Whether the enemy is out in the run: spawned and not yet despawned.
  virtual bool IsInRun() const;

  // --- BtEnemyLink ---
  bool GetCanBtMove() const override { return canBtMove; }
  void SetCanBtMove(bool value) override { canBtMove = value; }
  StatFloatVar* BtMoveSpeed() override { return &moveSpeed; }
  void BtMove(engine::Vector3 delta) override { Move(delta); }

  // Finds the trees, renderers, animator and colliders (part of creation).
  void FindEffectParts();

 protected:
  // The end of a death: the trees stop, the animator gets "Die" when there
  // is a delay, and Despawn follows after despawnDelay of scaled time (at
  // once for an inactive object).
  void StopTreesAndDespawnLater();

 private:
  std::vector<engine::Material*> FlashMaterials(engine::Color color);
  engine::Tween RememberFlash(engine::Tween tween, int32_t priority);
  // The spawner's and the level's side of leaving the run; once per life.
  void LeaveRun();
  // A push of a hit: 0.25 s of steps at the end of each frame, the first at
  // once. All of an enemy's pushes run in one routine (started with the
  // first, ended when the last is over), so a hit starts no routine of its
  // own; stopping the enemy's routines ends its pushes.
  struct Push {
    engine::Vector3 force;
    float timer;
    float divisor;
  };
  // What the push steps of one moment read, looked up once for all of them:
  // the push curve and the screen-edge conversion.
  struct PushView;
  // The colliders' extent around the position (component-wise max and min
  // of the position and the bounds), measured with the enemy at `origin`.
  // Between the steps of one moment only the enemy's position changes, so
  // the extent is carried along by the steps' movement; a step that lands
  // near a screen edge, or far from where it was measured, measures afresh,
  // so every step decides as a fresh measure would.
  struct PushExtent {
    bool measured = false;
    engine::Vector3 origin, hi, lo;
  };
  void MeasureExtent(engine::Vector3 position, PushExtent& extent) const;
  // One step of a push; false when it is over.
  bool StepPush(Push& push, const PushView& view, PushExtent& extent);
  // The step's move from position (placed through the view) and the push's
  // time; false when it is over.
  bool Advance(Push& push, engine::Vector3 step, engine::Vector3 position, const PushView& view);
  engine::Routine PushRoutine();
  // In blocks of the free lists, shared by every enemy: a burst of hits on
  // one enemy takes blocks another let go of, instead of growing a list of
  // its own on the heap.
  std::deque<Push, engine::detail::FreeListAllocator<Push>> pushes_;
  engine::RoutineHandle pushRoutine_;
  void ShowHitNumber(int32_t damage, const HurtInfo& hurtInfo);

  // The row EntityData last found, as an EnemyData (null for another kind):
  // hits read the weight from it without a new look-up and cast.
  EnemyData* rowSeen_ = nullptr;
  // The weight last read from rowSeen_, with the row's contents stamp and
  // the entity id it was read under: a hit reads the cell again only when
  // one of them changed.
  struct WeightSeen {
    const EnemyData* row = nullptr;
    uint64_t stamp = 0;
    int32_t id = 0;
    float weight = 1;
  };
  WeightSeen weightSeen_;
  bool leftRun_ = true;
  bool hidden_ = false;  // paused while hidden in this life, waiting for Reappear
};

}  // namespace game
