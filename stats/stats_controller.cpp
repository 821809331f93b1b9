/*
 * Builds a name-to-stat table from component fields and configured extras, then loads base values
 * from the owner's data row. Lookups find nothing until SetupStats has run; it ends in
 * ResetBaseStats, which can also be called alone later. The table holds plain pointers, so a
 * component must outlive its entries, while extraStats_ keeps the extras alive.
 */
#include "stats/stats_controller.h"

#include "combat/entity.h"
#include "engine/game_object.h"

namespace game {

// --- StatDictionary -------------------------------------------------------

bool StatDictionary::Add(std::string name, StatVariable* stat) {
  if (index_.find(name) != index_.end()) return false;
  // Must precede the next line, which moves name away and grows entries_: with two entries held,
  // the new one is indexed as 2.
  index_.emplace(name, entries_.size());
  entries_.emplace_back(std::move(name), stat);
  return true;
}

StatVariable* StatDictionary::Find(std::string_view name) const {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : entries_[it->second].second;
}

StatVariable& StatDictionary::At(std::string_view name) const {
  StatVariable* stat = Find(name);
  if (!stat) throw VarKeyNotFoundError("no stat named \"" + std::string(name) + "\"");
  return *stat;
}

void StatDictionary::Clear() {
  entries_.clear();
  index_.clear();
}

// --- StatsController ------------------------------------------------------

void StatsController::SetupStats(const std::vector<engine::Component*>& allMono) {
  // Emptied before extraStats_, whose clearing destroys stats the table still points to.
  allStatVariables.Clear();
  extraStats_.clear();
  for (engine::Component* component : allMono) {
    if (!component) continue;
    if (const engine::ClassInfo* cls = component->GetClassInfo()) {
      for (const engine::FieldInfo* field : cls->AllFields())
        if (StatVariable* stat = field->As<StatVariable>(component)) allStatVariables.Add(field->name, stat);
    }
    if (auto* entity = dynamic_cast<Entity*>(component)) owner = entity;
  }
  for (const StatVarInfo& info : additionalStats) {
    if (allStatVariables.Contains(info.name)) continue;
    std::unique_ptr<StatVariable> stat = CreateStatByClassName(info.type);
    if (!stat) continue;
    // The pointer stays valid after the move below, which hands over ownership without relocating
    // the stat.
    allStatVariables.Add(info.name, stat.get());
    extraStats_.push_back(std::move(stat));
  }
  // Last, so that the extras get their base values too.
  ResetBaseStats();
}

IData* StatsController::BaseStats() const { return owner ? owner->EntityData() : nullptr; }

void StatsController::ResetBaseStats() {
  IData* row = BaseStats();
  if (!row) return;
  // A snapshot of the columns: setting a base value may run callbacks. A
  // reset from inside one of them takes a snapshot of its own.
  std::vector<std::pair<std::string, VarValue>> nested;
  // A nested reset must not reassign columns_, which the outer loop is still iterating.
  std::vector<std::pair<std::string, VarValue>>& columns = resetting_ ? nested : columns_;
  const bool outer = !resetting_;
  columns.assign(row->variables().begin(), row->variables().end());
  resetting_ = true;
  try {
    for (auto& [name, value] : columns) {
      StatVariable* stat = allStatVariables.Find(name);
      if (!stat) continue;
      stat->SetBaseValue(value);
      stat->RemoveAllModifiers();
    }
  } catch (...) {
    // Left set, the flag would send every later reset down the nested path.
    if (outer) resetting_ = false;
    throw;
  }
  if (outer) resetting_ = false;
}

StatVariable& StatsController::GetStat(std::string_view name) const {
  StatVariable* stat = allStatVariables.Find(name);
  if (!stat)
    throw VarKeyNotFoundError("no stat named \"" + std::string(name) + "\" on \"" + gameObject().name() + "\"");
  return *stat;
}

ENGINE_DEFINE_CLASS(StatsController, "StatsController") {
  c.Field("additionalStats", &StatsController::additionalStats);
}

}  // namespace game
