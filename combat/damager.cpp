#include "combat/damager.h"

#include "combat/bullet_controller.h"
#include "combat/health.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace game {

ENGINE_DEFINE_CLASS(RecyclableDamager, "RecyclableDamager") {
  c.Field("damageInterval", &RecyclableDamager::damageInterval);
}

ENGINE_DEFINE_CLASS(DamagerAddon, "DamagerAddon") {
  c.Field("damager", &DamagerAddon::damager);
  c.Field("eventType", &DamagerAddon::eventType);
  c.Field("vars", &DamagerAddon::vars);
}

RecyclableDamager* RecyclableDamager::Shoot(engine::Transform* point, Entity*, const std::vector<TypedVariable>&) {
  const engine::Vector3 at = point ? point->position() : engine::Vector3{0, 0, 0};
  engine::GameObject* copy = SpawnInMisc(gameObject(), at);
  if (!copy) return nullptr;
  for (RecyclableDamager* d : copy->GetComponents<RecyclableDamager>())
    if (d->GetClassInfo() == GetClassInfo()) return d;
  return copy->GetComponent<RecyclableDamager>();
}

void RecyclableDamager::Shoot(engine::Transform* point, Entity* entity, const VarDict*) {
  static const std::vector<TypedVariable> kNoVars;
  Shoot(point, entity, kNoVars);
}

void RecyclableDamager::SpawnReset() {
  damagedHealthList.clear();
  damagedTimerList.clear();
  // Room for a crowd, made once in the first life: the lists keep their
  // storage over the pooled lives, so hits never regrow them.
  if (damagedHealthList.capacity() == 0) {
    damagedHealthList.reserve(16);
    damagedTimerList.reserve(16);
  }
}

void RecyclableDamager::Update() { CheckTimers(); }

void RecyclableDamager::CheckTimers() {
  const float dt = engine().time().deltaTime;
  // A target whose timer reaches the interval may be hurt at its next
  // contact, just as one never met: its entry goes, so the lists hold only
  // the targets of the last interval and stop growing (the order of the
  // others is kept).
  const size_t n = damagedTimerList.size();
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    const float timer = damagedTimerList[i] + dt;
    if (timer >= damageInterval) continue;
    if (kept != i) damagedHealthList[kept] = std::move(damagedHealthList[i]);
    damagedTimerList[kept++] = timer;
  }
  damagedHealthList.resize(kept);
  damagedTimerList.resize(kept);
}

bool RecyclableDamager::CheckDamageInterval(Health* target) {
  if (!target) return false;
  for (size_t i = 0; i < damagedHealthList.size(); ++i) {
    // The address first: it rules out the others without reading their lives.
    if (damagedHealthList[i].raw() != target || damagedHealthList[i].get() != target) continue;
    if (damagedTimerList[i] >= damageInterval) {
      damagedTimerList[i] = 0;
      return true;
    }
    return false;
  }
  damagedHealthList.emplace_back(target);
  damagedTimerList.push_back(0);
  return true;
}

RecyclableMainbody* DamagerAddon::Shoot(engine::Transform* point, Entity* entity) const {
  engine::GameObject* prefab = damager.get();
  if (!prefab) return nullptr;
  if (auto* bullet = prefab->GetComponent<BulletController>())
    return bullet->Shoot(point, engine::Vector3{0, 1, 0}, entity, static_cast<const BulletController::TargetList*>(nullptr),
                         1.f);
  if (auto* other = prefab->GetComponent<RecyclableDamager>()) return other->Shoot(point, entity, vars);
  return nullptr;
}

}  // namespace game
