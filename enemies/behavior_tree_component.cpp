/*
 * Binds a behaviour tree to the enemy on its object. The enemy is looked up once and cached, and
 * the accessors go through that cache. From Start until OnDestroy two handlers on the enemy's
 * speed stat feed the tree variable "MoveSpeed". A separate authoring pass copies sub-tree
 * variables into overrides and into this tree.
 */
#include "enemies/behavior_tree_component.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "enemies/bt_enemy_link.h"
#include "enemies/enemy_controller.h"
#include "engine/engine.h"
#include "stats/stat_variable.h"

namespace game {

// Its state is found or made at run time; the designer fields are the runtime's.
ENGINE_DEFINE_CLASS(BehaviorTree, "BehaviorTree") {}

// The flag is set even when nothing is found, so a tree without an enemy searches once and keeps
// the empty result.
void BehaviorTree::FindEnemy() const {
  enemyFound_ = true;
  _enemyController = GetComponent<EnemyController>();
  BtEnemyLink* link = GetComponent<BtEnemyLink>();
  // BtEnemyLink is a plain interface, so its lifetime is followed through the component that
  // implements it. The raw pointer in linkCast_ is handed out only while link_ still resolves.
  link_ = link ? dynamic_cast<engine::Component*>(link) : nullptr;
  linkCast_ = link_.get() ? link : nullptr;
}

EnemyController* BehaviorTree::enemyController() const {
  if (!enemyFound_) FindEnemy();
  return _enemyController.get();
}

BtEnemyLink* BehaviorTree::enemyLink() const {
  if (!enemyFound_) FindEnemy();
  return link_.get() ? linkCast_ : nullptr;
}

StatFloatVar* BehaviorTree::moveSpeed() const {
  BtEnemyLink* link = enemyLink();
  return link ? link->BtMoveSpeed() : nullptr;
}

bool BehaviorTree::CanBtMove() const {
  BtEnemyLink* link = enemyLink();
  return link ? link->GetCanBtMove() : true;
}

void BehaviorTree::SetCanBtMove(bool value) {
  if (BtEnemyLink* link = enemyLink()) link->SetCanBtMove(value);
}

void BehaviorTree::Awake() {
  BehaviorTreeComponent::Awake();
  FindEnemy();
}

void BehaviorTree::Start() {
  BehaviorTreeComponent::Start();
  btMoveSpd = GetVariable("MoveSpeed");
  StatFloatVar* stat = moveSpeed();
  // boundStat_ also marks the binding as done: a second Start would otherwise add both handlers
  // again and lose the ids of the first pair.
  if (!btMoveSpd || !stat || boundStat_) return;
  boundStat_ = stat;
  baseChangeId_ = stat->OnBaseValueChange.Add([this](float o, float n) { OnMoveSpeedChanged(o, n); }, this);
  modifierChangeId_ = stat->OnModifierChange.Add([this](float o, float n) { OnMoveSpeedChanged(o, n); }, this);
  // The handlers run only on a change, so the present value is pushed once here; until then the
  // variable would hold its authored value.
  float now = stat->Value();
  OnMoveSpeedChanged(now, now);
}

// Both handlers capture this, so they must come off the stat before the tree goes, or a later
// speed change would call into a destroyed object.
void BehaviorTree::OnDestroy() {
  // The stat lives in the enemy; it is there only while the enemy is.
  if (boundStat_ && link_.get()) {
    boundStat_->OnBaseValueChange.Remove(baseChangeId_);
    boundStat_->OnModifierChange.Remove(modifierChangeId_);
  }
  boundStat_ = nullptr;
  BehaviorTreeComponent::OnDestroy();
}

void BehaviorTree::OnMoveSpeedChanged(float /*oldValue*/, float /*newValue*/) {
  // Base and modifier events both end here, so the arguments are ignored and the resulting value
  // is read from the stat.
  StatFloatVar* stat = moveSpeed();
  if (btMoveSpd && stat) btMoveSpd->SetValue(std::any(stat->Value()));
}

bool BehaviorTree::TryGetVar(std::string_view name, std::any& value) {
  engine::SharedVariable* v = GetVariable(name);
  value = v ? v->GetValue() : std::any();
  return v != nullptr;
}

namespace {

std::string Lower(std::string s) {
  // Going through unsigned char matters: std::tolower is undefined for negative values other than
  // EOF, which a plain char can hold.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

}  // namespace

void BehaviorTree::AddSubTreeVariables() {
  const std::type_index transformKind = engine::VariableKinds::Of<engine::TransformRef>().type;
  const std::type_index objectKind = engine::VariableKinds::Of<engine::Ref<engine::GameObject>>().type;
  for (engine::TreeReference* ref : FindTasks<engine::TreeReference>()) {
    std::vector<engine::VariableOverride> list;
    for (auto& sub : ref->trees) {
      if (!sub) continue;
      for (auto& v : sub->variables.items()) {
        const std::string& name = v->name();
        // Reference variables point at this tree's own transform or object.
        // A rule applies only to a variable of its kind: another kind could
        // not hold the reference.
        bool reference = false;
        // "Trans" is matched with its case, "root" without: "moveTrans" and "RootPos" match,
        // "transit" does not.
        if (v->kind().type == transformKind &&
            (name.find("Trans") != std::string::npos || Lower(name).find("root") != std::string::npos)) {
          v->SetValue(std::any(engine::TransformRef(&transform())));
          reference = true;
        }
        if (v->kind().type == objectKind && (name.find("GameO") != std::string::npos ||
                                              Upper(name).find("GO") != std::string::npos || name == "Target")) {
          v->SetValue(std::any(engine::Ref<engine::GameObject>(&gameObject())));
          reference = true;
        }
        if (v->IsEmpty()) continue;
        // The override takes the variable's own kind.
        engine::VariableOverride o;
        o.name = name;
        o.variable = v->kind().create(name);
        if (reference)
          v->Clear();
        else
          o.variable->CopyValueFrom(*v);
        // The tree gets a clone because the override itself moves into the list. A variable the
        // tree already has under that name is left alone, so the first sub-tree to bring a name
        // decides its value.
        if (!GetVariable(name)) AddVariable(o.variable->Clone());
        list.push_back(std::move(o));
      }
    }
    ref->overrides = std::move(list);
  }
}

}  // namespace game
