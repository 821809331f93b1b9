/*
 * Shows the switches of the settings store and writes each change back to it. The store is the
 * only state: Toggle flips a value, saves it, and RenewByGameSetting draws all three switches
 * again from what is stored. InitSettingData needs no window and fills in the defaults before
 * OnEnter draws anything.
 */
#include "meta/screens/ui_game_setting.h"

#include "core/log_service.h"
#include "core/save_data.h"
#include "core/table_asset.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "meta/screens/screen_util.h"
#include "ui/menu/ui_button.h"
#include "ui/menu/ui_content.h"

namespace game {

ENGINE_DEFINE_CLASS(UIGameSetting, "UIGameSetting") {}

void UIGameSetting::InitSettingData() {
  UserData& settings = SaveData::GameSetting();
  // Later calls skip the block, so the player's own choices are not overwritten.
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

std::string UIGameSetting::GetPropStr(std::string_view name) {
  return SaveData::GameSetting().GetInt(name, 0) != 0 ? "On" : "Off";
}

void UIGameSetting::OnEnter(const DynamicArgs&) {
  if (!owner_) return;
  InitButton();
  // Has to come before the drawing: on a fresh store the missing values would read as 0 and show
  // music and sound effects as off.
  InitSettingData();
  RenewByGameSetting();
  owner_->Widget<engine::Text>("versionText")->text =
      engine::Localization::Format(LocalizeTerm("VersionString"), SaveData::bundleVerison());
}

void UIGameSetting::InitButton() {
  owner_->Widget<UIButton>("musicButton")->Setup([this] { ChangeMusicEnable(); });
  owner_->Widget<UIButton>("soundEffectButton")->Setup([this] { ChangeSoundEffectEnable(); });
  owner_->Widget<UIButton>("vibrationButton")->Setup([this] { ChangeVibrationEnable(); });
  owner_->Widget<UIButton>("exitButton")->Setup([this] { Close(); });
}

void UIGameSetting::RenewByGameSetting() {
  if (!owner_) return;
  auto* on = dynamic_cast<engine::Sprite*>(owner_->Get("greenButton").AsObject());
  auto* off = dynamic_cast<engine::Sprite*>(owner_->Get("redButton").AsObject());
  struct Switch {
    const char* key;
    const char* text;
    const char* sprite;
  };
  // Each row ties a stored key to the two widgets that show it. A new switch needs a row here, a
  // default in InitSettingData and a button in InitButton.
  for (const Switch& s : {Switch{"musicEnable", "musicText", "musicSprite"},
                          Switch{"soundEffectEnable", "soundEffectText", "soundEffectSprite"},
                          Switch{"vibrationEnable", "vibrationText", "vibrationSprite"}}) {
    // The word and the sprite come from the same value by the same rule, not 0 means on, so they
    // can't disagree.
    owner_->Widget<engine::Text>(s.text)->text = LocalizeTerm(GetPropStr(s.key));
    const bool enabled = SaveData::GameSetting().GetInt(s.key, 0) != 0;
    ShowSprite(*owner_->Widget<engine::Image>(s.sprite), enabled ? on : off);
  }
}

void UIGameSetting::Toggle(const char* key, const char* operation) {
  UserData& settings = SaveData::GameSetting();
  // 1 becomes (1 + 1) % 2 = 0, and 0 becomes 1. A missing value counts as 0, so its first toggle
  // switches it on.
  settings.SetInt(key, (settings.GetInt(key, 0) + 1) % 2);
  settings.Save();
  // Reads the store again, so it has to follow the SetInt.
  RenewByGameSetting();
  engine::LogDebug(operation);
}

// The keys must be spelled as in InitSettingData and RenewByGameSetting; a different one would be
// stored without showing on a switch.
void UIGameSetting::ChangeMusicEnable() { Toggle("musicEnable", "ChangeMusicEnable"); }
void UIGameSetting::ChangeSoundEffectEnable() { Toggle("soundEffectEnable", "ChangeSoundEffectEnable"); }
void UIGameSetting::ChangeVibrationEnable() { Toggle("vibrationEnable", "ChangeVibrationEnable"); }
void UIGameSetting::Close() { CloseLastMenuWindow(); }

}  // namespace game
