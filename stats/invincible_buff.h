#pragma once
// InvincibleBuff: an event buff that makes the run's player invincible for
// a while and shows an effect on it meanwhile. It acts once, when it is
// attached (its Setup); its event callback does nothing, so the event it
// names only has to exist on the owner. The run attaches it to the player
// on revive; attaching the same asset again while it is attached grants
// nothing new, and after the event was cleared or the buff removed the next
// attach grants it again.
//
// Parameters: maxTime (float, seconds of game time of invincibility and of
// the effect), effectPrefab (template shown under the player's animated
// body; none shows nothing). The player is the run's player whatever entity
// owns the buff; a run without a player gets nothing, with a warning.
//
// The effect goes after maxTime of game time. The wait runs on the owner:
// when the owner's object is deactivated before that, the wait stops and
// the effect is not destroyed by it.
#include "engine/object.h"
#include "engine/routine.h"
#include "stats/buff_logic.h"

namespace game {

class InvincibleBuff : public EventBuffLogic {
  ENGINE_CLASS(InvincibleBuff, EventBuffLogic)

  // The effect made for the current invincibility, or none.
  engine::Ref<engine::GameObject> effect;

  void Setup(Entity* owner, EventBuff* config) override;
  void Callback(const DynamicArgs& objs) override;

 private:
  engine::Routine InvincibleRoutine(float maxTime, engine::Ref<engine::GameObject> effectPrefab);
};

}  // namespace game
