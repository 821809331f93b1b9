/*
 * Turns named animation events into game effects such as shots, spawned objects, waves, buffs and
 * camera shocks. OnAnimationEvent passes the name to Invoke, which finds the handler in a table;
 * the handler then looks up its own settings under the clip now playing and reads them through
 * ValueOf and the small converters below it. Those converters turn missing or unreadable values
 * into defaults, so handlers test results instead of catching errors. OnEnable fills in the
 * animator and owner the handlers rely on; without an animator no settings are found.
 */
#include "enemies/animation_event_scripts.h"

#include "combat/bullet_controller.h"
#include "combat/damager.h"
#include "combat/entity.h"
#include "core/my_utils.h"
#include "core/sound_manager.h"
#include "enemies/enemy_controller.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/pool.h"
#include "run/enemy_spawner.h"
#include "run/wave_notation.h"
#include "stage/camera_controller.h"
#include "stats/buff.h"
#include "stats/buff_controller.h"

namespace game {

ENGINE_DEFINE_CLASS(AnimationEventScripts::Parameter, "AnimationEventScriptsParameter") {
  c.Field("parameterName", &AnimationEventScripts::Parameter::parameterName);
  c.Field("vars", &AnimationEventScripts::Parameter::vars);
}

ENGINE_DEFINE_CLASS(AnimationEventScripts, "AnimationEventScripts") {
  c.Field("parameterList", &AnimationEventScripts::parameterList);
  c.Field("anim", &AnimationEventScripts::anim);
  c.Field("ownerEntity", &AnimationEventScripts::ownerEntity);
}

namespace {

// Numbered variables run from 1 to 10, so "prefab10" is the last one read and "prefab11" is
// ignored.
constexpr int kSlots = 10;

std::string Slot(const char* format, int k) { return format + std::to_string(k); }

// A value parsed by its type, none when it does not parse.
VarValue ValueOf(NamedVariable* v) {
  if (!v) return {};
  try {
    return v->Value();
  } catch (const VarError& ex) {
    engine::LogError("animation event value \"" + v->name + "\": " + ex.what());
    return {};
  }
}

engine::GameObject* ObjectValue(const VarValue& v) {
  // The kind is tested before AsObject, and the cast gives null for an object of another type,
  // such as a Buff.
  return v.kind() == VarKind::Object ? dynamic_cast<engine::GameObject*>(v.AsObject()) : nullptr;
}

std::string TextOf(const VarValue& v) { return v.kind() == VarKind::String ? v.AsString() : std::string(); }

// Whole numbers count as seconds too, so Int 2 and Float 2.0 give the same delay. Any other kind,
// or a missing value, means no delay.
float SecondsOf(const VarValue& v) {
  if (v.kind() == VarKind::Float) return v.AsFloat();
  if (v.kind() == VarKind::Int) return static_cast<float>(v.AsInt());
  return 0;
}

}  // namespace

NamedVariable* AnimationEventScripts::Parameter::GetVariable(std::string_view name) {
  for (NamedVariable& v : vars)
    if (v.name == name) return &v;
  return nullptr;
}

// References that are already set are kept. The animator is looked for on this object, the entity
// up through its parents.
void AnimationEventScripts::OnEnable() {
  if (!anim) anim = gameObject().GetComponent<engine::Animator>();
  if (!ownerEntity) ownerEntity = gameObject().GetComponentInParent<Entity>();
}

// Entries are keyed "clip/function". For "Attack/Shoot" the slash is at 6, so "Attack" is compared
// with the current clip of layer 0 and "Shoot" with the function. The split is at the first slash,
// so a clip name containing one cannot match. The first matching entry wins, and the pointer
// refers into parameterList, so it must not be kept across changes to that list.
AnimationEventScripts::Parameter* AnimationEventScripts::GetParameter(std::string_view functionName) {
  engine::Animator* a = anim.get();
  if (!a) return nullptr;
  const std::string& clip = a->GetCurrentClipName(0);
  for (Parameter& p : parameterList) {
    const size_t slash = p.parameterName.find('/');
    if (slash == std::string::npos) continue;
    if (std::string_view(p.parameterName).substr(0, slash) == clip &&
        std::string_view(p.parameterName).substr(slash + 1) == functionName)
      return &p;
  }
  return nullptr;
}

AnimationEventScripts::Parameter* AnimationEventScripts::Find(std::string_view functionName) {
  Parameter* p = GetParameter(functionName);
  if (!p) engine::LogWarning("parameter not found");
  return p;
}

engine::GameObject* AnimationEventScripts::SpawnAttached(engine::GameObject& tmpl) {
  engine::Pool* misc = engine().pools().Find("Misc");
  if (!misc) {
    engine::LogError("animation event on \"" + gameObject().name() + "\": no pool \"Misc\"");
    return nullptr;
  }
  engine::GameObject* copy = misc->Spawn(tmpl, transform().position(), engine::Quaternion::identity(), &transform());
  if (!copy) return nullptr;
  // The local pose is reset after the spawn, so the copy takes this object's position, rotation
  // and scale whatever the template's own were.
  copy->transform().SetLocalPosition({0, 0, 0});
  copy->transform().SetLocalRotation(engine::Quaternion::identity());
  copy->transform().SetLocalScale({1, 1, 1});
  return copy;
}

void AnimationEventScripts::Spawn() {
  Parameter* p = Find("Spawn");
  if (!p || p->vars.empty()) return;
  engine::GameObject* tmpl = ObjectValue(ValueOf(&p->vars[0]));
  if (!tmpl) return;
  engine::GameObject* copy = SpawnAttached(*tmpl);
  if (!copy || p->vars.size() < 2) return;
  const VarValue stay = ValueOf(&p->vars[1]);
  // Only an explicit false detaches the copy. A missing second variable, or one of another kind,
  // leaves it attached and moving with this object.
  if (stay.kind() == VarKind::Bool && !stay.AsBool()) {
    engine::Pool* misc = engine().pools().Find("Misc");
    engine::Transform* poolRoot = misc && misc->root() ? &misc->root()->transform() : nullptr;
    // Keeping the world pose leaves the copy where it appeared while it stops following. That can
    // carry the old parent's scale into the local scale, hence the reset after it.
    copy->transform().SetParent(poolRoot, true);
    copy->transform().SetLocalScale({1, 1, 1});
  }
}

// Fires one shot per numbered slot and stops at the first slot without a prefab: with prefab1,
// prefab2 and prefab4 set, two shots are fired. Shoot is called on the template's own component;
// no copy is made here.
void AnimationEventScripts::Shoot() {
  Parameter* p = Find("Shoot");
  if (!p) return;
  Entity* owner = ownerEntity.get();
  for (int k = 1; k <= kSlots; ++k) {
    engine::GameObject* tmpl = ObjectValue(ValueOf(p->GetVariable(Slot("prefab", k))));
    if (!tmpl) break;
    engine::Transform* point = nullptr;
    if (engine::GameObject* at = ObjectValue(ValueOf(p->GetVariable(Slot("point", k))))) point = &at->transform();
    // The slot's own point comes first, then the owner's. With neither, point stays null and is
    // passed on as such.
    if (!point && owner) point = owner->ShootPoint();
    // The bullet is tried first, so a template carrying both components fires only as a bullet.
    // One with neither fires nothing, yet its sound still plays.
    if (auto* bullet = tmpl->GetComponent<BulletController>())
      bullet->Shoot(point, engine::Vector3{0, -1, 0}, owner, nullptr, 1.f);
    else if (auto* damager = tmpl->GetComponent<RecyclableDamager>())
      damager->Shoot(point, owner, std::vector<TypedVariable>{});
    const std::string audio = TextOf(ValueOf(p->GetVariable(Slot("audio", k))));
    if (!audio.empty())
      if (SoundManager* sound = SoundManager::Instance()) sound->Play(audio);
  }
}

// Builds a wave on the fly from a tempo text and up to three enemy templates, which are passed on
// by object name. Variables are found by name, so their order is free; the size test only asks for
// two of any name. An unset enemy gives an empty name, and nothing spawns when GetWaveData returns
// null.
void AnimationEventScripts::Summon() {
  Parameter* p = Find("Summon");
  if (!p || p->vars.size() < 2) return;
  EnemySpawner* spawner = EnemySpawner::Instance();
  if (!spawner) return;
  auto nameOf = [p](const char* name) {
    engine::GameObject* go = ObjectValue(ValueOf(p->GetVariable(name)));
    return go ? go->name() : std::string();
  };
  QuickWave wave;
  wave.spawnTempo = TextOf(ValueOf(p->GetVariable("spawnTempo")));
  wave.enemyA = nameOf("enemyA");
  wave.enemyB = nameOf("enemyB");
  wave.enemyC = nameOf("enemyC");
  std::shared_ptr<WaveData> data = wave.GetWaveData(spawner->gridSize, spawner->marginSize);
  if (data) spawner->SpawnWave(data.get(), true);
}

void AnimationEventScripts::Sound() {
  Parameter* p = Find("Sound");
  if (!p || p->vars.empty()) return;
  if (SoundManager* sound = SoundManager::Instance()) sound->Play(TextOf(ValueOf(&p->vars[0])));
}

// Variable names and order don't matter here: each value that holds a Buff is applied and the
// others are skipped. RemoveBuff reads its list the same way.
void AnimationEventScripts::AddBuff() {
  Parameter* p = Find("AddBuff");
  Entity* owner = ownerEntity.get();
  if (!p || !owner || !owner->buffController) return;
  for (NamedVariable& v : p->vars) {
    const VarValue value = ValueOf(&v);
    if (value.kind() != VarKind::Object) continue;
    if (auto* buff = dynamic_cast<Buff*>(value.AsObject())) owner->buffController->AddBuff(buff);
  }
}

void AnimationEventScripts::RemoveBuff() {
  Parameter* p = Find("RemoveBuff");
  Entity* owner = ownerEntity.get();
  if (!p || !owner || !owner->buffController) return;
  for (NamedVariable& v : p->vars) {
    const VarValue value = ValueOf(&v);
    if (value.kind() != VarKind::Object) continue;
    if (auto* buff = dynamic_cast<Buff*>(value.AsObject())) owner->buffController->RemoveBuff(buff);
  }
}

void AnimationEventScripts::Shock() {
  Parameter* p = Find("Shock");
  // At least one variable is required even for the camera effect, but it need not hold a template:
  // without one, the shockwave and shake still run.
  if (!p || p->vars.empty()) return;
  if (engine::GameObject* tmpl = ObjectValue(ValueOf(&p->vars[0]))) SpawnAttached(*tmpl);
  if (SimpleCameraController* cam = SimpleCameraController::Instance()) {
    // The shockwave is centred on the owning entity when there is one, since this object may be a
    // child placed away from it.
    const engine::Vector3 at = ownerEntity ? ownerEntity->transform().position() : transform().position();
    cam->Shockwave(at, 0.7f, 0.5f);
    cam->ShakeScreen(0.5f, 0.5f);
  }
}

void AnimationEventScripts::Absorb() {
  Parameter* p = Find("Absorb");
  if (!p || p->vars.empty()) return;
  auto* enemy = dynamic_cast<EnemyController*>(ownerEntity.get());
  if (!enemy) return;
  enemy->isAbsorbing(true);
  // The enemy may be destroyed during the delay, so the callback holds a Ref and checks it again
  // before touching the enemy.
  engine::Ref<EnemyController> life(enemy);
  MyUtils::DelayInvoke(this, SecondsOf(ValueOf(&p->vars[0])), [life] {
    EnemyController* e = life.get();
    if (!e) return;
    e->isAbsorbing(false);
    if (engine::Animator* a = e->Anim()) a->SetTrigger("AbsorbEnd");
  });
}

void AnimationEventScripts::SetTrigger() {
  Parameter* p = Find("SetTrigger");
  if (!p) return;
  for (int k = 1; k <= kSlots; ++k) {
    engine::GameObject* target = ObjectValue(ValueOf(p->GetVariable(Slot("target", k))));
    // A missing target ends the list, whereas a target without an animator is only skipped and
    // later slots still run. The search includes inactive children.
    if (!target) break;
    engine::Animator* a = target->GetComponentInChildren<engine::Animator>(true);
    if (!a) continue;
    const std::string trigger = TextOf(ValueOf(p->GetVariable(Slot("trigger", k))));
    const float delay = SecondsOf(ValueOf(p->GetVariable(Slot("delay", k))));
    engine::Ref<engine::Animator> life(a);
    // The trigger name is captured by value because the callback can outlive this loop pass. Each
    // slot has its own delay, so triggers can fire in a different order from their slots.
    MyUtils::DelayInvoke(this, delay, [life, trigger] {
      if (engine::Animator* an = life.get()) an->SetTrigger(trigger);
    });
  }
}

void AnimationEventScripts::OnAnimationEvent(std::string_view functionName) {
  // The warning is for unknown names only. A handler that found no settings still counts as
  // invoked, and Find has already logged that case.
  if (!Invoke(functionName))
    engine::LogWarning("animation event \"" + std::string(functionName) + "\" on \"" + gameObject().name() +
                       "\" names no operation");
}

bool AnimationEventScripts::Invoke(std::string_view functionName) {
  using Op = void (AnimationEventScripts::*)();
  // Each key must equal the text its handler passes to Find and the part after the slash in the
  // settings, so renaming an operation means changing all three. The match is exact, including
  // case.
  static const std::pair<std::string_view, Op> ops[] = {
      {"Spawn", &AnimationEventScripts::Spawn},         {"Shoot", &AnimationEventScripts::Shoot},
      {"Summon", &AnimationEventScripts::Summon},       {"Sound", &AnimationEventScripts::Sound},
      {"AddBuff", &AnimationEventScripts::AddBuff},     {"RemoveBuff", &AnimationEventScripts::RemoveBuff},
      {"Shock", &AnimationEventScripts::Shock},         {"Absorb", &AnimationEventScripts::Absorb},
      {"SetTrigger", &AnimationEventScripts::SetTrigger}};
  for (auto& [name, op] : ops)
    if (name == functionName) {
      (this->*op)();
      return true;
    }
  return false;
}

}  // namespace game
