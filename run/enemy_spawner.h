#pragma once
// The run's enemy spawner, a scene singleton of the level scene. For now it
// holds the one spawn call that effects and buffs use (DoSpawn) and the
// count of what it spawned; the waves, their set-up of each enemy (level
// modifiers, tree variables, paths, tempo shooting, coins) and the
// activation through the level timeline come with the run flow.
//
// DoSpawn spawns the request's template at its position with no rotation,
// from the pool "Enemy" when the template is tagged "Enemy", else from the
// pool "Misc". Until the level timeline takes over activation, every spawned
// object stays active at once, whatever its delay; callers that activate
// their spawns themselves (manualActive) see no difference.
#include <cstdint>
#include <vector>

#include "core/singleton.h"
#include "core/typed_variable.h"
#include "engine/game_object.h"
#include "engine/math.h"
#include "engine/object.h"

namespace game {

// One spawn request.
struct SpawnInfo {
  engine::Ref<engine::GameObject> prefab;
  engine::Vector3 pos{0, 0, 0};
  // Timeline delay before activation; negative: the next timeline advance.
  float delay = -1;
  // The caller activates the enemy itself.
  bool manualActive = false;
  // Tree variables to set.
  std::vector<NamedVariable> varList;
  // The enemy carries coins.
  bool hasExp = false;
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

  static EnemySpawner* Instance() { return _Instance(); }

  // Spawned so far in this wave.
  int32_t spawnedNum = 0;

  int32_t SpawnedNum() const { return spawnedNum; }

  // Spawns one object; null (with an error) without a template or without
  // the pool it comes from.
  engine::GameObject* DoSpawn(const SpawnInfo& spawnInfo);
};

}  // namespace game
