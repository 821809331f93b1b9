/*
 * Turns changes of an entity's hit points into effects on that entity. Setup records the baseline
 * a logic needs later, such as the original scale, a damage modifier or the previous hit points,
 * so it has to run before the first Callback. Each Callback then unpacks its arguments with
 * HpArgs, gives up when they do not fit, and reads its parameters anew before acting. HpShare is
 * the common measure for swelling, rage and shooting, while the speed-up and the lock compare hit
 * points with a threshold. Work that outlives a callback holds Refs and checks them again when it
 * runs.
 */
#include "stats/hp_event_buffs.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "combat/entity.h"
#include "combat/health.h"
#include "combat/player_controller.h"
#include "core/my_utils.h"
#include "enemies/enemy_controller.h"
#include "enemies/bt_group_controller.h"
#include "engine/log.h"
#include "engine/number_text.h"
#include "engine/tween.h"
#include "run/game_manager.h"
#include "stats/buff_links.h"

namespace game {

namespace {

// The three hit-point arguments; false when the event carries other ones.
bool HpArgs(const DynamicArgs& objs, int32_t& hp, int32_t& max, int32_t& old) {
  old = 0;
  // Only the current and maximum values are required; an event without a previous value still
  // passes.
  if (!EventArg(objs, 0, hp) || !EventArg(objs, 1, max)) return false;
  EventArg(objs, 2, old);
  return true;
}

Entity* RunPlayer() {
  GameManager* gm = GameManager::Instance();
  return gm ? gm->Player.get() : nullptr;
}

}  // namespace

// The casts come before the division because integer division would give 0 for hit points below
// the maximum: 30 of 120 has to give 0.25.
float HpShare(int32_t hp, int32_t max) {
  if (max <= 0) return 1;
  return engine::mathf::Clamp01(static_cast<float>(hp) / static_cast<float>(max));
}

// --- OnHpBlowup ---------------------------------------------------------------------

namespace {

// The explosion of a blown-up owner as it despawns. It needs nothing of the
// buff object, so it goes off even when the buff was dropped after the death.
void ExplodeOwner(Entity* owner, EventBuff* config) {
  // The despawn listener resolves both from Refs at the time of the despawn, so either may be null
  // by then.
  if (!owner || !config) return;
  auto* explosion = FindLink<IBuffDamager>(BuffParams(&config->script, "OnHpBlowup").Prefab("explosion"));
  if (explosion) explosion->Shoot(&owner->transform(), owner, nullptr);
}

}  // namespace

// Before a successful Setup defaultScale is still (1, 1, 1), not the owner's size, so setUp_ keeps
// that value from being written to the owner.
OnHpBlowup::~OnHpBlowup() {
  // The despawn listener of a death stays: it holds what it needs itself.
  // A pooled enemy starts its next life at its own size.
  if (Entity* owner = owner_.get(); owner && setUp_) owner->transform().SetLocalScale(defaultScale);
}

// Clearing both fields makes a second call do nothing; an id of 0 means that no listener is
// recorded.
void OnHpBlowup::StopListening() {
  if (Health* h = listenedHealth_.get(); h && listenerId_) h->OnDespawnEvent().Remove(listenerId_);
  listenedHealth_ = nullptr;
  listenerId_ = 0;
}

void OnHpBlowup::Setup(Entity* owner, EventBuff* config) {
  EventBuffLogic::Setup(owner, config);
  auto* enemy = dynamic_cast<EnemyController*>(owner);
  // Thrown before setUp_ is set, so the destructor of a buff that failed here leaves the owner's
  // scale alone.
  if (!enemy) throw VarError("OnHpBlowup: the owner must be an enemy (it needs a despawn delay)");
  const float explodeDelay = Params().Float("explodeDelay");
  defaultScale = enemy->transform().localScale();
  setUp_ = true;
  isDone = false;
  // The delay is only ever raised: with explodeDelay 2, a delay of 0.5 becomes 2 and a delay of 3
  // stays 3.
  enemy->despawnDelay = std::max(enemy->despawnDelay, explodeDelay);
}

void OnHpBlowup::Callback(const DynamicArgs& objs) {
  int32_t hp = 0, max = 0, old = 0;
  if (!HpArgs(objs, hp, max, old)) return;
  const float maxScaleMultiplier = Params().Float("maxScaleMultiplier");
  Entity& owner = OwnerRef();
  // At a multiplier of 2, an owner with 25 of 100 hit points gets 2 + (1 - 2) * 0.25 = 1.75 times
  // its size. The factor is applied to defaultScale and not to the current scale, so repeated
  // changes do not compound.
  const float factor = engine::mathf::Lerp(maxScaleMultiplier, 1, HpShare(hp, max));
  owner.transform().SetLocalScale(defaultScale * factor);
  // The scale follows each change, but what comes below happens once per Setup, even if further
  // changes arrive at zero hit points.
  if (hp > 0 || isDone) return;
  isDone = true;
  Flash();
  Shake();
  Health* health = owner.GetHealth();
  if (!health) return;
  StopListening();
  // The listener has to know its own id to remove itself, but Add returns the id only after the
  // listener is built. The shared cell is filled in afterwards and read when the event fires.
  auto id = std::make_shared<uint64_t>(0);
  engine::Ref<Entity> who(&owner);
  engine::Ref<EventBuff> cfg(config_.get());
  engine::Ref<Health> heard(health);
  *id = health->OnDespawnEvent().Add([who, cfg, heard, id] {
    // Once: the listener leaves before it fires.
    if (Health* h = heard.get()) h->OnDespawnEvent().Remove(*id);
    // A broken parameter must not break the despawn that called us.
    try {
      ExplodeOwner(who.get(), cfg.get());
    } catch (const std::exception& e) {
      engine::LogError(std::string("OnHpBlowup failed: ") + e.what());
    }
  });
  // Kept so that StopListening can take this listener off again, as Explode does.
  listenedHealth_ = health;
  listenerId_ = *id;
}

void OnHpBlowup::Flash() {
  auto* enemy = dynamic_cast<EnemyController*>(owner_.get());
  if (!enemy) return;
  // One flash lasts 0.1 seconds, so a despawn delay of 0.5 gives 5 loops. A delay of 0.04 rounds
  // to 0, which the lower bound below turns into one.
  const int loops = engine::mathf::RoundToInt(enemy->despawnDelay / 0.1f);
  engine::Tween tween = enemy->Flash(0.1f, engine::Color::red(), engine::Ease::OutQuad, 1);
  if (tween) tween.SetLoops(std::max(1, loops), engine::LoopType::Restart);
}

void OnHpBlowup::Shake() {
  auto* enemy = dynamic_cast<EnemyController*>(owner_.get());
  engine::Transform* root = enemy ? enemy->SpriteRoot() : nullptr;
  if (!root) return;
  // The resting place is saved before the shake moves the root, and is restored whether the tween
  // completes or is killed. The Ref covers a root that is gone by then.
  const engine::Vector3 home = root->localPosition();
  engine::Ref<engine::GameObject> rootObject(&root->gameObject());
  auto restore = [rootObject, home] {
    if (engine::GameObject* go = rootObject.get()) go->transform().SetLocalPosition(home);
  };
  // The shake is 0.1 seconds shorter than the despawn delay, so that the root is back in place
  // before the despawn: a delay of 0.5 shakes for 0.4. A delay under 0.1 gives 0 and not a
  // negative time.
  engine::tweens::ShakePosition(*root, std::max(0.f, enemy->despawnDelay - 0.1f), 0.1f, 20, 0, false, false)
      .OnComplete(restore)
      .OnKill(restore);
}

void OnHpBlowup::Explode() {
  EventBuff* config = config_.get();
  Entity& owner = OwnerRef();
  // The pending listener goes first, so it cannot repeat at the despawn the explosion fired here.
  StopListening();
  ExplodeOwner(&owner, config);
}

ENGINE_DEFINE_CLASS(OnHpBlowup, "OnHpBlowup") {}

// --- OnHpHealMore -------------------------------------------------------------------

void OnHpHealMore::Callback(const DynamicArgs& objs) {
  int32_t hp = 0, max = 0, old = 0;
  if (!HpArgs(objs, hp, max, old) || hp <= old) return;
  const float healMoreAmount = Params().Float("healMoreAmount");
  Health* health = OwnerRef().GetHealth();
  if (!health) return;
  // With healMoreAmount 50, a rise from 20 to 30 gives 50 / 100 * 10 = 5 extra, so 35 is stored.
  // The sum is made in 64 bits, so it cannot overflow before the cap is applied.
  const int64_t extra = engine::mathf::RoundToInt(healMoreAmount / 100.f * static_cast<float>(hp - old));
  const int64_t raised = std::min<int64_t>(static_cast<int64_t>(hp) + extra, max);
  // Silent: no OnHpChange, so it does not feed back into this buff.
  health->curHp.BaseValue(static_cast<int32_t>(raised));
}

ENGINE_DEFINE_CLASS(OnHpHealMore, "OnHpHealMore") {}

// --- OnHpRage -----------------------------------------------------------------------

OnHpRage::~OnHpRage() {
  // An exception that left a destructor would end the program, so it is caught and logged here.
  try {
    if (Entity* owner = owner_.get(); owner && dmgMod) owner->baseDmg.RemoveModifier(dmgMod);
  } catch (const std::exception& e) {
    engine::LogError(std::string("OnHpRage could not take its modifier back: ") + e.what());
  }
}

void OnHpRage::Setup(Entity* owner, EventBuff* config) {
  EventBuffLogic::Setup(owner, config);
  const float maxDmgPercentAdd = Params().Float("maxDmgPercentAdd");
  Entity& entity = OwnerRef();
  // Starting from the current share makes the bonus right before the first change arrives: at 40
  // of 100 with a maximum of 0.5 it is 0.5 * 0.6 = 0.3. An owner without Health starts at 0.
  float share = 1;
  if (Health* health = entity.GetHealth()) share = HpShare(health->CurrHp(), health->maxHp.Value());
  dmgMod = MakeStatModifier(maxDmgPercentAdd * (1 - share), StatModType::PercentAdd, 0, nullptr);
  entity.baseDmg.AddModifier(dmgMod);
  engine::LogDebug("Add On Hp Rage");
}

void OnHpRage::Callback(const DynamicArgs& objs) {
  if (!dmgMod) return;
  int32_t hp = 0, max = 0, old = 0;
  if (!HpArgs(objs, hp, max, old)) return;
  const float maxDmgPercentAdd = Params().Float("maxDmgPercentAdd");
  Entity& owner = OwnerRef();
  const float value = maxDmgPercentAdd * (1 - HpShare(hp, max));
  // The modifier already on the stat is changed in place, without going through AddModifier, so
  // the stat has to be marked dirty by hand.
  dmgMod->modValue = value;
  owner.baseDmg.isDirty = true;
  engine::LogDebug("dmg add: " + engine::FormatFloat(value));
  engine::LogDebug("player cur dmg: " + engine::FormatInt(owner.GetBaseDmg(DmgType::None)));
}

ENGINE_DEFINE_CLASS(OnHpRage, "OnHpRage") {}

// --- OnHpShoot ----------------------------------------------------------------------

void OnHpShoot::Callback(const DynamicArgs& objs) {
  int32_t hp = 0, max = 0, old = 0;
  if (!HpArgs(objs, hp, max, old) || hp >= old) return;
  BuffParams params = Params();
  const int32_t bulletNum = params.Int("bulletNum");
  const engine::AnimationCurve curve = params.Curve("shootCurve");
  const float n = static_cast<float>(bulletNum);
  // Shots are the difference of two running totals, so several small hits fire as many as one big
  // one. With 10 bullets, a linear curve and a maximum of 100, a fall from 75 to 48 goes from
  // floor(2.5) = 2 to floor(5.2) = 5 and fires 3.
  const int before = engine::mathf::FloorToInt(curve.Evaluate(1 - HpShare(old, max)) * n);
  const int after = engine::mathf::FloorToInt(curve.Evaluate(1 - HpShare(hp, max)) * n);
  for (int i = before; i < after; ++i) Shoot();
}

Entity* OnHpShoot::GetDefaultTarget() const { return RunPlayer(); }

void OnHpShoot::Shoot() {
  BuffParams params = Params();
  auto* bullet = FindLink<IBuffBullet>(params.Prefab("bullet"));
  engine::Vector3 dir = params.Vector3("direction");
  const bool isTracking = params.Bool("isTracking");
  const bool isAiming = params.Bool("isAiming");
  Entity& owner = OwnerRef();
  engine::Transform* point = owner.ShootPoint() ? owner.ShootPoint() : &owner.transform();
  Entity* target = GetDefaultTarget();
  // Without a player, an aiming shot keeps the configured direction.
  if (isAiming && target) dir = (target->transform().position() - point->position()).normalized();
  std::vector<Health*> targets;
  if (isTracking && target && target->GetHealth()) targets.push_back(target->GetHealth());
  if (!bullet) {
    engine::LogError("OnHpShoot: the parameter \"bullet\" names no bullet template");
    return;
  }
  bullet->Shoot(point, dir, &owner, targets.empty() ? nullptr : &targets, 1);
}

ENGINE_DEFINE_CLASS(OnHpShoot, "OnHpShoot") {}

// --- OnHpSpeedUp --------------------------------------------------------------------

void OnHpSpeedUp::Setup(Entity* owner, EventBuff* config) {
  EventBuffLogic::Setup(owner, config);
  Health* health = OwnerRef().GetHealth();
  // Starting at the maximum makes the first change count as a fall from full health, so a buff
  // attached below the threshold still triggers on it.
  prevHp = health ? health->maxHp.Value() : 0;
}

void OnHpSpeedUp::Callback(const DynamicArgs& objs) {
  int32_t hp = 0, max = 0, old = 0;
  if (!HpArgs(objs, hp, max, old)) return;
  BuffParams params = Params();
  const int64_t percent = params.Int("hpPercentThreshold");
  // The product is made in 64 bits because percent times a large maximum can exceed 32; the
  // division drops the fraction, so 30 percent of 55 is 16.
  const int64_t threshold = percent * max / 100;
  const int32_t before = prevHp;
  // Stored before any return or throw, so each change is compared with the one before it. At a
  // threshold of 30, a fall from 31 to 30 triggers and one from 30 to 20 does not; healing above
  // 30 arms it again.
  prevHp = hp;
  if (!(before > threshold && threshold >= hp)) return;

  const float speedModifier = params.Float("speedModifier");
  const float speedUpDelay = params.Float("speedUpDelay");
  auto* enemy = dynamic_cast<EnemyController*>(owner_.get());
  if (!enemy) throw VarError("OnHpSpeedUp: the owner must be an enemy");
  // An enemy with tree groups that can still change phase moves to its next
  // phase and speeds up at once; its own routines (a knockback) end. The
  // trees run on their own components and go on.
  if (BtGroupController* groups = enemy->BtGroup(); groups && groups->CanChangePhase()) {
    groups->ToNextPhase();
    enemy->SetSpeed(speedModifier);
    enemy->StopAllCoroutines();
    return;
  }
  if (speedUpDelay >= engine::mathf::Epsilon) {
    enemy->Pause();
    if (engine::Animator* anim = enemy->Anim()) anim->SetTrigger("SpeedUp");
    // The enemy may be gone when the delay ends, so the callback holds a Ref and checks it.
    engine::Ref<EnemyController> held(enemy);
    MyUtils::DelayInvoke(enemy, speedUpDelay, [held, speedModifier] {
      if (EnemyController* e = held.get()) {
        e->UnPause();
        e->SetSpeed(speedModifier);
      }
    });
  } else {
    enemy->SetSpeed(speedModifier);
    enemy->StopAllCoroutines();
  }
}

ENGINE_DEFINE_CLASS(OnHpSpeedUp, "OnHpSpeedUp") {}

// --- OnHurtLockHp -------------------------------------------------------------------

void OnHurtLockHp::Setup(Entity* owner, EventBuff* config) {
  EventBuffLogic::Setup(owner, config);
  engine::LogDebug("OnHurtLockHp setup");
}

void OnHurtLockHp::Callback(const DynamicArgs& objs) {
  int32_t hp = 0, max = 0, old = 0;
  if (!HpArgs(objs, hp, max, old)) return;
  const float lockHpRate = Params().Float("lockHpRate");
  const float floor = lockHpRate * static_cast<float>(max);
  // Written as a negated comparison so that a floor that is not a number also returns.
  if (!(floor > static_cast<float>(hp))) return;
  Health* health = OwnerRef().GetHealth();
  if (!health) return;
  // Never above the maximum: the cap would lower it again and call us back
  // for ever.
  const int64_t target = std::min<int64_t>(static_cast<int64_t>(engine::mathf::RoundToInt(floor)) + 1, max);
  // Setting the hit points calls this again, and this test stops an owner already at its maximum.
  // With rate 0.3 and maximum 100, 12 hit points become 31; the nested call finds 31 above the
  // floor of 30 and returns earlier.
  if (target <= hp) return;
  engine::LogDebug("Lock Hp");
  health->CurrHp(static_cast<int32_t>(target));
}

ENGINE_DEFINE_CLASS(OnHurtLockHp, "OnHurtLockHp") {}

}  // namespace game
