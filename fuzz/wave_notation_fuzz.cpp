// The compact wave notation, compiled for a spawner grid and laid out on it.
// The first four bytes give the grid (columns, rows) and its margins, the
// rest is the spawn tempo.
#include <memory>

#include "engine/camera.h"
#include "fuzz/harness.h"
#include "run/spawn_grid.h"
#include "run/wave_data.h"
#include "run/wave_notation.h"

FUZZ_TARGET(wave_notation) {
  if (size < 4) return 0;
  auto e = fuzz::MakeEngine();
  engine::GameObject* cameraObject = e->CreateGameObject("MainCamera");
  cameraObject->SetTag("MainCamera");
  cameraObject->transform().SetPosition({0, 0, -17});
  cameraObject->AddComponent<engine::Camera>();

  const game::Vector2Int grid{1 + data[0] % 40, 1 + data[1] % 40};
  const game::Vector2Int margin{data[2] % 8, data[3] % 8};
  game::QuickWave wave;
  wave.enemyA = "Bat";
  wave.enemyB = "Slime";
  wave.enemyC = "Golem";
  wave.spawnTempo = std::string(fuzz::Text(data + 4, size - 4));
  std::shared_ptr<game::WaveData> compiled = wave.GetWaveData(grid, margin);
  if (!compiled) return 0;
  for (const game::GroupWave& group : compiled->groups) {
    std::shared_ptr<game::EnemyPath> path;
    game::SpawnGrid::GetSpawnPosListAndPath(group, grid, margin, path, compiled->delayScale);
  }
  return 0;
}
