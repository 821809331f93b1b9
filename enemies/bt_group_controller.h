#pragma once
// Tree groups: bosses and other phased enemies play their trees one group at
// a time. A start group plays when the enemy is spawned, then normal groups
// one after another in the order a selector chooses, a phase group each time
// the enemy is pushed into its next phase (ToNextPhase), and an end group as
// the enemy's last wish before it dies. Whenever a tree of the playing group
// ends, the controller decides what plays next (LastGroupFinished):
//   Start       -> selector reset, next normal group
//   Normal      -> next normal group
//   ChangePhase -> phase index + 1, selector told, next normal group
//   End         -> Finished, and the enemy dies
// Pausing stops every tree; unpausing plays the next normal group, whatever
// was playing. RestartCurrentGroup restarts only the trees of the group that
// is playing (a bound task that restarts "every tree" of such an enemy).
//
// In data a group names its trees by tree name (the trees sit on the enemy's
// own object, where a reference could not tell them apart):
//   "startGroup": {"treeNames": ["Intro"]}, "btGroups": [{"treeNames": ["A"]}, ...]
// The selector is a script slot; the game's own is PlayGroupByOrder with the
// Data values "playOrder1" to "playOrder4", each {"value": [indices]}.
#include <cstdint>
#include <string>
#include <vector>

#include "core/recyclable.h"
#include "core/serialized_script.h"
#include "engine/object.h"
#include "engine/reflection.h"

namespace engine {
class BehaviorTreeComponent;
}

namespace game {

class BehaviorTree;
class EnemyController;

enum class BtGroupPhase : int { Start = 0, End = 1, ChangePhase = 2, Normal = 3, Finished = 4 };

struct BtGroup : engine::Reflectable {
  ENGINE_CLASS(BtGroup, engine::Reflectable)

  std::vector<engine::Ref<BehaviorTree>> bts;
  // Designer weight for selectors; PlayGroupByOrder does not use it.
  int32_t groupWeight = 0;
  // Names of the enemy's trees that belong to the group; added to bts by Setup.
  std::vector<std::string> treeNames;

  // Finds the named trees among the enemy's and gives every tree of the
  // group the group settings: start when enabled, pause when disabled, no
  // restart when complete, no value reset on restart. A name the enemy has
  // no tree of is logged.
  void Setup(const EnemyController& enemy);
  std::vector<BehaviorTree*> Trees() const;
  bool HasTree() const { return !Trees().empty(); }
};

class BtGroupController : public RecyclableAttachment {
  ENGINE_CLASS(BtGroupController, RecyclableAttachment)

  BtGroup startGroup;
  BtGroup endGroup;
  std::vector<BtGroup> phaseGroups;
  std::vector<BtGroup> btGroups;
  SerializedScript ser;

  std::unique_ptr<engine::Reflectable> selectorObject;
  IBtGroupSelector* groupCtrl = nullptr;
  engine::Ref<EnemyController> owner;
  bool isPaused = false;
  int32_t curPhaseIndex = 0;
  BtGroupPhase curPhase = BtGroupPhase::Start;

  // Binds the enemy, makes and sets up the selector, sets up every group.
  void Setup(EnemyController* enemyController);
  void SpawnReset() override;
  void AfterSpawned() override;

  void Play(BtGroup& group);
  void PlayNextNormalGroup();
  void StopAllBehaviorTrees();
  void Pause();
  void UnPause();
  bool CanChangePhase() const { return curPhaseIndex < static_cast<int32_t>(phaseGroups.size()); }
  void ToNextPhase();
  bool CanPlayEnd() const { return curPhase != BtGroupPhase::Finished && endGroup.HasTree(); }
  void PlayEnd();
  void LastGroupFinished(engine::BehaviorTreeComponent& finishedTree);
  // Selector set up again, not paused, phase index 0, phase Start.
  void Reset();
  // Restarts the trees of the group that is playing, and no other.
  void RestartCurrentGroup();

  std::vector<BehaviorTree*> behaviorTrees() const;
  int32_t CurPhaseIndex() const { return curPhaseIndex; }
  BtGroupPhase CurPhase() const { return curPhase; }
  EnemyController* Owner() const { return owner.get(); }
  // The group that is playing; null when none is (Finished, paused, or a
  // selector index outside btGroups).
  BtGroup* CurrentGroup() { return current_; }

 private:
  BtGroup* current_ = nullptr;
};

// Plays the normal groups in the order "playOrder1" while no phase has
// passed, "playOrder2" after the first phase group, and so on round the four
// orders; each order repeats for as long as its phase lasts.
class PlayGroupByOrder : public engine::Reflectable, public IBtGroupSelector {
  ENGINE_CLASS(PlayGroupByOrder, engine::Reflectable)

  BtGroupController* owner_ = nullptr;
  std::string curPlayOrder = "playOrder1";
  int32_t curPlayIndex = 0;

  BtGroupController* Owner() const override { return owner_; }
  void SetOwner(BtGroupController* owner) override { owner_ = owner; }
  void Setup(BtGroupController* owner) override;
  // The next entry of the order in use; -1 when the order is missing or
  // empty (logged).
  int32_t SelectGroupIndex() override;
  void Reset() override { curPlayIndex = 0; }
  void OnPaused() override {}
  void OnChangePhase() override;
  // The order of that name from the owner's slot; empty when missing.
  std::vector<int32_t> ReadOrder(const std::string& name) const;
};

}  // namespace game

ENGINE_ENUM_NAMES(game::BtGroupPhase, {"Start", 0}, {"End", 1}, {"ChangePhase", 2}, {"Normal", 3}, {"Finished", 4})
