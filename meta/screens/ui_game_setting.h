#pragma once
// The settings window: music, sound effects and vibration switched on and
// off, and the content version. It also owns the first-start defaults of the
// "GameSetting" store (InitSettingData), which application start-up calls
// too. A switch is saved the moment it is toggled.
//
// Slot values: "musicButton", "soundEffectButton", "vibrationButton",
// "exitButton" (menu buttons), "musicSprite", "soundEffectSprite",
// "vibrationSprite" (images), "greenButton", "redButton" (sprites: on and
// off), "musicText", "soundEffectText", "vibrationText", "versionText"
// (texts).
#include <string>
#include <string_view>

#include "core/serialized_script.h"
#include "engine/reflection.h"

namespace game {

class UIGameSetting : public engine::Reflectable, public IUIContent {
  ENGINE_CLASS(UIGameSetting, engine::Reflectable)

  // Once per installation (while the store's bool "hasSet" is not set) writes
  // the defaults: "vibrationEnable" 0; "mainVolumeEnable", "musicEnable" and
  // "soundEffectEnable" 1; "mainVolume", "musicVolume" and
  // "soundEffectVolume" 1.0; then "hasSet" true, and saves the store. In
  // every case then reports the settings to analytics.
  static void InitSettingData();
  // "On" when the store's int under name (0 when missing) is not 0, else
  // "Off": the term of the switch's word.
  static std::string GetPropStr(std::string_view name);

  UIContent* Owner() const override { return owner_; }
  void SetOwner(UIContent* owner) override { owner_ = owner; }
  void OnEnter(const DynamicArgs& objects) override;
  void OnPause() override {}
  void OnResume() override {}
  void OnExit() override {}

  void InitButton();
  void RenewByGameSetting();
  void ChangeMusicEnable();
  void ChangeSoundEffectEnable();
  void ChangeVibrationEnable();
  void Close();

 private:
  void Toggle(const char* key, const char* operation);
  UIContent* owner_ = nullptr;
};

}  // namespace game
