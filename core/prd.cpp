/*
 * Decides chance-based events from one running float per text key instead of independent rolls.
 * Both kinds of check fetch their slot through Accumulator, which makes it at 1000 when new, and
 * write the next value back through the returned reference. CheckProb compares the slot with a
 * random draw, while CheckStatic only adds and subtracts. The slots sit in a service of the
 * current engine, beside a one-entry cache of the last lookup.
 */
#include "core/prd.h"

#include "core/game_res.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/number_text.h"

namespace game {

namespace {

struct ProbabilityState {
  std::map<std::string, float> objProb;
  // The accumulator of the last key checked, by the parts of its key (a
  // storm of hits checks the player's crit key again and again). Forgotten
  // whenever the map is handed out, as its holder may change it.
  struct Last {
    bool known = false;
    ProbReason reason = ProbReason::None;
    std::string owner;  // the owner's text in the key
    std::string caller;
    std::map<std::string, float>::iterator it;
  } last;
};

ProbabilityState& State() { return engine::Engine::Get().Service<ProbabilityState>(); }

const char* ReasonText(ProbReason reason) {
  switch (reason) {
    case ProbReason::None: return "None";
    case ProbReason::Crit: return "Crit";
    case ProbReason::BulletEffect: return "BulletEffect";
    case ProbReason::EnemyEffect: return "EnemyEffect";
    case ProbReason::BulletSpawn: return "BulletSpawn";
    case ProbReason::EffectResist: return "EffectResist";
    case ProbReason::EnemyDeathSpawn: return "EnemyDeathSpawn";
    case ProbReason::EnemyShoot: return "EnemyShoot";
  }
  // Reached for a value outside the enum; callers then write the number, so a value of 12 appears
  // as "12".
  return nullptr;
}

// Writes the key into out, reusing its storage (a check runs on every hit).
void BuildKey(std::string& out, ProbReason reason, const engine::Ref<engine::GameObject>& owner,
              std::string_view caller) {
  engine::GameObject* go = owner.get();
  out.clear();
  if (go) {
    out += go->name();
  } else {
    out += "null";
  }
  out += '_';
  if (const char* text = ReasonText(reason)) {
    out += text;
  } else {
    out += engine::FormatInt(static_cast<int>(reason));
  }
  out += '_';
  out += caller;
}

// The accumulator of a key (built and written to the debug log), made at
// 1000 when new; isNew tells whether it was.
// A logic object's text without a copy.
std::string_view CallerView(const engine::Reflectable* caller) {
  if (!caller) return {};
  const engine::ClassInfo* info = caller->GetClassInfo();
  return info ? std::string_view(info->name()) : std::string_view("object");
}

float& Accumulator(ProbReason reason, const engine::Ref<engine::GameObject>& owner, std::string_view caller,
                   bool& isNew) {
  ProbabilityState& state = State();
  ProbabilityState::Last& last = state.last;
  engine::GameObject* go = owner.get();
  const std::string_view ownerText = go ? std::string_view(go->name()) : std::string_view("null");
  // Comparing the parts avoids joining the key and searching the map. A hit means the entry
  // exists, hence isNew is false. The stored iterator stays valid while other keys are inserted,
  // as std::map guarantees.
  if (last.known && last.reason == reason && last.owner == ownerText && last.caller == caller) {
    engine::LogDebug(last.it->first);
    isNew = false;
    return last.it->second;
  }
  static thread_local std::string key;
  BuildKey(key, reason, owner, caller);
  engine::LogDebug(key);
  auto& accumulators = state.objProb;
  auto it = accumulators.find(key);
  // Taken before the emplace, which makes the iterator point at the new entry and would hide that
  // the key was absent.
  isNew = it == accumulators.end();
  if (isNew) it = accumulators.emplace(key, static_cast<float>(Probability::MaxProbability)).first;
  last.known = true;
  last.reason = reason;
  // Copied because ownerText only views the object's name, or a literal, and the object may be
  // gone by the next check.
  last.owner.assign(ownerText);
  last.caller.assign(caller);
  last.it = it;
  return it->second;
}

}  // namespace

std::string ProbReasonName(ProbReason reason) {
  if (const char* text = ReasonText(reason)) return text;
  return engine::FormatInt(static_cast<int>(reason));
}

std::map<std::string, float>& Probability::objProb() {
  ProbabilityState& state = State();
  // A holder that erases entries must fetch the map anew after any check made in between, since
  // that check fills the cache again.
  state.last.known = false;
  return state.objProb;
}

std::string Probability::Key(ProbReason reason, const engine::Ref<engine::GameObject>& owner, std::string_view caller) {
  std::string key;
  BuildKey(key, reason, owner, caller);
  return key;
}

std::string Probability::CallerText(const engine::Reflectable* caller) {
  if (!caller) return {};
  const engine::ClassInfo* info = caller->GetClassInfo();
  return info ? info->name() : std::string("object");
}

bool Probability::CheckProb(int prob, ProbReason reason, const engine::Ref<engine::GameObject>& owner,
                            std::string_view caller) {
  const GameRes* res = GameRes::Instance();
  if (!res) {
    engine::LogError("chance check while no game resources are loaded: prob " + engine::FormatInt(prob) + ", " +
                     ProbReasonName(reason));
    return false;
  }
  auto entry = res->prd.find(prob);
  if (entry == res->prd.end()) {
    engine::LogError("Wrong Prob DO NOT exist: " + engine::FormatInt(prob));
    return false;
  }
  float step = entry->second;
  bool isNew = false;
  float& slot = Accumulator(reason, owner, caller, isNew);
  float acc = slot;
  int r = engine::Engine::Get().random().Range(0, MaxProbability);
  // With a step of 50, a success leaves 50, and failures raise it to 100, 150 and so on. The 20th
  // check after a success compares 1000 and cannot fail, as r is at most 1000.
  if (acc >= static_cast<float>(r)) {
    slot = step;
    return true;
  }
  slot = acc + step;
  return false;
}

bool Probability::CheckProb(int prob, ProbReason reason, const engine::Ref<engine::GameObject>& owner,
                            const engine::Reflectable* caller) {
  return CheckProb(prob, reason, owner, CallerView(caller));
}

bool Probability::CheckStatic(int prob, ProbReason reason, const engine::Ref<engine::GameObject>& owner,
                              std::string_view caller) {
  bool isNew = false;
  float& slot = Accumulator(reason, owner, caller, isNew);
  // A new slot already holds 1000, so adding prob would leave a remainder after the first success.
  // With prob 300 the slot goes from 1000 to 0 (success), then 300, 600, 900 and 1200, which
  // succeeds and leaves 200.
  if (!isNew) slot += static_cast<float>(prob);
  if (slot >= static_cast<float>(MaxProbability)) {
    // Subtracting rather than zeroing carries the excess over, which keeps the long-run rate at
    // prob per 1000 for a prob from 0 to 1000.
    slot -= static_cast<float>(MaxProbability);
    return true;
  }
  return false;
}

bool Probability::CheckStatic(int prob, ProbReason reason, const engine::Ref<engine::GameObject>& owner,
                              const engine::Reflectable* caller) {
  return CheckStatic(prob, reason, owner, CallerView(caller));
}

}  // namespace game
