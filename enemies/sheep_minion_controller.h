#pragma once
// The player's sheep minions. The holder counts the sheep walking to the
// player (ready) and the sheep that arrived (minions) against the limit
// numOfSheepMinions, which buffs raise. Arrived sheep sit under sheepParent
// on a circle of radius sheepCircleRadius: the first straight above the
// centre, the others clockwise at equal angles; every arrival re-places all
// of them, a departure leaves the others where they are. sheepParent has
// zero scale until the first sheep arrives.
//
// isSheepAbsorbable lets the player's absorb field capture the player's
// sheep (AbsorbableSheep). Both stats are the player's under their names.
#include <cstdint>
#include <functional>
#include <vector>

#include "core/hotfix_behaviour.h"
#include "engine/math.h"
#include "engine/object.h"
#include "stats/stat_variable.h"

namespace game {

class Entity;
class PlayerController;
class SheepController;

class SheepMinionController : public HotfixBehaviour {
  ENGINE_CLASS(SheepMinionController, HotfixBehaviour)

  // --- Stats of the player under these names ---
  // How many sheep the player may hold, ready and minion together.
  StatIntVar numOfSheepMinions{0};
  StatBoolVar isSheepAbsorbable{false};

  // --- Set in the template ---
  // Parent of the minion sheep, a child of the player.
  engine::Ref<engine::GameObject> sheepParent;
  // In sheepParent's local units.
  float sheepCircleRadius = 1;

  // --- State ---
  std::vector<engine::Ref<SheepController>> readySheeps;
  // Minion sheep, in the order they arrived.
  std::vector<engine::Ref<SheepController>> spawnedSheeps;
  engine::Ref<PlayerController> owner;

  // Called by the player at its creation: empty lists, the sheep parent
  // hidden (scale zero), the player as owner.
  void Init(Entity* entity);
  // Ready + minion sheep < the current limit.
  bool IsAvailable();
  // A sheep of this player starts walking to it, when there is room;
  // anything else is refused without a message.
  void AddToReadyList(SheepController* sheep);
  // A sheep of this player arrived: it becomes a minion under the sheep
  // parent, unless the minions already fill the limit.
  void AddToSheepList(SheepController* sheep);
  // The sheep leaves both lists (its despawn callback).
  void OnSheepDie(SheepController* sheep);
  // count positions on a circle of radius: i at 360 / count × i degrees
  // clockwise from straight above.
  static std::vector<engine::Vector3> GetSheepsPosInCircle(float radius, int32_t count);

 private:
  bool IsOwnSheep(const SheepController* sheep) const;
  std::function<void(SheepController*)> ForgetOnDespawn();
};

}  // namespace game
