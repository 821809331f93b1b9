/*
 * Registers the start-up settings with the reflection system and builds two version texts, for
 * AppVersion 2 and buildVersion 7 "Build_2_7.json" and "2.7"; AppVersion is static and not
 * registered, so it comes from the code and not the asset.
 */
#include "core/app_init_config.h"

namespace game {

ENGINE_DEFINE_CLASS(AppInitConfig, "AppInitConfig") {
  c.Field("publisher", &AppInitConfig::publisher);
  c.Field("buildVersion", &AppInitConfig::buildVersion);
  c.Field("testServer", &AppInitConfig::testServer);
  c.Field("publicServerList", &AppInitConfig::publicServerList);
  c.Field("manifests", &AppInitConfig::manifests);
  c.Field("patchPublicKey", &AppInitConfig::patchPublicKey);
  c.Field("attributionDevKey", &AppInitConfig::attributionDevKey);
  c.Field("adsAppKey", &AppInitConfig::adsAppKey);
}

std::string AppInitConfig::BuildFileName() const {
  return "Build_" + std::to_string(AppVersion) + "_" + std::to_string(buildVersion) + ".json";
}

std::string AppInitConfig::ApplicationVersionText() const {
  return std::to_string(AppVersion) + "." + std::to_string(buildVersion);
}

}  // namespace game
