// The enemy templates the built-in package ships, for tests that check what
// every enemy must carry.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "combat/health.h"
#include "engine/content.h"
#include "engine/game_object.h"
#include "enemies/static_enemy.h"

namespace test_support {

// The names of the enemy templates with hit points, in name order, loaded
// through `content` (which has the built-in package mounted).
inline std::vector<std::string> EnemyTemplatesWithHitPoints(engine::ContentManager& content) {
  const std::filesystem::path folder = std::filesystem::path(GAME_DATA_DIR) / "base/Assets/Prefabs/Enemies";
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".prefab") continue;
    const std::string name = entry.path().stem().string();
    auto* prefab = content.Load<engine::GameObject>("Assets/Prefabs/Enemies/" + name + ".prefab");
    // A static enemy's health takes no hits: it has no hit points to show.
    const game::Health* health = prefab ? prefab->GetComponent<game::Health>() : nullptr;
    if (health && !dynamic_cast<const game::StaticController*>(health)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace test_support
