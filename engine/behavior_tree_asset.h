#pragma once
// Behaviour-tree assets: designers' data, a content kind of its own.
//   {"type": "behaviortree",
//    "name": "Grunt",                 (optional; else the address's file name)
//    "variables": {"MoveSpeed": {"kind": "Float", "value": 2}, ...},
//    "settings": {"startWhenEnabled": true, "asynchronousLoad": false,
//                 "pauseWhenDisabled": false, "restartWhenComplete": false,
//                 "logTaskChanges": false, "resetValuesOnRestart": false},
//    "root": {"task": "Sequence", "name": "Main", "fields": {...},
//             "children": [{"task": "Wait", "fields": {"waitTime": 0.5}}, ...]}}
// Variables are listed in name order (behavior_tree_variables.h for their
// form); settings left out keep the defaults above; "name" of a node is its
// label (its class name when left out); "fields" are read through the
// reflection, shared fields as constants, {"var": name} or null
// (behavior_tree_task.h). Only composites have "children".
//
// A sub-tree is a task TreeReference:
//   {"task": "TreeReference", "fields": {
//      "trees": [{"asset": "Assets/Trees/Dash.asset"}],
//      "overrides": [{"name": "Speed", "kind": "Float", "value": 2.5},
//                    {"name": "Target", "kind": "GameObject", "var": "Player"}]}}
// (see TreeReference for how its variables meet the tree's).
//
// The load fails, before anything is kept, with the asset, the place and:
//   tree "T" has no task class named "C"
//   tree "T": "C" is not a task class / is a task base, not a task
//   task "L" (C) of tree "T": field "f" is bound to "V", which is no variable of the tree
//   task "L" (C) of tree "T": field "f" (K1) cannot be bound to "V", a variable of kind K2
//   task "L" (C) of tree "T" is not a composite and cannot have children
// and the like for sub-tree references and their overrides.
#include <memory>
#include <string>
#include <vector>

#include "engine/behavior_tree_task.h"
#include "engine/behavior_tree_variables.h"
#include "engine/data_asset.h"

namespace engine {

// Per-tree runtime settings.
struct BehaviorTreeSettings : Reflectable {
  ENGINE_CLASS(BehaviorTreeSettings, Reflectable)

  bool startWhenEnabled = true;
  // Kept with the data; loading is always synchronous here.
  bool asynchronousLoad = false;
  bool pauseWhenDisabled = false;
  bool restartWhenComplete = false;
  // Writes each task's start and end to the debug log.
  bool logTaskChanges = false;
  bool resetValuesOnRestart = false;
};

class BehaviorTreeAsset : public DataAsset {
  ENGINE_CLASS(BehaviorTreeAsset, DataAsset)

  BehaviorTreeSettings settings;
  VariableList variables;

  const std::string& treeName() const { return treeName_; }
  void SetTreeName(std::string name) { treeName_ = std::move(name); }
  // The root task as read: a prototype that never runs. Each tree makes its
  // own tasks from it.
  const Task* root() const { return root_.get(); }

  // Reads an asset of the "behaviortree" kind; fails through ctx.
  static std::unique_ptr<BehaviorTreeAsset> Read(const nlohmann::json& doc, FieldReadContext& ctx);
  // Sets the root (code that builds trees without data).
  void SetRoot(std::unique_ptr<Task> root) { root_ = std::move(root); }

 private:
  std::string treeName_;
  std::unique_ptr<Task> root_;
};

// A named value that a sub-tree reference gives one variable of its trees:
// a constant of a kind, or the value of a variable of the referring tree
// (boundTo).
struct VariableOverride {
  std::string name;
  std::unique_ptr<SharedVariable> variable;  // holds the kind (and the constant)
  std::string boundTo;

  const std::string& kindName() const;
  void CloneFrom(const VariableOverride& other, const CloneContext& ctx);
};

template <>
struct FieldReader<VariableOverride> {
  static void Read(VariableOverride& v, const nlohmann::json& j, FieldReadContext& ctx);
};

// Runs other tree assets in its place: each referenced tree's root becomes a
// child, and they run one after another, ending with the first that fails
// (a sequence). Their variables meet the tree's by name:
// - an override bound to a variable of the referring tree shares it;
// - a constant override gives the sub-tree its own variable holding that
//   value, which is also added to the tree under its name when the tree has
//   none of that name;
// - a sub-tree variable without an override shares the referring tree's
//   variable of the same name and kind; when there is none, it stays the
//   sub-tree's own, added to the tree under its name when the name is free.
// The referenced trees' settings do not count.
class TreeReference : public Composite {
  ENGINE_CLASS(TreeReference, Composite)

  std::vector<Ref<BehaviorTreeAsset>> trees;
  std::vector<VariableOverride> overrides;

  bool TakesChildrenFromData() const override { return false; }
  void OnStart() override {
    index_ = 0;
    last_ = TaskStatus::Inactive;
  }
  int CurrentChildIndex() const override { return index_; }
  bool CanExecute() const override { return index_ < childCount() && last_ != TaskStatus::Failure; }
  void OnChildExecuted(TaskStatus childStatus) override {
    ++index_;
    last_ = childStatus;
  }
  const VariableOverride* FindOverride(std::string_view name) const;

 private:
  int index_ = 0;
  TaskStatus last_ = TaskStatus::Inactive;
};

// A tree's own copy of a prototype task: made by its class, its described
// fields copied (bindings by name, not yet connected), without children.
std::unique_ptr<Task> CopyTask(const Task& prototype);

}  // namespace engine
