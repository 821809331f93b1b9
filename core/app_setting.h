#pragma once
// The application manager's settings, a data asset on its template: the
// content addresses of the menu and level scenes, whether rewarded-ad offers
// are shown, and the develop mode (development-only features and controls).
#include <string>

#include "core/hotfix_behaviour.h"

namespace game {

class AppSetting : public HotfixSO {
  ENGINE_CLASS(AppSetting, HotfixSO)

  std::string menuScene;
  std::string levelScene;
  bool useAds = false;
  bool developMode = false;
};

}  // namespace game
