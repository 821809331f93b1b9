// Ability offers over the shipped ability table and the level's distribution
// templates (as the level's flow template sets them).
//   BM_GenerateRunAbilities: a run's plan of 10 offers: the working copies
//     of the table and its chapter overrides, the template's score ranges,
//     a lead and two others per group, each group shuffled.
//   BM_ComputeOffer: one level-up offer on a fresh plan: each planned place
//     checked against the picks so far (a third of them stacked out, so the
//     fallback chain runs), then two decoys per card.
//
// Method: run with --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
// and read the medians; compare figures of one machine only.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "core/game_res.h"
#include "core/table_asset.h"
#include "engine/content.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "run/item_manager.h"

namespace {

struct AbilityBench {
  engine::LogCapture log;
  engine::Engine e;
  game::GameRes res;
  std::unique_ptr<game::ExcelSO> table;
  game::ItemManager* manager = nullptr;

  AbilityBench() {
    e.content().Mount(std::filesystem::path(GAME_DATA_DIR) / "base");
    table = e.content().Load<game::ExcelSO>("Assets/Data/ItemPool.asset")->New();
    res.itemBuffs = table->Get<game::ItemBuffData>(0);
    res.itemBuffOverrides = table->Get<game::ItemBuffOverride>(1);
    game::GameRes::SetInstance(&res);
    auto* flow = e.content().Load<engine::GameObject>("Assets/Prefabs/GamePlay/LevelFlow.prefab");
    const game::ItemManager* authored = flow->GetComponentInChildren<game::ItemManager>(true);
    manager = e.CreateGameObject("ItemManager")->AddComponent<game::ItemManager>();
    manager->itemDists = authored->itemDists;
    manager->additionalItemDists = authored->additionalItemDists;
    manager->backupItemScoreRange = authored->backupItemScoreRange;
  }
  ~AbilityBench() { game::GameRes::SetInstance(nullptr); }
};

void BM_GenerateRunAbilities(benchmark::State& state) {
  AbilityBench b;
  for (auto _ : state) {
    b.manager->Generate(10);
    benchmark::DoNotOptimize(b.manager->itemGenerations.data());
  }
  if (b.manager->itemGenerations.size() != 10) state.SkipWithError("no plan");
}

void BM_ComputeOffer(benchmark::State& state) {
  AbilityBench b;
  b.manager->Generate(10);
  const auto plan = b.manager->itemGenerations;
  const auto clones = b.manager->itemInfoClones;
  // Picks of the run so far: every third ability of the table, stacked out.
  std::vector<int32_t> picks;
  game::ItemManager::CounterDict stacks;
  for (size_t i = 0; i < clones.size(); i += 3) {
    picks.push_back(clones[i]->id());
    stacks[clones[i]->id()] = clones[i]->maxStack();
  }
  size_t offered = 0;
  for (auto _ : state) {
    b.manager->itemGenerations = plan;
    b.manager->selectedItems = picks;
    b.manager->itemStackCounterDict = stacks;
    auto items = b.manager->GetGroupItemsForChoice(4);
    auto noise = b.manager->GetNoiseItemGroups(4, 1, items);
    offered += items.size();
    benchmark::DoNotOptimize(noise.data());
  }
  if (offered == 0) state.SkipWithError("no offer");
}

}  // namespace

BENCHMARK(BM_GenerateRunAbilities)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComputeOffer)->Unit(benchmark::kMicrosecond);
