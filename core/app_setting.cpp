/*
 * Registers AppSetting with the engine and binds its four fields to their data names.
 */
#include "core/app_setting.h"

namespace game {

ENGINE_DEFINE_CLASS(AppSetting, "AppSetting") {
  c.Field("menuScene", &AppSetting::menuScene);
  c.Field("levelScene", &AppSetting::levelScene);
  c.Field("useAds", &AppSetting::useAds);
  c.Field("developMode", &AppSetting::developMode);
}

}  // namespace game
