#pragma once
// The plain status buffs: a lasting modifier (StatusMod), a modifier that
// expires after a set time with effects (StatusModTimed), and a modifier
// that also grows or shrinks the owner's sprite and collider
// (StatusModWithScale). A StatusBuff asset names one of them in its script
// slot; the buff controller makes it, calls Setup once, Apply on every add
// and Reset on every remove.
//
// Stacking:
// - StatusMod: each add puts one more copy of its one modifier on the
//   stat, each remove takes one copy away.
// - StatusModTimed does not stack: an add while it runs restarts it (the old
//   copy and lasting effect go, a new copy and effect come, the timer starts
//   from zero); when the timer ends the copy and the lasting effect go, and
//   so they do when the timer stops early because the owner was deactivated
//   (a player's death), so no timed modifier outlives its time. On an owner
//   that is not active nothing is applied or scheduled.
// - StatusModWithScale compounds: every add multiplies the sprite root's
//   scale and the circle collider's radius again and adds one more copy.
//   Each remove undoes the latest add that is still in place (divides the
//   scale and radius back and takes one copy away), so a pooled enemy that
//   gives itself such a buff on every spawn does not grow spawn after spawn.
#include <utility>
#include <vector>

#include "engine/collider2d.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "stats/buff_logic.h"

namespace game {

class StatusMod : public StatusBuffLogic {
  ENGINE_CLASS(StatusMod, StatusBuffLogic)

  // Adds the modifier to the owner's stat named by the configuration; fails
  // when the owner has no such stat.
  void Apply() override;
  // Removes one copy of the modifier, when the owner has the stat.
  void Reset() override;
};

// Parameters: existTime (float, seconds of game time until the modifier
// goes), addFxPrefab (effect spawned once on each apply), buffFxPrefab
// (effect kept while the buff lasts); templates that are no scene-object
// templates count as none.
class StatusModTimed : public StatusBuffLogic {
  ENGINE_CLASS(StatusModTimed, StatusBuffLogic)

  // The lasting effect spawned by the last apply, or none.
  engine::Ref<engine::GameObject> buffFx;
  // The stat the modifier copy is on, or null when none is.
  StatVariable* targetStat = nullptr;
  // The running expiry timer (on the owner controller).
  engine::RoutineHandle curBuffRoutine;

  void Apply() override;
  // Stops the timer, removes the copy and returns the lasting effect to its
  // pool (unless someone returned it already).
  void Reset() override;

 private:
  engine::Routine ExpireAfter(float seconds);
};

// Parameters: spriteScaleMulti, colliderScaleMulti (floats, factors applied
// on each apply to the owner's sprite root scale and circle collider
// radius). An owner without a sprite root or circle collider just keeps
// the part it lacks unchanged.
class StatusModWithScale : public StatusBuffLogic {
  ENGINE_CLASS(StatusModWithScale, StatusBuffLogic)

  engine::Ref<engine::GameObject> spriteRoot;
  engine::Ref<engine::CircleCollider2D> circleCollider;

  // Also takes the owner entity's sprite root and the circle collider of its
  // object.
  StatModifierPtr Setup(BuffController* owner, StatusBuff* config) override;
  void Apply() override;
  // Undoes the latest apply still in place.
  void Reset() override;

 private:
  struct Applied {
    float spriteScaleMulti = 1;
    float colliderScaleMulti = 1;
    StatVariable* stat = nullptr;
  };
  std::vector<Applied> applied_;
};

}  // namespace game
