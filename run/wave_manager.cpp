/*
 * Drives a run from one wave to the next on the level's timeline. Init copies the chapter's pool,
 * fixes the order and schedules the first CheckEnemyWave; with the field still empty, that counts
 * as a clear, so the first wave starts the way later ones do. A clear leads, directly or through
 * the level-up coroutine, to OnWaveFinished, which schedules the next wave or ends the level.
 * WaveCounter is the number of waves started, and so the queue index of the next one.
 * clearHandled_ stays set from a clear until the next spawn.
 */
#include "run/wave_manager.h"

#include <algorithm>
#include <string>

#include "combat/health.h"
#include "combat/player_attack.h"
#include "core/entity_rows.h"
#include "core/game_res.h"
#include "core/log_service.h"
#include "core/lookup_rows.h"
#include "core/msg_type.h"
#include "core/my_utils.h"
#include "core/save_data.h"
#include "enemies/bullet_tempo_manager.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/math.h"
#include "run/chapter_config.h"
#include "run/core_game_level.h"
#include "run/enemy_spawner.h"
#include "run/game_manager.h"
#include "run/level_manager.h"
#include "ui/ui_manager.h"
#include "ui/ui_manager_world_space.h"

namespace game {

ENGINE_DEFINE_CLASS(WaveManager, "WaveManager") {
  c.Field("wavePerBoss", &WaveManager::wavePerBoss);
  c.Field("totalWaves", &WaveManager::totalWaves);
  c.Field("intervalBetweenWaves", &WaveManager::intervalBetweenWaves);
}

namespace {

constexpr float kLevelUpCueInterval = 1.3f;
constexpr float kBossPrependInterval = 2.2f;
constexpr float kBossWarningDelay = 0.7f;

PlayerController* CurPlayer() {
  GameManager* gm = GameManager::Instance();
  return gm ? gm->Player.get() : nullptr;
}

// Without a player the answer is no, so the end of the level is not held back. The Health
// component decides when there is one, the controller otherwise.
bool PlayerIsDead() {
  PlayerController* player = CurPlayer();
  if (!player) return false;
  Health* health = player->GetHealth();
  return health ? health->IsDead() : player->IsDead();
}

void StopSlowMotion() {
  if (GameManager* gm = GameManager::Instance()) gm->StopSlowDownCoroutine();
}

}  // namespace

// A pool or an order that is already set is kept, so a second call neither copies the data again
// nor draws a new order.
void WaveManager::Init(const WavePool* wavePoolData) {
  if (!enabled()) return;
  if (!wavePool) {
    if (!wavePoolData) {
      engine::LogError("WaveManager: the chapter has no wave pool; no waves are started");
      return;
    }
    // The waves are copied because drawing counts maxSpawnCount down, which would otherwise change
    // the chapter's configuration. Null entries are dropped here, and GenerateWaveOrder relies on
    // that when it reads each wave without a check.
    wavePool = std::make_unique<WavePool>();
    wavePool->isPcg = wavePoolData->isPcg;
    for (const std::shared_ptr<WaveData>& wave : wavePoolData->enemyWaves)
      if (wave) wavePool->enemyWaves.push_back(std::make_shared<WaveData>(*wave));
  }
  if (!hasQueue) GenerateWaveOrder();
  waveStartTimestamp = MyUtils::GetTimestamp();
  LogBattleMap(0);
  // The callback can come after the manager is gone, so it tests the reference before it touches
  // this. The other timeline callbacks that use the manager do the same.
  if (GameSequence* timeline = LevelManager::Sequence())
    timeline->Insert(0.1f, [this, life = engine::Ref<WaveManager>(this)] {
      if (life) CheckEnemyWave();
    });
  else
    engine::LogError("WaveManager: the level has no level manager; no waves are started");
}

void WaveManager::GenerateWaveOrder() {
  queuedWaveDatas.clear();
  hasQueue = true;
  if (!wavePool) return;
  const std::vector<std::shared_ptr<WaveData>>& pool = wavePool->enemyWaves;
  if (wavePool->isPcg) {
    for (int32_t i = 1; i <= totalWaves; ++i) {
      std::vector<std::shared_ptr<WaveData>> candidates;
      for (const std::shared_ptr<WaveData>& wave : pool) {
        const Vector2Int r = wave->waveRange;
        // A range of (3, 5) admits waves 3, 4 and 5, and (0, 0) admits every wave. Both numbers
        // must be 0 or less for that: (0, 4) admits only waves 1 to 4, and (3, 0) none.
        if ((r.x <= 0 && r.y <= 0) || (r.x <= i && i <= r.y)) candidates.push_back(wave);
      }
      if (candidates.empty()) {
        engine::LogError("WaveManager: no wave of the pool may be drawn for wave " + std::to_string(i) +
                         "; the run has " + std::to_string(queuedWaveDatas.size()) + " waves");
        // Stopping keeps the queue free of gaps, since its index must stay the wave number minus
        // one. The run is then shorter than totalWaves.
        break;
      }
      // Relies on Range leaving out its upper bound, as the result indexes the candidates
      // directly. The list is not empty at this point.
      const int index = engine().random().Range(0, static_cast<int>(candidates.size()));
      const std::shared_ptr<WaveData>& drawn = candidates[static_cast<size_t>(index)];
      drawn->maxSpawnCount -= 1;
      queuedWaveDatas.push_back(drawn);
    }
  } else {
    // The pool's own order is used, cut to totalWaves: 12 waves with totalWaves 10 give 10, and 6
    // waves give 6. A negative total is raised to 0 before the cast, which would otherwise turn it
    // into a huge unsigned count.
    const size_t count = std::min(pool.size(), static_cast<size_t>(std::max(totalWaves, 0)));
    queuedWaveDatas.assign(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(count));
  }
  if (queuedWaveDatas.empty()) engine::LogError("WaveManager: the run has no waves");
}

// Can be called repeatedly during a wave: the enemy count goes out on each call, the clear is
// handled once. A missing spawner counts as an empty, cleared field.
void WaveManager::CheckEnemyWave() {
  if (!enabled()) return;
  EnemySpawner* spawner = EnemySpawner::Instance();
  engine::EventBus& bus = engine().events();
  bus.Broadcast(MsgType::Wave_EnemyCount, spawner ? static_cast<int>(spawner->CurrWaveAliveList().size()) : 0);
  if (spawner && !spawner->IsWaveClear()) return;
  // A clear already handled: its level-ups or the next wave's start are on
  // their way.
  if (clearHandled_) return;
  // Set before the broadcasts, so a listener that calls back into this method returns at the
  // guard. StartNextWave resets it.
  clearHandled_ = true;

  StopSlowMotion();
  bus.Broadcast(MsgType::EnemyWaveAllDead);
  bus.Broadcast(MsgType::EnemyWaveAllDead_Data, static_cast<int>(WaveCounter), static_cast<const WaveData*>(lastWaveData.get()));
  LogBattleMap(3);
  if (BulletTempoManager* tempo = BulletTempoManager::Instance()) tempo->StopWave();

  CoreGameLevel* level = CoreGameLevel::Instance();
  if (level && level->useLevelUp) {
    // No last wave means this is the opening clear, before anything was spawned. With Talent4
    // above 0, the previous level is set to 0 so that the levels the player already has are cued
    // as level-ups: a player at level 2 gets two cues before the first wave.
    if (!lastWaveData) {
      if (SaveData::UserInfo().GetInt_ReadOnly("Talent4") <= 0) {
        OnWaveFinished();
      } else {
        prevPlayerLevel = 0;
        StartCoroutine(CheckLevelUpCoroutine(0.5f));
      }
    } else {
      StartCoroutine(CheckLevelUpCoroutine(0));
    }
  } else {
    OnWaveFinished();
  }
}

engine::Routine WaveManager::CheckLevelUpCoroutine(float delay) {
  if (delay > engine::mathf::Epsilon) co_await engine::WaitSeconds{delay};
  // lastWaveData is still the wave just cleared; OnWaveFinished replaces it only after this
  // coroutine has queued its cues.
  if (lastWaveData && lastWaveData->type == EEnemyWaveType::Boss) co_await engine::WaitSeconds{1};
  {
    // Both waits look their objects up again on each test, so a level or player that disappears
    // ends the wait instead of blocking it forever.
    engine::WaitUntil coins{[] {
      CoreGameLevel* level = CoreGameLevel::Instance();
      return !level || level->IsCoinClear();
    }};
    co_await coins;
  }
  {
    engine::WaitUntil shooting{[] {
      PlayerController* player = CurPlayer();
      PlayerAttack* attack = player ? player->playerAttack.get() : nullptr;
      return !attack || !attack->IsCounterShooting();
    }};
    co_await shooting;
  }
  CoreGameLevel* level = CoreGameLevel::Instance();
  // Read after the waits, so levels gained during them count. From level 3 to 5, n is 2: the cues
  // go in at 0 and 1.3 s and OnWaveFinished at 2.6 s. With no gain, or a lower level, n is 0 and
  // OnWaveFinished goes in at 0.
  const int32_t n = std::max(0, (level ? level->PlayerLevel() : prevPlayerLevel) - prevPlayerLevel);
  GameSequence* timeline = LevelManager::Sequence();
  if (!timeline) co_return;
  engine::Ref<WaveManager> life(this);
  for (int32_t k = 0; k < n; ++k) {
    timeline->Insert(static_cast<float>(k) * kLevelUpCueInterval,
                     [] { engine::Engine::Get().events().Broadcast(MsgType::OnPlayerLevelUpAfterWaveClear); });
    // Advanced as the cues are queued, so the next clear counts only levels gained from here on.
    prevPlayerLevel += 1;
  }
  timeline->Insert(static_cast<float>(n) * kLevelUpCueInterval, [this, life] {
    if (life) OnWaveFinished();
  });
}

void WaveManager::OnWaveFinished() {
  StopSlowMotion();
  // From here lastWaveData is the coming wave, not the cleared one: with WaveCounter 3 it is queue
  // entry 3, the fourth wave. EnemyWaveClear_Data therefore carries the next wave, or null at the
  // end of the run, whereas EnemyWaveAllDead_Data carried the cleared one.
  lastWaveData = static_cast<size_t>(std::max(WaveCounter, 0)) < queuedWaveDatas.size()
                     ? queuedWaveDatas[static_cast<size_t>(WaveCounter)]
                     : nullptr;
  engine::EventBus& bus = engine().events();
  bus.Broadcast(MsgType::EnemyWaveClear);
  bus.Broadcast(MsgType::EnemyWaveClear_Int, static_cast<int>(WaveCounter));
  bus.Broadcast(MsgType::EnemyWaveClear_Data, static_cast<int>(WaveCounter), static_cast<const WaveData*>(lastWaveData.get()));
  if (lastWaveData) {
    curSpawnNode = StartNextWave(lastWaveData);
    if (lastWaveData->type == EEnemyWaveType::Boss) OnBossWave();
    return;
  }
  engine::LogDebug("waves all finished");
  if (PlayerIsDead()) {
    // A dead player may still be revived, so the end of the level is put off and Update announces
    // it once the player is alive.
    finishWhenAlive_ = true;
    return;
  }
  FinishLevel();
}

void WaveManager::FinishLevel() {
  // Dropped before the broadcast, so Update does not announce the end a second time.
  finishWhenAlive_ = false;
  engine().events().Broadcast(MsgType::LevelFinished);
}

void WaveManager::Update() {
  // The last wave was cleared while the player waited for a revive.
  if (finishWhenAlive_ && !PlayerIsDead()) FinishLevel();
}

GameSequence::Node WaveManager::StartNextWave(std::shared_ptr<WaveData> waveData) {
  GameSequence* timeline = LevelManager::Sequence();
  if (!timeline) return nullptr;
  engine::Ref<WaveManager> life(this);
  // The lambda holds its own shared pointer to the wave, which keeps the record alive until the
  // spawn.
  return timeline->Insert(intervalBetweenWaves, [this, life, waveData] {
    if (!life) return;
    // The spawner runs before WaveCounter goes up, so during the call the counter still holds the
    // number of earlier waves.
    if (EnemySpawner* spawner = EnemySpawner::Instance()) spawner->SpawnNewWave(waveData.get());
    WaveCounter += 1;
    // Reset only after the spawn. Any earlier, a CheckEnemyWave on the still empty field would
    // pass for a new clear and skip a wave.
    clearHandled_ = false;
    if (UIManager* hud = UIManager::Instance())
      if (engine::CanvasGroup* group = hud->waveUIRoot.get()) group->alpha = 1;
    if (!waveData->bulletTempo.empty())
      if (BulletTempoManager* tempo = BulletTempoManager::Instance()) {
        // Tempo and speed are set before StartWave. A wave with no tempo leaves the manager as the
        // last clear's StopWave left it.
        tempo->tempo = waveData->bulletTempo;
        tempo->tempoSpd = waveData->bulletPeriod;
        tempo->StartWave();
      }
    // The start times, the statistics and the timestamp must all be renewed before LogBattleMap
    // reads them, or the start event would report the previous wave's values.
    waveStartRealTime = static_cast<float>(engine().time().realtimeSinceStartup);
    waveStartTime = engine().time().timeF();
    ResetWaveStatistics();
    waveStartTimestamp = MyUtils::GetTimestamp();
    LogBattleMap(0);
  });
}

void WaveManager::OnBossWave() {
  GameSequence* timeline = LevelManager::Sequence();
  if (!timeline) return;
  // The order matters: the spawn is already on the timeline when the interval is prepended, and
  // the warning is inserted only afterwards, at 0.7 s.
  timeline->PrependInterval(kBossPrependInterval);
  timeline->Insert(kBossWarningDelay, [] {
    if (UIManagerWorldSpace* world = UIManagerWorldSpace::Instance()) world->ShowBossWarning();
  });
}

// Two lookups in a row: the chapter's waveLevelRefer and the wave number find the level bonus,
// then the enemy's levelRefer and the summed level find the result. A chapter level of 10 with a
// bonus of 3 looks for level 13. The first matching row wins; a missing row or an exception is
// logged and gives null.
std::shared_ptr<EnemyLevelLut> WaveManager::GetEnemyLevelLut(const EnemyData* enemyData, int32_t wave) const {
  if (!enemyData) {
    engine::LogError("enemyData not found: wave " + std::to_string(wave));
    return nullptr;
  }
  std::shared_ptr<ChapterData> chapter = CurrentChapterRow();
  if (!chapter) {
    const int id = RuntimeData::Instance() ? RuntimeData::Instance()->currChapterId() : 0;
    engine::LogError("chapterData not found: chapter " + std::to_string(id));
    return nullptr;
  }
  GameRes* res = GameRes::Instance();
  if (!res) return nullptr;
  try {
    const WaveLevelLut* waveLevel = nullptr;
    for (const std::shared_ptr<WaveLevelLut>& row : res->WaveLevels)
      if (row && row->id() == chapter->waveLevelRefer() && row->wave() == wave) {
        waveLevel = row.get();
        break;
      }
    if (!waveLevel) {
      engine::LogError("waveLevelLut not found: chapter[" + std::to_string(chapter->id()) + "] wave[" +
                       std::to_string(wave) + "]");
      return nullptr;
    }
    const int32_t level = chapter->enemyLevel() + waveLevel->enemyLevelAdd();
    for (const std::shared_ptr<EnemyLevelLut>& row : res->EnemyLevels)
      if (row && row->id() == enemyData->levelRefer() && row->level() == level) return row;
    engine::LogError("enemyLevelLut not found: enemy[" + std::to_string(enemyData->id()) + "] level[" +
                     std::to_string(level) + "]");
  } catch (const std::exception& e) {
    engine::LogError(std::string("enemy level of wave ") + std::to_string(wave) + ": " + e.what());
  }
  return nullptr;
}

float WaveManager::GetProgress() const {
  EnemySpawner* spawner = EnemySpawner::Instance();
  // The spawned count is a divisor below, so zero has to leave here, as does a call before the
  // first wave.
  if (WaveCounter <= 0 || !lastWaveData || !spawner || spawner->SpawnedNum() <= 0) return 0;
  // A boss wave is measured by the health lost by the first entry of the level's health list: 300
  // of 1200 left gives 0.75. Other waves go by enemies gone: 5 of 20 alive also gives 0.75.
  if (lastWaveData->type == EEnemyWaveType::Boss) {
    LevelManager* level = LevelManager::Instance();
    Health* first = level && !level->AllHealthList().empty() ? level->AllHealthList().front().get() : nullptr;
    if (!first) return 0;
    const int32_t maxHp = first->maxHp.Value();
    if (maxHp <= 0) return 0;
    return engine::mathf::Clamp01(1 - static_cast<float>(first->CurrHp()) / static_cast<float>(maxHp));
  }
  const int32_t spawned = spawner->SpawnedNum();
  const int32_t alive = spawner->GetAliveEnemyNum(false);
  return engine::mathf::Clamp01(1 - static_cast<float>(alive) / static_cast<float>(spawned));
}

void WaveManager::LogBattleMap(int32_t battleResult) const {
  std::shared_ptr<ChapterData> chapter = CurrentChapterRow();
  int chapterId = 0;
  if (std::optional<int> id = CurrentChapterId()) chapterId = *id;
  // The id is built in a kept buffer, so a wave's event makes no new text.
  static std::string battleId;
  // The timestamp changes only in Init and when a wave starts, so the start and clear events of
  // one wave share an id.
  battleId.assign(std::to_string(waveStartTimestamp)).append("__").append(LogService::GetDistinctId());
  LogService event = LogService::New("game_battlemap");
  // LogThirdParty is called with only these five fields added; the progress and the statistics
  // follow for Log alone, so moving a field across that call changes what the first one sees.
  event.Add("battletype", "普通")
      .Add("battleid", battleId)
      .Add("mapchapter", chapterId)
      .Add("mapid", static_cast<int>(WaveCounter))
      .Add("battleresult", static_cast<int>(battleResult))
      .LogThirdParty();
  // A result of 3 comes from a clear and is reported as 100 outright, without asking GetProgress,
  // which gives 0 for a boss wave once the health list is empty.
  const int progress = battleResult == 3 ? 100 : engine::mathf::RoundToInt(GetProgress() * 100);
  event.Add("battleprogress", progress)
      .Add("battleplaytime", engine::mathf::RoundToInt(engine().time().timeF() - waveStartTime))
      .Add("battleabsorbtotal", static_cast<int>(waveAbsorbTotal))
      .Add("battleabsorbmax", static_cast<int>(waveAbsorbMax))
      .Add("battleabsorbaction", static_cast<int>(waveAbsorbAction))
      .Add("battlehurt", static_cast<int>(waveHurt))
      .Add("battleheal", static_cast<int>(waveHeal))
      .Log();
}

void WaveManager::ResetWaveStatistics() {
  waveAbsorbTotal = waveAbsorbMax = waveAbsorbAction = waveHurt = waveHeal = 0;
}

}  // namespace game
