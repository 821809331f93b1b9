#include "core/prd.h"

#include "core/game_res.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/number_text.h"

namespace game {

namespace {

struct ProbabilityState {
  std::map<std::string, float> objProb;
};

// Builds the key and writes it to the debug log.
std::string LoggedKey(ProbReason reason, const engine::Ref<engine::GameObject>& owner, std::string_view caller) {
  std::string key = Probability::Key(reason, owner, caller);
  engine::LogDebug(key);
  return key;
}

}  // namespace

std::string ProbReasonName(ProbReason reason) {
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
  return engine::FormatInt(static_cast<int>(reason));
}

std::map<std::string, float>& Probability::objProb() { return engine::Engine::Get().Service<ProbabilityState>().objProb; }

std::string Probability::Key(ProbReason reason, const engine::Ref<engine::GameObject>& owner, std::string_view caller) {
  engine::GameObject* go = owner.get();
  std::string key = go ? go->name() : std::string("null");
  key += '_';
  key += ProbReasonName(reason);
  key += '_';
  key += caller;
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
  std::string key = LoggedKey(reason, owner, caller);
  auto& accumulators = objProb();
  auto [it, isNew] = accumulators.try_emplace(std::move(key), static_cast<float>(MaxProbability));
  float acc = it->second;
  int r = engine::Engine::Get().random().Range(0, MaxProbability);
  if (acc >= static_cast<float>(r)) {
    it->second = step;
    return true;
  }
  it->second = acc + step;
  return false;
}

bool Probability::CheckProb(int prob, ProbReason reason, const engine::Ref<engine::GameObject>& owner,
                            const engine::Reflectable* caller) {
  return CheckProb(prob, reason, owner, CallerText(caller));
}

bool Probability::CheckStatic(int prob, ProbReason reason, const engine::Ref<engine::GameObject>& owner,
                              std::string_view caller) {
  std::string key = LoggedKey(reason, owner, caller);
  auto& accumulators = objProb();
  auto [it, isNew] = accumulators.try_emplace(std::move(key), static_cast<float>(MaxProbability));
  if (!isNew) it->second += static_cast<float>(prob);
  if (it->second >= static_cast<float>(MaxProbability)) {
    it->second -= static_cast<float>(MaxProbability);
    return true;
  }
  return false;
}

bool Probability::CheckStatic(int prob, ProbReason reason, const engine::Ref<engine::GameObject>& owner,
                              const engine::Reflectable* caller) {
  return CheckStatic(prob, reason, owner, CallerText(caller));
}

}  // namespace game
