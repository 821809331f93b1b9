/*
 * Moves the player's sheep through two lists, first walking and then arrived, and lays the arrived
 * ones out on a circle around a parent object. Init has to run first, because both entry points
 * compare the sheep's owner with the stored one and refuse the sheep while that is empty. A sheep
 * that starts walking is tested against the limit with both lists counted, an arriving one with
 * the arrived list alone. A callback placed on each accepted sheep takes it out of the lists
 * again.
 */
#include "enemies/sheep_minion_controller.h"

#include <algorithm>
#include <cmath>

#include "combat/player_controller.h"
#include "enemies/sheep_controller.h"
#include "engine/log.h"

namespace game {

ENGINE_DEFINE_CLASS(SheepMinionController, "SheepMinionController") {
  c.Field("numOfSheepMinions", &SheepMinionController::numOfSheepMinions);
  c.Field("isSheepAbsorbable", &SheepMinionController::isSheepAbsorbable);
  c.Field("sheepParent", &SheepMinionController::sheepParent);
  c.Field("sheepCircleRadius", &SheepMinionController::sheepCircleRadius);
}

namespace {

using SheepList = std::vector<engine::Ref<SheepController>>;

// Removes one entry and keeps the order of the rest, which decides the places on the circle at the
// next arrival.
bool Remove(SheepList& list, const SheepController* sheep) {
  auto it = std::find_if(list.begin(), list.end(), [sheep](const auto& s) { return s.get() == sheep; });
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

}  // namespace

void SheepMinionController::Init(Entity* entity) {
  readySheeps.clear();
  spawnedSheeps.clear();
  if (engine::GameObject* parent = sheepParent.get()) parent->transform().SetLocalScale({0, 0, 0});
  // An entity of another kind leaves the owner empty, and IsOwnSheep then refuses every sheep.
  owner = dynamic_cast<PlayerController*>(entity);
}

bool SheepMinionController::IsAvailable() {
  return static_cast<int32_t>(readySheeps.size() + spawnedSheeps.size()) < numOfSheepMinions.Value();
}

// Held by the sheep, which may outlive the player in its pool.
std::function<void(SheepController*)> SheepMinionController::ForgetOnDespawn() {
  engine::Ref<SheepMinionController> self(this);
  return [self](SheepController* s) {
    if (SheepMinionController* holder = self.get()) holder->OnSheepDie(s);
  };
}

bool SheepMinionController::IsOwnSheep(const SheepController* sheep) const {
  return sheep && owner && sheep->Owner() == owner.get();
}

void SheepMinionController::AddToReadyList(SheepController* sheep) {
  if (!IsOwnSheep(sheep) || !IsAvailable()) return;
  sheep->OnDespawn = ForgetOnDespawn();
  readySheeps.emplace_back(sheep);
}

void SheepMinionController::AddToSheepList(SheepController* sheep) {
  // The ready list is left out here because an arriving sheep is normally still in it. With a
  // limit of 3, two arrived and one walking, IsAvailable() is false, yet 2 < 3 lets the walker in.
  // A refused sheep stays in whatever list it was in.
  if (!IsOwnSheep(sheep) || static_cast<int32_t>(spawnedSheeps.size()) >= numOfSheepMinions.Value()) return;
  Remove(readySheeps, sheep);
  engine::GameObject* parent = sheepParent.get();
  if (parent) parent->transform().SetLocalScale({1, 1, 1});
  sheep->OnDespawn = ForgetOnDespawn();
  spawnedSheeps.emplace_back(sheep);
  if (!parent) {
    engine::LogError("SheepMinionController on \"" + gameObject().name() +
                     "\" has no sheep parent: its sheep stay where they arrived");
    return;
  }
  sheep->transform().SetParent(&parent->transform(), true);
  const std::vector<engine::Vector3> places =
      GetSheepsPosInCircle(sheepCircleRadius, static_cast<int32_t>(spawnedSheeps.size()));
  // places has one entry per list entry, so the index fits; an entry whose sheep is gone leaves a
  // gap in the circle.
  for (size_t i = 0; i < spawnedSheeps.size(); ++i)
    if (SheepController* minion = spawnedSheeps[i].get()) minion->transform().SetLocalPosition(places[i]);
}

void SheepMinionController::OnSheepDie(SheepController* sheep) {
  if (!sheep) return;
  if (Remove(readySheeps, sheep)) sheep->OnDespawn = nullptr;
  if (Remove(spawnedSheeps, sheep)) sheep->OnDespawn = nullptr;
}

std::vector<engine::Vector3> SheepMinionController::GetSheepsPosInCircle(float radius, int32_t count) {
  std::vector<engine::Vector3> out;
  if (count <= 0) return out;
  out.reserve(static_cast<size_t>(count));
  const float step = 360.f / static_cast<float>(count);
  for (int32_t i = 0; i < count; ++i) {
    // With 4 sheep and radius 2 the step is 90 degrees: i = 0 gives (0, 2), i = 1 gives (2, 0), i
    // = 2 gives (0, -2).
    const float a = step * static_cast<float>(i) * engine::mathf::Deg2Rad;
    out.push_back({std::sin(a) * radius, std::cos(a) * radius, 0});
  }
  return out;
}

}  // namespace game
