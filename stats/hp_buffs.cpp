#include "stats/hp_buffs.h"

#include <cmath>
#include <exception>
#include <string>

#include "combat/entity.h"
#include "combat/health.h"
#include "combat/player_controller.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/number_text.h"
#include "run/game_manager.h"
#include "stats/buff_controller.h"

namespace game {


// --- Heal ---------------------------------------------------------------------------

StatModifierPtr Heal::Setup(BuffController* owner, StatusBuff* config) {
  SetOwner(owner);
  SetConfig(config);
  float value = ModifierFloat(ConfigRef().value.Load(), LogicName());
  float multi = 1;
  GameManager* gm = GameManager::Instance();
  if (PlayerController* player = gm ? gm->Player.get() : nullptr) multi = player->regenMulti();
  statMod_ = MakeStatModifier(value * multi, ConfigRef().modType, 0, nullptr);
  return statMod_;
}

void Heal::Apply() { TargetStat().AddModifier(statMod_); }

void Heal::Reset() {
  if (StatVariable* stat = FindTargetStat()) stat->RemoveModifier(statMod_);
}

ENGINE_DEFINE_CLASS(Heal, "Heal") {}

// --- HpDot --------------------------------------------------------------------------

void HpDot::Apply() {
  Reset();
  BuffParams params = Params();
  TickPlan plan;
  plan.triggerTime = params.Float("triggerTime");
  plan.existTime = params.Float("existTime");
  engine::GameObject* addFx = params.Prefab("addFxPrefab");
  engine::GameObject* lastingFx = params.Prefab("buffFxPrefab");
  plan.triggerFx = params.Prefab("triggerFxPrefab");
  plan.dmgType = DmgTypeFromName(params.String("dmgType"));
  targetStat = &TargetStat();

  BuffController& owner = OwnerRef();
  // An owner that is not active gets no ticks (the engine would start
  // nothing), and so no effects either.
  if (!owner.gameObject().activeInHierarchy()) return;
  engine::Transform& at = owner.transform();
  if (addFx) SpawnFromMisc(*addFx, at.position(), addFx->transform().rotation(), &at);
  if (lastingFx) buffFx = SpawnFromMisc(*lastingFx, at.position(), lastingFx->transform().rotation(), &at);
  curBuffRoutine = owner.StartCoroutine(TickRoutine(std::move(plan)));
}

void HpDot::Reset() {
  totalTime = 0;
  // Taken out first: stopping the routine runs this again.
  engine::RoutineHandle running = std::move(curBuffRoutine);
  curBuffRoutine = {};
  if (BuffController* owner = owner_.get(); owner && running.IsRunning()) owner->StopCoroutine(running);
  if (engine::GameObject* fx = buffFx.get()) DespawnToMisc(fx);
  buffFx = nullptr;
}

bool HpDot::Tick(const TickPlan& plan) {
  // The value is read at each tick: a later add may have given a new one.
  const float value = ModifierFloat(statMod_ ? statMod_->modValue : VarValue(), LogicName());
  const int32_t damage = std::abs(engine::mathf::RoundToInt(value));
  Entity* entity = OwnerEntity();
  Health* health = entity ? entity->GetHealth() : nullptr;
  if (!health) {
    engine::LogError(LogicName() + ": \"" + OwnerRef().gameObject().name() + "\" has no hit points to hurt");
    return false;
  }
  HurtInfo info;
  info.dmg = damage;
  info.dmgType = plan.dmgType;
  info.isCrit = false;
  info.amount = 1;
  health->Hurt(damage, nullptr, &info);
  if (engine::GameObject* fx = plan.triggerFx.get()) {
    BuffController* owner = owner_.get();
    // A tick that killed and despawned the owner spawns nothing under it.
    if (owner && owner->gameObject().activeInHierarchy()) {
      engine::Transform& at = owner->transform();
      SpawnFromMisc(*fx, at.position(), fx->transform().rotation(), &at);
    }
  }
  return true;
}

engine::Routine HpDot::TickRoutine(TickPlan plan) {
  // However the ticks end (their time, a restart, the owner's deactivation),
  // the lasting effect goes with them. The routine runs on the owner
  // controller, which holds this buff, so this buff is whole whenever the
  // routine ends.
  RunOnExit done{[this] { Reset(); }};
  for (;;) {
    // "Not below" also ends a time that is not a number.
    if (!(totalTime < plan.existTime)) break;
    bool ticked = false;
    try {
      ticked = Tick(plan);
    } catch (const std::exception& e) {
      engine::LogError(std::string("damage over time failed: ") + e.what());
    }
    if (!ticked) break;
    if (!(plan.triggerTime > 0)) {
      engine::LogWarning(LogicName() + ": a triggerTime of " + engine::FormatFloat(plan.triggerTime) +
                         " deals one tick only");
      break;
    }
    totalTime += plan.triggerTime;
    co_await engine::WaitSeconds{plan.triggerTime};
  }
}

ENGINE_DEFINE_CLASS(HpDot, "HpDot") {}

}  // namespace game
