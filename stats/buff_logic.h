#pragma once
// Shared ground of the buff logic classes: the owner, configuration and
// modifier properties every status buff and event buff keeps, and the
// reading of designer parameters from the buff's script slot.
//
// Parameters are never copied: each use reads the slot again under the
// parameter's literal name, so a designer's change to the slot applies at
// the next use. There are no defaults: a missing parameter, or one of
// another kind than the logic reads, throws a VarError naming the logic
// class, the parameter and what was wrong. The buff controller and the
// entity events catch it, log it and go on, so one broken buff never stops
// the run. Logic reads every parameter of an operation before it changes
// anything, so a failed operation leaves nothing half done.
//
// Owners and configurations are kept as weak references: they read as none
// once their object is gone.
#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/serialized_script.h"
#include "core/typed_variable.h"
#include "engine/animation_curve.h"
#include "engine/game_object.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/reflection.h"
#include "stats/buff.h"
#include "stats/stat_modifier.h"
#include "stats/stat_variable.h"

namespace game {

class BuffController;
class Entity;
enum class DmgType : int;

// The designer parameters of one logic object, read from its script slot.
class BuffParams {
 public:
  // logicName: how messages name the logic (its class name).
  BuffParams(const SerializedScript* script, std::string logicName);

  // The value under name, whatever its kind.
  VarValue Get(std::string_view name) const;
  // A Float (an Int is taken as its float value).
  float Float(std::string_view name) const;
  // An Int (a Float holding a whole number is taken as that number).
  int32_t Int(std::string_view name) const;
  bool Bool(std::string_view name) const;
  std::string String(std::string_view name) const;
  engine::Vector3 Vector3(std::string_view name) const;
  engine::Vector2 Vector2(std::string_view name) const;
  engine::Color Color(std::string_view name) const;
  engine::AnimationCurve Curve(std::string_view name) const;
  // A scene-object template; anything else (no link, another kind of
  // object, a value that is no object) counts as none. A missing name still
  // fails.
  engine::GameObject* Prefab(std::string_view name) const;
  // The T on a linked template (or the linked T itself); none otherwise.
  template <class T>
  T* PrefabComponent(std::string_view name) const {
    VarValue v = Get(name);
    if (v.kind() != VarKind::Object) return nullptr;
    engine::Object* obj = v.AsObject();
    if (T* t = dynamic_cast<T*>(obj)) return t;
    if (auto* go = dynamic_cast<engine::GameObject*>(obj)) return go->GetComponent<T>();
    return nullptr;
  }
  // A linked object of class T (an asset); none otherwise.
  template <class T>
  T* Asset(std::string_view name) const {
    VarValue v = Get(name);
    if (v.kind() != VarKind::Object) return nullptr;
    return dynamic_cast<T*>(v.AsObject());
  }

 private:
  [[noreturn]] void Fail(std::string_view name, const std::string& why) const;
  const SerializedScript* script_;
  std::string logicName_;
};

// Spawns prefab from the pool "Misc" at a world position and rotation,
// under parent when one is given (keeping that world position); null, with
// an error in the log, when the scene has no such pool.
engine::GameObject* SpawnFromMisc(const engine::GameObject& prefab, engine::Vector3 position,
                                  engine::Quaternion rotation, engine::Transform* parent = nullptr);
// Returns go to the pool "Misc" when it is spawned there now; false (and
// nothing changes) otherwise.
bool DespawnToMisc(engine::GameObject* go);

// A buff's modifier value as a float (an Int is taken as its float value);
// VarCastError naming who and the kind otherwise.
float ModifierFloat(const VarValue& value, const std::string& who);

// Runs its call when it goes out of scope. Inside a routine it runs however
// the routine ends: at its end, or when it is stopped (also by its host's
// deactivation or destruction, while the host is still whole).
struct RunOnExit {
  std::function<void()> call;
  ~RunOnExit() {
    if (call) call();
  }
};

// The damage type a parameter names, matched exactly and case-sensitively;
// text that names none gives None.
DmgType DmgTypeFromName(std::string_view name);

// --- Status buffs ---------------------------------------------------------------

class StatusBuffLogic : public engine::Reflectable, public IStatusBuff {
  ENGINE_CLASS(StatusBuffLogic, engine::Reflectable)

  BuffController* Owner() const override { return owner_.get(); }
  void SetOwner(BuffController* owner) override;
  StatusBuff* Config() const override { return config_.get(); }
  void SetConfig(StatusBuff* config) override { config_ = config; }
  StatModifierPtr StatMod() const override { return statMod_; }
  void SetStatMod(StatModifierPtr statMod) override { statMod_ = std::move(statMod); }

  // Stores owner and configuration and makes the modifier: the
  // configuration's value freshly loaded, its modifier type, order 0, no
  // source.
  StatModifierPtr Setup(BuffController* owner, StatusBuff* config) override;

 protected:
  StatusBuffLogic() = default;
  // This logic's parameters; throws when the configuration is gone.
  BuffParams Params() const;
  // The owner; throws when it is gone.
  BuffController& OwnerRef() const;
  StatusBuff& ConfigRef() const;
  // The owner's stat named by the configuration's varName; throws naming it
  // when the owner has none.
  StatVariable& TargetStat() const;
  // The same, or null.
  StatVariable* FindTargetStat() const;
  // The entity of the owner controller, or null.
  Entity* OwnerEntity() const;
  // The class name messages use.
  std::string LogicName() const;

  engine::Ref<BuffController> owner_;
  engine::Ref<StatusBuff> config_;
  StatModifierPtr statMod_;
};

// --- Event buffs ----------------------------------------------------------------

class EventBuffLogic : public engine::Reflectable, public IEventBuff {
  ENGINE_CLASS(EventBuffLogic, engine::Reflectable)

  Entity* Owner() const override { return owner_.get(); }
  void SetOwner(Entity* owner) override;
  EventBuff* Config() const override { return config_.get(); }
  void SetConfig(EventBuff* config) override { config_ = config; }

  // Stores owner and configuration.
  void Setup(Entity* owner, EventBuff* config) override;
  // Nothing by default.
  void Callback(const DynamicArgs& objs) override;

 protected:
  EventBuffLogic() = default;
  BuffParams Params() const;
  // The owner; throws when it is gone.
  Entity& OwnerRef() const;
  std::string LogicName() const;

  engine::Ref<Entity> owner_;
  engine::Ref<EventBuff> config_;
};

// The argument at index of an event's arguments as T (an int, a pointer to
// a component, ...); false when there is none or it holds something else.
template <class T>
bool EventArg(const DynamicArgs& objs, size_t index, T& out) {
  if (index >= objs.size()) return false;
  if (const T* v = std::any_cast<T>(&objs[index])) {
    out = *v;
    return true;
  }
  return false;
}

}  // namespace game
