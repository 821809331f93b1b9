#pragma once
// Script slots: much of the game's behaviour is named in data. A slot holds
// the name of a logic class plus designer-set named values; its host creates
// the logic object by name when it needs it, casts it to the interface it
// expects and forwards its own lifecycle to it. An object that does not
// implement the interface counts as no logic object.
//
// Class lookup: the class registry first (the game's own classes, under the
// names they are registered with), then the code patch's class provider
// (HotfixTypeManager). A name with a module qualifier ("game.Foo",
// "Foo, Assembly") is looked up unchanged like any other name, so it is
// found only when a class was registered under exactly that name.
//
// A slot usually sits in a data asset shared by many hosts; they all read its
// one dictionary. Logic reads its parameters by name at each use through
// Get(name).
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "core/typed_variable.h"
#include "engine/behavior_tree_asset.h"
#include "engine/behavior_tree_task.h"
#include "engine/reflection.h"

namespace engine {
class Transform;
}

namespace game {

class SerializedScript {
 public:
  std::string scriptName;
  std::vector<NamedVariable> values;
  // Absent until the values are loaded; rebuilt by every load. Never stored
  // or copied.
  std::shared_ptr<VarDict> valueDict;

  SerializedScript() = default;
  SerializedScript(const SerializedScript& other);
  SerializedScript& operator=(const SerializedScript& other);
  SerializedScript(SerializedScript&&) = default;
  SerializedScript& operator=(SerializedScript&&) = default;

  // A new dictionary from values, in list order. It is in place before it is
  // filled, so a repeated name or a bad text throws and leaves the entries
  // before it.
  void LoadValues();
  // The value under name. Throws VarKeyNotFoundError for a name the slot
  // does not hold, and VarError before the values were loaded.
  VarValue Get(std::string_view name) const;
  // Replaces the value under a name the slot holds; any other name (or a
  // slot not loaded yet) is ignored.
  void Set(std::string_view name, VarValue value);
  // Reloads the values and makes a new logic object of scriptName: a
  // registered class, else whatever the class provider supplies, else none.
  std::unique_ptr<engine::Reflectable> CreateType();

  // Copying out of a template: linked objects follow the copy.
  void CloneFrom(const SerializedScript& src, const engine::CloneContext& ctx);
};

// A script slot in designers' data:
//   {"scriptName": "StatusMod", "values": [{"name": "existTime", "type": "Float", "value": "3"}]}
void ReadSerializedScript(SerializedScript& slot, const nlohmann::json& j, engine::FieldReadContext& ctx);

// Where classes of the code patch come from. The game defines no such class;
// the patch runtime installs a provider.
class HotfixTypeManager {
 public:
  using Provider = std::function<std::unique_ptr<engine::Reflectable>(std::string_view className)>;

  // A new object of className from the provider; none without a provider.
  static std::unique_ptr<engine::Reflectable> CreateType(std::string_view className);
  // An empty provider removes it.
  static void SetProvider(Provider provider);
};

// --- Slot interfaces ------------------------------------------------------
// Owners are handed over as plain pointers; an implementation that keeps one
// across frames keeps it as a weak reference.

class Entity;
class BuffController;
class WeaponConfig;
class StatusBuff;
class StatModifier;
class EventBuff;
class BtGroupController;
class UIContent;
class UIButton;
class UIMessage;
class BgCtrl;
class BackgroundConfig;
class HotfixData;
class HotfixGenericEvent;
class NewBehavior;
class NewAction;

// Arguments of dynamic type, as events and screens pass them on.
using DynamicArgs = std::vector<std::any>;

class IWeapon {
 public:
  virtual ~IWeapon() = default;
  virtual Entity* Owner() const = 0;
  virtual void SetOwner(Entity* owner) = 0;
  virtual WeaponConfig* Config() const = 0;
  virtual void SetConfig(WeaponConfig* config) = 0;
  virtual std::function<void(IWeapon*)> OnEndCallback() const = 0;
  virtual void SetOnEndCallback(std::function<void(IWeapon*)> callback) = 0;
  virtual void Init() = 0;
  virtual void StartAttack() = 0;
  virtual void UpdateAttack() = 0;
  virtual void EndAttack() = 0;
  virtual void Shoot(engine::Transform* shootPoint, float amount) = 0;
};

class IStatusBuff {
 public:
  virtual ~IStatusBuff() = default;
  virtual BuffController* Owner() const = 0;
  virtual void SetOwner(BuffController* owner) = 0;
  virtual StatusBuff* Config() const = 0;
  virtual void SetConfig(StatusBuff* config) = 0;
  virtual std::shared_ptr<StatModifier> StatMod() const = 0;
  virtual void SetStatMod(std::shared_ptr<StatModifier> statMod) = 0;
  virtual std::shared_ptr<StatModifier> Setup(BuffController* owner, StatusBuff* config) = 0;
  virtual void Apply() = 0;
  virtual void Reset() = 0;
};

class IEventBuff {
 public:
  virtual ~IEventBuff() = default;
  virtual Entity* Owner() const = 0;
  virtual void SetOwner(Entity* owner) = 0;
  virtual EventBuff* Config() const = 0;
  virtual void SetConfig(EventBuff* config) = 0;
  virtual void Setup(Entity* owner, EventBuff* config) = 0;
  virtual void Callback(const DynamicArgs& objs) = 0;
};

class IBtGroupSelector {
 public:
  virtual ~IBtGroupSelector() = default;
  virtual BtGroupController* Owner() const = 0;
  virtual void SetOwner(BtGroupController* owner) = 0;
  virtual void Setup(BtGroupController* owner) = 0;
  virtual int32_t SelectGroupIndex() = 0;
  virtual void Reset() = 0;
  virtual void OnPaused() = 0;
  virtual void OnChangePhase() = 0;
};

class IUIContent {
 public:
  virtual ~IUIContent() = default;
  virtual UIContent* Owner() const = 0;
  virtual void SetOwner(UIContent* owner) = 0;
  virtual void OnEnter(const DynamicArgs& objects) = 0;
  virtual void OnPause() = 0;
  virtual void OnResume() = 0;
  virtual void OnExit() = 0;
};

class IUIButton {
 public:
  virtual ~IUIButton() = default;
  virtual UIButton* Owner() const = 0;
  virtual void SetOwner(UIButton* owner) = 0;
  virtual void Setup(UIButton* owner) = 0;
  virtual bool CanClick() = 0;
  virtual void OnClick() = 0;
};

class IUIMessage {
 public:
  virtual ~IUIMessage() = default;
  virtual UIMessage* Owner() const = 0;
  virtual void SetOwner(UIMessage* owner) = 0;
  virtual void Setup() = 0;
  virtual void Callback(int32_t index) = 0;
};

class IBg {
 public:
  virtual ~IBg() = default;
  virtual BgCtrl* Owner() const = 0;
  virtual void SetOwner(BgCtrl* owner) = 0;
  virtual BackgroundConfig* Config() const = 0;
  virtual void SetConfig(BackgroundConfig* config) = 0;
  virtual void Setup() = 0;
  virtual void Update() = 0;
  virtual void ToTopLane() = 0;
  virtual void ToMidLane() = 0;
  virtual void ToBotLane() = 0;
  virtual void ChangeScenePrefab() = 0;
  virtual void SetMoveSpdMulti(float spdMulti) = 0;
  virtual void SetHeightOffset(float heightOffset, float animTime) = 0;
};

// A table row.
class IData {
 public:
  virtual ~IData() = default;
  virtual VarDict& variables() = 0;
  virtual void SetVariables(VarDict variables) = 0;
  // Fills the row from its cells; null is a missing list.
  virtual void Setup(const std::vector<NamedVariable>* values) = 0;
};

class IHotfixData {
 public:
  virtual ~IHotfixData() = default;
  virtual HotfixData* Owner() const = 0;
  virtual void SetOwner(HotfixData* owner) = 0;
};

class IGenericEvent {
 public:
  virtual ~IGenericEvent() = default;
  virtual HotfixGenericEvent* Owner() const = 0;
  virtual void SetOwner(HotfixGenericEvent* owner) = 0;
  virtual void Setup() = 0;
  virtual void Call() = 0;
  virtual void CallInt(int32_t var) = 0;
  virtual void CallFloat(float var) = 0;
  virtual void CallString(const std::string& var) = 0;
};

class IBehavior {
 public:
  virtual ~IBehavior() = default;
  virtual NewBehavior* Owner() const = 0;
  virtual void SetOwner(NewBehavior* owner) = 0;
  virtual void Awake() = 0;
  virtual void Start() = 0;
  virtual void Update() = 0;
  virtual void OnEnable() = 0;
  virtual void OnDisable() = 0;
};

// The logic of a behaviour-tree action supplied by the code patch (hosted by
// NewAction). OnPause is called both when the tree pauses and when it
// resumes.
class IAction {
 public:
  virtual ~IAction();
  virtual NewAction* Owner() const = 0;
  virtual void SetOwner(NewAction* owner) = 0;
  virtual void OnAwake() = 0;
  virtual void OnStart() = 0;
  virtual engine::TaskStatus OnUpdate() = 0;
  virtual void OnLateUpdate() = 0;
  virtual void OnFixedUpdate() = 0;
  virtual void OnEnd() = 0;
  virtual void OnPause() = 0;
  virtual void OnBehaviorRestart() = 0;
  virtual void OnBehaviorComplete() = 0;
};

// The interfaces that classes supplied by the code patch may implement, in
// the order the patch runtime is given them. Nothing in the game reads it.
class AdditionalBridge {
 public:
  struct Entry {
    std::string_view name;
    std::type_index type;
  };
  static const std::vector<Entry>& bridge();
};

}  // namespace game

template <>
struct engine::FieldReader<game::SerializedScript> {
  static void Read(game::SerializedScript& v, const nlohmann::json& j, FieldReadContext& ctx) {
    game::ReadSerializedScript(v, j, ctx);
  }
};

// The slot hosts below are HotfixBehaviours, and HotfixData holds a slot:
// each header includes the other between its halves, so either may be
// included first.
#include "core/hotfix_behaviour.h"

namespace game {

// A component whose whole behaviour is a logic object, named by its slot or
// handed over with Init.
class NewBehavior : public engine::Component {
  ENGINE_CLASS(NewBehavior, engine::Component)

  std::unique_ptr<IBehavior> behavior;
  SerializedScript ser;

  // Hands a ready logic object to a host added without a slot. A host that
  // already has one keeps it (the given object is dropped).
  void Init(std::unique_ptr<IBehavior> logic);

  // With a slot (a class name), creation replaces any earlier logic object;
  // a slot that fails to load leaves none and logs why.
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnEnable() override;
  void OnDisable() override;
};

// One named tree value handed to a patch action: a constant of a kind, or a
// variable of the tree (boundTo). In data, as a sub-tree override:
//   {"name": "Speed", "kind": "Float", "value": 2}
//   {"name": "Target", "kind": "GameObject", "var": "Player"}
struct NamedShareVariable {
  std::string name;
  std::unique_ptr<engine::SharedVariable> value;  // holds the kind (and the constant)
  std::string boundTo;

  void CloneFrom(const NamedShareVariable& other, const engine::CloneContext& ctx);
};

// A behaviour-tree action whose logic is a class of the code patch, created
// by name from the patch's provider only (never from the game's classes).
// Without such a class it succeeds at every update. Its steps run the
// logic's step of the same name; the tree's end notice reaches the logic as
// OnBehaviorComplete.
class NewAction : public engine::Action {
  ENGINE_CLASS(NewAction, engine::Action)

  std::string hotfixClassName;
  std::vector<NamedShareVariable> variableList;
  // Built when the action wakes; absent without a logic object.
  std::unique_ptr<std::map<std::string, engine::SharedVariable*, std::less<>>> variableDict;
  std::unique_ptr<IAction> action;

  ~NewAction() override;
  // The value handed over under name; null when there is none.
  engine::SharedVariable* Variable(std::string_view name) const;

  void OnAwake() override;
  void OnStart() override;
  engine::TaskStatus OnUpdate() override;
  void OnLateUpdate() override;
  void OnFixedUpdate() override;
  void OnEnd() override;
  void OnPause(bool paused) override;
  void OnBehaviorRestart() override;

 private:
  std::vector<std::unique_ptr<engine::SharedVariable>> own_;
  int endNotice_ = 0;
};

// A target for engine events (buttons, animation events) whose handling is a
// logic object.
class HotfixGenericEvent : public HotfixBehaviour {
  ENGINE_CLASS(HotfixGenericEvent, HotfixBehaviour)

  SerializedScript ser;
  std::unique_ptr<IGenericEvent> eventScript;

  void Awake() override;
  // Forward to the logic object; without one nothing happens.
  void Call();
  void CallInt(int32_t var);
  void CallFloat(float var);
  void CallString(const std::string& var);
};

}  // namespace game

template <>
struct engine::FieldReader<game::NamedShareVariable> {
  static void Read(game::NamedShareVariable& v, const nlohmann::json& j, FieldReadContext& ctx);
};
