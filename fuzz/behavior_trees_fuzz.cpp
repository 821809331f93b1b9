// Behaviour trees: the asset, then a tree component making its own tasks
// from it (on an inactive object, so nothing runs).
#include "engine/behavior_tree.h"
#include "engine/content.h"
#include "fuzz/harness.h"

FUZZ_TARGET(behavior_trees) {
  auto e = fuzz::MakeEngine();
  constexpr std::string_view kAddress = "Assets/BehaviorTrees/Fuzz.asset";
  fuzz::MountWithBase(*e, kAddress, fuzz::Text(data, size));
  try {
    auto* asset = e->content().Load<engine::BehaviorTreeAsset>(kAddress);
    engine::GameObject* holder = e->CreateGameObject("Fuzz");
    holder->SetActive(false);
    auto* tree = holder->AddComponent<engine::BehaviorTreeComponent>();
    tree->tree = asset;
    tree->EnsureLoaded();
    tree->GetAllVariables();
    tree->ForEachTask([](engine::Task&) {});
  } catch (const engine::AssetError&) {
  }
  return 0;
}
