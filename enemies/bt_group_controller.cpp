/*
 * Runs an enemy's trees one group at a time. Setup resolves the groups and creates the selector,
 * AfterSpawned starts the first group, and from then on the end event of a playing tree leads
 * through LastGroupFinished to the next group. Current_ says whose end events count, and curPhase
 * says what such an event means. The selector supplies indices into btGroups and follows the
 * controller's phase index, so Setup must come before the first spawn.
 */
#include "enemies/bt_group_controller.h"

#include <algorithm>
#include <exception>

#include "combat/health.h"
#include "enemies/behavior_tree_component.h"
#include "enemies/enemy_controller.h"
#include "engine/log.h"

namespace game {

ENGINE_DEFINE_CLASS(BtGroup, "BtGroup") {
  c.Field("bts", &BtGroup::bts);
  c.Field("groupWeight", &BtGroup::groupWeight);
  c.Field("treeNames", &BtGroup::treeNames);
}

// Designer data only; the selector object, the phase and the pause flag are run state, set by
// Setup and AfterSpawned.
ENGINE_DEFINE_CLASS(BtGroupController, "BtGroupController") {
  c.Field("startGroup", &BtGroupController::startGroup);
  c.Field("endGroup", &BtGroupController::endGroup);
  c.Field("phaseGroups", &BtGroupController::phaseGroups);
  c.Field("btGroups", &BtGroupController::btGroups);
  c.Field("ser", &BtGroupController::ser);
}

ENGINE_DEFINE_CLASS(PlayGroupByOrder, "PlayGroupByOrder") {}

// --- BtGroup -------------------------------------------------------------------------

void BtGroup::Setup(const EnemyController& enemy) {
  const std::vector<BehaviorTree*> trees = enemy.Bts();
  for (const std::string& name : treeNames) {
    // With several trees of one name the first in the enemy's list is taken.
    auto it = std::find_if(trees.begin(), trees.end(), [&](BehaviorTree* t) { return t->treeName() == name; });
    if (it == trees.end()) {
      engine::LogError("tree group of \"" + enemy.gameObject().name() + "\": no tree named \"" + name + "\"");
      continue;
    }
    // A tree already in the group, by reference or from an earlier Setup, is not added twice; a
    // duplicate would be restarted twice by each Play.
    if (std::none_of(bts.begin(), bts.end(), [&](const engine::Ref<BehaviorTree>& r) { return r.get() == *it; }))
      bts.emplace_back(*it);
  }
  // Going through Trees() includes the trees referenced directly in bts. restartWhenComplete must
  // be off, since the controller decides what follows a finished tree.
  for (BehaviorTree* tree : Trees()) {
    engine::BehaviorTreeSettings& s = tree->settings();
    s.startWhenEnabled = true;
    s.asynchronousLoad = false;
    s.pauseWhenDisabled = true;
    s.restartWhenComplete = false;
    s.logTaskChanges = false;
    s.resetValuesOnRestart = false;
  }
}

// References that no longer resolve are left out, so a group whose trees are all gone counts as
// having none.
std::vector<BehaviorTree*> BtGroup::Trees() const {
  std::vector<BehaviorTree*> out;
  for (auto& t : bts)
    if (BehaviorTree* tree = t.get()) out.push_back(tree);
  return out;
}

// --- BtGroupController -----------------------------------------------------------------

void BtGroupController::Setup(EnemyController* enemyController) {
  owner = enemyController;
  // groupCtrl points into selectorObject, so it is cleared before that object is replaced or
  // dropped.
  groupCtrl = nullptr;
  try {
    selectorObject = ser.CreateType();
  } catch (const std::exception& ex) {
    engine::LogError("tree group selector \"" + ser.scriptName + "\": " + ex.what());
    selectorObject.reset();
  }
  // The cast of an empty selectorObject is null too, so a failed creation also ends without a
  // selector. The controller then still plays start, phase and end groups, but each request for a
  // normal group gets index -1.
  groupCtrl = dynamic_cast<IBtGroupSelector*>(selectorObject.get());
  if (!groupCtrl) engine::LogError("tree group selector \"" + ser.scriptName + "\" is no IBtGroupSelector");
  if (groupCtrl) groupCtrl->Setup(this);
  isPaused = false;
  if (!enemyController) return;
  startGroup.Setup(*enemyController);
  endGroup.Setup(*enemyController);
  for (BtGroup& g : phaseGroups) g.Setup(*enemyController);
  for (BtGroup& g : btGroups) g.Setup(*enemyController);
}

std::vector<BehaviorTree*> BtGroupController::behaviorTrees() const {
  EnemyController* enemy = owner.get();
  return enemy ? enemy->Bts() : std::vector<BehaviorTree*>{};
}

void BtGroupController::SpawnReset() {
  RecyclableAttachment::SpawnReset();
  isPaused = false;
  StopAllBehaviorTrees();
}

void BtGroupController::AfterSpawned() {
  RecyclableAttachment::AfterSpawned();
  StopAllBehaviorTrees();
  curPhaseIndex = 0;
  if (!startGroup.HasTree()) {
    if (groupCtrl) groupCtrl->Reset();
    PlayNextNormalGroup();
    return;
  }
  Play(startGroup);
  curPhase = BtGroupPhase::Start;
}

void BtGroupController::Play(BtGroup& group) {
  // Set before any tree restarts, because LastGroupFinished ignores trees outside current_. The
  // pointer refers to a member or a vector element, so the group vectors must not be resized while
  // a group plays.
  current_ = &group;
  for (BehaviorTree* tree : group.Trees()) {
    tree->SetEnabled(true);
    // Groups are played repeatedly; without removing the old handler first, one tree end would be
    // reported several times and skip groups.
    tree->OnBehaviorEnd.RemoveAll(this);
    tree->OnBehaviorEnd.Add([this](engine::BehaviorTreeComponent& t) { LastGroupFinished(t); }, this);
    tree->Restart();
  }
}

void BtGroupController::PlayNextNormalGroup() {
  curPhase = BtGroupPhase::Normal;
  // Asking the selector moves its position on, even when the index turns out to be unusable.
  const int32_t index = groupCtrl ? groupCtrl->SelectGroupIndex() : -1;
  StopAllBehaviorTrees();
  if (index < 0 || index >= static_cast<int32_t>(btGroups.size())) {
    // A data error: nothing plays until the next phase, end or birth.
    engine::LogError("tree group index " + std::to_string(index) + " of \"" + gameObject().name() +
                     "\" is outside its " + std::to_string(btGroups.size()) + " normal groups");
    current_ = nullptr;
    return;
  }
  Play(btGroups[static_cast<size_t>(index)]);
}

void BtGroupController::StopAllBehaviorTrees() {
  // Covers every tree of the enemy, including those in no group; current_ is left as it was.
  for (BehaviorTree* tree : behaviorTrees()) tree->SetEnabled(false);
}

void BtGroupController::Pause() {
  if (isPaused) return;
  isPaused = true;
  StopAllBehaviorTrees();
  // With no current group, a late end event from a stopped tree is ignored and RestartCurrentGroup
  // does nothing.
  current_ = nullptr;
  if (groupCtrl) groupCtrl->OnPaused();
}

void BtGroupController::UnPause() {
  if (!isPaused) return;
  isPaused = false;
  PlayNextNormalGroup();
}

void BtGroupController::ToNextPhase() {
  // With two phase groups, index 0 and 1 pass and 2 is refused. The index rises only when the
  // phase group finishes, so a second call before that plays the same group again from its
  // beginning.
  if (!CanChangePhase()) return;
  curPhase = BtGroupPhase::ChangePhase;
  StopAllBehaviorTrees();
  Play(phaseGroups[static_cast<size_t>(curPhaseIndex)]);
}

void BtGroupController::PlayEnd() {
  if (curPhase == BtGroupPhase::End) return;
  // Without an end group the enemy dies at once and the phase stays as it is.
  if (!endGroup.HasTree()) {
    if (EnemyController* enemy = owner.get())
      if (Health* h = enemy->GetHealth()) h->Die(nullptr, nullptr);
    return;
  }
  curPhase = BtGroupPhase::End;
  StopAllBehaviorTrees();
  Play(endGroup);
}

// The first tree of the playing group to end moves the whole group on; its other trees are
// disabled before the next group plays.
void BtGroupController::LastGroupFinished(engine::BehaviorTreeComponent& finishedTree) {
  // Only a tree of the playing group decides; one of an earlier group that
  // was stopped by other means changes nothing.
  std::vector<BehaviorTree*> playing = current_ ? current_->Trees() : std::vector<BehaviorTree*>{};
  if (std::find(playing.begin(), playing.end(), &finishedTree) == playing.end()) return;
  EnemyController* enemy = owner.get();
  // Movement is allowed again here, so a permission withdrawn during the finished group does not
  // carry over into the next one.
  if (enemy) enemy->CanBtMove(true);
  switch (curPhase) {
    case BtGroupPhase::Start:
      if (groupCtrl) groupCtrl->Reset();
      PlayNextNormalGroup();
      break;
    case BtGroupPhase::Normal:
      PlayNextNormalGroup();
      break;
    case BtGroupPhase::ChangePhase:
      // Must precede OnChangePhase, which reads the index: after the first phase group it goes
      // from 0 to 1 and PlayGroupByOrder turns to "playOrder2".
      ++curPhaseIndex;
      if (groupCtrl) groupCtrl->OnChangePhase();
      PlayNextNormalGroup();
      break;
    case BtGroupPhase::End:
      // Finished and the empty current_ are in place before Die, so tree ends during the death
      // start nothing.
      curPhase = BtGroupPhase::Finished;
      StopAllBehaviorTrees();
      current_ = nullptr;
      if (enemy)
        if (Health* h = enemy->GetHealth()) h->Die(nullptr, nullptr);
      break;
    case BtGroupPhase::Finished:
      break;
  }
}

// Restores the bookkeeping only: no tree is stopped or started, and current_ is kept.
void BtGroupController::Reset() {
  if (groupCtrl) groupCtrl->Setup(this);
  isPaused = false;
  curPhaseIndex = 0;
  curPhase = BtGroupPhase::Start;
}

void BtGroupController::RestartCurrentGroup() {
  if (!current_) return;
  // The end handlers added by Play are still attached, so none are added here.
  for (BehaviorTree* tree : current_->Trees()) {
    tree->SetEnabled(true);
    tree->Restart();
  }
}

// --- PlayGroupByOrder -------------------------------------------------------------------

void PlayGroupByOrder::Setup(BtGroupController* owner) {
  owner_ = owner;
  curPlayOrder = "playOrder1";
  curPlayIndex = 0;
}

std::vector<int32_t> PlayGroupByOrder::ReadOrder(const std::string& name) const {
  if (!owner_) return {};
  try {
    // Accepts a plain integer list or a JSON object with the list under "value". Another shape, or
    // an exception while reading, gives an empty order, which SelectGroupIndex logs.
    VarValue v = owner_->ser.Get(name);
    if (v.kind() == VarKind::ListInt) return v.AsListInt();
    if (v.kind() == VarKind::Json) {
      const nlohmann::json& j = v.AsJson();
      if (j.is_object() && j.contains("value")) return j["value"].get<std::vector<int32_t>>();
    }
  } catch (const std::exception&) {
  }
  return {};
}

int32_t PlayGroupByOrder::SelectGroupIndex() {
  const std::vector<int32_t> order = ReadOrder(curPlayOrder);
  if (order.empty()) {
    engine::LogError("tree group order \"" + curPlayOrder + "\" is missing or empty");
    return -1;
  }
  // Wrapping happens before the read: order {2, 0} yields 2, 0, then position 2 returns to 0 and
  // yields 2 again.
  if (curPlayIndex >= static_cast<int32_t>(order.size()) || curPlayIndex < 0) curPlayIndex = 0;
  return order[static_cast<size_t>(curPlayIndex++)];
}

void PlayGroupByOrder::OnChangePhase() {
  curPlayIndex = 0;
  static const char* const kOrders[] = {"playOrder1", "playOrder2", "playOrder3", "playOrder4"};
  const int32_t phase = owner_ ? owner_->CurPhaseIndex() : 0;
  // The double modulo keeps the index within 0 to 3: phase 4 returns to "playOrder1", and even -1
  // would give 3.
  curPlayOrder = kOrders[((phase % 4) + 4) % 4];
}

}  // namespace game
