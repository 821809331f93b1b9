/*
 * Binds each field of MetaConfig to a name spelled like the member, which is how the engine's
 * class description reaches it. A field added to the class needs its own line here to be bound.
 */
#include "meta/meta_config.h"

namespace game {

ENGINE_DEFINE_CLASS(MetaConfig, "MetaConfig") {
  c.Field("secPerEnergy", &MetaConfig::secPerEnergy);
  c.Field("maxEnergy", &MetaConfig::maxEnergy);
  c.Field("maxEnergyAdsTime", &MetaConfig::maxEnergyAdsTime);
  c.Field("maxCoinAdsTime", &MetaConfig::maxCoinAdsTime);
  c.Field("energyAdsNum", &MetaConfig::energyAdsNum);
  c.Field("coinAdsNum", &MetaConfig::coinAdsNum);
  c.Field("coinAdsNumDisplayPercent", &MetaConfig::coinAdsNumDisplayPercent);
  c.Field("expCal", &MetaConfig::expCal);
  c.Field("talentDataPath", &MetaConfig::talentDataPath);
  c.Field("localizationPath", &MetaConfig::localizationPath);
  c.Field("networkTimePage", &MetaConfig::networkTimePage);
}

}  // namespace game
