#include "stats/stat_mod_buffs.h"

#include <cmath>

#include "combat/entity.h"
#include "engine/log.h"
#include "stats/buff_controller.h"

namespace game {

namespace {

// Divides by a factor an earlier apply multiplied with; a factor that
// cannot be divided back (0, not finite) leaves the value.
float Undo(float value, float factor) {
  if (factor == 0 || !std::isfinite(factor)) return value;
  return value / factor;
}

}  // namespace

// --- StatusMod ----------------------------------------------------------------------

void StatusMod::Apply() { TargetStat().AddModifier(statMod_); }

void StatusMod::Reset() {
  if (StatVariable* stat = FindTargetStat()) stat->RemoveModifier(statMod_);
}

ENGINE_DEFINE_CLASS(StatusMod, "StatusMod") {}

// --- StatusModTimed -----------------------------------------------------------------

void StatusModTimed::Apply() {
  Reset();
  BuffController& owner = OwnerRef();
  if (!owner.isActiveAndEnabled()) return;
  // Everything is read before anything changes, so a broken parameter
  // leaves no modifier behind.
  BuffParams params = Params();
  const float existTime = params.Float("existTime");
  engine::GameObject* addFx = params.Prefab("addFxPrefab");
  engine::GameObject* lastingFx = params.Prefab("buffFxPrefab");
  StatVariable& stat = TargetStat();

  targetStat = &stat;
  stat.AddModifier(statMod_);
  engine::Transform& at = owner.transform();
  if (addFx) SpawnFromMisc(*addFx, at.position(), addFx->transform().rotation(), &at);
  if (lastingFx) buffFx = SpawnFromMisc(*lastingFx, at.position(), lastingFx->transform().rotation(), &at);
  curBuffRoutine = owner.StartCoroutine(ExpireAfter(existTime));
}

engine::Routine StatusModTimed::ExpireAfter(float seconds) {
  // However the wait ends (its time, a restart, the owner's deactivation),
  // the copy and the lasting effect go with it: a player deactivated at its
  // death keeps no timed modifier for ever after its revive. The routine
  // runs on the owner controller, which holds this buff, so this buff is
  // whole whenever the routine ends.
  RunOnExit expire{[this] { Reset(); }};
  co_await engine::WaitSeconds{seconds};
}

void StatusModTimed::Reset() {
  BuffController* owner = owner_.get();
  // Taken out first: stopping the routine runs this again.
  engine::RoutineHandle running = std::move(curBuffRoutine);
  curBuffRoutine = {};
  if (running.IsRunning() && owner) owner->StopCoroutine(running);
  // The stats live on the owner's components: without the owner there is
  // nothing left to take the copy from.
  if (statMod_ && targetStat && owner) targetStat->RemoveModifier(statMod_);
  targetStat = nullptr;
  if (engine::GameObject* fx = buffFx.get()) DespawnToMisc(fx);
  buffFx = nullptr;
}

ENGINE_DEFINE_CLASS(StatusModTimed, "StatusModTimed") {}

// --- StatusModWithScale -------------------------------------------------------------

StatModifierPtr StatusModWithScale::Setup(BuffController* owner, StatusBuff* config) {
  StatModifierPtr mod = StatusBuffLogic::Setup(owner, config);
  Entity* entity = OwnerEntity();
  engine::Transform* root = entity ? entity->SpriteRoot() : nullptr;
  spriteRoot = root ? &root->gameObject() : nullptr;
  circleCollider = entity ? entity->GetComponent<engine::CircleCollider2D>() : nullptr;
  return mod;
}

void StatusModWithScale::Apply() {
  BuffParams params = Params();
  const float spriteMulti = params.Float("spriteScaleMulti");
  const float colliderMulti = params.Float("colliderScaleMulti");
  StatVariable& stat = TargetStat();

  if (engine::GameObject* root = spriteRoot.get()) {
    engine::Transform& t = root->transform();
    t.SetLocalScale(t.localScale() * spriteMulti);
  }
  if (engine::CircleCollider2D* col = circleCollider.get()) col->radius *= colliderMulti;
  stat.AddModifier(statMod_);
  applied_.push_back({spriteMulti, colliderMulti, &stat});
}

void StatusModWithScale::Reset() {
  if (applied_.empty()) return;
  Applied last = applied_.back();
  applied_.pop_back();
  if (engine::GameObject* root = spriteRoot.get()) {
    engine::Transform& t = root->transform();
    engine::Vector3 s = t.localScale();
    t.SetLocalScale({Undo(s.x, last.spriteScaleMulti), Undo(s.y, last.spriteScaleMulti),
                     Undo(s.z, last.spriteScaleMulti)});
  }
  if (engine::CircleCollider2D* col = circleCollider.get()) col->radius = Undo(col->radius, last.colliderScaleMulti);
  if (owner_.get() && last.stat) last.stat->RemoveModifier(statMod_);
}

ENGINE_DEFINE_CLASS(StatusModWithScale, "StatusModWithScale") {}

}  // namespace game
