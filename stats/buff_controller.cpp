/*
 * Turns buff assets into effects on one entity. Init has to run first: it collects the stats and
 * the BuffEvent fields of the object's components, and event buffs are later matched to that list
 * by name. AddBuff and RemoveBuff sort an asset by its kind; a status buff leads to its registered
 * logic object, an event buff to its BuffEvent. Standard exceptions thrown by status buff logic
 * are caught and logged here, so one failing buff does not stop the caller.
 */
#include "stats/buff_controller.h"

#include <exception>

#include "combat/entity.h"
#include "core/game_res.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/number_text.h"

namespace game {

namespace {

std::vector<engine::Component*> ComponentsOf(const engine::GameObject& go) {
  std::vector<engine::Component*> out;
  for (auto& c : go.components()) out.push_back(c.get());
  return out;
}

// Empty text counts as blank too, which lets ParseReplaceIds skip the gap in "1,,2".
bool IsBlank(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') return false;
  return true;
}

}  // namespace

void BuffController::Init() {
  std::vector<engine::Component*> allMono = ComponentsOf(gameObject());
  SetupStats(allMono);
  GetAllEvents(allMono);
  // This drops the logic objects without calling their Reset.
  statusBuffs.clear();
}

void BuffController::GetAllEvents(const std::vector<engine::Component*>& allMono) {
  allEvents.clear();
  for (engine::Component* component : allMono) {
    if (!component) continue;
    const engine::ClassInfo* cls = component->GetClassInfo();
    if (!cls) continue;
    for (const engine::FieldInfo* field : cls->AllFields()) {
      BuffEvent* event = field->Get<BuffEvent>(component);
      // Get gives null for a field of another type. A BuffEvent field is renewed before the name
      // check below, so even a duplicate gets the owner, though FindEvent cannot reach it.
      if (!event) continue;
      *event = BuffEvent(owner);
      if (FindEvent(field->name)) {
        engine::LogWarning("the event \"" + field->name + "\" is declared twice on \"" + gameObject().name() +
                         "\"; the first one is used");
        continue;
      }
      // The list points into the component and does not own the event, so an entry is valid only
      // while that component exists.
      allEvents.emplace_back(field->name, event);
    }
  }
}

void BuffController::Reset() {
  ResetBaseStats();
  for (auto& [name, event] : allEvents) event->Clear();
  // By index over a count taken now: a reset may add buffs.
  for (size_t i = 0, n = statusBuffs.size(); i < n && i < statusBuffs.size(); ++i) {
    // The copied pointer keeps the logic object alive and reachable even if its Reset adds a buff
    // and the vector moves its elements.
    std::shared_ptr<IStatusBuff> logic = statusBuffs[i].second;
    try {
      logic->Reset();
    } catch (const std::exception& e) {
      engine::LogError("status buff " + statusBuffs[i].first->ToString() + " failed to reset: " + e.what());
    }
  }
}

BuffEvent* BuffController::FindEvent(std::string_view name) const {
  for (auto& [n, event] : allEvents)
    if (n == name) return event;
  return nullptr;
}

// Assets are compared by address: two assets with equal contents have separate logic objects.
IStatusBuff* BuffController::FindStatusBuff(const StatusBuff* buff) const {
  for (auto& [asset, logic] : statusBuffs)
    if (asset == buff) return logic.get();
  return nullptr;
}

// modValue applies to status buffs only; for an event buff it is dropped.
void BuffController::AddBuff(Buff* buff, const VarValue& modValue) {
  if (!buff) return;
  if (auto* status = dynamic_cast<StatusBuff*>(buff))
    AddStatusBuff(status, modValue);
  else if (auto* event = dynamic_cast<EventBuff*>(buff))
    AddEventBuff(event);
}

void BuffController::AddStatusBuff(StatusBuff* buff, const VarValue& modValue) {
  if (!buff) return;
  auto where = [&] { return "status buff " + buff->ToString() + " on \"" + gameObject().name() + "\""; };
  for (auto& [asset, registered] : statusBuffs) {
    if (asset != buff) continue;
    // Apply may add other buffs and so move the vector's elements, which would leave the reference
    // "registered" dangling; the copy stays valid.
    std::shared_ptr<IStatusBuff> logic = registered;
    try {
      // Every copy of the modifier already on the stat sees the new value.
      if (!modValue.IsNone())
        if (StatModifierPtr mod = logic->StatMod()) mod->modValue = modValue;
      logic->Apply();
    } catch (const std::exception& e) {
      engine::LogError(where() + " failed: " + e.what());
    }
    // Returning at once also avoids advancing a loop whose iterators Apply may have made invalid.
    return;
  }

  // Stays null when the type cannot be created or is no IStatusBuff; both cases end at the test
  // below.
  std::shared_ptr<IStatusBuff> logic;
  try {
    logic = engine::ClassRegistry::Cast<IStatusBuff>(buff->script.CreateType());
  } catch (const std::exception& e) {
    engine::LogError(where() + ": " + e.what());
  }
  if (!logic) {
    engine::LogError("buff is not type of IStatusBuff");
    return;
  }
  try {
    // Setup yields the modifier, so the given value can only be written after it, and must be
    // written before Apply to count the first time. With 10 in the asset and -5 given, Apply works
    // with -5.
    StatModifierPtr mod = logic->Setup(this, buff);
    if (!modValue.IsNone() && mod) mod->modValue = modValue;
    logic->Apply();
  } catch (const std::exception& e) {
    // Not registered: the next add makes and sets up a new logic object.
    engine::LogError(where() + " failed: " + e.what());
    return;
  }
  // Apply may have added this buff meanwhile; the first registration stays.
  if (FindStatusBuff(buff)) return;
  statusBuffs.emplace_back(buff, std::move(logic));
}

void BuffController::AddEventBuff(EventBuff* buff) {
  if (!buff) return;
  BuffEvent* event = FindEvent(buff->eventName);
  if (!event) {
    engine::LogError("event is not exist");
    return;
  }
  event->AddBuff(buff);
}

void BuffController::RemoveBuff(Buff* buff) {
  if (!buff) return;
  if (auto* status = dynamic_cast<StatusBuff*>(buff))
    RemoveStatusBuff(status);
  else if (auto* event = dynamic_cast<EventBuff*>(buff))
    RemoveEventBuff(event);
}

// A buff that was never added, or null, matches no entry and does nothing. The entry itself is
// kept, so a later add reuses the same logic object.
void BuffController::RemoveStatusBuff(StatusBuff* buff) {
  for (auto& [asset, registered] : statusBuffs) {
    if (asset != buff) continue;
    std::shared_ptr<IStatusBuff> logic = registered;
    try {
      logic->Reset();
    } catch (const std::exception& e) {
      engine::LogError("status buff " + buff->ToString() + " failed to reset: " + e.what());
    }
    return;
  }
}

void BuffController::RemoveEventBuff(EventBuff* buff) {
  if (!buff) return;
  BuffEvent* event = FindEvent(buff->eventName);
  if (!event) {
    engine::LogError("event is not exist");
    return;
  }
  event->RemoveBuff(buff);
}

void BuffController::AddItemBuff(int32_t itemId) {
  if (GameRes* res = GameRes::Instance()) AddItemBuff(itemId, res->itemBuffs);
}

void BuffController::RemoveItemBuff(int32_t itemId) {
  if (GameRes* res = GameRes::Instance()) RemoveItemBuff(itemId, res->itemBuffs);
}

// Example: "3,,x,7" gives 3 and 7; the empty piece is skipped silently and "x" is logged.
std::vector<int32_t> BuffController::ParseReplaceIds(std::string_view text) {
  std::vector<int32_t> ids;
  size_t start = 0;
  // The bound includes text.size() because a trailing comma puts start exactly there; substr then
  // gives an empty piece, which is skipped.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string_view piece = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (!IsBlank(piece)) {
      int32_t id = 0;
      if (engine::ParseInt(piece, id))
        ids.push_back(id);
      else
        engine::LogError("the ability list \"" + std::string(text) + "\" holds \"" + std::string(piece) +
                         "\", which is no ability id");
    }
    // The last piece must end the loop here: npos + 1 wraps round to 0 and would start the text
    // over.
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return ids;
}

ENGINE_DEFINE_CLASS(BuffController, "BuffController") {}

}  // namespace game
