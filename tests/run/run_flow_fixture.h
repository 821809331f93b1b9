#pragma once
// A level's run flow built headless: the built-in content mounted and the
// game resources loaded, the level's flow template (level manager, wave
// manager with the run level, enemy spawner), the pools "Enemy" and "Misc",
// chapter 1's row as the run's chapter, and plain enemies that die on
// command: slimes of the enemy table with nothing but their hit points,
// buffs and enemy controller. Saves go to a folder of the test's own.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "combat/health.h"
#include "core/entity_rows.h"
#include "core/file_utility.h"
#include "core/game_res.h"
#include "core/msg_type.h"
#include "core/save_data.h"
#include "core/table_asset.h"
#include "enemies/enemy_controller.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "run/core_game_level.h"
#include "run/enemy_spawner.h"
#include "run/level_manager.h"
#include "run/wave_data.h"
#include "run/wave_manager.h"
#include "tests/combat/run_fixture.h"

namespace run_test {

inline constexpr float kDt = 1.f / 60.f;
inline constexpr const char* kFlowAddress = "Assets/Prefabs/GamePlay/LevelFlow.prefab";
inline constexpr int kSlimeId = 1001;

struct RunFlowFixture : ::testing::Test {
  std::filesystem::path dir = combat_test::TestFolder("run");
  bool configured = game::FileUtility::Configure("0123456789abcdef0123456789ABCDEF", "fedcba9876543210");
  std::unique_ptr<engine::Engine> engine_ = std::make_unique<engine::Engine>(combat_test::InFolder(dir));
  engine::Engine& e = *engine_;
  std::unique_ptr<engine::LogCapture> capture = std::make_unique<engine::LogCapture>();
  engine::LogCapture& log = *capture;

  game::RuntimeData* runData = nullptr;
  game::LevelManager* level = nullptr;
  game::WaveManager* waves = nullptr;
  game::CoreGameLevel* runLevel = nullptr;
  game::EnemySpawner* spawner = nullptr;
  engine::Pool* enemyPool = nullptr;
  engine::Pool* misc = nullptr;
  engine::GameObject* slime = nullptr;  // the enemy template
  std::vector<engine::Subscription> subs;

  RunFlowFixture() {
    game::WaveManager::ResetWaveStatistics();
    e.content().Mount(std::filesystem::path(GAME_DATA_DIR) / "base");
    enemyPool = &e.pools().Create("Enemy");
    misc = &e.pools().Create("Misc");
    runData = e.CreateGameObject("RuntimeData")->AddComponent<game::RuntimeData>();
    runData->currChapterData = ChapterRow(1);
    LoadGameRes();
    e.Instantiate(*e.content().Load<engine::GameObject>("Assets/Prefabs/GamePlay/CameraRig.prefab"));
    engine::GameObject* flow = e.Instantiate(*e.content().Load<engine::GameObject>(kFlowAddress));
    level = flow->GetComponentInChildren<game::LevelManager>();
    waves = flow->GetComponentInChildren<game::WaveManager>();
    runLevel = flow->GetComponentInChildren<game::CoreGameLevel>();
    spawner = flow->GetComponentInChildren<game::EnemySpawner>();

    slime = e.CreateTemplate("Slime");
    slime->SetTag("Enemy");
    slime->AddComponent<game::Health>()->maxHp.BaseValue(30);
    slime->AddComponent<game::EnemyController>()->entityId = kSlimeId;
  }
  ~RunFlowFixture() override {
    if (HasFailure())
      for (const engine::LogLine& line : log.lines())
        if (line.level != engine::LogLevel::Debug) std::cerr << "  log: " << line.text << "\n";
    subs.clear();
    game::GameRes::SetInstance(nullptr);
    game::SaveData::ClearStores();
    capture.reset();
    engine_.reset();
    game::FileUtility::ClearConfiguration();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  static std::shared_ptr<game::ChapterData> ChapterRow(int id) {
    auto* table = engine::Engine::Get().content().Load<game::ExcelSO>("Assets/Data/ChapterPool.asset");
    std::shared_ptr<game::ExcelSO> copy(table->New());
    for (auto& row : copy->Get<game::ChapterData>(0))
      if (row->id() == id) return row;
    return nullptr;
  }

  void LoadGameRes() {
    struct Host : engine::Component {};
    Host* host = e.CreateGameObject("GameResHost")->AddComponent<Host>();
    host->StartCoroutine(game::GameRes::Init("Assets/Data/GameRes.asset"));
    for (int i = 0; i < 20 && !(game::GameRes::Instance() && !game::GameRes::Instance()->Enemies.empty()); ++i)
      e.Step(kDt);
    ASSERT_NE(game::GameRes::Instance(), nullptr);
  }

  // A wave of `count` slimes placed on inner cells of the top rows, all due
  // at once.
  std::shared_ptr<game::WaveData> Wave(int id, game::EEnemyWaveType type, int count) {
    auto wave = std::make_shared<game::WaveData>();
    wave->id = id;
    wave->type = type;
    for (int i = 0; i < count; ++i) {
      game::EnemySingle single;
      single.prefab = slime;
      single.coord = {3 + i % 7, 4 + i / 7};
      wave->enemies.push_back(single);
    }
    return wave;
  }
  std::unique_ptr<game::WavePool> Pool(std::vector<std::shared_ptr<game::WaveData>> list) {
    auto pool = std::make_unique<game::WavePool>();
    pool->enemyWaves = std::move(list);
    return pool;
  }

  float Clock() const { return level->sequence.ElapsedTime(); }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) e.Step(kDt);
  }
  // Steps until pred holds, at most `limit` frames; false if it never did.
  bool StepUntil(const std::function<bool()>& pred, int limit = 3000) {
    for (int i = 0; i < limit; ++i) {
      if (pred()) return true;
      e.Step(kDt);
    }
    return pred();
  }
  // Timeline times at which an event without arguments arrived.
  std::vector<float>& Times(std::string_view name) {
    auto times = std::make_shared<std::vector<float>>();
    holders.push_back(times);
    subs.push_back(e.events().Subscribe<>(name, [this, times] { times->push_back(Clock()); }));
    return *times;
  }
  std::vector<std::shared_ptr<std::vector<float>>> holders;

  // Kills every living enemy of the wave.
  void KillAll() {
    std::vector<game::Health*> alive;
    for (auto& h : spawner->CurrWaveAliveList())
      if (h && !h->IsDead()) alive.push_back(h.get());
    for (game::Health* h : alive) h->Die(nullptr, nullptr);
  }
  bool WaveRunning(int wave) const { return waves->WaveCounter == wave && spawner->GetAliveEnemyNum(true) > 0; }

  std::vector<engine::AnalyticsRecord> BattleMaps() const {
    std::vector<engine::AnalyticsRecord> found;
    for (const engine::AnalyticsRecord& r : engine_->firstAnalytics().records())
      if (r.call == "track" && r.name == "game_battlemap") found.push_back(r);
    return found;
  }
  std::vector<std::string> Errors() const { return log.Texts(engine::LogLevel::Error); }
};

}  // namespace run_test
