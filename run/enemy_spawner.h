#pragma once
// The run's enemy spawner, a scene singleton of the level scene. It turns a
// wave into live enemies: it resets its per-wave counts, spawns every single
// placement and formation group of the wave, sets each enemy up for the
// wave (level modifiers, tree variables, path, movement, the chapter's
// speed table, the coins it will drop), keeps each enemy inactive until the
// level timeline reaches its spawn delay, and skips the timeline forward
// when only waiting enemies remain. It tracks the wave's alive and active
// enemies; each despawn lets the wave manager check the wave.
//
// DoSpawn spawns the request's template at its position with no rotation,
// from the pool "Enemy" when the template is tagged "Enemy", else from the
// pool "Misc". Effects, summons and buffs use it too: what they spawn adds
// to spawnedNum (and, for enemies, to the alive list) but not to enemyNum.
//
// Activations waiting on the timeline are counted; when the timeline is
// cleared (a boss's death clears the field), the activations that can no
// longer come stop counting, so the downtime skip never reads a node of an
// empty timeline.
#include <cstdint>
#include <string>
#include <vector>

#include "core/my_utils.h"
#include "core/singleton.h"
#include "core/typed_variable.h"
#include "engine/game_object.h"
#include "engine/math.h"
#include "engine/object.h"
#include "run/level_timeline.h"
#include "run/spawn_grid.h"

namespace game {

class BehaviorTree;
class EnemyController;
class Health;
class StatVariable;
struct EnemyGroupShootData;
struct GroupWave;
struct WaveData;

// One spawn request.
struct SpawnInfo {
  engine::Ref<engine::GameObject> prefab;
  engine::Vector3 pos{0, 0, 0};
  // Timeline delay before activation; 0 or less: the next timeline advance.
  float delay = -1;
  // The caller activates the enemy itself.
  bool manualActive = false;
  // Tree variables to set.
  std::vector<NamedVariable> varList;
  // The enemy carries coins.
  bool hasExp = false;
  // Movement path for the enemy's trees ("MovePath").
  std::shared_ptr<EnemyPath> path;
  // Degrees; above 360 means not set.
  float moveAngle = 720;
  // Shooting group; negative: none.
  int32_t tempoIndex = -1;
  engine::Vector2 moveSpd{0, 0};
  // Percent added to the move speed and to the maximum hit points.
  int32_t moveSpdMulti = 0;
  int32_t maxHpAdd = 0;
};

class EnemySpawner : public Singleton<EnemySpawner> {
  ENGINE_CLASS(EnemySpawner, Singleton<EnemySpawner>)

  using HealthList = std::vector<engine::Ref<Health>>;

  static EnemySpawner* Instance() { return _Instance(); }

  // --- Set in the scene ---
  Vector2Int gridSize{13, 20};   // the spawn grid in cells, margins included
  Vector2Int marginSize{2, 3};   // margin columns on each side, margin rows at the top

  // --- State of the wave ---
  HealthList currWaveAliveList;   // born in this wave and not yet despawned
  HealthList currWaveActiveList;  // activated in this wave
  int32_t enemyNum = 0;           // enemies the wave is expected to spawn
  int32_t spawnedNum = 0;         // spawned so far in this wave
  int32_t enemyBornNum = 0;
  int32_t inactiveEnemyNumInSequence = 0;  // waiting on the timeline for activation

  HealthList& CurrWaveAliveList() { return currWaveAliveList; }
  HealthList& CurrWaveActiveList() { return currWaveActiveList; }
  int32_t EnemyNum() const { return enemyNum; }
  int32_t SpawnedNum() const { return spawnedNum; }
  // The wave manager's count of started waves.
  static int32_t WaveCounter();

  // Resets, spawns the wave, broadcasts EnemyWaveSpawn_Data (the WaveData*)
  // and prints it.
  void SpawnNewWave(const WaveData* waveData);
  // Both lists and the four counts to 0; the wave's coin counts too.
  void ResetWave();
  // Spawns the wave's singles (those with a template) and groups (those with
  // a count), adding what they count to enemyNum.
  void SpawnWave(const WaveData* waveData, bool hasExp);
  engine::GameObject* SpawnSingle(const EnemySingle& single, float delayScale, bool hasExp);
  void SpawnGroup(const GroupWave& groupWave, float delayScale, int32_t tempoIndex, bool hasExp);
  std::vector<engine::Vector3> GetSpawnPosListAndPath(const GroupWave& groupWave, std::shared_ptr<EnemyPath>& path,
                                                      float delayScale) const;
  // Spawns one object; null (with an error) without a template or without
  // the pool it comes from.
  engine::GameObject* DoSpawn(const SpawnInfo& spawnInfo);
  void EnemySetup(EnemyController& enemy, const SpawnInfo& spawnInfo);
  // Activates a waiting enemy; an enemy already active (or none) is an
  // error and changes no list.
  void ActivateEnemy(Health* enemyHealth);
  // Registers an enemy born in this wave; a second birth is an error.
  void OnEnemyBorn(Health* enemy, bool isEnemy);
  void OnEnemyDie(Health* /*enemy*/) {}
  // Unregisters the enemy, skips downtime and lets the wave manager check.
  void OnEnemyDespawn(Health* enemy);
  // Nothing alive on screen while enemies wait: the timeline skips to the
  // next node.
  void CheckDowntime();
  // The tempo player's shooting group of that index; null (with an error)
  // when there is none.
  static EnemyGroupShootData* ShootGroup(int32_t index);
  // Living entries of the active (activeOnly) or the alive list.
  int32_t GetAliveEnemyNum(bool activeOnly) const;
  // spawnedNum ≥ enemyNum and nothing of the wave alive.
  bool IsWaveClear() const { return spawnedNum >= enemyNum && currWaveAliveList.empty(); }
  void PrintWave() const;
  std::string AliveEnemyLogStr() const;

 private:
  // The timeline nodes of the activations still to come.
  std::vector<GameSequence::Node> pendingActivations_;
  // Level percentages as stat values, one per percentage seen: a value is
  // never changed once made, and enemies share it.
  std::vector<std::pair<int32_t, VarValue>> percentValues_;
  // Kept storage of SpawnGroup's entries and EnemySetup's trees (taken
  // while in use, so a nested call fills a list of its own).
  std::vector<engine::Vector3> groupEntries_;
  std::vector<BehaviorTree*> setupTrees_;
  void AddPercent(StatVariable* stat, int32_t percent);
  // Drops the activations that ran or that the timeline no longer holds;
  // the latter stop counting in inactiveEnemyNumInSequence.
  void SyncPendingActivations();
};

}  // namespace game
