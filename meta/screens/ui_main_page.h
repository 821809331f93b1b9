#pragma once
// The menu's home page: the selected chapter with its icon, name and energy
// cost, the start button, and the buttons of the chapter select, the
// settings and the player group link. Widgets are named values of the
// content's slot: "startButton", "chapterButton", "gameSettingButton",
// "qqGroupButton", "rewardButton" (menu buttons), "chsIcon", "enIcon",
// "reddot" (scene objects), "chapterIcon" (image), "chapterTitle",
// "energyText" (texts).
#include <string>
#include <vector>

#include "core/serialized_script.h"
#include "engine/reflection.h"

namespace game {

class UIMainPage : public engine::Reflectable, public IUIContent {
  ENGINE_CLASS(UIMainPage, engine::Reflectable)

  UIContent* Owner() const override { return owner_; }
  void SetOwner(UIContent* owner) override { owner_ = owner; }
  void OnEnter(const DynamicArgs& objects) override;
  void OnPause() override {}
  void OnResume() override {}
  void OnExit() override {}

  // Shows the selected chapter.
  void ResetChapter();
  void StartGame();
  void OpenChapterSelect();
  void OpenGameSetting();
  // The group link is handed to the link service (recorded, never run) and
  // the red dot goes for good.
  void openQQGroup();
  void OnChapterSelect() { ResetChapter(); }

  // The links the group button asked to open, oldest first.
  static inline std::vector<std::string> openedLinks;

 private:
  UIContent* owner_ = nullptr;
};

}  // namespace game
