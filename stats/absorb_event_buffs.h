#pragma once
// Event buffs of the player that react to its absorb field.
//
// The series family (OnAbsorbAirDrop, OnAbsorbShoot, OnAbsorbShootDamager),
// meant for OnAbsorbBullet (arguments: the amount added, the AP after it):
// while AP rises they fire one shot per onAbsorbCount AP held, fireCd
// seconds apart, the first at once. Each gain renews the number of shots
// due; a series already firing picks it up at its next step. A spend (an
// amount of 0 or less) resets both counts once the series under way has
// finished, at once when none runs. A series that has nothing to fire ends
// at its first step and leaves no series running; an onAbsorbCount of 0
// never fires. The series and the waiting resets run on the owner; they end
// when it is deactivated or the buff is dropped.
//
// OnAbsorbEndCheckNum, meant for OnAbsorbEnd (argument: the shots in
// store): when the shots end in the digit targetNum, the AP is doubled,
// with a moment of slow motion and the sound "absorb_double".
#include <cstdint>
#include <vector>

#include "engine/object.h"
#include "engine/routine.h"
#include "stats/buff_logic.h"

namespace game {

class PlayerController;

// Parameters shared by the family: onAbsorbCount (int, AP per shot),
// fireCd (float, seconds between shots), plus the template of one shot.
class AbsorbSeriesBuff : public EventBuffLogic {
  ENGINE_CLASS(AbsorbSeriesBuff, EventBuffLogic)

  int32_t curShootCount = 0;
  int32_t totalShootCount = 0;
  engine::RoutineHandle curShootRoutine;

  ~AbsorbSeriesBuff() override;
  void Setup(Entity* owner, EventBuff* config) override;
  void Callback(const DynamicArgs& objs) override;
  // Whether a series is firing.
  bool IsFiring() const { return curShootRoutine.IsRunning(); }

 protected:
  AbsorbSeriesBuff() = default;
  // Whether the shot's template parameter names a usable template.
  virtual bool HasTemplate(const BuffParams& params) const = 0;
  // Fires one shot.
  virtual void FireOne() = 0;

 private:
  engine::Routine ShootRoutine(float fireCd);
  engine::Routine WaitForReset();
  engine::RoutineHandle StartOnOwner(engine::Routine routine);
  std::vector<engine::RoutineHandle> resets_;
};

// airDropPrefab (air-drop template): a drop on a random living enemy, or
// 15 units above the owner when there is none; parented under the owner.
class OnAbsorbAirDrop : public AbsorbSeriesBuff {
  ENGINE_CLASS(OnAbsorbAirDrop, AbsorbSeriesBuff)

 protected:
  bool HasTemplate(const BuffParams& params) const override;
  void FireOne() override;
};

// bulletPrefab (bullet template): one bullet straight up from the owner's
// shoot point.
class OnAbsorbShoot : public AbsorbSeriesBuff {
  ENGINE_CLASS(OnAbsorbShoot, AbsorbSeriesBuff)

 protected:
  bool HasTemplate(const BuffParams& params) const override;
  void FireOne() override;
};

// damagerPrefab (damager template): one damager at the owner.
class OnAbsorbShootDamager : public AbsorbSeriesBuff {
  ENGINE_CLASS(OnAbsorbShootDamager, AbsorbSeriesBuff)

 protected:
  bool HasTemplate(const BuffParams& params) const override;
  void FireOne() override;
};

// Parameter: targetNum (int, the last digit that doubles the AP). Fails
// when the digit matches on an owner that is not the player.
class OnAbsorbEndCheckNum : public EventBuffLogic {
  ENGINE_CLASS(OnAbsorbEndCheckNum, EventBuffLogic)

  void Callback(const DynamicArgs& objs) override;
  // The owner as the player, or null.
  PlayerController* playerController() const;
};

}  // namespace game
