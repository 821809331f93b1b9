#include "core/hotfix_behaviour.h"

namespace game {

namespace {

VarDict& Setup(std::shared_ptr<VarDict>& slot, const std::vector<NamedVariable>& list) {
  // In place before filling: a failed load keeps what came before the bad
  // entry, and the next VD() returns that instead of failing again.
  slot = std::make_shared<VarDict>();
  AddNamedValues(*slot, list);
  return *slot;
}

}  // namespace

VarDict& HotfixBehaviour::VD() { return valueDict ? *valueDict : HotfixBehaviourSetup(); }
VarDict& HotfixBehaviour::HotfixBehaviourSetup() { return Setup(valueDict, serVar); }

VarDict& HotfixSO::VD() { return valueDict ? *valueDict : HotfixBehaviourSetup(); }
VarDict& HotfixSO::HotfixBehaviourSetup() { return Setup(valueDict, serVar); }

ENGINE_DEFINE_CLASS(HotfixBehaviour, "HotfixBehaviour") { c.Field("serVar", &HotfixBehaviour::serVar); }
ENGINE_DEFINE_CLASS(HotfixSO, "HotfixSO") { c.Field("serVar", &HotfixSO::serVar); }
ENGINE_DEFINE_CLASS(HotfixData, "HotfixData") { c.Field("ser", &HotfixData::ser); }

}  // namespace game
