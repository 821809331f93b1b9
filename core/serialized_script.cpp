/*
 * Turns class names and named values from data into logic objects and passes lifecycle calls on to
 * them. NewBehavior and HotfixGenericEvent create theirs in Awake through
 * SerializedScript::CreateType, which loads the values before it looks up the class; NewAction
 * asks the provider directly and builds its own dictionary of tree variables. Each host sets
 * itself as owner before the first call to the logic, and later calls do nothing, or fall back to
 * a default status, when there is no logic object.
 */
#include "core/serialized_script.h"

#include "engine/behavior_tree.h"
#include "engine/log.h"

namespace game {

// --- SerializedScript -----------------------------------------------------

SerializedScript::SerializedScript(const SerializedScript& other)
    : scriptName(other.scriptName), values(other.values) {}

SerializedScript& SerializedScript::operator=(const SerializedScript& other) {
  // Without this test, assigning a slot to itself would throw away its loaded dictionary.
  if (this != &other) {
    scriptName = other.scriptName;
    values = other.values;
    valueDict.reset();
  }
  return *this;
}

void SerializedScript::LoadValues() {
  valueDict = std::make_shared<VarDict>();
  AddNamedValues(*valueDict, values);
}

VarValue SerializedScript::Get(std::string_view name) const {
  if (!valueDict)
    throw VarError("the script slot \"" + scriptName + "\" has not loaded its values (asked for \"" +
                   std::string(name) + "\")");
  return valueDict->Get(name);
}

void SerializedScript::Set(std::string_view name, VarValue value) {
  // Only the dictionary changes, not values, so the next LoadValues brings back the value from the
  // data.
  if (valueDict && valueDict->Contains(name)) valueDict->Set(name, std::move(value));
}

std::unique_ptr<engine::Reflectable> SerializedScript::CreateType() {
  // Loading comes first so that the new object can call Get from its first step on, and so that
  // bad values throw before any object exists. For hosts sharing the slot it also discards what
  // Set changed earlier.
  LoadValues();
  if (const engine::ClassInfo* cls = engine::ClassRegistry::Instance().Find(scriptName)) {
    // A registered abstract class ends the search here; the provider is not asked for the same
    // name.
    if (cls->IsAbstract()) {
      engine::LogError("script slot names the class \"" + scriptName + "\", which cannot be created");
      return nullptr;
    }
    return cls->Create();
  }
  return HotfixTypeManager::CreateType(scriptName);
}

void SerializedScript::CloneFrom(const SerializedScript& src, const engine::CloneContext& ctx) {
  scriptName = src.scriptName;
  values.resize(src.values.size());
  // Each value is cloned with ctx instead of assigned, since ctx is what lets links to objects
  // inside the template lead to their copies.
  for (size_t i = 0; i < src.values.size(); ++i) values[i].CloneFrom(src.values[i], ctx);
  valueDict.reset();
}

void ReadSerializedScript(SerializedScript& slot, const nlohmann::json& j, engine::FieldReadContext& ctx) {
  if (!j.is_object()) ctx.Fail("expected a script slot {\"scriptName\", \"values\"}, got " + engine::JsonKind(j));
  for (auto& [key, value] : j.items()) {
    engine::FieldReadContext::Scope at(ctx, key);
    if (key == "scriptName")
      engine::FieldReader<std::string>::Read(slot.scriptName, value, ctx);
    else if (key == "values")
      engine::FieldReader<std::vector<NamedVariable>>::Read(slot.values, value, ctx);
    else
      ctx.Fail("a script slot has no member \"" + key + "\"");
  }
  // A dictionary built before the read would still hold the old values.
  slot.valueDict.reset();
}

// --- HotfixTypeManager ----------------------------------------------------

namespace {
HotfixTypeManager::Provider& ProviderSlot() {
  // Constructed at the first call, so SetProvider works even from the static initialisation of
  // another source file.
  static HotfixTypeManager::Provider provider;
  return provider;
}
}  // namespace

std::unique_ptr<engine::Reflectable> HotfixTypeManager::CreateType(std::string_view className) {
  const Provider& provider = ProviderSlot();
  // Calling an empty std::function would throw, hence the test.
  return provider ? provider(className) : nullptr;
}

void HotfixTypeManager::SetProvider(Provider provider) { ProviderSlot() = std::move(provider); }

// --- AdditionalBridge -----------------------------------------------------

const std::vector<AdditionalBridge::Entry>& AdditionalBridge::bridge() {
  static const std::vector<Entry> list = {
      {"IBehavior", typeid(IBehavior)},
      {"IAction", typeid(IAction)},
      {"IBg", typeid(IBg)},
      {"IWeapon", typeid(IWeapon)},
      {"IEventBuff", typeid(IEventBuff)},
      {"IStatusBuff", typeid(IStatusBuff)},
      {"IHotfixData", typeid(IHotfixData)},
      {"IData", typeid(IData)},
      {"IBtGroupSelector", typeid(IBtGroupSelector)},
      {"IGenericEvent", typeid(IGenericEvent)},
      {"IUIContent", typeid(IUIContent)},
      {"IUIButton", typeid(IUIButton)},
      {"Routine", typeid(engine::Routine)},
  };
  return list;
}

// --- Hosts ----------------------------------------------------------------

namespace {

// A slot whose values do not load leaves its host without logic; the host
// goes on working and says why once.
template <class F>
void Guarded(const engine::Component& host, const char* kind, F&& f) {
  // Exceptions thrown by the logic's own Awake or Setup end here too. By then the host already
  // holds the object, so later calls still reach it.
  try {
    f();
  } catch (const std::exception& e) {
    engine::LogError(std::string(kind) + " on \"" + host.gameObject().name() + "\": " + e.what());
  }
}

}  // namespace

void NewBehavior::Init(std::unique_ptr<IBehavior> logic) {
  // Neither a refused nor a null object is an error. After a null one the host is still empty, and
  // a later Init can fill it. Unlike in Awake, exceptions from the logic reach the caller.
  if (behavior) return;
  behavior = std::move(logic);
  if (behavior) {
    behavior->SetOwner(this);
    behavior->Awake();
  }
}

void NewBehavior::Awake() {
  Guarded(*this, "NewBehavior", [&] {
    if (!ser.scriptName.empty()) behavior = engine::ClassRegistry::Cast<IBehavior>(ser.CreateType());
    if (behavior) {
      behavior->SetOwner(this);
      behavior->Awake();
    }
  });
}

void NewBehavior::Start() {
  if (behavior) behavior->Start();
}
void NewBehavior::Update() {
  if (behavior) behavior->Update();
}
void NewBehavior::OnEnable() {
  if (behavior) behavior->OnEnable();
}
void NewBehavior::OnDisable() {
  if (behavior) behavior->OnDisable();
}

void HotfixGenericEvent::Awake() {
  Guarded(*this, "HotfixGenericEvent", [&] {
    // Cast yields null for an object that is no IGenericEvent, which leaves the event without
    // logic.
    if (!ser.scriptName.empty()) eventScript = engine::ClassRegistry::Cast<IGenericEvent>(ser.CreateType());
    if (eventScript) {
      eventScript->SetOwner(this);
      eventScript->Setup();
    }
  });
}

void HotfixGenericEvent::Call() {
  if (eventScript) eventScript->Call();
}
void HotfixGenericEvent::CallInt(int32_t var) {
  if (eventScript) eventScript->CallInt(var);
}
void HotfixGenericEvent::CallFloat(float var) {
  if (eventScript) eventScript->CallFloat(var);
}
void HotfixGenericEvent::CallString(const std::string& var) {
  if (eventScript) eventScript->CallString(var);
}

ENGINE_DEFINE_CLASS(NewBehavior, "NewBehavior") { c.Field("ser", &NewBehavior::ser); }
ENGINE_DEFINE_CLASS(NewAction, "NewAction") {
  c.Field("hotfixClassName", &NewAction::hotfixClassName);
  c.Field("variableList", &NewAction::variableList);
}

// --- NewAction --------------------------------------------------------------

IAction::~IAction() = default;

void NamedShareVariable::CloneFrom(const NamedShareVariable& other, const engine::CloneContext& ctx) {
  name = other.name;
  boundTo = other.boundTo;
  // Each copy gets its own variable object. boundTo stays a mere name, which OnAwake resolves in
  // the tree of the copy.
  value = other.value ? other.value->Clone(ctx) : nullptr;
}

NewAction::~NewAction() {
  // The notice captures this, so it must not outlive the action. endNotice_ stays 0 when OnAwake
  // stopped before adding one.
  if (endNotice_ && Owner()) Owner()->OnBehaviorEnd.Remove(endNotice_);
}

engine::SharedVariable* NewAction::Variable(std::string_view name) const {
  if (!variableDict) return nullptr;
  auto it = variableDict->find(name);
  // Null also comes back for a listed entry that has neither a constant nor a binding.
  return it == variableDict->end() ? nullptr : it->second;
}

void NewAction::OnAwake() {
  Action::OnAwake();
  // The variables are bound only once there is logic to use them. The dictionary must be in place
  // before the logic's OnAwake, which may already call Variable.
  action = engine::ClassRegistry::Cast<IAction>(HotfixTypeManager::CreateType(hotfixClassName));
  if (!action) return;
  action->SetOwner(this);
  auto dict = std::make_unique<std::map<std::string, engine::SharedVariable*, std::less<>>>();
  for (const NamedShareVariable& entry : variableList) {
    engine::SharedVariable* v = nullptr;
    if (!entry.boundTo.empty()) {
      v = Owner()->GetVariable(entry.boundTo);
      // The entry's value serves here only to state the expected kind: "Target" of kind GameObject
      // bound to a Float variable is refused. An entry without a value accepts any kind.
      if (v && entry.value && v->kind().type != entry.value->kind().type) v = nullptr;
      if (!v) {
        engine::LogError("NewAction \"" + hotfixClassName + "\" in tree \"" + Owner()->treeName() + "\": \"" +
                         entry.name + "\" is bound to \"" + entry.boundTo + "\", which is no variable of its kind");
        // Only this entry is dropped; the action keeps its logic, and Variable returns null for
        // the name.
        continue;
      }
    } else if (entry.value) {
      // The logic gets a clone, so its writes leave variableList unchanged. own_ keeps the clones
      // behind unique_ptr, so the plain pointers in the dictionary stay valid when the vector
      // grows.
      own_.push_back(entry.value->Clone());
      v = own_.back().get();
    }
    if (!dict->emplace(entry.name, v).second) {
      engine::LogError("NewAction \"" + hotfixClassName + "\" in tree \"" + Owner()->treeName() + "\": two values named \"" +
                       entry.name + "\"; the action has no logic");
      // variableDict and the end notice are not set yet at this point, so the action ends up as if
      // its class had not been found.
      action.reset();
      return;
    }
  }
  variableDict = std::move(dict);
  endNotice_ = Owner()->OnBehaviorEnd.Add([this](engine::BehaviorTreeComponent&) {
    if (action) action->OnBehaviorComplete();
  });
  action->OnAwake();
}

void NewAction::OnStart() {
  if (action) action->OnStart();
}
engine::TaskStatus NewAction::OnUpdate() {
  // The base update runs even with logic present, but its status counts only without it.
  engine::TaskStatus status = Action::OnUpdate();
  return action ? action->OnUpdate() : status;
}
void NewAction::OnLateUpdate() {
  if (action) action->OnLateUpdate();
}
void NewAction::OnFixedUpdate() {
  if (action) action->OnFixedUpdate();
}
void NewAction::OnEnd() {
  if (action) action->OnEnd();
}
void NewAction::OnPause(bool) {
  if (action) action->OnPause();
}
void NewAction::OnBehaviorRestart() {
  if (action) action->OnBehaviorRestart();
}
ENGINE_DEFINE_CLASS(HotfixGenericEvent, "HotfixGenericEvent") { c.Field("ser", &HotfixGenericEvent::ser); }

}  // namespace game

void engine::FieldReader<game::NamedShareVariable>::Read(game::NamedShareVariable& v, const nlohmann::json& j,
                                                        FieldReadContext& ctx) {
  // Reading into a fresh object means that members absent from the data do not keep what v held
  // before.
  engine::VariableOverride read;
  engine::FieldReader<engine::VariableOverride>::Read(read, j, ctx);
  v.name = std::move(read.name);
  v.value = std::move(read.variable);
  v.boundTo = std::move(read.boundTo);
}
