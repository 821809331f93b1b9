#pragma once
// The settings window's logic. For now only what start-up needs of it: the
// first-start defaults of the "GameSetting" store.
namespace game {

class UIGameSetting {
 public:
  // Once per installation (while the store's bool "hasSet" is not set) writes
  // the defaults: "vibrationEnable" 0; "mainVolumeEnable", "musicEnable" and
  // "soundEffectEnable" 1; "mainVolume", "musicVolume" and
  // "soundEffectVolume" 1.0; then "hasSet" true, and saves the store. In
  // every case then reports the settings to analytics.
  static void InitSettingData();
};

}  // namespace game
