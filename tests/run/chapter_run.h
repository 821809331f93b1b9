#pragma once
// Chapter 1 run headless, from the level's start-up routine to the end of
// its last wave, with enemies that die on command. The level is what the
// level scene holds (camera rig, level flow, game manager) plus a HUD with
// its steering area, the pools "Enemy", "Misc" and "FloatUI", and a coin
// template; the run data names the chapter-1 row and the Knight. Each
// placement and group of the chapter's wave pool (and each enemy of a
// placed enemy group) spawns a slime of the enemy table (hit points, buffs
// and the enemy controller, nothing else) in place of the wave's own enemy,
// which dies `lifetime` seconds after it is activated. The waves' pick-up
// spawners stay as they are. These runs are about the waves: the story
// holder that the chapter's first wave places (its dialog waits for taps)
// is left out, in either mode, and ability offers are answered at once.
//
// Shared by the chapter test and the chapter benchmark; it needs no test
// framework.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "combat/coin.h"
#include "combat/health.h"
#include "combat/move_input.h"
#include "core/entity_rows.h"
#include "core/file_utility.h"
#include "core/game_res.h"
#include "core/msg_type.h"
#include "core/save_data.h"
#include "ui/ui_ability_selector.h"
#include "core/table_asset.h"
#include "enemies/enemy_controller.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "run/core_game_level.h"
#include "run/enemy_group.h"
#include "run/enemy_spawner.h"
#include "run/game_manager.h"
#include "run/pickup_spawner.h"
#include "run/level_manager.h"
#include "run/wave_data.h"
#include "run/wave_manager.h"
#include "stage/auto_move_towards.h"
#include "ui/ui_manager.h"

namespace run_test {

class ChapterRun {
 public:
  static constexpr float kFrame = 1.f / 60.f;
  static constexpr const char* kWavePool = "Assets/Data/Waves/Chapter1WavePool.asset";

  std::filesystem::path dir;
  std::unique_ptr<engine::Engine> engine_;
  engine::Engine& e;
  float lifetime;  // seconds an enemy lives once active

  engine::GameObject* slime = nullptr;
  game::GameManager* gm = nullptr;
  game::LevelManager* level = nullptr;
  game::WaveManager* waves = nullptr;
  game::CoreGameLevel* runLevel = nullptr;
  game::EnemySpawner* spawner = nullptr;

  // What the run did.
  int wavesSpawned = 0;
  int levelFinished = 0;
  int levelUpCues = 0;
  int enemiesKilled = 0;
  int coinsDropped = 0;    // summed over the waves, read at each wave's clear
  int coinsCollected = 0;
  int framesRun = 0;

  // With ownEnemies the waves spawn the enemies they name and the enemies
  // drop the level's own coins.
  ChapterRun(std::filesystem::path dataFolder, float enemyLifetime, bool ownEnemies = false)
      : dir(std::move(dataFolder)), engine_(MakeEngine(dir)), e(*engine_), lifetime(enemyLifetime) {
    e.time().fixedDeltaTime = kFrame;
    e.content().Mount(std::filesystem::path(GAME_DATA_DIR) / "base");
    e.pools().Create("Enemy");
    engine::Pool& misc = e.pools().Create("Misc");
    e.pools().Create("FloatUI");
    slime = SlimeTemplate();
    LeaveOutTheStory();
    if (!ownEnemies) {
      misc.AddPrefab(*CoinTemplate());
      GiveTheWavesEnemies();
    }
    BuildHud();
    Level();
    auto* runData = e.CreateGameObject("RuntimeData")->AddComponent<game::RuntimeData>();
    runData->playerRef = "Assets/Prefabs/Characters/Brackwold/Player.prefab";
    runData->characterData = KnightRow();
    runData->currChapterData = ChapterRow(1);
    Listen();
    activeSince_.reserve(256);
    due_.reserve(256);
  }
  ~ChapterRun() {
    subs_.clear();
    game::GameRes::SetInstance(nullptr);
    game::SaveData::ClearStores();
    engine_.reset();
  }

  bool Finished() const { return levelFinished > 0; }

  // One frame: enemies whose time is up die first, and an ability offer is
  // answered at once by its first card.
  void Step() {
    KillDue();
    if (game::UIAbilitySelector* offer = game::UIAbilitySelector::Instance(); offer && offer->IsOpen())
      if (!offer->items.empty() && offer->items[0]) offer->items[0]->OnSelect();
    e.Step(kFrame);
    ++framesRun;
  }
  // Until the level finishes, at most maxFrames frames; whether it did.
  bool RunToEnd(int maxFrames) {
    while (!Finished() && framesRun < maxFrames) Step();
    return Finished();
  }

 private:
  std::vector<engine::Subscription> subs_;
  std::shared_ptr<game::ExcelSO> chapters_, characters_;
  // When each enemy became active, and the enemies due this frame: kept
  // lists, so that the run's own bookkeeping allocates nothing per frame.
  std::vector<std::pair<const game::Health*, float>> activeSince_;
  std::vector<game::Health*> due_;

  static std::unique_ptr<engine::Engine> MakeEngine(const std::filesystem::path& folder) {
    engine::EngineOptions options;
    options.persistentDataPath = folder;
    return std::make_unique<engine::Engine>(std::move(options));
  }

  engine::GameObject* SlimeTemplate() {
    engine::GameObject* t = e.CreateTemplate("Slime");
    t->SetTag("Enemy");
    t->AddComponent<game::Health>()->maxHp.BaseValue(30);
    t->AddComponent<game::EnemyController>()->entityId = 1001;
    return t;
  }

  engine::GameObject* CoinTemplate() {
    engine::GameObject* t = e.CreateTemplate("CollectibleCoin");
    auto* mover = t->AddComponent<game::AutoMoveTowards>();
    mover->speed = 40;
    mover->arriveDistance = 0.5f;
    mover->speedCurve = engine::AnimationCurve::Constant(0, 1, 1);
    auto* coin = t->AddComponent<game::CollectibleCoin>();
    coin->dropTime = 0.2f;
    coin->autoMoveTowards = mover;
    return t;
  }

  void LeaveOutTheStory() {
    auto* pool = e.content().Load<game::WavePool>(kWavePool);
    for (const std::shared_ptr<game::WaveData>& wave : pool->enemyWaves)
      std::erase_if(wave->enemies, [](const game::EnemySingle& single) {
        return single.prefab && single.prefab->name() == "Chapter1Story";
      });
  }

  // A placement of an enemy group keeps its group, whose enemies become
  // slimes.
  void GiveTheWavesEnemies() {
    auto* pool = e.content().Load<game::WavePool>(kWavePool);
    for (const std::shared_ptr<game::WaveData>& wave : pool->enemyWaves) {
      for (game::EnemySingle& single : wave->enemies) {
        if (single.prefab && single.prefab->GetComponent<game::PickupSpawner>()) continue;
        if (auto* group = single.prefab ? single.prefab->GetComponent<game::EnemyGroup>() : nullptr)
          for (game::EnemySingle& member : group->enemySingles) member.prefab = slime;
        else
          single.prefab = slime;
      }
      for (game::GroupWave& group : wave->groups) group.prefab = slime;
    }
  }

  void BuildHud() {
    engine::GameObject* ui = e.CreateGameObject("MainUI");
    ui->AddComponent<engine::Canvas>();
    auto* hud = ui->AddComponent<game::UIManager>();
    engine::GameObject* area = e.CreateGameObject("MoveInput", &ui->transform());
    auto* rt = area->AddComponent<engine::RectTransform>();
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    area->AddComponent<engine::Image>()->color = {1, 1, 1, 0.01f};
    hud->moveInput = area->AddComponent<game::MoveInput>();
    hud->moveInput->useBuiltinSound = false;
    engine::GameObject* flash = e.CreateGameObject("HurtFlash", &ui->transform());
    hud->hurtFlash = flash->AddComponent<engine::CanvasGroup>();
    hud->hurtFlash->alpha = 0;
  }

  // The level scene's objects, in the scene's order.
  void Level() {
    e.Instantiate(*e.content().Load<engine::GameObject>("Assets/Prefabs/GamePlay/CameraRig.prefab"));
    engine::GameObject* flow = e.Instantiate(*e.content().Load<engine::GameObject>("Assets/Prefabs/GamePlay/LevelFlow.prefab"));
    level = flow->GetComponentInChildren<game::LevelManager>();
    waves = flow->GetComponentInChildren<game::WaveManager>();
    runLevel = flow->GetComponentInChildren<game::CoreGameLevel>();
    spawner = flow->GetComponentInChildren<game::EnemySpawner>();
    gm = e.Instantiate(*e.content().Load<engine::GameObject>("Assets/Prefabs/GamePlay/GameManager.prefab"))
             ->GetComponent<game::GameManager>();
  }

  std::shared_ptr<game::ChapterData> ChapterRow(int id) {
    chapters_ = e.content().Load<game::ExcelSO>("Assets/Data/ChapterPool.asset")->New();
    for (auto& row : chapters_->Get<game::ChapterData>(0))
      if (row->id() == id) return row;
    return nullptr;
  }

  std::shared_ptr<game::CharacterData> KnightRow() {
    characters_ = e.content().Load<game::ExcelSO>("Assets/Data/CharacterPool.asset")->New();
    return std::make_shared<game::CharacterData>(*characters_->Get<game::CharacterData>(0).at(0));
  }

  void Listen() {
    engine::EventBus& bus = e.events();
    subs_.push_back(bus.Subscribe<const game::WaveData*>(game::MsgType::EnemyWaveSpawn_Data,
                                                         [this](const game::WaveData*) { ++wavesSpawned; }));
    subs_.push_back(bus.Subscribe<>(game::MsgType::LevelFinished, [this] { ++levelFinished; }));
    subs_.push_back(bus.Subscribe<>(game::MsgType::OnPlayerLevelUpAfterWaveClear, [this] { ++levelUpCues; }));
    subs_.push_back(bus.Subscribe<>(game::MsgType::EnemyWaveClear, [this] {
      coinsDropped += runLevel->waveCurrCoinDropNum;
      coinsCollected += runLevel->waveCurrCoinNum;
    }));
  }

  void KillDue() {
    const float now = e.time().timeF();
    due_.clear();
    for (const engine::Ref<game::Health>& h : spawner->CurrWaveActiveList()) {
      game::Health* health = h.get();
      if (!health || health->IsDead() || !health->gameObject().activeInHierarchy()) continue;
      auto it = std::find_if(activeSince_.begin(), activeSince_.end(), [health](auto& p) { return p.first == health; });
      if (it == activeSince_.end())
        activeSince_.emplace_back(health, now);
      else if (now - it->second >= lifetime)
        due_.push_back(health);
    }
    for (game::Health* health : due_) {
      std::erase_if(activeSince_, [health](auto& p) { return p.first == health; });
      health->Die(nullptr, nullptr);
      ++enemiesKilled;
    }
  }
};

}  // namespace run_test
