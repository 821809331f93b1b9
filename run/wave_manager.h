#pragma once
// The run's wave manager, a scene singleton of the level scene. It orders
// the run's waves, starts each on the level timeline through the enemy
// spawner, checks after every despawn whether the wave is clear, hands out
// the level-ups earned in a wave (one cue per level, once every coin has
// landed), announces each clear and finishes the level after the last wave.
//
// The flow is a cycle on the timeline: check (clear) → level-up cues →
// OnWaveFinished → the next wave's start intervalBetweenWaves later (2.2 s
// more before a boss wave, whose warning shows 0.7 s after the clear) →
// enemies spawn and die → each despawn checks → clear again. Init's check at
// 0.1 s treats the empty wave before wave 1 as cleared.
//
// A clear is handled once: checks that run again before the next wave has
// started (late despawns, summons, the console) only report the enemy
// count, so no wave is ever scheduled twice. When the last wave clears
// while the player is dead (waiting for a revive), the level finishes as
// soon as the player lives again; a run that ends by death ignores it.
//
// Events: Wave_EnemyCount (int), EnemyWaveAllDead, EnemyWaveAllDead_Data
// (int WaveCounter, const WaveData* of the cleared wave or null before wave 1),
// OnPlayerLevelUpAfterWaveClear, EnemyWaveClear, EnemyWaveClear_Int (int),
// EnemyWaveClear_Data (int, const WaveData* of the next wave, null after the
// last), LevelFinished.
//
// Every wave start, clear and run event is reported to analytics as
// "game_battlemap" with the wave's statistics. The five statistics are
// process-wide, like the rest of a run's counters: every wave start zeroes
// them.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/singleton.h"
#include "engine/routine.h"
#include "run/level_timeline.h"
#include "run/wave_data.h"

namespace game {

class EnemyData;
class EnemyLevelLut;

class WaveManager : public Singleton<WaveManager> {
  ENGINE_CLASS(WaveManager, Singleton<WaveManager>)

  static WaveManager* Instance() { return _Instance(); }

  // --- Set in the scene ---
  int32_t wavePerBoss = 10;  // nothing reads it
  // Waves of the run; the start-up sets it from the chapter row.
  int32_t totalWaves = 50;
  // Timeline seconds between a wave's clear and the next wave's start.
  float intervalBetweenWaves = 2;

  // --- State of the run ---
  // Waves started so far: during wave k it is k.
  int32_t WaveCounter = 0;
  // The run's wave order: entry k−1 is wave k.
  std::vector<std::shared_ptr<WaveData>> queuedWaveDatas;
  bool hasQueue = false;  // GenerateWaveOrder ran
  // This run's copy of the chapter's pool.
  std::unique_ptr<WavePool> wavePool;
  // The timeline node of the pending wave start.
  GameSequence::Node curSpawnNode;
  // The wave queued or running; none before the first wave's scheduling
  // and after the last wave.
  std::shared_ptr<WaveData> lastWaveData;
  float waveStartRealTime = 0;  // real seconds since start-up at the wave's start
  float waveStartTime = 0;      // scaled game time at the wave's start
  int64_t waveStartTimestamp = 0;
  // The player level up to which level-up cues have been handed out.
  int32_t prevPlayerLevel = 1;

  GameSequence::Node CurSpawnNode() const { return curSpawnNode; }
  const std::shared_ptr<WaveData>& LastWaveData() const { return lastWaveData; }
  float WaveStartRealTime() const { return waveStartRealTime; }
  float WaveStartTime() const { return waveStartTime; }
  int64_t WaveStartTimestamp() const { return waveStartTimestamp; }
  static WavePool* WavePool_() { return Instance() ? Instance()->wavePool.get() : nullptr; }

  // Called once by the run start-up; nothing when the component is
  // disabled. Without a pool (a chapter without waves) it logs an error and
  // schedules nothing.
  void Init(const WavePool* wavePoolData);
  // The run's wave order from the pool: in pool order, or (procedural)
  // drawn per wave number among the waves whose range holds it. A wave
  // number without a candidate is left out with an error.
  void GenerateWaveOrder();
  // After each enemy despawn: reports the count and, when the wave is
  // clear, announces it and goes on to the level-ups and the next wave.
  void CheckEnemyWave();
  // Waits (delay, 1 s after a boss wave, every coin landed, no counter
  // shot), then one OnPlayerLevelUpAfterWaveClear per level gained, 1.3 s
  // apart on the timeline, and OnWaveFinished 1.3 s after the last.
  engine::Routine CheckLevelUpCoroutine(float delay);
  // Announces the clear and schedules the next wave, or finishes the level.
  void OnWaveFinished();
  // Schedules the wave's start intervalBetweenWaves from now.
  GameSequence::Node StartNextWave(std::shared_ptr<WaveData> waveData);
  // Moves every pending node 2.2 s later and shows the boss warning 0.7 s
  // from now.
  void OnBossWave();

  // The level row of an enemy for a wave of the current chapter; none,
  // with an error line, when a row is missing.
  std::shared_ptr<EnemyLevelLut> GetEnemyLevelLut(const EnemyData* enemyData, int32_t wave) const;
  // The current wave's progress in [0, 1].
  float GetProgress() const;
  // The "game_battlemap" event with the wave's statistics.
  void LogBattleMap(int32_t battleResult) const;

  void Update() override;

  // --- Statistics of the current wave ---
  // Absorbed AP counted in shots.
  static inline int32_t waveAbsorbTotal = 0;
  // The largest single absorb, in shots.
  static inline int32_t waveAbsorbMax = 0;
  // Absorbs that ended with AP above 0.
  static inline int32_t waveAbsorbAction = 0;
  // Hit points the player lost and regained.
  static inline int32_t waveHurt = 0;
  static inline int32_t waveHeal = 0;

  static int32_t WaveAbsorbTotal() { return waveAbsorbTotal; }
  static void WaveAbsorbTotal(int32_t v) { waveAbsorbTotal = v; }
  static int32_t WaveAbsorbMax() { return waveAbsorbMax; }
  static void WaveAbsorbMax(int32_t v) { waveAbsorbMax = v; }
  static int32_t WaveAbsorbAction() { return waveAbsorbAction; }
  static void WaveAbsorbAction(int32_t v) { waveAbsorbAction = v; }
  static int32_t WaveHurt() { return waveHurt; }
  static void WaveHurt(int32_t v) { waveHurt = v; }
  static int32_t WaveHeal() { return waveHeal; }
  static void WaveHeal(int32_t v) { waveHeal = v; }
  // Zeroes the five statistics (what each wave start does).
  static void ResetWaveStatistics();

 private:
  // The clear of the running wave has been handled; the next wave's start
  // (or the end of the level) is on its way.
  bool clearHandled_ = false;
  // The last wave cleared while the player was dead.
  bool finishWhenAlive_ = false;
  void FinishLevel();
};

}  // namespace game
