/*
 * Gives buff logic checked access to its designer parameters, owner and configuration, plus
 * helpers for pooled spawning and value conversion. A logic object stores weak references in
 * Setup; later Params wraps the configuration's script slot in a BuffParams, whose typed readers
 * go through Get and then check the kind. What cannot be read ends in an exception carrying the
 * logic's class name, while the Find-style helpers return null instead. Setup has to run before
 * the other calls, since they work on the references it stores.
 */
#include "stats/buff_logic.h"

#include <cmath>

#include "combat/entity.h"
#include "combat/health.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "stats/buff_controller.h"

namespace game {

// --- BuffParams ---------------------------------------------------------------------

BuffParams::BuffParams(const SerializedScript* script, std::string logicName)
    : script_(script), logicName_(std::move(logicName)) {}

// Never returns, which is why the typed readers below can end with a call to it and no return
// statement.
void BuffParams::Fail(std::string_view name, const std::string& why) const {
  throw VarError(logicName_ + ": the parameter \"" + std::string(name) + "\" " + why);
}

// The checks run from the outside in: a configuration that is gone, a slot whose values are not
// loaded, then a missing name, each with its own message. The typed readers start here, so a
// missing name is reported before any question of kind.
VarValue BuffParams::Get(std::string_view name) const {
  if (!script_) Fail(name, "cannot be read: the buff's configuration is gone");
  if (!script_->valueDict) Fail(name, "cannot be read: the script slot has not loaded its values");
  VarValue value;
  if (!script_->valueDict->TryGet(name, value)) Fail(name, "is missing from the script slot");
  return value;
}

float BuffParams::Float(std::string_view name) const {
  VarValue v = Get(name);
  if (v.kind() == VarKind::Float) return v.AsFloat();
  if (v.kind() == VarKind::Int) return static_cast<float>(v.AsInt());
  Fail(name, std::string("must be a Float, not ") + VarKindName(v.kind()));
}

int32_t BuffParams::Int(std::string_view name) const {
  VarValue v = Get(name);
  if (v.kind() == VarKind::Int) return v.AsInt();
  if (v.kind() == VarKind::Float) {
    float f = v.AsFloat();
    // 3.0 gives 3, while 2.5 fails the trunc test and NaN or infinity fails isfinite. The limit is
    // 2^31, because the largest int32_t, 2147483647, has no exact float; a value at or past it
    // must not reach the cast, whose result would be undefined.
    if (std::isfinite(f) && f == std::trunc(f) && std::fabs(f) < 2147483648.f) return static_cast<int32_t>(f);
  }
  Fail(name, std::string("must be an Int, not ") + VarKindName(v.kind()));
}

bool BuffParams::Bool(std::string_view name) const {
  VarValue v = Get(name);
  if (v.kind() != VarKind::Bool) Fail(name, std::string("must be a Bool, not ") + VarKindName(v.kind()));
  return v.AsBool();
}

std::string BuffParams::String(std::string_view name) const {
  VarValue v = Get(name);
  if (v.kind() != VarKind::String) Fail(name, std::string("must be a String, not ") + VarKindName(v.kind()));
  return v.AsString();
}

engine::Vector3 BuffParams::Vector3(std::string_view name) const {
  VarValue v = Get(name);
  if (v.kind() == VarKind::Vector3) return v.AsVector3();
  // A Vector2 is widened with z = 0, so (3, 4) reads as (3, 4, 0); Vector2 below does the reverse
  // and drops z.
  if (v.kind() == VarKind::Vector2) {
    engine::Vector2 xy = v.AsVector2();
    return {xy.x, xy.y, 0};
  }
  Fail(name, std::string("must be a Vector3, not ") + VarKindName(v.kind()));
}

engine::Vector2 BuffParams::Vector2(std::string_view name) const {
  VarValue v = Get(name);
  if (v.kind() == VarKind::Vector2) return v.AsVector2();
  if (v.kind() == VarKind::Vector3) {
    engine::Vector3 xyz = v.AsVector3();
    return {xyz.x, xyz.y};
  }
  Fail(name, std::string("must be a Vector2, not ") + VarKindName(v.kind()));
}

engine::Color BuffParams::Color(std::string_view name) const {
  VarValue v = Get(name);
  if (v.kind() != VarKind::Color) Fail(name, std::string("must be a Color, not ") + VarKindName(v.kind()));
  return v.AsColor();
}

engine::AnimationCurve BuffParams::Curve(std::string_view name) const {
  VarValue v = Get(name);
  if (v.kind() != VarKind::Curve) Fail(name, std::string("must be an AnimCurve, not ") + VarKindName(v.kind()));
  return v.AsCurve();
}

engine::GameObject* BuffParams::Prefab(std::string_view name) const {
  VarValue v = Get(name);
  // Only Get can throw here. A value of another kind, or a link to an object that is not a
  // GameObject, gives null, so callers must test the result before they use it.
  if (v.kind() != VarKind::Object) return nullptr;
  return dynamic_cast<engine::GameObject*>(v.AsObject());
}

engine::GameObject* SpawnFromMisc(const engine::GameObject& prefab, engine::Vector3 position,
                                  engine::Quaternion rotation, engine::Transform* parent) {
  engine::Engine* e = engine::Engine::Current();
  // The pool is looked up on every call, so no pool pointer is held between calls. Callers must be
  // ready for null.
  engine::Pool* pool = e ? e->pools().Find("Misc") : nullptr;
  if (!pool) {
    engine::LogError("cannot spawn \"" + prefab.name() + "\": the scene has no pool \"Misc\"");
    return nullptr;
  }
  return pool->Spawn(prefab, position, rotation, parent);
}

bool DespawnToMisc(engine::GameObject* go) {
  engine::Engine* e = engine::Engine::Current();
  engine::Pool* pool = e ? e->pools().Find("Misc") : nullptr;
  // The null test comes first because IsSpawned takes a reference. An object that this pool does
  // not hold as spawned is refused before Despawn is reached, and nothing is logged.
  if (!go || !pool || !pool->IsSpawned(*go)) return false;
  pool->Despawn(*go);
  return true;
}

float ModifierFloat(const VarValue& value, const std::string& who) {
  if (value.kind() == VarKind::Float) return value.AsFloat();
  if (value.kind() == VarKind::Int) return static_cast<float>(value.AsInt());
  throw VarCastError(who + ": the buff's value must be a Float, not " + VarKindName(value.kind()));
}

DmgType DmgTypeFromName(std::string_view name) {
  // An unknown name is not logged, so the caller sees only None and cannot tell a misspelt name
  // from a deliberate None.
  for (auto& [n, value] : engine::EnumNames<DmgType>::Get())
    if (n == name) return static_cast<DmgType>(value);
  return DmgType::None;
}

// --- StatusBuffLogic ----------------------------------------------------------------

void StatusBuffLogic::SetOwner(BuffController* owner) { owner_ = owner; }

StatModifierPtr StatusBuffLogic::Setup(BuffController* owner, StatusBuff* config) {
  SetOwner(owner);
  SetConfig(config);
  // ConfigRef reads the reference stored just above, so the modifier can only be made after
  // SetConfig. With a null configuration it throws and statMod_ keeps its former value; a null
  // owner passes here and is noticed only when OwnerRef is called.
  statMod_ = MakeStatModifier(ConfigRef().value.Load(), ConfigRef().modType, 0, nullptr);
  return statMod_;
}

std::string StatusBuffLogic::LogicName() const {
  const engine::ClassInfo* cls = GetClassInfo();
  return cls ? cls->name() : std::string("status buff");
}

// Does not throw by itself: with the configuration gone it passes a null script, and the first
// read fails with the parameter's name in the message. The result points into the configuration,
// so use it within one operation and do not keep it across frames.
BuffParams StatusBuffLogic::Params() const {
  StatusBuff* config = config_.get();
  return BuffParams(config ? &config->script : nullptr, LogicName());
}

BuffController& StatusBuffLogic::OwnerRef() const {
  BuffController* owner = owner_.get();
  if (!owner) throw VarError(LogicName() + ": the buff's owner is gone");
  return *owner;
}

StatusBuff& StatusBuffLogic::ConfigRef() const {
  StatusBuff* config = config_.get();
  if (!config) throw VarError(LogicName() + ": the buff's configuration is gone");
  return *config;
}

StatVariable& StatusBuffLogic::TargetStat() const { return OwnerRef().GetStat(ConfigRef().varName); }

StatVariable* StatusBuffLogic::FindTargetStat() const {
  BuffController* owner = owner_.get();
  StatusBuff* config = config_.get();
  // Tests both references directly, since OwnerRef and ConfigRef would throw where this method has
  // to return null.
  if (!owner || !config) return nullptr;
  return owner->FindStat(config->varName);
}

Entity* StatusBuffLogic::OwnerEntity() const {
  BuffController* owner = owner_.get();
  return owner ? owner->owner : nullptr;
}

ENGINE_DEFINE_CLASS(StatusBuffLogic, "StatusBuffLogic") {}

// --- EventBuffLogic -----------------------------------------------------------------

void EventBuffLogic::SetOwner(Entity* owner) { owner_ = owner; }

void EventBuffLogic::Setup(Entity* owner, EventBuff* config) {
  SetOwner(owner);
  SetConfig(config);
}

void EventBuffLogic::Callback(const DynamicArgs&) {}

std::string EventBuffLogic::LogicName() const {
  const engine::ClassInfo* cls = GetClassInfo();
  return cls ? cls->name() : std::string("event buff");
}

// Works as the status buff version does: a configuration that is gone shows up at the first read,
// not here.
BuffParams EventBuffLogic::Params() const {
  EventBuff* config = config_.get();
  return BuffParams(config ? &config->script : nullptr, LogicName());
}

Entity& EventBuffLogic::OwnerRef() const {
  Entity* owner = owner_.get();
  if (!owner) throw VarError(LogicName() + ": the buff's owner is gone");
  return *owner;
}

ENGINE_DEFINE_CLASS(EventBuffLogic, "EventBuffLogic") {}

}  // namespace game
