#pragma once
// The buff controller of one entity: it holds the entity's stats (it is the
// stats controller), owns its named events and keeps one logic object per
// status buff asset.
//
// Status buffs: the first add of an asset makes the logic object its script
// slot names (an IStatusBuff), calls Setup once and Apply; every later add
// calls Apply again (with a new modifier value, when one is given, written
// into the modifier first); every remove calls Reset. The object stays
// registered until the controller goes, also across Reset.
// Event buffs go to the entity event they name (BuffEvent).
//
// Wrong data is logged and leaves the controller as it was: a script slot
// that names no such logic class, an event no component declares, a buff
// whose Setup or Apply fails (a status buff naming a stat the entity does not
// have is not registered, so the next add sets it up anew).
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "stats/buff.h"
#include "stats/buff_event.h"
#include "stats/stats_controller.h"

namespace game {

class BuffController : public StatsController {
  ENGINE_CLASS(BuffController, StatsController)

  // Event name to the event field of a component on this object.
  std::vector<std::pair<std::string, BuffEvent*>> allEvents;
  // Status buff asset (by identity) to its logic object, in the order they
  // were first added.
  std::vector<std::pair<StatusBuff*, std::shared_ptr<IStatusBuff>>> statusBuffs;

  // Once, when the entity is created: gathers the stats and the events of
  // every component on this object and starts an empty status buff registry.
  virtual void Init();
  // Every field of type BuffEvent on the components, in order, gets a new
  // event owned by this controller's entity and is registered under its
  // field name (a name a component before it declared already stays with
  // that one, and the clash is logged as a warning).
  virtual void GetAllEvents(const std::vector<engine::Component*>& allMono);
  // For a pooled entity taken again: base stats reset from the data row,
  // every event cleared, every registered status buff reset. The registry
  // stays, so a later add applies the same object again without Setup.
  virtual void Reset();

  // A status buff or an event buff; modValue (none: not given) replaces the
  // status buff's modifier value. Null and other kinds are ignored.
  void AddBuff(Buff* buff, const VarValue& modValue = {});
  void AddStatusBuff(StatusBuff* buff, const VarValue& modValue = {});
  void AddEventBuff(EventBuff* buff);
  void RemoveBuff(Buff* buff);
  void RemoveStatusBuff(StatusBuff* buff);
  void RemoveEventBuff(EventBuff* buff);

  // Grants the in-run ability itemId: adds each buff of the first row of
  // the run's ability list (the game resources' itemBuffs) with that id
  // (buffObject1 to buffObject4, skipping empty ones), then removes the
  // abilities its "replace" cell lists (ids separated by ","; empty and
  // blank pieces skipped, others that are no whole number logged and
  // skipped). An id no row has does nothing, as does a run without game
  // resources.
  void AddItemBuff(int32_t itemId);
  // Removes each buff of that ability, in the same order.
  void RemoveItemBuff(int32_t itemId);
  // The same over a given list of ability rows: pointers to rows with id(),
  // replace() and buffObject1() .. buffObject4().
  template <class Rows>
  void AddItemBuff(int32_t itemId, const Rows& itemBuffs);
  template <class Rows>
  void RemoveItemBuff(int32_t itemId, const Rows& itemBuffs);

  // The event named name, or null.
  BuffEvent* FindEvent(std::string_view name) const;
  // The logic object registered for a status buff asset, or null.
  IStatusBuff* FindStatusBuff(const StatusBuff* buff) const;

  // The ids of a "replace" cell.
  static std::vector<int32_t> ParseReplaceIds(std::string_view text);

 private:
  template <class Row>
  static std::vector<Buff*> BuffsOf(const Row& row);
  template <class Rows>
  static decltype(auto) FindItem(int32_t itemId, const Rows& itemBuffs);
};

// --- Templates ------------------------------------------------------------

template <class Row>
std::vector<Buff*> BuffController::BuffsOf(const Row& row) {
  std::vector<Buff*> out;
  for (Buff* b : {row.buffObject1(), row.buffObject2(), row.buffObject3(), row.buffObject4()})
    if (b) out.push_back(b);
  return out;
}

template <class Rows>
decltype(auto) BuffController::FindItem(int32_t itemId, const Rows& itemBuffs) {
  using Ptr = std::remove_cvref_t<decltype(*std::begin(itemBuffs))>;
  for (const Ptr& row : itemBuffs)
    if (row && row->id() == itemId) return &*row;
  return static_cast<decltype(&*std::declval<const Ptr&>())>(nullptr);
}

template <class Rows>
void BuffController::AddItemBuff(int32_t itemId, const Rows& itemBuffs) {
  auto* row = FindItem(itemId, itemBuffs);
  if (!row) return;
  for (Buff* b : BuffsOf(*row)) AddBuff(b);
  std::string replace = row->replace();
  if (replace.empty()) return;
  for (int32_t id : ParseReplaceIds(replace)) RemoveItemBuff(id, itemBuffs);
}

template <class Rows>
void BuffController::RemoveItemBuff(int32_t itemId, const Rows& itemBuffs) {
  auto* row = FindItem(itemId, itemBuffs);
  if (!row) return;
  for (Buff* b : BuffsOf(*row)) RemoveBuff(b);
}

}  // namespace game
