#pragma once
// The menu's numbers and addresses: energy (seconds per point, the refill
// cap that is also a new player's energy), the daily ad refills, the
// account level's experience formula, and the addresses of the talent table
// and the menu's localisation template.
#include <cstdint>
#include <string>

#include "core/hotfix_behaviour.h"

namespace game {

class MetaConfig : public HotfixSO {
  ENGINE_CLASS(MetaConfig, HotfixSO)

  int32_t secPerEnergy = 720;
  int32_t maxEnergy = 20;
  int32_t maxEnergyAdsTime = 4;
  int32_t maxCoinAdsTime = 2;
  int32_t energyAdsNum = 16;
  int32_t coinAdsNum = 1500;
  float coinAdsNumDisplayPercent = 0.05f;
  // "{0}" stands for the current level; the text is an arithmetic expression.
  std::string expCal = "{0} * 100";
  std::string talentDataPath = "Assets/Data/TalentTree.asset";
  std::string localizationPath = "Assets/Data/Localization_MainMenu.prefab";
  // The web page whose Date header gives the network time. Empty: the time
  // service keeps the address it has (none in a fresh start, so every
  // request fails and energy is not counted up).
  std::string networkTimePage;
};

}  // namespace game
