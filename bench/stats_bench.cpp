// Stats and buffs.
//   BM_RecomputeFloatStat / BM_RecomputeIntStat: one stat with 20 modifiers
//     of mixed types and orders (PercentAdd runs, resisted slows, bounds),
//     marked dirty and read again: sort of a sorted list, fold, clamp, round.
//   BM_AddRemoveStatusBuffs: 100 status buff assets added to one controller
//     and removed again (their logic objects exist after the first round, as
//     in a run; each add and remove changes a stat's modifier list).
//   BM_AddRemoveEventBuffs: 100 event buffs added to one entity event and
//     removed again (a remove forgets the handler, so every add makes one).
//
// Method: run with --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
// and read the medians; compare figures of one machine only.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "combat/entity.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "stats/buff_controller.h"

namespace {

using game::MakeStatModifier;
using game::StatModType;
using game::VarValue;

// The list mixes types, values and orders by three cycles of different length: 8 types, 7 values
// from -2.5 to 3.5 and 3 orders. Twenty entries run through the types twice and then take the
// first four again, so PercentAdd, listed twice, comes up six times.
std::vector<game::StatModifierPtr> TwentyModifiers() {
  const StatModType types[] = {StatModType::Add,        StatModType::PercentAdd, StatModType::PercentAdd,
                               StatModType::PercentMult, StatModType::Mult,      StatModType::PercentMax,
                               StatModType::PercentMin, StatModType::PercentAddWithResistance};
  std::vector<game::StatModifierPtr> mods;
  // For i = 13 the value is 6 - 2.5 = 3.5, the type is types[5], PercentMax, and the order is 1.
  for (int i = 0; i < 20; ++i)
    mods.push_back(MakeStatModifier(VarValue(float(i % 7) - 2.5f), types[i % 8], i % 3));
  return mods;
}

// Shared body of the two stat benchmarks, so float and integer stats get the same base, bounds and
// modifiers and their figures can be compared.
template <class Stat>
void Recompute(benchmark::State& state) {
  engine::LogCapture log;
  // The stat keeps plain pointers to its bounds, so they are declared before it and outlive it.
  Stat min(1), max(100000), stat(50);
  stat.MinValue = &min;
  stat.MaxValue = &max;
  stat.resistance = 0.25f;
  for (auto& m : TwentyModifiers()) stat.AddModifier(m);
  // Checked before the timed loop, since a refused modifier would leave a shorter list and a
  // flattering time.
  if (log.Count(engine::LogLevel::Error) > 0) state.SkipWithError("a modifier was refused");
  for (auto _ : state) {
    // Set on every pass, or the later reads would have nothing to recompute.
    stat.isDirty = true;
    benchmark::DoNotOptimize(stat.Value());
  }
}

void BM_RecomputeFloatStat(benchmark::State& state) { Recompute<game::StatFloatVar>(state); }
void BM_RecomputeIntStat(benchmark::State& state) { Recompute<game::StatIntVar>(state); }

// A plain modifier buff: one copy of its modifier per add.
class BenchStatusMod : public engine::Reflectable, public game::IStatusBuff {
  ENGINE_CLASS(BenchStatusMod, engine::Reflectable)
  game::BuffController* owner = nullptr;
  game::StatusBuff* config = nullptr;
  // Kept from Setup to Reset so that the modifier taken off is the very one Apply put on.
  game::StatModifierPtr mod;
  game::BuffController* Owner() const override { return owner; }
  void SetOwner(game::BuffController* o) override { owner = o; }
  game::StatusBuff* Config() const override { return config; }
  void SetConfig(game::StatusBuff* c) override { config = c; }
  game::StatModifierPtr StatMod() const override { return mod; }
  void SetStatMod(game::StatModifierPtr m) override { mod = std::move(m); }
  // Must run before Apply and Reset, which use owner and config without a null check. Each call
  // builds a new modifier from the asset's value and type and replaces the one held.
  game::StatModifierPtr Setup(game::BuffController* o, game::StatusBuff* c) override {
    owner = o;
    config = c;
    mod = MakeStatModifier(c->value.Load(), c->modType);
    return mod;
  }
  void Apply() override { owner->GetStat(config->varName).AddModifier(mod); }
  void Reset() override {
    // Unlike Apply, this looks the stat up with a call that may give null, and then there is
    // nothing to remove.
    if (game::StatVariable* s = owner->FindStat(config->varName)) s->RemoveModifier(mod);
  }
};
ENGINE_DEFINE_CLASS(BenchStatusMod, "BenchStatusMod") {}

class BenchEventBuff : public engine::Reflectable, public game::IEventBuff {
  ENGINE_CLASS(BenchEventBuff, engine::Reflectable)
  game::Entity* owner = nullptr;
  game::EventBuff* config = nullptr;
  game::Entity* Owner() const override { return owner; }
  void SetOwner(game::Entity* o) override { owner = o; }
  game::EventBuff* Config() const override { return config; }
  void SetConfig(game::EventBuff* c) override { config = c; }
  void Setup(game::Entity* o, game::EventBuff* c) override {
    owner = o;
    config = c;
  }
  // Left empty because the benchmark times adding and removing handlers, not the work they do.
  void Callback(const game::DynamicArgs&) override {}
};
ENGINE_DEFINE_CLASS(BenchEventBuff, "BenchEventBuff") {}

class BenchHealth : public game::HotfixBehaviour {
  ENGINE_CLASS(BenchHealth, game::HotfixBehaviour)
  game::StatIntVar maxHp{100};
  game::StatFloatVar normalBulletDmgRatio{1.f};
  game::BuffEvent OnHpChange;
};
// These field names are the strings the benchmarks put in varName and eventName; renaming one here
// means changing it there too.
ENGINE_DEFINE_CLASS(BenchHealth, "BenchHealth") {
  c.Field("maxHp", &BenchHealth::maxHp);
  c.Field("normalBulletDmgRatio", &BenchHealth::normalBulletDmgRatio);
  c.Field("OnHpChange", &BenchHealth::OnHpChange);
}

// Members are destroyed in reverse order: the buff assets go first, then the log capture, then the
// engine with the controller that ctrl points to. Each benchmark pass removes all its buffs, so
// none is still added when the assets are freed.
struct Scene {
  engine::Engine e;
  engine::LogCapture log;
  game::BuffController* ctrl = nullptr;
  std::vector<std::unique_ptr<game::Buff>> buffs;

  Scene() {
    engine::GameObject* go = e.CreateGameObject("Entity");
    go->AddComponent<game::Entity>();
    go->AddComponent<BenchHealth>();
    ctrl = go->AddComponent<game::BuffController>();
    ctrl->Init();
  }
};

void BM_AddRemoveStatusBuffs(benchmark::State& state) {
  Scene s;
  const char* stats[] = {"baseDmg", "maxHp", "normalBulletDmgRatio"};
  for (int i = 0; i < 100; ++i) {
    auto b = std::make_unique<game::StatusBuff>();
    b->SetName("Buff" + std::to_string(i));
    // The three cycles spread the buffs: i = 7 gives maxHp, type Add and value 7. Over 100 buffs
    // baseDmg gets 34 and the other two stats 33 each.
    b->varName = stats[i % 3];
    b->modType = i % 2 ? StatModType::Add : StatModType::PercentAdd;
    b->value = game::TypedVariable(game::EVariableType::Float, std::to_string(i % 10));
    // The logic class is named by text, which has to match the name given to ENGINE_DEFINE_CLASS
    // above.
    b->script.scriptName = "BenchStatusMod";
    s.buffs.push_back(std::move(b));
  }
  for (auto _ : state) {
    for (auto& b : s.buffs) s.ctrl->AddBuff(b.get());
    // Removal goes in the order of adding, oldest first, after all 100 are in. Every pass
    // therefore starts again with none of these buffs added.
    for (auto& b : s.buffs) s.ctrl->RemoveBuff(b.get());
  }
  if (s.log.Count(engine::LogLevel::Error) > 0) state.SkipWithError("a buff failed");
  // One item is an add together with its remove, so the items per second count pairs.
  state.SetItemsProcessed(state.iterations() * 100);
}

void BM_AddRemoveEventBuffs(benchmark::State& state) {
  Scene s;
  for (int i = 0; i < 100; ++i) {
    auto b = std::make_unique<game::EventBuff>();
    b->SetName("Event" + std::to_string(i));
    // All 100 buffs hang on this one event, where the status buffs are shared among three stats.
    b->eventName = "OnHpChange";
    b->script.scriptName = "BenchEventBuff";
    s.buffs.push_back(std::move(b));
  }
  for (auto _ : state) {
    for (auto& b : s.buffs) s.ctrl->AddBuff(b.get());
    for (auto& b : s.buffs) s.ctrl->RemoveBuff(b.get());
  }
  if (s.log.Count(engine::LogLevel::Error) > 0) state.SkipWithError("a buff failed");
  state.SetItemsProcessed(state.iterations() * 100);
}

// With no unit set, times are in nanoseconds per pass: one recompute for the stat benchmarks, but
// 100 adds and 100 removes for the buff ones.
BENCHMARK(BM_RecomputeFloatStat);
BENCHMARK(BM_RecomputeIntStat);
BENCHMARK(BM_AddRemoveStatusBuffs);
BENCHMARK(BM_AddRemoveEventBuffs);

}  // namespace
