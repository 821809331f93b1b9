#pragma once
// The player's minion orbs: small companions that circle the player. Abilities
// add orb templates to the orb-list stat; for every template newly in the
// list two orbs are spawned from the pool "Misc" under the orb parent, and
// all orbs are laid out on a circle in opposite pairs. Orbs pile up over the
// run: nothing removes them, not even a template leaving the list. The orb
// parent has zero scale until the list first has an entry. Each orb hurts by
// its contact damage (BuffBumpBehavior), owned by the player; a template
// without one is reported and its spawn taken back.
#include <cstdint>
#include <vector>

#include "core/hotfix_behaviour.h"
#include "engine/math.h"
#include "stats/stat_variable.h"

namespace game {

class BuffBumpBehavior;
class PlayerController;

class MinionController : public HotfixBehaviour {
  ENGINE_CLASS(MinionController, HotfixBehaviour)

  static constexpr int32_t OrbPerGroup = 2;

  // --- Stats of the player under these names ---
  StatListObjVar orbList;           // orb templates
  StatBoolVar isOrbAbsorbable{false};  // the absorb field may capture the player's orbs
  StatFloatVar orbRefreshTimeMulti{0.6f};  // multiplier of a spent orb's refresh time

  // --- Set in the template ---
  engine::Ref<engine::GameObject> orbParent;
  float orbCircleRadius = 1;

  // --- State ---
  // Every orb spawned this run, in spawn order (their contact damage).
  std::vector<engine::Ref<BuffBumpBehavior>> spawnedOrbs;
  engine::Ref<PlayerController> owner;

  // Called by the player at its creation: listens to the orb list, forgets
  // earlier orbs and hides the orb parent.
  void Init(PlayerController* entity);
  void OnOrbListChange(const ObjectList& oldList, const ObjectList& newList);
  // count slots on a circle of radius: pairs of opposite slots, the first at
  // the top, each next pair 360 / count degrees further clockwise; a single
  // or odd last slot at the centre.
  static std::vector<engine::Vector3> GetOrbsPosInCircle(float radius, int32_t count);

  void OnDestroy() override;

 private:
  uint64_t listener_ = 0;
};

}  // namespace game
