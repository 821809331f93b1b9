#pragma once
// The stats of one entity: every stat field of every component on the
// controller's object, gathered into one dictionary by field name, plus the
// extra stats declared on the controller. Base values come from the entity's
// data row, column by column. Buffs and commands address stats by name
// ("maxHp", "baseDmg", "moveSpeed") without knowing which component owns
// them.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/hotfix_behaviour.h"
#include "core/serialized_script.h"
#include "stats/stat_variable.h"

namespace game {

class Entity;

// Stat name to stat, in the order the names were added. The stats belong to
// the components that declare them (or to the controller, for extra stats).
class StatDictionary {
 public:
  using Entry = std::pair<std::string, StatVariable*>;

  // Adds a new name; false (and nothing changes) when it is held already.
  bool Add(std::string name, StatVariable* stat);
  bool Contains(std::string_view name) const { return Find(name) != nullptr; }
  // The stat under name, or null.
  StatVariable* Find(std::string_view name) const;
  // The stat under name; VarKeyNotFoundError naming it when absent.
  StatVariable& At(std::string_view name) const;
  void Clear();

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> index_;
};

class StatsController : public HotfixBehaviour {
  ENGINE_CLASS(StatsController, HotfixBehaviour)

  StatDictionary allStatVariables;
  // Extra stats, designer-set: {name, stat class name}.
  std::vector<StatVarInfo> additionalStats;
  // The entity on the same object; set by SetupStats.
  Entity* owner = nullptr;

  // The field search covers instance fields, public or not (the value the
  // original field-search flags had).
  static constexpr int bindingFlags = 52;

  // allMono: every component on the controller's object (itself included),
  // in the object's order. Registers each stat field by its name (the first
  // component to declare a name keeps it), takes the last entity among them
  // as owner, creates the extra stats whose names are still free and whose
  // class names a stat class (others are skipped silently), then resets the
  // base values.
  virtual void SetupStats(const std::vector<engine::Component*>& allMono);
  // For every column of the owner's data row that names a stat: the column's
  // value becomes the stat's base value when it has exactly the stat's value
  // type (else the base stays), and the stat's modifiers are dropped either
  // way. Without a data row nothing happens.
  virtual void ResetBaseStats();

  // The owner's data row, read through its overridable EntityData; null
  // without an owner or a row.
  IData* BaseStats() const;

  // The stat named name, or null.
  StatVariable* FindStat(std::string_view name) const { return allStatVariables.Find(name); }
  // The stat named name as S, or null when absent or of another class.
  template <class S>
  S* FindStat(std::string_view name) const {
    return dynamic_cast<S*>(allStatVariables.Find(name));
  }
  // The stat named name; VarKeyNotFoundError (naming the stat and this
  // object) when the entity has none.
  StatVariable& GetStat(std::string_view name) const;

 protected:
  StatsController() = default;

 private:
  std::vector<std::unique_ptr<StatVariable>> extraStats_;
  // The column snapshot of ResetBaseStats, kept between resets so a pooled
  // owner set up again copies its row into storage it already has.
  std::vector<std::pair<std::string, VarValue>> columns_;
  bool resetting_ = false;
};

}  // namespace game
