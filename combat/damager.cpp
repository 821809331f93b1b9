#include "combat/damager.h"

#include <algorithm>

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

void RecyclableDamager::DamagedTargets::push_back(const DamagedTarget& entry) {
  if (!spilled_ && size_ == kInline) {
    spill_.reserve(2 * kInline);
    spill_.assign(inline_, inline_ + size_);
    spilled_ = true;
  }
  if (spilled_) {
    spill_.resize(size_);
    spill_.push_back(entry);
  } else {
    inline_[size_] = entry;
  }
  ++size_;
}

void RecyclableDamager::DamagedTargets::Truncate(size_t n) {
  if (n >= size_) return;
  size_ = n;
  if (!spilled_) return;
  if (n <= kInline) {
    // Back into the damager; the spilled storage returns to the free lists.
    std::copy(spill_.begin(), spill_.begin() + static_cast<std::ptrdiff_t>(n), inline_);
    decltype(spill_)().swap(spill_);
    spilled_ = false;
  } else {
    spill_.resize(n);
  }
}

void RecyclableDamager::SpawnReset() { damagedHealthList.clear(); }

void RecyclableDamager::Update() { CheckTimers(); }

void RecyclableDamager::CheckTimers() {
  if (damagedHealthList.empty()) return;
  const float dt = engine().time().deltaTime;
  // A target whose timer reaches the interval may be hurt at its next
  // contact, just as one never met: its entry goes, so the list holds only
  // the targets of the last interval and stops growing (the order of the
  // others is kept).
  const size_t n = damagedHealthList.size();
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    DamagedTarget entry = damagedHealthList[i];
    entry.timer += dt;
    if (entry.timer >= damageInterval) continue;
    damagedHealthList[kept++] = entry;
  }
  damagedHealthList.Truncate(kept);
}

bool RecyclableDamager::CheckDamageInterval(Health* target) {
  if (!target) return false;
  const uint64_t id = target->instanceId();
  for (DamagedTarget& entry : damagedHealthList) {
    // The address first; the id tells a new object at a reused address.
    if (entry.health != target || entry.id != id) continue;
    if (entry.timer >= damageInterval) {
      entry.timer = 0;
      return true;
    }
    return false;
  }
  damagedHealthList.push_back({target, id, 0});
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
