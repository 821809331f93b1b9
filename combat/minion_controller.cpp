/*
 * Turns changes of the orb-list stat into spawned orbs and spreads them around the orb parent.
 * Init subscribes to the stat; each change then runs OnOrbListChange, which compares the old and
 * new lists, spawns a group for each added template and lays out all orbs again. The spawn order
 * in spawnedOrbs decides which slot an orb gets, so orbs can move when the count grows.
 */
#include "combat/minion_controller.h"

#include <algorithm>
#include <cmath>

#include "combat/contact_damage.h"
#include "combat/player_controller.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/pool.h"

namespace game {

ENGINE_DEFINE_CLASS(MinionController, "MinionController") {
  c.Field("orbList", &MinionController::orbList);
  c.Field("isOrbAbsorbable", &MinionController::isOrbAbsorbable);
  c.Field("orbParent", &MinionController::orbParent);
  c.Field("orbRefreshTimeMulti", &MinionController::orbRefreshTimeMulti);
  c.Field("orbCircleRadius", &MinionController::orbCircleRadius);
}

void MinionController::Init(PlayerController* entity) {
  // Dropping the earlier listener first keeps a second Init from handling each change twice.
  if (listener_) orbList.OnModifierChange.Remove(listener_);
  listener_ = orbList.OnModifierChange.Add(
      [this](const ObjectList& oldList, const ObjectList& newList) { OnOrbListChange(oldList, newList); }, this);
  spawnedOrbs.clear();
  if (engine::GameObject* parent = orbParent.get()) parent->transform().SetLocalScale({0, 0, 0});
  owner = entity;
}

void MinionController::OnOrbListChange(const ObjectList& oldList, const ObjectList& newList) {
  engine::GameObject* parent = orbParent.get();
  if (!newList.empty() && parent) parent->transform().SetLocalScale({1, 1, 1});
  std::vector<const engine::Object*> seen;
  for (const engine::Ref<engine::Object>& entry : newList) {
    const engine::Object* item = entry.get();
    // Empty entries and repeats within the new list are passed over, so a template listed twice
    // still yields one group.
    if (!item || std::find(seen.begin(), seen.end(), item) != seen.end()) continue;
    seen.push_back(item);
    // Templates are compared by identity, not by content. One that leaves the list and comes back
    // later counts as new and spawns another group.
    const bool before = std::any_of(oldList.begin(), oldList.end(), [item](auto& o) { return o.get() == item; });
    if (before) continue;
    const auto* orbTemplate = dynamic_cast<const engine::GameObject*>(item);
    if (!orbTemplate) continue;
    if (!parent) {
      engine::LogError("MinionController on \"" + gameObject().name() + "\" has no orb parent: no orbs spawn");
      return;
    }
    engine::Pool* misc = engine().pools().Find("Misc");
    if (!misc) {
      engine::LogError("MinionController: there is no pool \"Misc\" to spawn orbs from");
      return;
    }
    for (int32_t i = 0; i < OrbPerGroup; ++i) {
      engine::GameObject* orb =
          misc->Spawn(*orbTemplate, parent->transform().position(), engine::Quaternion::identity(), &parent->transform());
      if (!orb) continue;
      auto* bump = orb->GetComponent<BuffBumpBehavior>();
      if (!bump) {
        engine::LogError("the orb template \"" + orbTemplate->name() + "\" has no BuffBumpBehavior: it is no orb");
        misc->Despawn(*orb);
        // Gives up on this template alone; the loop goes on with the next one.
        break;
      }
      bump->owner = owner.get();
      spawnedOrbs.emplace_back(bump);
    }
  }
  const std::vector<engine::Vector3> slots = GetOrbsPosInCircle(orbCircleRadius, static_cast<int32_t>(spawnedOrbs.size()));
  // Slots and orbs match by index. An orb that is gone keeps its entry, so its slot stays empty.
  for (size_t i = 0; i < spawnedOrbs.size(); ++i)
    if (BuffBumpBehavior* orb = spawnedOrbs[i].get()) orb->transform().SetLocalPosition(slots[i]);
}

std::vector<engine::Vector3> MinionController::GetOrbsPosInCircle(float radius, int32_t count) {
  std::vector<engine::Vector3> slots(static_cast<size_t>(std::max(0, count)));
  if (count <= 1) return slots;
  // Four orbs at radius 1 get (0, 1), (0, -1), (1, 0) and (-1, 0). With three, the loop runs once
  // and the last slot keeps its initial value.
  for (int32_t k = 0; k < count / 2; ++k) {
    const float a = 360.0f / static_cast<float>(count) * static_cast<float>(k) * engine::mathf::Deg2Rad;
    const float b = a + 180.0f * engine::mathf::Deg2Rad;
    slots[2 * k] = {std::sin(a) * radius, std::cos(a) * radius, 0};
    slots[2 * k + 1] = {std::sin(b) * radius, std::cos(b) * radius, 0};
  }
  return slots;
}

void MinionController::OnDestroy() {
  // The listener captures this object, so it must be gone before the object is.
  if (listener_) orbList.OnModifierChange.Remove(listener_);
  listener_ = 0;
}

}  // namespace game
