#include "meta/screens/ui_game_setting.h"

#include "core/log_service.h"
#include "core/save_data.h"

namespace game {

void UIGameSetting::InitSettingData() {
  UserData& settings = SaveData::GameSetting();
  if (!settings.GetBool("hasSet", false)) {
    settings.SetInt("vibrationEnable", 0);
    settings.SetInt("mainVolumeEnable", 1);
    settings.SetInt("musicEnable", 1);
    settings.SetInt("soundEffectEnable", 1);
    settings.SetFloat("mainVolume", 1.f);
    settings.SetFloat("musicVolume", 1.f);
    settings.SetFloat("soundEffectVolume", 1.f);
    settings.SetBool("hasSet", true);
    settings.Save();
  }
  LogService::LogLatestGameSetting();
}

}  // namespace game
