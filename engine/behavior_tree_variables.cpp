/*
 * Keeps the process-wide table of variable kinds and the name-ordered lists of variables built
 * from it. Kinds enter the table through static initialisers; ReadVariable later looks one up by
 * its data name, has it create a default variable and lets that variable read its own value.
 * VariableList::Read does this for each member of a JSON object and hands the results to Add,
 * which keeps names unique and sorted.
 */
#include "engine/behavior_tree_variables.h"

#include <algorithm>
#include <cstdlib>

#include "engine/game_object.h"
#include "engine/log.h"

namespace engine {

TransformRef::TransformRef(Transform* t) {
  if (t) gameObject = &t->gameObject();
}

Transform* TransformRef::get() const {
  // Resolved anew on each call, so a destroyed object yields null rather than a stale transform.
  GameObject* go = gameObject.get();
  return go ? &go->transform() : nullptr;
}

namespace {

struct KindTable {
  std::vector<std::unique_ptr<VariableKind>> kinds;
};

KindTable& Kinds() {
  // A function-local static is built on first use, so static initialisers in other source files
  // can register kinds whatever order they run in.
  static KindTable table;
  return table;
}

// The runtime's own kinds.
[[maybe_unused]] const bool kRegistered = [] {
  VariableKinds::Register<bool>("Bool");
  VariableKinds::Register<int32_t>("Int");
  VariableKinds::Register<float>("Float");
  VariableKinds::Register<std::string>("String");
  VariableKinds::Register<Vector2>("Vector2");
  VariableKinds::Register<Vector3>("Vector3");
  VariableKinds::Register<Vector4>("Vector4");
  VariableKinds::Register<Color>("Color");
  VariableKinds::Register<Rect>("Rect");
  VariableKinds::Register<Quaternion>("Quaternion");
  VariableKinds::Register<Ref<GameObject>>("GameObject");
  // Kinds are also found by C++ type, so a transform needs a type of its own: Ref<GameObject>
  // already belongs to "GameObject".
  VariableKinds::Register<TransformRef>("Transform");
  VariableKinds::Register<Ref<Object>>("Object");
  VariableKinds::Register<AnimationCurve>("AnimationCurve");
  VariableKinds::Register<std::vector<int32_t>>("ListInt");
  VariableKinds::Register<std::vector<float>>("ListFloat");
  VariableKinds::Register<std::vector<std::string>>("ListString");
  VariableKinds::Register<std::vector<Vector3>>("ListVector3");
  VariableKinds::Register<std::vector<Ref<GameObject>>>("ListGameObject");
  return true;
}();

}  // namespace

const VariableKind& VariableKinds::Add(VariableKind kind) {
  auto& table = Kinds().kinds;
  // A clash on either name or type keeps the earlier entry and drops the new one. Registering
  // double as "Float", for example, returns the existing float kind.
  for (auto& k : table)
    if (k->name == kind.name || k->type == kind.type) {
      LogError("behaviour-tree variable kind registered twice: " + kind.name);
      return *k;
    }
  // Each kind has its own heap allocation, so references handed out, including the one Of<T>()
  // caches, stay valid when the vector grows.
  table.push_back(std::make_unique<VariableKind>(std::move(kind)));
  return *table.back();
}

const VariableKind* VariableKinds::Find(std::string_view name) {
  for (auto& k : Kinds().kinds)
    if (k->name == name) return k.get();
  return nullptr;
}

const VariableKind* VariableKinds::Find(std::type_index type) {
  for (auto& k : Kinds().kinds)
    if (k->type == type) return k.get();
  return nullptr;
}

const VariableKind& VariableKinds::Missing(const char* typeName) {
  LogError(std::string("no behaviour-tree variable kind is registered for the type ") + typeName);
  // The caller expects a reference and there is no kind to refer to, so this cannot return.
  std::abort();
}

SharedVariable* VariableList::Find(std::string_view name) const {
  for (auto& v : items_)
    if (v->name() == name) return v.get();
  return nullptr;
}

SharedVariable* VariableList::Add(std::unique_ptr<SharedVariable> variable) {
  for (auto& v : items_)
    if (v->name() == variable->name()) {
      // Replacing in place keeps the order, since the name is the same. The old variable is
      // destroyed here, so pointers to it from an earlier Find or Add become invalid.
      v = std::move(variable);
      return v.get();
    }
  // Finds the first name not less than the new one: "B" added to "A", "C" goes in at index 1.
  auto at = std::lower_bound(items_.begin(), items_.end(), variable->name(),
                             [](const std::unique_ptr<SharedVariable>& a, const std::string& n) { return a->name() < n; });
  return items_.insert(at, std::move(variable))->get();
}

void VariableList::CloneFrom(const VariableList& other, const CloneContext& ctx) {
  items_.clear();
  // The source is already sorted and free of duplicates, so its items are appended directly
  // without going through Add.
  for (auto& v : other.items_) items_.push_back(v->Clone(ctx));
}

void VariableList::Read(const nlohmann::json& j, FieldReadContext& ctx) {
  if (!j.is_object()) ctx.Fail("expected an object of variables by name, got " + JsonKind(j));
  items_.clear();
  for (auto& [name, value] : j.items()) {
    FieldReadContext::Scope at(ctx, name);
    if (name.empty()) ctx.Fail("a variable needs a name");
    Add(ReadVariable(name, value, ctx));
  }
}

std::unique_ptr<SharedVariable> ReadVariable(const std::string& name, const nlohmann::json& j, FieldReadContext& ctx) {
  if (!j.is_object()) ctx.Fail("expected {\"kind\": ..., \"value\": ...}, got " + JsonKind(j));
  // Unknown members are rejected so that a misspelt "value" is reported instead of silently
  // leaving the default.
  for (auto& [key, v] : j.items())
    if (key != "kind" && key != "value") ctx.Fail("a variable has no member \"" + key + "\"");
  if (!j.contains("kind") || !j["kind"].is_string()) ctx.Fail("a variable needs a \"kind\"");
  std::string kindName = j["kind"].get<std::string>();
  const VariableKind* kind = VariableKinds::Find(kindName);
  // kind is dereferenced below without another check, so this relies on Fail not returning.
  if (!kind) ctx.Fail("no variable kind named \"" + kindName + "\"");
  auto variable = kind->create(name);
  // Only an absent member keeps the default from create; an explicit null still goes to ReadValue,
  // where the kind's reader decides.
  if (j.contains("value")) {
    FieldReadContext::Scope at(ctx, "value");
    variable->ReadValue(j["value"], ctx);
  }
  return variable;
}

}  // namespace engine
