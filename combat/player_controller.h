#pragma once
// The entity the player steers, made once per run from the player template;
// the rest of the game reaches it as the game manager's Player. It owns the
// steering tuning, the player's stats (critical hits, attack speed,
// experience, extra levels, clones) and the damage multiplier per damage
// type; it decides each frame whether the character absorbs; it answers a
// hurt with a screen shake, a flash, a short slow motion, a damage number
// and an analytics event, and a death with PlayerDied; it shows the skin of
// its evolution stage and feeds the character's animator.
//
// Absorbing starts only when the finger is lifted (the steering button was
// released within the last 0.1 s of real time) or when a counter attack
// ends while the finger is up, and it lasts while the finger stays up and
// the absorb field component is enabled, also after the field's timed limit
// closed its collider. Holding the finger down never starts it.
//
// Its companions on the same object: Health, BuffController, the absorb
// field and PlayerAttack. A template without Health or BuffController is
// reported at creation; the player then lives without hit points or stats
// instead of failing.
#include <cstdint>
#include <map>
#include <string>

#include "combat/entity.h"
#include "engine/animation_curve.h"
#include "engine/animator.h"
#include "engine/collider2d.h"
#include "engine/event_bus.h"
#include "engine/math.h"
#include "engine/tween.h"
#include "stats/buff_event.h"
#include "stats/stat_variable.h"

namespace game {

class AbsorbBehaviour;
class CharacterData;
class MinionController;
class PlayerAttack;
class SheepMinionController;
class UIHpBar;

class PlayerController : public Entity {
  ENGINE_CLASS(PlayerController, Entity)

  // --- Steering tuning (read by the touch steering) ---
  float moveSpeed = 6;
  // Speed factor by the character's fixed-viewport height (0 bottom, 1 top).
  engine::AnimationCurve moveSpeedCurveByY = engine::AnimationCurve::Linear(0, 1, 1, 1);
  float moveAcceDuration = 0.1f;
  // Speed factor by steering time in units of moveAcceDuration.
  engine::AnimationCurve moveAcceCurve;
  float rotateDeltaRatio = 2;
  engine::AnimationCurve rotateAngleCurve;
  float rotateMinAngle = 3;
  float rotateMaxAngle = 20;
  float rotateAcce = 2;
  float rotateDece = 5;

  // --- Parts (set in the template unless said otherwise) ---
  engine::Ref<engine::Animator> animator;
  engine::Ref<engine::Skeleton> skeleton;
  // Found on the same object at creation when unset.
  AbsorbBehaviour* absorbBehaviour = nullptr;
  // Taken from the same object at creation when unset.
  engine::Ref<PlayerAttack> playerAttack;
  // Found on the same object at creation when unset.
  engine::Ref<MinionController> minionController;
  // Found on the same object at creation when unset.
  engine::Ref<SheepMinionController> sheepMinionController;
  engine::Ref<engine::GameObject> levelUpFx;  // no code reads it
  // A second player the developer console can place.
  engine::Ref<engine::GameObject> playerClone;
  engine::Ref<engine::CircleCollider2D> playerCol;
  engine::Ref<engine::GameObject> absorbColTrans;
  engine::Ref<engine::GameObject> knightTransform;

  // --- Stats ---
  StatIntVar critRate{0};  // on the scale of 1000
  StatIntVar critDmgMulti{200};  // percent
  StatFloatVar aSpd{1};
  StatFloatVar expMulti{1};
  StatIntVar additionalLvl{0};
  StatListObjVar enemyDeathSpawn;
  StatIntVar numOfClones{0};

  // --- Entity events ---
  BuffEvent OnHitTarget;
  BuffEvent OnEnemyDeath;    // (the enemy's Health)
  BuffEvent OnEnemyDespawn;  // (the enemy's Health)

  // --- State ---
  // The steering movement of this frame; followers copy it.
  engine::Vector3 movementDelta;
  // Damage multiplier stat per damage type (stats of PlayerAttack).
  std::map<DmgType, StatFloatVar*> dmgMultiDict;
  int32_t curSkinIndex = 0;
  bool isAbsorbing = false;
  engine::Tween hurtFlashTween;
  // The first health bar among the player's children, found at creation;
  // damage numbers anchor on it.
  engine::Ref<UIHpBar> hpBar;

  // The run's character row (RuntimeData::characterData); null without one.
  IData* EntityData() override;
  CharacterData* GetCharacterData() const;
  // The row's "regenMulti" and "initialItems"; a row without the column
  // fails with the table's error naming it. 1 and 0 without a row.
  float regenMulti() const;
  int32_t initialItems() const;

  // value of baseDmg × GetDmgMulti, to the nearest int (halves to even).
  int32_t GetBaseDmg(DmgType dmgType) override;
  float GetDmgMulti(DmgType dmgType) const;
  // moveSpeedCurveByY at the character's fixed-viewport y, times moveSpeed.
  float GetMoveSpeed();
  // The steering button is not pressed and the absorb field is enabled.
  bool IsAbsorbControl() const;
  bool IsAbsorbing() override;
  bool IsCounterShooting() override;

  void SetSkin(int32_t index);
  void SetToNextSkin() { SetSkin(curSkinIndex + 1); }
  // Analytics: the player's current stats as dynamic super properties.
  void LogStats(const std::string& abilitylist);
  // The cue of each level gained after a wave clear: from the run's second
  // level on, the "HpRecover" effect of the pool "Misc" at the player.
  void ShowLevelUp();
  // Switch the health bar on and off (the HUD's play-UI fades call them).
  void ShowHpBar();
  void HideHpBar();

  void Awake() override;
  void Start() override;
  void Update() override;
  void Hurt(int32_t damage, engine::GameObject* causer, const HurtInfo* hurtInfo) override;
  void Die(engine::GameObject* causer, const HurtInfo* hurtInfo) override;

 private:
  void UpdateFacing();
  void UpdateAnimator();
  void UpdateBodyCollider();
  void SendHurtEvent(int32_t damage, engine::GameObject* causer, const HurtInfo* hurtInfo);

  engine::Subscription levelUpSub_;
};

}  // namespace game
