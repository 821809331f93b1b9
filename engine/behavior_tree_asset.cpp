/*
 * Turns the JSON of a behaviour tree into an asset holding checked prototype tasks, and makes
 * fresh copies of such tasks. Control enters through the registered content reader, goes to
 * BehaviorTreeAsset::Read for the name, variables and settings, then to a NodeReader that walks
 * the task nodes recursively. Variables have to be read before the nodes, because each bound field
 * is checked against them by name and kind. The checks count on Fail not returning: the code after
 * a failed test uses the very pointer that was tested. CopyTask works later, on a finished
 * prototype, one task at a time.
 */
#include "engine/behavior_tree_asset.h"

#include <filesystem>

#include "engine/content.h"

namespace engine {

// The quoted names are the keys designers write under "settings", so changing one changes the data
// format.
ENGINE_DEFINE_CLASS(BehaviorTreeSettings, "BehaviorTreeSettings") {
  c.Field("startWhenEnabled", &BehaviorTreeSettings::startWhenEnabled);
  c.Field("asynchronousLoad", &BehaviorTreeSettings::asynchronousLoad);
  c.Field("pauseWhenDisabled", &BehaviorTreeSettings::pauseWhenDisabled);
  c.Field("restartWhenComplete", &BehaviorTreeSettings::restartWhenComplete);
  c.Field("logTaskChanges", &BehaviorTreeSettings::logTaskChanges);
  c.Field("resetValuesOnRestart", &BehaviorTreeSettings::resetValuesOnRestart);
}

// The asset's parts are read by its kind reader, not as fields.
ENGINE_DEFINE_CLASS(BehaviorTreeAsset, "BehaviorTreeAsset") {}

ENGINE_DEFINE_CLASS(TreeReference, "TreeReference") {
  c.Field("trees", &TreeReference::trees);
  c.Field("overrides", &TreeReference::overrides);
}

namespace {

// The variable exists only so that its initializer runs during static initialization and registers
// the reader before the content manager is asked for a tree.
[[maybe_unused]] const bool kKindRegistered = [] {
  ContentManager::RegisterDefaultKind(
      "behaviortree", [](const nlohmann::json& doc, FieldReadContext& reader) -> std::unique_ptr<Object> {
        return BehaviorTreeAsset::Read(doc, reader);
      });
  return true;
}();

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Reads task nodes against the variables of one tree.
class NodeReader {
 public:
  // Keeps references, not copies, so the context, the name and the variable list must outlive the
  // reader.
  NodeReader(FieldReadContext& ctx, const std::string& treeName, const VariableList& variables)
      : ctx_(ctx), treeName_(treeName), variables_(variables) {}

  // Builds one node and, by recursion, everything below it. The order matters: the task must exist
  // before its fields can be filled, and the fields must be filled before the bindings and
  // overrides in them can be checked.
  std::unique_ptr<Task> Read(const nlohmann::json& j) {
    if (!j.is_object()) ctx_.Fail("expected a task node object, got " + JsonKind(j));
    for (auto& [key, v] : j.items())
      if (key != "task" && key != "name" && key != "fields" && key != "children")
        ctx_.Fail("a task node has no member \"" + key + "\"");
    if (!j.contains("task") || !j["task"].is_string()) ctx_.Fail("a task node needs a \"task\" class name");
    std::string cls = j["task"].get<std::string>();
    std::unique_ptr<Task> task;
    {
      FieldReadContext::Scope at(ctx_, "task");
      const ClassInfo* info = ClassRegistry::Instance().Find(cls);
      if (!info) ctx_.Fail("tree " + Quoted(treeName_) + " has no task class named " + Quoted(cls));
      if (!info->IsA(Task::StaticClass())) ctx_.Fail("tree " + Quoted(treeName_) + ": " + Quoted(cls) + " is not a task class");
      // A class may be registered and still give no instance; the null result is how a task base
      // is told from a usable task.
      task = ClassRegistry::Cast<Task>(info->Create());
      if (!task) ctx_.Fail("tree " + Quoted(treeName_) + ": " + Quoted(cls) + " is a task base, not a task");
    }
    std::string label = cls;
    if (j.contains("name")) {
      FieldReadContext::Scope at(ctx_, "name");
      FieldReader<std::string>::Read(label, j["name"], ctx_);
    }
    task->SetLabel(label);
    if (j.contains("fields")) {
      FieldReadContext::Scope at(ctx_, "fields");
      ReadFields(task.get(), *task->GetClassInfo(), j["fields"], ctx_);
    }
    // Looks at the finished task rather than at the JSON, so a binding set by the task's
    // constructor is checked as well.
    CheckBindings(*task);
    if (auto* ref = dynamic_cast<TreeReference*>(task.get())) CheckReference(*ref);
    if (j.contains("children")) {
      // The mere presence of "children" counts: even an empty array fails on a task that is not a
      // composite. A TreeReference passes this cast and is refused by the next test.
      auto* composite = dynamic_cast<Composite*>(task.get());
      if (!composite) ctx_.Fail(Describe(*task) + " is not a composite and cannot have children");
      if (!composite->TakesChildrenFromData())
        ctx_.Fail(Describe(*task) + " takes its children from its trees, not from \"children\"");
      const auto& children = j["children"];
      FieldReadContext::Scope at(ctx_, "children");
      if (!children.is_array()) ctx_.Fail("expected an array of task nodes, got " + JsonKind(children));
      for (size_t i = 0; i < children.size(); ++i) {
        // Nested scopes build up the place of an error: a fault in the root's second child is
        // reported under root, children, [1].
        FieldReadContext::Scope atChild(ctx_, "[" + std::to_string(i) + "]");
        composite->AddChild(Read(children[i]));
      }
    }
    return task;
  }

 private:
  std::string Describe(const Task& task) const {
    return "task " + Quoted(task.label()) + " (" + task.GetClassInfo()->name() + ") of tree " + Quoted(treeName_);
  }

  void CheckBindings(Task& task) {
    for (const FieldInfo* f : task.GetClassInfo()->AllFields()) {
      // Fields that are not shared fields give null here and are skipped, as are constants and
      // absent ones.
      auto* shared = f->As<SharedFieldBase>(&task);
      if (!shared || !shared->IsBound()) continue;
      const std::string& var = shared->variableName();
      SharedVariable* v = variables_.Find(var);
      if (!v)
        ctx_.Fail(Describe(task) + ": field " + Quoted(f->name) + " is bound to " + Quoted(var) +
                  ", which is no variable of the tree");
      // Kinds must be identical, with no conversion: a SharedFloat field cannot be bound to an
      // int32_t variable.
      if (v->kind().type != shared->kind().type)
        ctx_.Fail(Describe(task) + ": field " + Quoted(f->name) + " (" + shared->kind().name + ") cannot be bound to " +
                  Quoted(var) + ", a variable of kind " + v->kind().name);
    }
  }

  void CheckReference(TreeReference& ref) {
    // Has to come first, since the override check below dereferences every entry of trees.
    for (size_t i = 0; i < ref.trees.size(); ++i)
      if (!ref.trees[i]) ctx_.Fail(Describe(ref) + ": trees[" + std::to_string(i) + "] names no tree");
    for (auto& o : ref.overrides) {
      const std::string& kind = o.kindName();
      if (!o.boundTo.empty()) {
        SharedVariable* v = variables_.Find(o.boundTo);
        if (!v)
          ctx_.Fail(Describe(ref) + ": override " + Quoted(o.name) + " is bound to " + Quoted(o.boundTo) +
                    ", which is no variable of the tree");
        if (v->kind().type != o.variable->kind().type)
          ctx_.Fail(Describe(ref) + ": override " + Quoted(o.name) + " (" + kind + ") cannot be bound to " +
                    Quoted(o.boundTo) + ", a variable of kind " + v->kind().name);
      }
      // One matching tree is enough, but every match must agree in kind. With trees A and B, an
      // override "Speed" that only B declares passes; if A declares it too, with another kind, the
      // load fails.
      bool found = false;
      for (auto& t : ref.trees) {
        SharedVariable* v = t->variables.Find(o.name);
        if (!v) continue;
        found = true;
        if (v->kind().type != o.variable->kind().type)
          ctx_.Fail(Describe(ref) + ": override " + Quoted(o.name) + " (" + kind + ") does not match the variable of tree " +
                    Quoted(t->treeName()) + ", of kind " + v->kind().name);
      }
      if (!found) ctx_.Fail(Describe(ref) + ": override " + Quoted(o.name) + " names no variable of its trees");
    }
  }

  FieldReadContext& ctx_;
  const std::string& treeName_;
  const VariableList& variables_;
};

}  // namespace

std::unique_ptr<BehaviorTreeAsset> BehaviorTreeAsset::Read(const nlohmann::json& doc, FieldReadContext& ctx) {
  // Unknown members fail, so a misspelt "setings" is reported instead of silently leaving the
  // defaults. "type" is accepted but not used here.
  for (auto& [key, v] : doc.items())
    if (key != "type" && key != "name" && key != "variables" && key != "settings" && key != "root")
      ctx.Fail("a behaviour tree has no member \"" + key + "\"");
  auto asset = std::make_unique<BehaviorTreeAsset>();
  // The fallback name drops the folders and the last extension: "Assets/Trees/Dash.asset" gives
  // "Dash". It is set before the nodes are read because their error messages quote it.
  asset->treeName_ = std::filesystem::path(ctx.Source()).stem().string();
  if (doc.contains("name")) {
    FieldReadContext::Scope at(ctx, "name");
    FieldReader<std::string>::Read(asset->treeName_, doc["name"], ctx);
  }
  if (doc.contains("variables")) {
    FieldReadContext::Scope at(ctx, "variables");
    asset->variables.Read(doc["variables"], ctx);
  }
  if (doc.contains("settings")) {
    FieldReadContext::Scope at(ctx, "settings");
    FieldReader<BehaviorTreeSettings>::Read(asset->settings, doc["settings"], ctx);
  }
  if (!doc.contains("root")) ctx.Fail("a behaviour tree needs a \"root\" task");
  FieldReadContext::Scope at(ctx, "root");
  NodeReader nodes(ctx, asset->treeName_, asset->variables);
  asset->root_ = nodes.Read(doc["root"]);
  return asset;
}

const std::string& VariableOverride::kindName() const {
  // Static because the function returns a reference, which must stay valid when the override holds
  // no variable.
  static const std::string none;
  return variable ? variable->kind().name : none;
}

// The variable is cloned, not shared, so changing the copy's constant leaves the source alone. A
// source without a variable clears the one held here.
void VariableOverride::CloneFrom(const VariableOverride& other, const CloneContext& ctx) {
  name = other.name;
  boundTo = other.boundTo;
  variable = other.variable ? other.variable->Clone(ctx) : nullptr;
}

void FieldReader<VariableOverride>::Read(VariableOverride& v, const nlohmann::json& j, FieldReadContext& ctx) {
  if (!j.is_object()) ctx.Fail("expected an override {\"name\", \"kind\", \"value\" or \"var\"}, got " + JsonKind(j));
  for (auto& [key, value] : j.items())
    if (key != "name" && key != "kind" && key != "value" && key != "var")
      ctx.Fail("an override has no member \"" + key + "\"");
  if (!j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty())
    ctx.Fail("an override needs a \"name\"");
  if (j.contains("value") && j.contains("var")) ctx.Fail("an override has a \"value\" or a \"var\", not both");
  v.name = j["name"].get<std::string>();
  // Rewrites the override as an ordinary variable node, so both forms go through ReadVariable.
  // {"name": "Target", "kind": "GameObject", "var": "Player"} becomes {"kind": "GameObject"}, and
  // the variable then serves only to carry the kind. A missing kind is passed on as null.
  nlohmann::json variable = {{"kind", j.contains("kind") ? j["kind"] : nlohmann::json()}};
  if (j.contains("value")) variable["value"] = j["value"];
  v.variable = ReadVariable(v.name, variable, ctx);
  // Cleared first so that reading into an override already in use leaves no old binding beside a
  // new constant.
  v.boundTo.clear();
  if (j.contains("var")) {
    if (!j["var"].is_string() || j["var"].get<std::string>().empty())
      ctx.Fail("\"var\" needs the name of a tree variable");
    v.boundTo = j["var"].get<std::string>();
  }
}

// With duplicate names the first entry wins. The result points into overrides, so it is valid only
// until that vector changes.
const VariableOverride* TreeReference::FindOverride(std::string_view name) const {
  for (auto& o : overrides)
    if (o.name == name) return &o;
  return nullptr;
}

// Uses the prototype's actual class, so a copy made through a Task reference keeps its derived
// type. State that is not a described field, such as owner, parent and status, starts as the
// constructor leaves it. The result is null when the class cannot be instantiated.
std::unique_ptr<Task> CopyTask(const Task& prototype) {
  const ClassInfo* cls = prototype.GetClassInfo();
  auto task = ClassRegistry::Cast<Task>(cls->Create());
  if (!task) return nullptr;
  CloneContext none;
  for (const FieldInfo* f : cls->AllFields())
    f->type->copy(f->Address(task.get()), f->Address(const_cast<Task*>(&prototype)), none);
  // The label comes from the node's "name", not from its "fields", so it is carried over
  // separately.
  task->SetLabel(prototype.label());
  return task;
}

}  // namespace engine
