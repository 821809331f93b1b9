/*
 * Gives the player clones that appear and disappear together in a repeating cycle, and tracks a
 * point that trails the player's movement. Each Apply raises the target stat by one modifier,
 * tries to spawn one more clone and restarts the single routine that drives them all. Setup has to
 * come first, since it makes the modifier and empties the clone list.
 */
#include "stats/player_clone_buff.h"

#include <algorithm>

#include "combat/player_clone.h"
#include "combat/player_controller.h"
#include "core/my_utils.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "stats/buff_controller.h"

namespace game {

ENGINE_DEFINE_CLASS(StatusClonePlayer, "StatusClonePlayer") {}

PlayerController* StatusClonePlayer::player() const { return dynamic_cast<PlayerController*>(OwnerEntity()); }

StatModifierPtr StatusClonePlayer::Setup(BuffController* owner, StatusBuff* config) {
  SetOwner(owner);
  SetConfig(config);
  statMod_ = MakeStatModifier(1.0f, StatModType::Add, 0, nullptr);
  clones.clear();
  return statMod_;
}

void StatusClonePlayer::Apply() {
  // Parameters are read into locals and the stat is looked up before anything is changed, so a
  // read that throws leaves the fields, the stat and the running cycle as they were.
  BuffParams params = Params();
  PlayerClone* prefab = params.PrefabComponent<PlayerClone>("clonePrefab");
  const float moveSpd = params.Float("cloneMoveSpd");
  const float radius = params.Float("cloneRadius");
  const float between = params.Float("angleBetweenClone");
  const float amount = params.Float("dmgAmount");
  const float appear = params.Float("appearTime");
  const float follow = params.Float("followTime");
  const float disappear = params.Float("disappearTime");
  const float disabled = params.Float("disabledTime");
  StatVariable& stat = TargetStat();
  cloneMoveSpd = moveSpd;
  cloneRadius = radius;
  angleBetweenClone = between;
  dmgAmount = amount;
  appearTime = appear;
  followTime = follow;
  disappearTime = disappear;
  disabledTime = disabled;

  stat.AddModifier(statMod_);
  PlayerController* p = player();
  if (!p) {
    engine::LogError(LogicName() + ": its owner is not the player, so no clone comes");
    return;
  }
  if (!prefab) {
    engine::LogError(LogicName() + ": clonePrefab is no template with a PlayerClone");
  } else if (engine::GameObject* spawned =
                 SpawnFromMisc(prefab->gameObject(), p->transform().position(), engine::Quaternion::identity())) {
    if (auto* clone = spawned->GetComponent<PlayerClone>()) {
      // The index is the list size before the clone is added, so the first clone gets 0 and the
      // second 1.
      clone->Setup(this, static_cast<int32_t>(clones.size()));
      clones.emplace_back(clone);
    }
  }
  // The old cycle is stopped first, as two would drive the same clones at once; the restart also
  // brings a new clone into step with the others.
  if (curRoutine) p->StopCoroutine(curRoutine);
  isAppear = true;
  timer = 0;
  curRoutine = p->StartCoroutine(CycleRoutine());
}

void StatusClonePlayer::Reset() {
  if (StatVariable* stat = FindTargetStat()) stat->RemoveModifier(statMod_);
}

void StatusClonePlayer::CalculateClonePos() {
  PlayerController* p = player();
  if (!p) return;
  const engine::Vector3 at = p->transform().position();
  const engine::Vector3 up = p->transform().up();
  // Subtracting the movement pushes the point back against the player's direction. Its distance is
  // then capped: 5 units away with a radius of 3 becomes 3. Turning the up vector by the signed
  // angle rebuilds the position in the same direction at the capped distance.
  curClonePos = curClonePos - p->movementDelta * cloneMoveSpd;
  const engine::Vector3 offset = curClonePos - at;
  cloneDistance = std::min(offset.magnitude(), cloneRadius);
  cloneAngle = MyUtils::SignedAngle(up, offset);
  curClonePos = at + (engine::Quaternion::AngleAxis(cloneAngle, {0, 0, 1}) * up) * cloneDistance;
}

engine::Routine StatusClonePlayer::CycleRoutine() {
  for (;;) {
    CalculateClonePos();
    for (const engine::Ref<PlayerClone>& clone : clones)
      if (PlayerClone* c = clone.get()) c->TryAppear(appearTime);
    timer = appearTime + followTime;
    while (timer > 0) {
      co_await engine::NextFrame();
      // The player is looked up again after each frame, since it may have gone during the wait.
      PlayerController* p = player();
      if (!p) co_return;
      timer -= p->engine().time().deltaTime;
      CalculateClonePos();
    }
    isAppear = false;
    for (const engine::Ref<PlayerClone>& clone : clones)
      if (PlayerClone* c = clone.get()) c->TryDisappear(disappearTime);
    // The clones stay away for the fade and the disabled time together: 0.5 and 2 give 2.5 seconds
    // before the next round.
    co_await engine::WaitSeconds{disappearTime + disabledTime};
    isAppear = true;
    timer = 0;
  }
}

}  // namespace game
