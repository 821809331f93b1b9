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
}

void RecyclableDamager::Update() { CheckTimers(); }

void RecyclableDamager::CheckTimers() {
  const float dt = engine().time().deltaTime;
  for (float& timer : damagedTimerList) timer += dt;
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
  // Room for a crowd at once: the lists keep their storage over the pooled
  // lives, so a piercing shot through a swarm does not regrow them hit by hit.
  if (damagedHealthList.capacity() == 0) {
    damagedHealthList.reserve(16);
    damagedTimerList.reserve(16);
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
